/*
 * Checks where the window opens. DefaultWindowRect picks a phone-shaped rectangle inside a
 * screen's usable area, OpeningRect chooses between a stored placement and that default, and
 * PlacementText and ParsePlacement carry a placement to text and back. All are plain calls on
 * values, so no display is needed.
 */
#include "shell/WindowPlacement.h"

#include <gtest/gtest.h>

using shell::DesktopRect;
using shell::Placement;

// The laptop case: 9/10 of 741 is 666 in whole pixels, and 666 × 9 / 16 rounds to a width of 375.
// Centred, x is (1366 - 375) / 2 = 495 and y is 27 + (741 - 666) / 2 = 64.
TEST(WindowPlacement, DefaultIsAPhoneShapeThatFitsTheUsableArea) {
    struct Case {
        DesktopRect usable, expected;
    } cases[] = {
        {{0, 0, 1920, 1200}, {690, 120, 540, 960}},    // fits as it is
        {{0, 27, 1366, 741}, {495, 64, 375, 666}},     // a laptop: 9/10 of the usable height
        {{1920, 0, 1280, 1024}, {2301, 51, 518, 921}},  // a second screen: its own origin
        {{0, 0, 300, 400}, {0, 0, 300, 400}},          // smaller than the smallest window
        {{0, 0, 0, 0}, {0, 0, 540, 960}},              // no area known
    };
    for (const Case& c : cases) {
        DesktopRect got = shell::DefaultWindowRect(c.usable);
        SCOPED_TRACE(std::to_string(c.usable.width) + "x" + std::to_string(c.usable.height));
        EXPECT_EQ(got, c.expected);
        // With no area known the default size is returned as it is, and there is nothing it could
        // fit into.
        if (c.usable.width > 0) {
            EXPECT_LE(got.height, c.usable.height);
            EXPECT_GE(got.x, c.usable.x);
            EXPECT_LE(got.x + got.width, c.usable.x + c.usable.width);
        }
    }
}

// What counts is how much of the top strip can be seen: at x = -400 a 600 wide window shows 200
// pixels and is kept, at x = -590 it shows 10 and is not. At y = 1075 just 5 rows are left on a
// 1080 high screen.
TEST(WindowPlacement, AStoredWindowIsUsedOnlyWhereItsTitleStripIsOnAScreen) {
    const std::vector<DesktopRect> screens = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const DesktopRect fallback = shell::DefaultWindowRect(screens.front());
    struct Case {
        const char* what;
        DesktopRect stored, expected;
    } cases[] = {
        {"on the first screen", {100, 50, 600, 700}, {100, 50, 600, 700}},
        {"on the second screen", {2000, 100, 500, 800}, {2000, 100, 500, 800}},
        {"its top left off the screen, enough of it on", {-400, 10, 600, 700}, {-400, 10, 600, 700}},
        {"a screen that is gone", {4000, 100, 500, 800}, fallback},
        {"only a sliver on the left", {-590, 10, 600, 700}, fallback},
        {"above every screen", {100, -700, 600, 700}, fallback},
        {"below every screen", {100, 1075, 600, 700}, fallback},
        {"larger than its screen: cut to it", {0, 0, 3000, 2000}, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shell::OpeningRect(Placement{c.stored, false}, screens), c.expected);
    }
    EXPECT_EQ(shell::OpeningRect(std::nullopt, screens), fallback);
    EXPECT_EQ(shell::OpeningRect(std::nullopt, {}), (DesktopRect{0, 0, 540, 960}));
}

// Positions may be negative, as on a screen left of the first, but sizes must be above zero.
TEST(WindowPlacement, StoredTextReadsBackAndNothingElseReadsAsAPlacement) {
    for (const Placement& p : {Placement{{100, -20, 640, 900}, false}, Placement{{-1280, 0, 1, 1}, true}})
        EXPECT_EQ(shell::ParsePlacement(shell::PlacementText(p)), p) << shell::PlacementText(p);
    // Also refused are a missing or extra field, a flag other than 0 or 1, characters after the
    // last number, and a number too large for an int.
    for (const char* bad : {"", "1 2 3", "1 2 3 4 5 6", "1 2 0 4 0", "1 2 3 -4 0", "1 2 3 4 2", "a b c d e",
                            "1 2 3 4 0x", "99999999999 0 10 10 0"})
        EXPECT_FALSE(shell::ParsePlacement(bad)) << bad;
}
