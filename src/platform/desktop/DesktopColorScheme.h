// The desktop's colour-scheme preference, as the XDG desktop portal reports it
// (org.freedesktop.portal.Settings, namespace "org.freedesktop.appearance", key
// "color-scheme": 1 prefers dark, 2 prefers light, 0 no preference).
//
//     std::optional<bool> dark = platform::DesktopPrefersDark(std::chrono::milliseconds(500));
//     platform::DesktopColorSchemeWatch watch([](std::optional<bool> dark) { ... });
//
// DesktopPrefersDark is empty when there is no session bus, no portal, no answer within the
// time, or no preference. It blocks for at most `timeout` (plus connecting to a bus that
// exists): call it on a worker task. It never starts a bus of its own, nor the portal.
//
// A DesktopColorSchemeWatch follows the portal's SettingChanged signal while it lives: each
// time the desktop switches its scheme, `changed` is called with the new preference (empty:
// none), on the watch's own thread. Without a session bus it watches nothing. Destroying it
// stops the thread and waits for it (a call under way finishes first).
//
// Threading: any thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

std::optional<bool> DesktopPrefersDark(std::chrono::milliseconds timeout);

class DesktopColorSchemeWatch {
public:
    explicit DesktopColorSchemeWatch(std::function<void(std::optional<bool>)> changed);
    ~DesktopColorSchemeWatch();
    DesktopColorSchemeWatch(const DesktopColorSchemeWatch&) = delete;
    DesktopColorSchemeWatch& operator=(const DesktopColorSchemeWatch&) = delete;

    // Whether the signal is subscribed (waits until the watch's thread has tried).
    bool Watching() const;

    struct State;

private:
    std::unique_ptr<State> state;
};

}  // namespace platform
