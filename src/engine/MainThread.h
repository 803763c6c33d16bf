// The main-thread dispatcher: the one way for a worker to hand work back to the main thread.
//
//     engine::MainThread::Post([result = std::move(r)] { ... runs on the main thread ... });
//
// Posted work runs in the main-thread-queue phase of the frame loop, in posting order.
// Work posted while the queue drains runs in the next frame. Work posted when no engine
// runs, or after it has stopped, is dropped.
//
// Threading: Post may be called from any thread; everything else is main thread only.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class MainThreadQueue {
public:
    void Post(std::function<void()> work);
    // Runs what was queued before the call. Returns the number of items run.
    std::size_t Drain();
    void Close();  // drops what is queued and refuses later posts
    std::size_t Pending() const;

private:
    mutable std::mutex mutex;
    std::vector<std::function<void()>> queue;
    std::vector<std::function<void()>> running;
    bool closed = false;
};

class MainThread {
public:
    static void Post(std::function<void()> work);
    // The queue of the running engine, for workers that outlive a call (may be empty).
    static std::shared_ptr<MainThreadQueue> Queue();
    static bool IsMainThread();

private:
    friend class Engine;
    static void Install(std::shared_ptr<MainThreadQueue> queue);
};

}  // namespace engine
