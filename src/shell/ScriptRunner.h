// Runs an automation script against the running engine, one frame at a time.
//
//     shell::ScriptRunner runner(parsed.script, "smoke.vls", stage, host, {540, 960});
//     while (runner.BeforeFrame() == shell::ScriptRunner::State::Running) {
//         clock.Advance(runner.NextStep(frameInterval));
//         engine.RunFrame();
//     }
//     return runner.Result();
//
// BeforeFrame does what the script says until it has to let a frame run: commands that
// take no time (expect, screenshot, dump) run at once, one after another; commands that
// take frames (wait, tap, key, type, pinch, drag, await) feed the input of the coming frame
// and return. A gesture ends with a frame in which the finger is lifted (no touches). A timed
// wait ends when the engine clock has moved by its duration; NextStep shortens the last
// frame of a wait so that it ends exactly then.
//
// `await` lets frames run, with no input of its own, until its condition holds (a target
// shows, does not show, or changed its rectangle or showing; a text field has the focus).
// It is checked before each frame, the first time before any frame runs; the await fails,
// ending the script, when its time has passed on the engine clock. `where` prints "where TARGET X Y W H": the
// point a tap would press (the centre of the target's on-screen part, window pixels from
// the top left) and the target's size; it fails as a tap would on a missing, hidden or
// covered target.
//
// Failures print "FILE:LINE: COMMAND: expected ..., found ..." to the report stream. A
// failed expectation is counted and the script goes on (so one run shows every failed
// expectation); a failed action (a tap on a missing target, typing with no focused field,
// a screenshot that cannot be written) ends the script.
//
// Threading: main thread only, while an engine runs. The stage must outlive the runner.
#pragma once

#include "shell/Options.h"
#include "shell/Png.h"
#include "shell/PointerTouches.h"
#include "shell/Script.h"
#include "shell/Stage.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace shell {

struct RunnerHost {
    // Draws the scene as the last frame left it and writes it as PNG; returns the error.
    std::function<std::optional<std::string>(const std::filesystem::path&)> screenshot;
    // What the screen shows now (the scene as the last frame left it); none: no picture.
    std::function<std::optional<Pixels>()> picture;
    // The mouse/finger shared with a window, if any; else the runner keeps its own.
    PointerTouches* pointer = nullptr;
    // Where `where` lines go, without the line break; unset: stdout, flushed at once (a
    // harness reads them while the run goes on).
    std::function<void(const std::string&)> print;
};

class ScriptRunner {
public:
    // Frames a drag and a pinch take, and the finger distance a pinch starts from.
    static constexpr int GESTURE_FRAMES = 10;
    static constexpr float PINCH_START_DISTANCE = 120.0f;

    enum class State { Running, Finished, Stopped };

    ScriptRunner(Script script, std::string scriptName, Stage& stage, RunnerHost host, Size screen,
                 std::FILE* report = stderr);

    State BeforeFrame();
    // How far the clock moves for the coming frame, at most `frameInterval`.
    engine::Micros NextStep(engine::Micros frameInterval) const;

    // The window changed size: taps, checks and dumps use the new one from now on.
    void ScreenSize(Size size) { screen = size; }

    State GetState() const { return state; }
    int Failures() const { return failures; }
    // Ok when every command ran and held; ExpectationFailed otherwise.
    ExitCode Result() const { return failures == 0 ? ExitCode::Ok : ExitCode::ExpectationFailed; }
    // Every failure message, in order (also written to the report stream).
    const std::vector<std::string>& FailureMessages() const { return messages; }

private:
    // Runs one command; returns true when it needs frames (queued in `frames`).
    bool Start(const Command& command);
    void Fail(const Command& command, const std::string& what, bool stop);
    // Resolves a target for an action and checks it shows; nullopt after a failure.
    std::optional<UiNode> Visible(const Command& command, Stage::ForClick forClick);
    // The node a tap on the command's target presses and the point it presses, after the
    // checks a tap makes; nullopt after a failure.
    std::optional<std::pair<UiNode, engine::Vector2>> Pressable(const Command& command);
    // What an await sees of its target now, and whether its condition holds.
    struct Seen {
        Resolution resolution;
        bool Shows() const { return resolution.found && resolution.node.visible; }
    };
    Seen Look(const Command& command);
    bool AwaitHolds(const Seen& now) const;
    void FailAwait(const Seen& now);
    engine::Vector2 ToEngine(engine::Vector2 screenPoint) const;
    engine::Vector2 OnScreenCentre(const ScreenRect& rect) const;
    static engine::Micros Now();

    Script script;
    std::string scriptName;
    Stage& stage;
    RunnerHost host;
    Size screen;
    std::FILE* report;
    PointerTouches ownPointer;

    std::size_t next = 0;                  // the next command
    std::deque<std::function<void()>> frames;  // input for each coming frame
    std::optional<engine::Micros> waitUntil;   // a timed wait in progress
    struct Awaiting {
        const Command* command;
        engine::Micros until;
        Seen start;  // what `await changed` compares with
    };
    std::optional<Awaiting> awaiting;
    State state = State::Running;
    int failures = 0;
    std::vector<std::string> messages;
};

}  // namespace shell
