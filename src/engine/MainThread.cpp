/*
 * Collects closures from any thread and runs them in batches on the main thread. MainThread holds
 * the installed queue and forwards posts to it; Drain swaps the pending batch out under the lock
 * and runs it unlocked, so work may post again without deadlock and lands in the next batch.
 */
#include "engine/MainThread.h"

#include "engine/FrameDemand.h"
#include "engine/Log.h"

#include <exception>

namespace engine {

namespace {
std::mutex installMutex;
std::shared_ptr<MainThreadQueue> installed;
std::thread::id mainThreadId;
}  // namespace

void MainThreadQueue::Post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex);
        if (closed) return;
        queue.push_back(std::move(work));
    }
    // A shell sleeping until the next input wakes for it.
    FrameDemand::Wake();
}

std::size_t MainThreadQueue::Drain() {
    {
        std::lock_guard lock(mutex);
        running.swap(queue);
    }
    std::size_t n = running.size();
    for (auto& work : running) {
        try {
            work();
        } catch (const std::exception& e) {
            Log(LogType::Exception, e.what(), "at main-thread work");
        } catch (...) {
            Log(LogType::Exception, "unknown failure", "at main-thread work");
        }
    }
    running.clear();
    return n;
}

void MainThreadQueue::Close() {
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex);
        // Closing and emptying under one lock leaves no gap for a post to slip in between. A batch
        // already taken by Drain still runs.
        closed = true;
        dropped.swap(queue);
    }
    // Destroy outside the lock: captured objects may post from their destructors.
}

std::size_t MainThreadQueue::Pending() const {
    std::lock_guard lock(mutex);
    return queue.size();
}

void MainThread::Post(std::function<void()> work) {
    // The shared copy keeps the queue alive through the post even if Install replaces it
    // meanwhile.
    std::shared_ptr<MainThreadQueue> q = Queue();
    if (q) q->Post(std::move(work));
}

std::shared_ptr<MainThreadQueue> MainThread::Queue() {
    std::lock_guard lock(installMutex);
    return installed;
}

bool MainThread::IsMainThread() { return std::this_thread::get_id() == mainThreadId; }

// Call this on the thread that is to count as main; before that, IsMainThread is false everywhere,
// as a default thread id matches no running thread.
void MainThread::Install(std::shared_ptr<MainThreadQueue> queue) {
    std::lock_guard lock(installMutex);
    installed = std::move(queue);
    mainThreadId = std::this_thread::get_id();
}

}  // namespace engine
