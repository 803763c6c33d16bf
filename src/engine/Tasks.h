// Worker tasks with cancellation, for blocking work (sockets, HTTP, decoding).
//
//     engine::CancellationSource cancel;
//     engine::Tasks::Run<int>(
//         [](engine::CancellationToken token) { return BlockingWork(token); },   // worker
//         [](engine::TaskResult<int> r) { ... main thread, a later frame ... },  // continuation
//         cancel.Token());
//
// The work runs on a thread of its own. Its continuation is posted to the main thread and
// runs in the main-thread-queue phase of a later frame, with the value, the error text of an
// exception the work threw, or the cancelled mark. A continuation whose token was cancelled
// before it runs is told so, and its value is dropped.
//
// Cancellation: a CancellationSource cancels every token taken from it. Work polls
// IsCancellationRequested() or registers a callback that unblocks it (closing a socket);
// callbacks run on the thread that cancels, or at once when registered after cancellation.
//
// The engine joins every task when it stops, after cancelling the sources it was given
// (Tasks::CancelAllOnStop); work must therefore end soon after its token is cancelled.
//
// Threading: Run, the sources and the continuations belong to the main thread; tokens and
// their callbacks may be used from any thread.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class CancellationToken {
public:
    CancellationToken() = default;  // a token that is never cancelled
    bool IsCancellationRequested() const;
    // Returns an id for Unregister; runs `callback` at once if already cancelled.
    std::uint64_t Register(std::function<void()> callback) const;
    void Unregister(std::uint64_t id) const;

private:
    friend class CancellationSource;
    struct State;
    explicit CancellationToken(std::shared_ptr<State> s) : state(std::move(s)) {}
    std::shared_ptr<State> state;
};

class CancellationSource {
public:
    CancellationSource();
    CancellationToken Token() const;
    void Cancel();
    bool IsCancellationRequested() const;

private:
    std::shared_ptr<CancellationToken::State> state;
};

template <class T>
struct TaskResult {
    std::optional<T> value;  // set when the work returned
    std::string error;       // the text of what the work threw, else empty
    bool cancelled = false;  // the token was cancelled before the continuation ran
    bool Ok() const { return value.has_value(); }
};

class Tasks {
public:
    template <class T>
    static void Run(std::function<T(CancellationToken)> work, std::function<void(TaskResult<T>)> continuation,
                    CancellationToken token = {}) {
        Start(token, [work = std::move(work), continuation = std::move(continuation),
                      token](CancellationToken workerToken) mutable -> std::function<void()> {
            auto result = std::make_shared<TaskResult<T>>();
            try {
                result->value.emplace(work(workerToken));
            } catch (const std::exception& e) {
                result->error = e.what();
            } catch (...) {
                result->error = "unknown failure";
            }
            return [result, continuation = std::move(continuation), token]() mutable {
                if (token.IsCancellationRequested()) {
                    result->cancelled = true;
                    result->value.reset();
                }
                if (continuation) continuation(std::move(*result));
            };
        });
    }

    // Number of task threads not yet joined.
    static std::size_t Running();

private:
    friend class Engine;
    // `body` runs on the worker with a token that is cancelled by `token` or by the engine's
    // stop, and returns the continuation to post.
    static void Start(CancellationToken token, std::function<std::function<void()>(CancellationToken)> body);
    static void StopAll();  // cancels every task's token and joins their threads
    static void Reap();     // joins threads that have finished
};

// Work on a thread the engine does not own that will post to the main thread (an SDK's
// callback thread). A run on the manual clock waits for it before its next frame, so that
// engine time does not race ahead of a hand-off that a busy machine delays.
//
//     engine::OutsideWork::Begin();          // a callback is queued on the SDK's thread
//     ... on that thread: call it (it posts to the main thread), then engine::OutsideWork::End();
//
// Threading: any thread.
class OutsideWork {
public:
    static void Begin();
    static void End();
    static std::size_t Pending();
    // Blocks until nothing is pending or `limit` has passed; true when nothing is pending.
    static bool WaitUntilIdle(std::chrono::microseconds limit);
};

}  // namespace engine
