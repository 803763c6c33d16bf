/*
 * Keeps one listener list per engine run and calls its listeners synchronously when an event is
 * sent. Send walks the list by index, and a depth counter records how many broadcasts are nested.
 * While it is above zero, RemoveListener zeroes the entry's handle instead of erasing, and the
 * outermost Send erases the marked entries as it ends, so indexes stay valid whatever listeners
 * add or remove.
 */
#include "flow/GameEvents.h"

#include "flow/Guard.h"
#include "flow/RunState.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace flow {

namespace {

struct Entry {
    GameEvents::Handle handle;  // 0: removed, compacted when the outermost broadcast ends
    ListenerOrder order;
    // Held by pointer so that the callable stays at one address if the vector reallocates while it
    // runs.
    std::shared_ptr<GameEvents::Listener> listener;
};

struct ListenerList {
    std::vector<Entry> entries;
    // Send calls now on the stack; entries are erased only while this is 0.
    int depth = 0;
    bool needsCompact = false;
};

ListenerList& List() { return detail::PerRun<ListenerList>(); }

class ListenerSubscription final : public engine::IDisposable {
public:
    explicit ListenerSubscription(GameEvents::Handle h) : handle(h) {}
    bool IsDisposed() const override { return handle == 0; }
    void Dispose() override {
        if (handle == 0) return;
        GameEvents::RemoveListener(handle);
        handle = 0;
    }

private:
    GameEvents::Handle handle;
};

}  // namespace

GameEvents::Handle GameEvents::AddListener(Listener listener, ListenerOrder order) {
    auto& list = List();
    // Handles are unique across engine runs, so a stale one never removes a newer listener.
    static Handle lastHandle = 0;
    // Incrementing first makes 1 the lowest handle and leaves 0 free as the removed mark.
    Handle h = ++lastHandle;
    list.entries.push_back({h, order, std::make_shared<Listener>(std::move(listener))});
    return h;
}

void GameEvents::RemoveListener(Handle handle) {
    // Without this test, 0 would match an entry already marked as removed.
    if (handle == 0) return;
    auto& list = List();
    auto it =
        std::find_if(list.entries.begin(), list.entries.end(), [&](const Entry& e) { return e.handle == handle; });
    if (it == list.entries.end()) return;
    if (list.depth > 0) {
        it->handle = 0;
        list.needsCompact = true;
    } else {
        list.entries.erase(it);
    }
}

engine::DisposablePtr GameEvents::Listen(Listener listener, ListenerOrder order) {
    return std::make_shared<ListenerSubscription>(AddListener(std::move(listener), order));
}

void GameEvents::Send(const std::string& eventName) { Send(GameEventMessage(eventName)); }

void GameEvents::Send(const GameEventMessage& message) {
    auto& list = List();
    struct Depth {
        ListenerList& list;
        explicit Depth(ListenerList& l) : list(l) { ++list.depth; }
        ~Depth() {
            // If a listener is removed in a nested broadcast, depth falls from 2 to 1 and its
            // entry stays, because the outer loop still counts on the indexes; the fall from 1 to
            // 0 erases it.
            if (--list.depth == 0 && list.needsCompact) {
                std::erase_if(list.entries, [](const Entry& e) { return e.handle == 0; });
                list.needsCompact = false;
            }
        }
    } depth(list);
    // Only the listeners present when the broadcast starts take part in it; the list may
    // grow (and reallocate) while a listener runs, so entries are read by index.
    const std::size_t count = list.entries.size();
    // One pass per rank: entries added as Normal A, AfterListeners F, Normal B run as A, B, F.
    for (ListenerOrder rank : {ListenerOrder::Normal, ListenerOrder::AfterListeners}) {
        for (std::size_t i = 0; i < count; ++i) {
            if (list.entries[i].handle == 0 || list.entries[i].order != rank) continue;
            auto keep = list.entries[i].listener;  // survives its own removal
            detail::Guarded("game event listener", [&] { (*keep)(message); });
        }
    }
}

// Skips marked entries, so the count is also right during a broadcast.
std::size_t GameEvents::ListenerCount() {
    auto& list = List();
    return static_cast<std::size_t>(
        std::count_if(list.entries.begin(), list.entries.end(), [](const Entry& e) { return e.handle != 0; }));
}

}  // namespace flow
