// The desktop's colour-scheme preference, as the XDG desktop portal reports it
// (org.freedesktop.portal.Settings, namespace "org.freedesktop.appearance", key
// "color-scheme": 1 prefers dark, 2 prefers light, 0 no preference).
//
//     std::optional<bool> dark = platform::DesktopPrefersDark(std::chrono::milliseconds(500));
//
// Empty when there is no session bus, no portal, no answer within the time, or no
// preference. It blocks for at most `timeout` (plus connecting to a bus that exists): call
// it on a worker task. It never starts a bus of its own.
//
// Threading: any thread.
#pragma once

#include <chrono>
#include <optional>

namespace platform {

std::optional<bool> DesktopPrefersDark(std::chrono::milliseconds timeout);

}  // namespace platform
