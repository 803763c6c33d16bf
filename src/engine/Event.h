// A list of listeners that tolerates edits while it notifies.
//
//     engine::Event<bool> focusChanged;
//     auto handle = focusChanged.Add([](bool focused) { ... });
//     focusChanged.Invoke(true);
//     focusChanged.Remove(handle);
//
// A listener removed during a notification is not called afterwards (it is marked and the
// list is compacted when the outermost notification ends). A listener added during a
// notification is first called by the next notification.
//
// Threading: main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    using Handle = std::uint64_t;

    Handle Add(Handler handler) {
        Handle h = ++lastHandle;
        entries.push_back({h, std::make_shared<Handler>(std::move(handler))});
        return h;
    }

    void Remove(Handle handle) {
        for (auto& e : entries) {
            if (e.handle == handle) {
                if (depth > 0) {
                    e.handle = 0;  // compacted when the outermost Invoke ends
                    needsCompact = true;
                } else {
                    entries.erase(entries.begin() + (&e - entries.data()));
                }
                return;
            }
        }
    }

    // A listener that throws ends the notification; the exception reaches the caller and the
    // list stays consistent.
    void Invoke(Args... args) {
        struct Depth {
            Event& e;
            explicit Depth(Event& ev) : e(ev) { ++e.depth; }
            ~Depth() {
                if (--e.depth == 0 && e.needsCompact) {
                    std::erase_if(e.entries, [](const Entry& x) { return x.handle == 0; });
                    e.needsCompact = false;
                }
            }
        } guard(*this);
        // Only the listeners present at the start are called.
        std::size_t count = entries.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (entries[i].handle == 0) continue;
            auto handler = entries[i].handler;  // the list may grow while it runs
            (*handler)(args...);
        }
    }

    std::size_t Count() const {
        std::size_t n = 0;
        for (auto& e : entries) n += e.handle != 0;
        return n;
    }
    void Clear() {
        if (depth > 0) {
            for (auto& e : entries) e.handle = 0;
            needsCompact = true;
        } else {
            entries.clear();
        }
    }

private:
    struct Entry {
        Handle handle;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Entry> entries;
    Handle lastHandle = 0;
    int depth = 0;
    bool needsCompact = false;
};

}  // namespace engine
