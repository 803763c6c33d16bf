/*
 * Picks the rectangle the window opens at and keeps the last one as a single line of text in the
 * preferences. A stored line passes through ParsePlacement, and OpeningRect then tests the result
 * against the screens, falling back to DefaultWindowRect. StorePlacement goes the other way
 * through PlacementText, so the field order there and in ParsePlacement must stay the same.
 */
#include "shell/WindowPlacement.h"

#include "engine/Preferences.h"

#include <algorithm>
#include <charconv>

namespace shell {

namespace {

constexpr const char* PLACEMENT_KEY = "vl.window.placement";

// Overlaps the window's top strip with the screen. A 540 wide window at x = -400 on a screen
// starting at 0 shows 140 and passes; at x = -430 it shows 110 and fails. Narrower or lower
// windows than the minimums must show in full.
bool ShowsTitleStrip(const DesktopRect& window, const DesktopRect& screen) {
    int left = std::max(window.x, screen.x);
    int right = std::min(window.x + window.width, screen.x + screen.width);
    int top = std::max(window.y, screen.y);
    int bottom = std::min(window.y + std::min(window.height, MIN_VISIBLE_HEIGHT), screen.y + screen.height);
    return right - left >= std::min(window.width, MIN_VISIBLE_WIDTH) &&
           bottom - top >= std::min(window.height, MIN_VISIBLE_HEIGHT);
}

}  // namespace

DesktopRect DefaultWindowRect(const DesktopRect& usable) {
    if (usable.width <= 0 || usable.height <= 0) return {0, 0, DEFAULT_WIDTH, DEFAULT_HEIGHT};
    // On a 1366 × 768 area the height decides: 768 * 0.9 / 960 = 0.72, which gives 388 × 691. The
    // 1.0 stops large screens from enlarging the window.
    const double fit = std::min({1.0, usable.height * 0.9 / DEFAULT_HEIGHT, usable.width * 0.9 / DEFAULT_WIDTH});
    int width = static_cast<int>(DEFAULT_WIDTH * fit);
    int height = static_cast<int>(DEFAULT_HEIGHT * fit);
    // The screen's limit comes last, so it wins over the minimum on a screen narrower than
    // MIN_WIDTH.
    width = std::min(std::max(width, MIN_WIDTH), usable.width);
    height = std::min(std::max(height, MIN_HEIGHT), usable.height);
    return {usable.x + (usable.width - width) / 2, usable.y + (usable.height - height) / 2, width, height};
}

DesktopRect OpeningRect(const std::optional<Placement>& stored, const std::vector<DesktopRect>& screens) {
    if (screens.empty()) return {0, 0, DEFAULT_WIDTH, DEFAULT_HEIGHT};
    if (stored) {
        for (const DesktopRect& screen : screens) {
            // The first screen that passes decides. Only the size is cut; the position stays, so
            // part of the window may still hang over an edge.
            if (!ShowsTitleStrip(stored->rect, screen)) continue;
            DesktopRect rect = stored->rect;
            rect.width = std::min(rect.width, screen.width);
            rect.height = std::min(rect.height, screen.height);
            return rect;
        }
    }
    return DefaultWindowRect(screens.front());
}

std::string PlacementText(const Placement& p) {
    return std::to_string(p.rect.x) + " " + std::to_string(p.rect.y) + " " + std::to_string(p.rect.width) + " " +
           std::to_string(p.rect.height) + " " + (p.maximised ? "1" : "0");
}

std::optional<Placement> ParsePlacement(std::string_view text) {
    int values[5];
    for (int& value : values) {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc{}) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    // Text left after the fifth number rejects the whole, even a trailing space.
    if (!text.empty() || values[2] <= 0 || values[3] <= 0 || (values[4] != 0 && values[4] != 1)) return std::nullopt;
    return Placement{{values[0], values[1], values[2], values[3]}, values[4] == 1};
}

std::optional<Placement> ReadStoredPlacement() {
    if (!engine::Preferences::HasKey(PLACEMENT_KEY)) return std::nullopt;
    return ParsePlacement(engine::Preferences::GetString(PLACEMENT_KEY));
}

bool StorePlacement(const Placement& placement) {
    const std::string text = PlacementText(placement);
    // An unchanged placement counts as stored and saves a write.
    if (engine::Preferences::GetString(PLACEMENT_KEY) == text) return true;
    return engine::Preferences::SetString(PLACEMENT_KEY, text);
}

}  // namespace shell
