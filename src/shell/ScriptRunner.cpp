#include "shell/ScriptRunner.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "shell/UiDump.h"

#include <algorithm>
#include <cmath>

namespace shell {

namespace {

std::string Describe(const ScreenRect& r) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%.0f, %.0f, %.0f x %.0f)", r.x, r.y, r.width, r.height);
    return buffer;
}

}  // namespace

bool PathIsWithin(const std::string& path, const std::string& ancestor) {
    if (path.size() < ancestor.size() || path.compare(0, ancestor.size(), ancestor) != 0) return false;
    return path.size() == ancestor.size() || path[ancestor.size()] == '/';
}

ScriptRunner::ScriptRunner(Script s, std::string name, Stage& st, RunnerHost h, Size sc, std::FILE* r)
    : script(std::move(s)), scriptName(std::move(name)), stage(st), host(std::move(h)), screen(sc), report(r) {
    if (!host.pointer) host.pointer = &ownPointer;
}

engine::Micros ScriptRunner::Now() { return engine::Engine::Current().GetClock().Now(); }

engine::Micros ScriptRunner::NextStep(engine::Micros frameInterval) const {
    if (waitUntil && frames.empty()) {
        engine::Micros left = *waitUntil - Now();
        if (left > engine::Micros{0}) return std::min(left, frameInterval);
    }
    return frameInterval;
}

engine::Vector2 ScriptRunner::ToEngine(engine::Vector2 p) const {
    return {p.x, static_cast<float>(screen.height) - p.y};
}

engine::Vector2 ScriptRunner::OnScreenCentre(const ScreenRect& r) const {
    // The centre of the part of the rect that is on screen: a list row half scrolled out
    // is tapped where a person would tap it.
    float x0 = std::max(r.x, 0.0f), y0 = std::max(r.y, 0.0f);
    float x1 = std::min(r.x + r.width, static_cast<float>(screen.width));
    float y1 = std::min(r.y + r.height, static_cast<float>(screen.height));
    if (x1 <= x0 || y1 <= y0) return r.Center();
    return {(x0 + x1) / 2, (y0 + y1) / 2};
}

void ScriptRunner::Fail(const Command& command, const std::string& what, bool stop) {
    ++failures;
    std::string message = scriptName + ":" + std::to_string(command.line) + ": " + command.source + ": " + what;
    messages.push_back(message);
    if (report) std::fprintf(report, "%s\n", message.c_str());
    if (stop) {
        state = State::Stopped;
        frames.clear();
        waitUntil.reset();
    }
}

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

ScriptRunner::State ScriptRunner::BeforeFrame() {
    while (state == State::Running) {
        if (!frames.empty()) {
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
        if (engine::Engine::Current().QuitRequested()) {
            state = State::Finished;  // the application ended the run itself
            break;
        }
        if (next >= script.commands.size()) {
            state = State::Finished;
            break;
        }
        const Command& command = script.commands[next++];
        Start(command);
    }
    return state;
}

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
            auto node = Visible(c, Stage::ForClick::Yes);
            if (!node) return false;
            engine::Vector2 at = OnScreenCentre(node->rect);
            auto receiver = stage.ClickReceiverAt(at);
            if (receiver && !PathIsWithin(*receiver, node->path) && !PathIsWithin(node->path, *receiver)) {
                Fail(c, "expected @" + node->path + " to take the click at its centre, found it covered by @" + *receiver,
                     true);
                return false;
            }
            engine::Vector2 p = ToEngine(at);
            frames.emplace_back([pointer, p] { pointer->Down(p); });
            frames.emplace_back([pointer, p] { pointer->Up(p); });
            frames.emplace_back();  // the lifted finger leaves the touch list
            return true;
        }
        case CommandKind::Key: {
            engine::KeyCode key = c.key;
            frames.emplace_back([key] { engine::InputFeed::KeyDown(key); });
            frames.emplace_back([key] { engine::InputFeed::KeyUp(key); });
            return true;
        }
        case CommandKind::Type: {
            if (!stage.HasFocusedTextField()) {
                Fail(c, "expected a focused text field to type into, found none (tap one first)", true);
                return false;
            }
            std::string text = c.text;
            frames.emplace_back([text] { engine::InputFeed::Text(text); });
            return true;
        }
        case CommandKind::Drag: {
            auto node = Visible(c, Stage::ForClick::No);
            if (!node) return false;
            engine::Vector2 from = OnScreenCentre(node->rect);
            engine::Vector2 delta{c.dx, c.dy};
            frames.emplace_back([pointer, p = ToEngine(from)] { pointer->Down(p); });
            for (int i = 1; i <= GESTURE_FRAMES; ++i) {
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
                    t[f].deltaPosition = {side * (distance - previous), 0};
                }
                return t;
            };
            float d0 = PINCH_START_DISTANCE;
            frames.emplace_back([=] { engine::InputFeed::Touches(touches(d0, engine::TouchPhase::Began, d0)); });
            for (int i = 1; i <= GESTURE_FRAMES; ++i) {
                float prev = d0 * std::pow(c.factor, static_cast<float>(i - 1) / GESTURE_FRAMES);
                float d = d0 * std::pow(c.factor, static_cast<float>(i) / GESTURE_FRAMES);
                frames.emplace_back([=] { engine::InputFeed::Touches(touches(d, engine::TouchPhase::Moved, prev)); });
            }
            float d1 = d0 * c.factor;
            frames.emplace_back([=] { engine::InputFeed::Touches(touches(d1, engine::TouchPhase::Ended, d1)); });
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
        case CommandKind::ExpectText: {
            auto text = stage.TextAt(c.target.value);
            if (!text)
                Fail(c, "expected a label at " + c.target.ToString() + ", found none", false);
            else if (*text != c.text)
                Fail(c, "expected the text " + Quote(c.text) + ", found " + Quote(*text), false);
            return false;
        }
        case CommandKind::Screenshot: {
            std::optional<std::string> error =
                host.screenshot ? host.screenshot(c.text) : std::optional<std::string>("this run cannot take screenshots");
            if (error) Fail(c, "expected to write the screenshot, found: " + *error, true);
            return false;
        }
        case CommandKind::Dump:
            if (auto error = WriteUiDump(c.text, stage.Dump(), screen))
                Fail(c, "expected to write the dump, found: " + *error, true);
            return false;
        case CommandKind::Quit:
            engine::Application::Quit();
            state = State::Finished;
            return false;
    }
    return false;
}

}  // namespace shell
