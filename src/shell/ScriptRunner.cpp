/*
 * Plays a parsed script against the running application, one call of BeforeFrame per frame.
 * Commands that take time leave something pending: queued closures that each feed one frame of
 * input, a wake-up time, or an awaited condition. BeforeFrame works that off before it starts the
 * next command, and it goes through commands that leave nothing pending, such as the expect
 * checks, within the same call. Positions are in window pixels with y down until ToEngine turns
 * them over for the input feed. A failed expect is recorded and the script goes on; a command that
 * cannot be carried out, or an await that runs out, stops the run.
 */
#include "shell/ScriptRunner.h"

#include "engine/Application.h"
#include "engine/Clipboard.h"
#include "engine/Engine.h"
#include "shell/Keys.h"
#include "shell/LayoutCheck.h"
#include "shell/UiDump.h"

#include <algorithm>
#include <cmath>

namespace shell {

namespace {

// The first few problems of a check, and how many more there are.
std::string FirstProblems(const std::vector<std::string>& problems) {
    // Seven problems give five texts and then "; and 2 more". An empty list gives an empty string,
    // so callers test for problems first.
    constexpr std::size_t SHOWN = 5;
    std::string found;
    for (std::size_t i = 0; i < problems.size() && i < SHOWN; ++i) found += (i ? "; " : "") + problems[i];
    if (problems.size() > SHOWN) found += "; and " + std::to_string(problems.size() - SHOWN) + " more";
    return found;
}

std::string Describe(const ScreenRect& r) {
    char buffer[96];
    // Rounded to whole pixels for reading: two rects that differ by a fraction can print the same
    // and still be unequal to SameRect.
    std::snprintf(buffer, sizeof buffer, "(%.0f, %.0f, %.0f x %.0f)", r.x, r.y, r.width, r.height);
    return buffer;
}

// "10s", "1.5s", "500ms": a bound as a script would write it.
std::string DescribeTime(engine::Micros t) {
    const long long us = static_cast<long long>(t.count());
    char buffer[48];
    // The largest unit that divides evenly is used, so nothing is lost: 10,000,000 us gives "10s",
    // 1,500,000 us gives "1500ms", and 250 us falls through to "0.250ms".
    if (us % 1'000'000 == 0) std::snprintf(buffer, sizeof buffer, "%llds", us / 1'000'000);
    else if (us % 1000 == 0) std::snprintf(buffer, sizeof buffer, "%lldms", us / 1000);
    else std::snprintf(buffer, sizeof buffer, "%.3fms", static_cast<double>(us) / 1000);
    return buffer;
}

// Exact comparison without a tolerance: `await changed` counts a move of a fraction of a pixel as
// a change.
bool SameRect(const ScreenRect& a, const ScreenRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

ScreenRect ScreenRect::Intersect(const ScreenRect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(Right(), o.Right()), y1 = std::min(Bottom(), o.Bottom());
    // Rects that are apart or only touch give a zero-sized rect, never a negative width or height.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

// Compares whole names, not just leading characters: "Canvas/Item/Title" is within "Canvas/Item",
// but "Canvas/Items" is not, because the character after the prefix must be '/'. A path is within
// itself. An empty ancestor does not stand for the whole scene, so callers with an optional path
// test for empty before they filter.
bool PathIsWithin(const std::string& path, const std::string& ancestor) {
    if (path.size() < ancestor.size() || path.compare(0, ancestor.size(), ancestor) != 0) return false;
    return path.size() == ancestor.size() || path[ancestor.size()] == '/';
}

ScriptRunner::ScriptRunner(Script s, std::string name, Stage& st, RunnerHost h, Size sc, std::FILE* r)
    : script(std::move(s)), scriptName(std::move(name)), stage(st), host(std::move(h)), screen(sc), report(r) {
    // The queued closures and BeforeFrame use host.pointer without a null check, so it is set here
    // once. It may then point into this very object, and a runner copied or moved elsewhere would
    // still refer to the old one's pointer.
    if (!host.pointer) host.pointer = &ownPointer;
}

engine::Micros ScriptRunner::Now() { return engine::Engine::Current().GetClock().Now(); }

// Shortens the last step of a `wait TIME` so that it ends on its time and not up to a frame late:
// with 8 ms left and a 16 ms interval the step is 8 ms. Once the time is reached the full interval
// is returned, so the step never becomes zero or negative through the wait. The bound of an await
// does not shorten steps.
engine::Micros ScriptRunner::NextStep(engine::Micros frameInterval) const {
    if (waitUntil && frames.empty()) {
        engine::Micros left = *waitUntil - Now();
        if (left > engine::Micros{0}) return std::min(left, frameInterval);
    }
    return frameInterval;
}

engine::Vector2 ScriptRunner::ToEngine(engine::Vector2 p) const {
    // Screen rects have y down from the top, engine input has y up from the bottom: in a window
    // 600 high, y 100 becomes 500.
    return {p.x, static_cast<float>(screen.height) - p.y};
}

engine::Vector2 ScriptRunner::OnScreenCentre(const ScreenRect& r) const {
    // The centre of the part of the rect that is on screen: a list row half scrolled out
    // is tapped where a person would tap it.
    float x0 = std::max(r.x, 0.0f), y0 = std::max(r.y, 0.0f);
    // A row at y -20 with height 60 shows from 0 to 40 and gives y 20, where its full centre would
    // be 10. Only the window's edges cut here, not the node's clip rect. A rect with no part on
    // screen gives its own centre.
    float x1 = std::min(r.x + r.width, static_cast<float>(screen.width));
    float y1 = std::min(r.y + r.height, static_cast<float>(screen.height));
    if (x1 <= x0 || y1 <= y0) return r.Center();
    return {(x0 + x1) / 2, (y0 + y1) / 2};
}

// Records a failure as "name:line: source: what", in messages and, if there is one, in the report.
// With stop set, all pending work is dropped as well, so no queued input reaches the application
// afterwards; without it the state stays as it is and the next command runs. The command must live
// in the script and not in `awaiting`, which is reset here.
void ScriptRunner::Fail(const Command& command, const std::string& what, bool stop) {
    ++failures;
    std::string message = scriptName + ":" + std::to_string(command.line) + ": " + command.source + ": " + what;
    messages.push_back(message);
    if (report) std::fprintf(report, "%s\n", message.c_str());
    if (stop) {
        state = State::Stopped;
        frames.clear();
        waitUntil.reset();
        awaiting.reset();
    }
}

ScriptRunner::Seen ScriptRunner::Look(const Command& c) {
    // `await focus` has no target to resolve; AwaitHolds asks the stage for the focus directly.
    if (c.kind == CommandKind::AwaitFocus) return {};
    return {stage.Resolve(c.target, Stage::ForClick::No)};
}

bool ScriptRunner::AwaitHolds(const Seen& now) const {
    switch (awaiting->command->kind) {
        case CommandKind::AwaitVisible: return now.Shows();
        case CommandKind::AwaitHidden: return !now.Shows();
        case CommandKind::AwaitFocus: return stage.HasFocusedTextField();
        case CommandKind::AwaitChanged: {
            // Changed means appeared, disappeared, or shown with another rect than when the await
            // started. A target hidden both times has not changed, and a new text in the same rect
            // does not count.
            const Seen& start = awaiting->start;
            if (now.Shows() != start.Shows()) return true;
            return now.Shows() && !SameRect(now.resolution.node.rect, start.resolution.node.rect);
        }
        default: return true;  // no other command awaits
    }
}

// Called once the bound has passed and AwaitHolds has just said no, which is what lets each branch
// assume its case: a failed `await hidden` has a visible node to name. The last two branches
// belong to `await changed`.
void ScriptRunner::FailAwait(const Seen& now) {
    const Command& c = *awaiting->command;
    const Resolution& r = now.resolution;
    const std::string within = " within " + DescribeTime(c.duration);
    std::string what;
    if (c.kind == CommandKind::AwaitFocus)
        what = "expected a focused text field" + within + ", found none";
    else if (c.kind == CommandKind::AwaitHidden)
        what = "expected @" + r.node.path + " hidden" + within + ", found it visible at " + Describe(r.node.rect);
    else if (c.kind == CommandKind::AwaitVisible && !r.found)
        what = "expected " + c.target.ToString() + " visible" + within + ", found " + r.why;
    else if (c.kind == CommandKind::AwaitVisible)
        what = "expected @" + r.node.path + " visible" + within + ", found it hidden (" + r.hiddenWhy + ")";
    else if (now.Shows())
        what = "expected @" + r.node.path + " to change" + within + ", found it still at " + Describe(r.node.rect);
    else
        what = "expected " + c.target.ToString() + " to change" + within + ", found it still hidden";
    Fail(c, what, true);
}

// Finds the node and the point where a click should land, for tap and where. Whatever takes the
// click there must be the node itself, something inside it, or something around it, as when a
// label sits in a button: for "Canvas/Row/Label" the receiver "Canvas/Row" is fine, while
// "Canvas/Popup" means the node is covered and stops the run. No receiver at all is not a failure.
std::optional<std::pair<UiNode, engine::Vector2>> ScriptRunner::Pressable(const Command& c) {
    auto node = Visible(c, Stage::ForClick::Yes);
    if (!node) return std::nullopt;
    engine::Vector2 at = OnScreenCentre(node->rect);
    auto receiver = stage.ClickReceiverAt(at);
    if (receiver && !PathIsWithin(*receiver, node->path) && !PathIsWithin(node->path, *receiver)) {
        Fail(c, "expected @" + node->path + " to take the click at its centre, found it covered by @" + *receiver, true);
        return std::nullopt;
    }
    return std::make_pair(*node, at);
}

// Resolves a target that a command is about to act on. Missing and hidden both stop the run, since
// later commands would build on an action that never took place; the expect checks resolve for
// themselves because they go on.
std::optional<UiNode> ScriptRunner::Visible(const Command& command, Stage::ForClick forClick) {
    Resolution r = stage.Resolve(command.target, forClick);
    if (!r.found) {
        Fail(command, "expected " + command.target.ToString() + " on screen, found " + r.why, true);
        return std::nullopt;
    }
    if (!r.node.visible) {
        Fail(command, "expected @" + r.node.path + " visible, found it hidden (" + r.hiddenWhy + ")", true);
        return std::nullopt;
    }
    return r.node;
}

// Returning while still Running lets one frame pass, and each such return calls the pointer's
// BeforeFrame once. Otherwise the loop goes on until something is pending or the run ends. The
// order of the tests matters: queued input, wait and await belong to the command started last and
// must be done before the next one starts.
ScriptRunner::State ScriptRunner::BeforeFrame() {
    while (state == State::Running) {
        if (!frames.empty()) {
            // One entry per frame. An empty entry feeds nothing and only lets the frame pass; that
            // is how `wait 3frames` and the frame after a lifted finger work. The feed runs before
            // the pointer's BeforeFrame, so a press or move is already set when that is called.
            auto feed = std::move(frames.front());
            frames.pop_front();
            if (feed) feed();
            host.pointer->BeforeFrame();
            return state;
        }
        if (waitUntil) {
            if (Now() < *waitUntil) {
                host.pointer->BeforeFrame();
                return state;
            }
            waitUntil.reset();
        }
        if (awaiting) {
            Seen now = Look(*awaiting->command);
            // The condition is tested before the time, so one that holds at the very moment the
            // bound is reached still passes. One that holds from the start costs no frame.
            if (AwaitHolds(now)) {
                awaiting.reset();
            } else if (Now() >= awaiting->until) {
                FailAwait(now);
                break;
            } else {
                host.pointer->BeforeFrame();
                return state;
            }
        }
        // Looked at only between commands: a gesture or wait under way is completed first, then
        // the rest of the script is skipped without a failure.
        if (engine::Engine::Current().QuitRequested()) {
            state = State::Finished;  // the application ended the run itself
            break;
        }
        if (next >= script.commands.size()) {
            state = State::Finished;
            break;
        }
        // The reference, and the pointer an await keeps to it, point into script.commands, so that
        // vector must not change during a run.
        const Command& command = script.commands[next++];
        Start(command);
    }
    return state;
}

// Checks act at once; input is queued in `frames`, and the first entry is fed in the same
// BeforeFrame call. The closures run after this method has returned, so they must capture values
// and never `c` or locals by reference.
bool ScriptRunner::Start(const Command& c) {
    PointerTouches* pointer = host.pointer;
    switch (c.kind) {
        case CommandKind::WaitTime:
            waitUntil = Now() + c.duration;
            return true;
        case CommandKind::WaitFrames:
            for (int i = 0; i < c.frames; ++i) frames.emplace_back();
            return true;
        case CommandKind::Tap: {
            auto pressed = Pressable(c);
            if (!pressed) return false;
            engine::Vector2 p = ToEngine(pressed->second);
            // The point is fixed now: if the node moves before the finger is down or up, the tap
            // does not follow it.
            frames.emplace_back([pointer, p] { pointer->Down(p); });
            frames.emplace_back([pointer, p] { pointer->Up(p); });
            frames.emplace_back();  // the lifted finger leaves the touch list
            return true;
        }
        case CommandKind::Key: {
            // Down in one frame, up in the next, as the keyboard's; the release does what the
            // press did, even when the press moved the focus.
            KeyChord chord{c.key, c.mods};
            // Shared by both closures, because the value is known only when the press is fed and
            // the release needs the same one.
            auto entry = std::make_shared<TextEntry>(TextEntry::None);
            frames.emplace_back([chord, entry] {
                *entry = CurrentTextEntry();
                FeedChordDown(chord, *entry);
            });
            frames.emplace_back([chord, entry] { FeedChordUp(chord, *entry); });
            return true;
        }
        case CommandKind::Type: {
            if (!stage.HasFocusedTextField()) {
                Fail(c, "expected a focused text field to type into, found none (tap one first)", true);
                return false;
            }
            std::string text = c.text;
            // The whole text arrives in a single frame, not character by character.
            frames.emplace_back([text] { engine::InputFeed::Text(text); });
            return true;
        }
        case CommandKind::Clipboard:
            engine::Clipboard::SetText(c.text);
            return false;
        case CommandKind::Drag: {
            // Only visibility is required; unlike a tap, a drag does not check whether something
            // covers the start point.
            auto node = Visible(c, Stage::ForClick::No);
            if (!node) return false;
            engine::Vector2 from = OnScreenCentre(node->rect);
            engine::Vector2 delta{c.dx, c.dy};
            frames.emplace_back([pointer, p = ToEngine(from)] { pointer->Down(p); });
            for (int i = 1; i <= GESTURE_FRAMES; ++i) {
                // The offset is added with y down and then turned over, so a positive DY moves
                // down the screen. The last step is exactly at from + delta, where the finger is
                // lifted. The cast keeps the division from being a whole-number one, which would
                // give 0 for every step but the last.
                engine::Vector2 p = ToEngine(from + delta * (static_cast<float>(i) / GESTURE_FRAMES));
                frames.emplace_back([pointer, p] { pointer->Move(p); });
            }
            frames.emplace_back([pointer, p = ToEngine(from + delta)] { pointer->Up(p); });
            frames.emplace_back();  // the lifted finger leaves the touch list
            return true;
        }
        case CommandKind::Pinch: {
            auto node = Visible(c, Stage::ForClick::No);
            if (!node) return false;
            engine::Vector2 centre = ToEngine(OnScreenCentre(node->rect));
            // Two fingers on a horizontal line through the centre; their distance goes from
            // the start distance to start × factor in even steps of the ratio.
            auto touches = [centre](float distance, engine::TouchPhase phase, float previous) {
                std::vector<engine::Touch> t(2);
                for (int f = 0; f < 2; ++f) {
                    float side = f == 0 ? -0.5f : 0.5f;
                    t[f].fingerId = f;
                    t[f].phase = phase;
                    t[f].position = {centre.x + side * distance, centre.y};
                    // Each finger makes half of the change: from distance 100 to 120 the left one
                    // moves by -10 and the right one by +10.
                    t[f].deltaPosition = {side * (distance - previous), 0};
                }
                return t;
            };
            float d0 = PINCH_START_DISTANCE;
            frames.emplace_back([=] { engine::InputFeed::Touches(touches(d0, engine::TouchPhase::Began, d0)); });
            for (int i = 1; i <= GESTURE_FRAMES; ++i) {
                // Each step multiplies the distance by the same ratio: with factor 4, halfway
                // through the gesture the distance is twice the start, not 2.5 times as with even
                // additions. `prev` is the distance of the step before, from which the touches get
                // their deltas.
                float prev = d0 * std::pow(c.factor, static_cast<float>(i - 1) / GESTURE_FRAMES);
                float d = d0 * std::pow(c.factor, static_cast<float>(i) / GESTURE_FRAMES);
                frames.emplace_back([=] { engine::InputFeed::Touches(touches(d, engine::TouchPhase::Moved, prev)); });
            }
            float d1 = d0 * c.factor;
            frames.emplace_back([=] { engine::InputFeed::Touches(touches(d1, engine::TouchPhase::Ended, d1)); });
            // An empty list after the Ended frame takes both fingers off the touch list.
            frames.emplace_back([] { engine::InputFeed::Touches({}); });
            return true;
        }
        case CommandKind::ExpectVisible: {
            Resolution r = stage.Resolve(c.target, Stage::ForClick::No);
            if (!r.found)
                Fail(c, "expected " + c.target.ToString() + " visible, found " + r.why, false);
            else if (!r.node.visible)
                Fail(c, "expected @" + r.node.path + " visible, found it hidden (" + r.hiddenWhy + ")", false);
            return false;
        }
        case CommandKind::ExpectHidden: {
            Resolution r = stage.Resolve(c.target, Stage::ForClick::No);
            if (r.found && r.node.visible)
                Fail(c, "expected @" + r.node.path + " hidden, found it visible at " + Describe(r.node.rect), false);
            return false;
        }
        case CommandKind::ExpectTitle: {
            const std::string& title = engine::Application::Title();
            if (title != c.text) Fail(c, "expected the title " + Quote(c.text) + ", found " + Quote(title), false);
            return false;
        }
        case CommandKind::ExpectFocus: {
            std::optional<std::string> focused = stage.FocusPath();
            const std::string found = focused ? "it on @" + *focused : "no focus";
            // An empty target stands for `expect focus none`.
            if (c.target.value.empty()) {
                if (focused) Fail(c, "expected no focus, found " + found, false);
                return false;
            }
            // Like a tap, a text names the control it belongs to.
            Resolution r = stage.Resolve(c.target, Stage::ForClick::Yes);
            if (!r.found)
                Fail(c, "expected the focus on " + c.target.ToString() + ", found no such object (" + r.why + "); the focus is " + (focused ? "on @" + *focused : "nowhere"),
                     false);
            else if (!focused || *focused != r.node.path)
                Fail(c, "expected the focus on @" + r.node.path + ", found " + found, false);
            return false;
        }
        case CommandKind::ExpectClipboard: {
            std::string held = engine::Clipboard::Text();
            if (held != c.text) Fail(c, "expected the clipboard to hold " + Quote(c.text) + ", found " + Quote(held), false);
            return false;
        }
        case CommandKind::ExpectText: {
            auto text = stage.TextAt(c.target.value);
            if (!text)
                Fail(c, "expected a label at " + c.target.ToString() + ", found none", false);
            else if (*text != c.text)
                Fail(c, "expected the text " + Quote(c.text) + ", found " + Quote(*text), false);
            return false;
        }
        case CommandKind::ExpectLayout: {
            std::vector<UiNode> nodes = stage.Dump();
            // With a path: only that part of the screen.
            if (!c.target.value.empty())
                std::erase_if(nodes, [&](const UiNode& n) { return !PathIsWithin(n.path, c.target.value); });
            auto problems = CheckLayout(nodes, screen, [&](engine::Vector2 p) { return stage.ClickReceiverAt(p); });
            if (problems.empty()) return false;
            Fail(c, "expected a layout that fits the window, found " + FirstProblems(problems), false);
            return false;
        }
        case CommandKind::ExpectReadable: {
            std::optional<Pixels> picture = host.picture ? host.picture() : std::nullopt;
            if (!picture) {
                // Without a picture nothing can be judged, so the check fails instead of passing
                // unseen; the script goes on.
                Fail(c, "expect readable needs the screen's picture, and this run has none", false);
                return false;
            }
            std::vector<UiNode> nodes = stage.Dump();
            if (!c.target.value.empty())
                std::erase_if(nodes, [&](const UiNode& n) { return !PathIsWithin(n.path, c.target.value); });
            auto problems = CheckReadable(nodes, *picture, [&](engine::Vector2 p) { return stage.ClickReceiverAt(p); });
            if (problems.empty()) return false;
            Fail(c, "expected every text readable, found " + FirstProblems(problems), false);
            return false;
        }
        case CommandKind::ExpectWhole: {
            Resolution r = stage.Resolve(c.target, Stage::ForClick::No);
            const ScreenRect window{0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)};
            if (!r.found)
                Fail(c, "expected " + c.target.ToString() + " wholly visible, found " + r.why, false);
            else if (!r.node.visible)
                Fail(c, "expected @" + r.node.path + " wholly visible, found it hidden (" + r.hiddenWhy + ")", false);
            else if (!r.node.clip.Holds(r.node.rect) || !window.Holds(r.node.rect))
                Fail(c, "expected @" + r.node.path + " wholly visible, found " + Describe(r.node.rect) + " of which " +
                            Describe(r.node.clip.Intersect(window)) + " shows",
                     false);
            return false;
        }
        case CommandKind::ExpectBeside: {
            Resolution a = stage.Resolve(c.target, Stage::ForClick::No);
            Resolution b = stage.Resolve(c.other, Stage::ForClick::No);
            if (!a.found || !b.found) {
                // Names the first target when it is missing, even if both are; the second only
                // when the first was found.
                Fail(c, "expected " + (a.found ? c.other : c.target).ToString() + ", found " + (a.found ? b.why : a.why), false);
                return false;
            }
            const ScreenRect &l = a.node.rect, &rr = b.node.rect;
            // Same row means that the vertical ranges overlap: 100 to 140 and 130 to 170 do, 100
            // to 140 and 140 to 180 only touch and do not. Alignment is not asked for.
            bool sameRow = l.y < rr.Bottom() && rr.y < l.Bottom();
            // Half a pixel of overlap is allowed for rounding: with the left one ending at 200, a
            // start at 199.5 passes and 199 fails. The gap between them has no limit.
            if (!a.node.visible || !b.node.visible || !sameRow || rr.x < l.Right() - 0.5f)
                Fail(c, "expected @" + b.node.path + " to the right of @" + a.node.path + " in the same row, found " +
                            Describe(l) + " and " + Describe(rr),
                     false);
            return false;
        }
        case CommandKind::AwaitVisible:
        case CommandKind::AwaitHidden:
        case CommandKind::AwaitChanged:
        case CommandKind::AwaitFocus:
            // The look taken here, before any further frame, is what `await changed` compares with
            // later.
            awaiting = Awaiting{&c, Now() + c.duration, Look(c)};
            return true;
        case CommandKind::Where: {
            auto pressed = Pressable(c);
            if (!pressed) return false;
            const auto& [node, at] = *pressed;
            char numbers[96];
            // Centre, then size, in window pixels with y down, not turned over for the engine: a
            // wholly visible rect at (10, 20) of 100 x 40 prints "60 40 100 40".
            std::snprintf(numbers, sizeof numbers, " %ld %ld %ld %ld", std::lround(at.x), std::lround(at.y),
                          std::lround(node.rect.width), std::lround(node.rect.height));
            std::string line = "where " + c.target.ToString() + numbers;
            if (host.print) {
                host.print(line);
            } else {
                std::printf("%s\n", line.c_str());
                // Output to a pipe is usually buffered; the flush gets the line to a waiting
                // harness before the next command.
                std::fflush(stdout);
            }
            return false;
        }
        case CommandKind::Screenshot: {
            std::optional<std::string> error =
                host.screenshot ? host.screenshot(c.text) : std::optional<std::string>("this run cannot take screenshots");
            // A returned string is the error, none means success. A run without a screenshot
            // function takes the same way and stops.
            if (error) Fail(c, "expected to write the screenshot, found: " + *error, true);
            return false;
        }
        case CommandKind::Dump:
            if (auto error = WriteUiDump(c.text, stage.Dump(), screen))
                Fail(c, "expected to write the dump, found: " + *error, true);
            return false;
        case CommandKind::Quit:
            engine::Application::Quit();
            // Ends the loop in BeforeFrame at once, so commands after `quit` are not started.
            state = State::Finished;
            return false;
    }
    return false;
}

}  // namespace shell
