// Where the desktop window opens: the size and position it had when it was last closed,
// while that still lies on a screen, else a phone-shaped window that fits the screen.
//
//     std::optional<shell::Placement> last = shell::ReadStoredPlacement();
//     shell::DesktopRect rect = shell::OpeningRect(last, usableAreasOfTheScreens);
//     ...
//     shell::StorePlacement(window.CurrentPlacement());   // when the run ends
//
// The stored placement is one preference, "x y width height maximised" in window
// coordinates (the screen's pixels, unless the desktop is scaled: DesktopWindow).
// Threading: the pure functions on any thread; the stored ones on the main thread
// (engine::Preferences).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// A rectangle of the desktop, in whole window coordinates.
struct DesktopRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const DesktopRect&, const DesktopRect&) = default;
};

struct Placement {
    DesktopRect rect;         // the window's own area, not maximised
    bool maximised = false;  // it was maximised over that
    friend bool operator==(const Placement&, const Placement&) = default;
};

// The window a phone is held upright in, at most; smaller where the screen is.
inline constexpr int DEFAULT_WIDTH = 540;
inline constexpr int DEFAULT_HEIGHT = 960;
// A stored window counts as on a screen when a strip this tall along its top (where the
// title bar is) shows this much of its width on one screen: enough to grab and move it.
inline constexpr int MIN_VISIBLE_WIDTH = 120;
inline constexpr int MIN_VISIBLE_HEIGHT = 32;
// The smallest window opened, as far as the screen allows.
inline constexpr int MIN_WIDTH = 320;
inline constexpr int MIN_HEIGHT = 480;

// A DEFAULT_WIDTH × DEFAULT_HEIGHT window scaled down, keeping its shape, to fit 9/10 of the
// usable area's height (and its width), centred on it.
DesktopRect DefaultWindowRect(const DesktopRect& usable);

// The rect to open: `stored` where it still lies on one of the screens (its size cut to
// that screen's), else the default on the first screen. No screens known: the default size
// at (0, 0).
DesktopRect OpeningRect(const std::optional<Placement>& stored, const std::vector<DesktopRect>& screens);

// The preference's text and back; none for text that is not a placement of positive size.
std::string PlacementText(const Placement& placement);
std::optional<Placement> ParsePlacement(std::string_view text);

std::optional<Placement> ReadStoredPlacement();
// False when it could not be stored (the preferences say why in the log).
bool StorePlacement(const Placement& placement);

}  // namespace shell
