// What a person would call a broken layout, read off the UI tree on screen: the checks
// behind the automation command `expect layout`.
//
//     auto problems = shell::CheckLayout(stage.Dump(), {1280, 800},
//                                        [&](engine::Vector2 p) { return stage.ClickReceiverAt(p); });
//     // each problem is one sentence naming the objects, empty when the layout holds
//
// The rules, over the objects that show:
// - nothing stands outside the window (what masks clip away does not count);
// - no two buttons or text fields overlap;
// - no label's text runs past its rectangle (cut off or drawn over its neighbours), and no
//   two labels' texts overlap;
// - the labels inside a reading column stand within the column.
// Objects covered by something else (a page under a popup's shade) are left out of the
// overlap rules: what the click at their centre reaches tells whether they are on top.
//
// Threading: any thread; pure functions.
#pragma once

#include "shell/Options.h"
#include "shell/Stage.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct Pixels;

// The path of what takes a click at a point (window pixels from the top left).
using ClickReceiver = std::function<std::optional<std::string>(engine::Vector2)>;

std::vector<std::string> CheckLayout(const std::vector<UiNode>& nodes, Size screen, const ClickReceiver& receiverAt);

// The check behind `expect readable`: every label on top whose text shows keeps a contrast of
// at least `minimum` (WCAG's 4.5:1 for body text) between its colour, as laid over what the
// picture shows under its text, and that background (the colour most of its text area has).
// A problem names the label, its text, the ratio and both colours.
constexpr double MIN_TEXT_CONTRAST = 4.5;
std::vector<std::string> CheckReadable(const std::vector<UiNode>& nodes, const Pixels& picture,
                                       const ClickReceiver& receiverAt, double minimum = MIN_TEXT_CONTRAST);

}  // namespace shell
