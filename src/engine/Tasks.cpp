/*
 * Gives each task a thread of its own, carries cancellation to it and collects the thread
 * afterwards. A source and its tokens share one State, so a cancel shows in tokens handed out
 * earlier. Start links the caller's token to a source kept in the worker's entry, so either can
 * stop the body, whose continuation goes to the main thread queue. Finished threads are joined by
 * the next Start, the rest by StopAll. A separate process-wide count tracks outside work.
 */
#include "engine/Tasks.h"

#include "engine/MainThread.h"

#include <algorithm>
#include <condition_variable>
#include <atomic>
#include <list>
#include <mutex>
#include <thread>

namespace engine {

struct CancellationToken::State {
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    // Incremented before use, so ids start at 1 and 0 can mean that nothing was registered.
    std::uint64_t lastId = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
};

bool CancellationToken::IsCancellationRequested() const { return state && state->cancelled.load(); }

std::uint64_t CancellationToken::Register(std::function<void()> callback) const {
    if (!state) return 0;
    {
        std::lock_guard lock(state->mutex);
        // Tested under the mutex that Cancel holds while it sets the flag and takes the list, so a
        // callback is either stored for Cancel or run below.
        if (!state->cancelled) {
            state->callbacks.emplace_back(++state->lastId, std::move(callback));
            return state->lastId;
        }
    }
    callback();
    return 0;
}

void CancellationToken::Unregister(std::uint64_t id) const {
    if (!state || id == 0) return;
    std::lock_guard lock(state->mutex);
    std::erase_if(state->callbacks, [id](const auto& c) { return c.first == id; });
}

CancellationSource::CancellationSource() : state(std::make_shared<CancellationToken::State>()) {}

CancellationToken CancellationSource::Token() const { return CancellationToken(state); }

void CancellationSource::Cancel() {
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
    {
        std::lock_guard lock(state->mutex);
        if (state->cancelled) return;
        state->cancelled = true;
        callbacks.swap(state->callbacks);
    }
    // Runs without the mutex, so a callback may call Register or Unregister on the same token
    // without deadlock.
    for (auto& c : callbacks) c.second();
}

bool CancellationSource::IsCancellationRequested() const { return state->cancelled.load(); }

namespace {

struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
    CancellationSource stop;  // cancelled when the engine stops
};

std::mutex workersMutex;
std::list<Worker> workers;

}  // namespace

void Tasks::Start(CancellationToken token, std::function<std::function<void()>(CancellationToken)> body) {
    Reap();
    std::shared_ptr<MainThreadQueue> queue = MainThread::Queue();
    auto done = std::make_shared<std::atomic<bool>>(false);
    Worker w;
    w.done = done;
    // The worker's token is cancelled by the caller's token or by the engine's stop.
    CancellationSource linked = w.stop;
    // The copy shares its state with w.stop. If token is already cancelled, this runs at once and
    // the body starts with a cancelled token.
    std::uint64_t link = token.Register([linked]() mutable { linked.Cancel(); });
    w.thread = std::thread([body = std::move(body), queue, done, token, link, workerToken = w.stop.Token()]() mutable {
        std::function<void()> continuation = body(workerToken);
        token.Unregister(link);
        if (queue) queue->Post(std::move(continuation));
        // Set last, so that Reap's join has only the thread's exit to wait for.
        done->store(true);
    });
    std::lock_guard lock(workersMutex);
    workers.push_back(std::move(w));
}

std::size_t Tasks::Running() {
    std::lock_guard lock(workersMutex);
    return workers.size();
}

void Tasks::Reap() {
    std::list<Worker> finished;
    {
        std::lock_guard lock(workersMutex);
        for (auto it = workers.begin(); it != workers.end();) {
            // Taken before the splice, which relinks the node into finished; stepping on from it
            // afterwards would walk that list.
            auto next = std::next(it);
            if (it->done->load()) finished.splice(finished.end(), workers, it);
            it = next;
        }
    }
    for (auto& w : finished) w.thread.join();
}

void Tasks::StopAll() {
    std::list<Worker> all;
    {
        std::lock_guard lock(workersMutex);
        all.swap(workers);
    }
    // Cancelling all before the first join lets the workers wind down together.
    for (auto& w : all) w.stop.Cancel();
    for (auto& w : all) w.thread.join();
}

namespace {

struct OutsideState {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t pending = 0;
};

OutsideState& Outside() {
    static OutsideState state;
    return state;
}

}  // namespace

void OutsideWork::Begin() {
    std::lock_guard lock(Outside().mutex);
    ++Outside().pending;
}

void OutsideWork::End() {
    OutsideState& state = Outside();
    {
        std::lock_guard lock(state.mutex);
        if (state.pending > 0) --state.pending;
        if (state.pending > 0) return;
    }
    state.idle.notify_all();
}

std::size_t OutsideWork::Pending() {
    std::lock_guard lock(Outside().mutex);
    return Outside().pending;
}

bool OutsideWork::WaitUntilIdle(std::chrono::microseconds limit) {
    OutsideState& state = Outside();
    std::unique_lock lock(state.mutex);
    // Returns at once when pending is already 0; at the limit, the result is what the test gives
    // then.
    return state.idle.wait_for(lock, limit, [&] { return state.pending == 0; });
}

}  // namespace engine
