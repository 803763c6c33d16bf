/*
 * Runs short scripts through ScriptRunner and checks the input it feeds to the engine, the
 * failures it reports and the frames it takes. RunScript is the common path: it parses the text,
 * then for each frame lets the runner act in BeforeFrame, moves the clock by NextStep, runs one
 * engine frame and calls the test's callback. FakeStage stands for the user interface; tests add
 * nodes to it and may change them in the callback, which the runner then sees before the next
 * frame. Stage rectangles count y from the top, engine input from the bottom.
 */
#include "shell/ScriptRunner.h"

#include "engine/Input.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>

namespace {

using namespace std::chrono_literals;
using engine::Input;
using engine::PointerAction;
using shell::ScriptRunner;
using shell::UiNode;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr shell::Size SCREEN{200, 400};
// In microseconds, and not a whole divisor of the waits: 30 frames make 499,980, which is 20 short
// of 500 ms. The timing tests depend on that remainder.
constexpr engine::Micros FRAME{16'666};

// A stage of a few fixed nodes; the receiver of a click is whichever node was added last
// among those that contain the point and take clicks.
class FakeStage : public shell::Stage {
public:
    // Nodes start visible; a test hides one through the returned reference.
    UiNode& Add(std::string path, shell::ScreenRect rect, bool clickable = false) {
        UiNode n;
        n.path = std::move(path);
        n.rect = rect;
        n.visible = true;
        n.interactable = clickable;
        nodes.push_back(n);
        return nodes.back();
    }
    UiNode* Node(const std::string& path) {
        for (auto& n : nodes)
            if (n.path == path) return &n;
        return nullptr;
    }

    // The first node with an equal path or label wins. A hidden node still counts as found, with a
    // reason, so that the runner can tell hidden from missing. The click argument makes no
    // difference here.
    shell::Resolution Resolve(const shell::Target& target, ForClick) override {
        shell::Resolution r;
        for (auto& n : nodes) {
            bool match = target.kind == shell::Target::Kind::Path ? n.path == target.value
                                                                  : n.hasText && n.text == target.value;
            if (match) {
                r.found = true;
                r.node = n;
                r.hiddenWhy = n.visible ? "" : "inactive";
                return r;
            }
        }
        // Ends up in the runner's message, as in "found nothing".
        r.why = "nothing";
        return r;
    }
    // The point is in stage coordinates, with y from the top. Each one asked about is recorded, so
    // a test can see where the runner meant to press.
    std::optional<std::string> ClickReceiverAt(engine::Vector2 p) override {
        clicksTestedAt.push_back(p);
        std::optional<std::string> found;
        // No early exit: later nodes overwrite earlier ones, as something drawn later lies on top.
        for (auto& n : nodes)
            if (n.visible && n.interactable && n.rect.Contains(p)) found = n.path;
        return found;
    }
    // A missing node and a node without a label both give nullopt, while a label that is empty
    // gives an empty string.
    std::optional<std::string> TextAt(const std::string& path) override {
        auto* n = Node(path);
        if (!n || !n->hasText) return std::nullopt;
        return n->text;
    }
    bool HasFocusedTextField() override { return focused; }
    std::optional<std::string> FocusPath() override { return focusPath; }
    std::vector<UiNode> Dump() override { return {nodes.begin(), nodes.end()}; }

    std::deque<UiNode> nodes;  // deque: references stay valid as nodes are added
    // Independent of focusPath below: typing and "await focus" go by this flag, "expect focus" by
    // the path. A test sets the one its script needs.
    bool focused = false;
    std::optional<std::string> focusPath;
    std::vector<engine::Vector2> clicksTestedAt;
};

class ScriptRunnerTest : public vtest::FrameFixture {
protected:
    // Runs the script to its end (bounded); each frame's input is passed to `onFrame`.
    ScriptRunner& RunScript(const std::string& text, std::function<void(int frame)> onFrame = {}) {
        // A parse error is recorded as a failure but does not leave the helper, which has to
        // return a runner.
        auto parsed = shell::ParseScript(text);
        EXPECT_TRUE(parsed.Ok());
        shell::RunnerHost host;
        // Nothing is written. The path is kept so that tests can tell whether and when the line
        // ran, and nullopt reports success.
        host.screenshot = [this](const std::filesystem::path& file) -> std::optional<std::string> {
            screenshots.push_back(file);
            return std::nullopt;
        };
        host.print = [this](const std::string& line) { printed.push_back(line); };
        host.pointer = pointer;
        // Replaces the runner of an earlier call, so a reference returned by that call must not be
        // used any more. The stage, the clock and the recorded lists carry over from one script to
        // the next.
        runner = std::make_unique<ScriptRunner>(parsed.script, "run.vls", stage, host, SCREEN, nullptr);
        // The runner is asked before each frame, so lines that need no time take effect without
        // one running and `frames` counts only frames really run. The limit keeps a script that
        // never ends from hanging the test.
        for (frames = 0; frames < 10'000 && runner->BeforeFrame() == ScriptRunner::State::Running; ++frames) {
            // The runner may ask for less than a whole frame, which is how a timed wait ends on
            // the exact microsecond.
            Clock().Advance(runner->NextStep(FRAME));
            RunFrames(1);
            if (onFrame) onFrame(frames);
        }
        return *runner;
    }

    FakeStage stage;
    std::unique_ptr<ScriptRunner> runner;
    std::vector<std::filesystem::path> screenshots;
    std::vector<std::string> printed;     // the runner's `where` lines
    shell::PointerTouches* pointer = nullptr;  // a window's pointer, when a test gives one
    int frames = 0;
};

TEST_F(ScriptRunnerTest, TimedWaitsEndExactlyAndFrameWaitsCountFrames) {
    engine::Micros afterFirstWait{-1};
    auto& r = RunScript("wait 500ms\nscreenshot a.png\nwait 3frames\nwait 0ms\n", [&](int) {
        // The screenshot is taken in BeforeFrame, but this callback comes after the frame that
        // follows, so the time noted is one frame later than the end of the wait.
        if (afterFirstWait.count() < 0 && !screenshots.empty()) afterFirstWait = Clock().Now();
    });
    EXPECT_EQ(r.GetState(), ScriptRunner::State::Finished);
    // 30 whole frames and one short one make exactly 500 ms; then three whole frames.
    EXPECT_EQ(frames, 31 + 3);
    // The last step of the first wait is only 20 microseconds long. The closing "wait 0ms" adds
    // neither time nor a frame.
    EXPECT_EQ(Clock().Now(), 500ms + 3 * FRAME);
    EXPECT_EQ(afterFirstWait, 500ms + FRAME);  // the screenshot came before the frame waits
}

TEST_F(ScriptRunnerTest, TapPressesAndReleasesAtTheCentreInEngineCoordinates) {
    stage.Add("Canvas/Ok", {20, 100, 60, 40}, true);
    std::vector<std::vector<PointerAction>> seen;
    std::vector<engine::Vector2> where;
    auto& r = RunScript("tap @Canvas/Ok\n", [&](int) {
        std::vector<PointerAction> actions;
        // The comma joins both pushes into the body of the loop.
        for (auto& e : Input::PointerEvents()) actions.push_back(e.action), where.push_back(e.position);
        seen.push_back(actions);
    });
    // Three frames are expected: the press, the release, and one more without events before the
    // script ends.
    EXPECT_EQ(r.Result(), shell::ExitCode::Ok);
    EXPECT_THAT(seen, ElementsAre(ElementsAre(PointerAction::Down), ElementsAre(PointerAction::Up), ElementsAre()));
    // Centre (50, 120) from the top left is (50, 280) from the bottom left of a 400 high screen.
    EXPECT_THAT(where, ElementsAre(engine::Vector2{50, 280}, engine::Vector2{50, 280}));
}

TEST_F(ScriptRunnerTest, TapOnAPartlyOffscreenTargetHitsItsVisiblePart) {
    stage.Add("Canvas/Row", {0, 380, 200, 60}, true);  // 20 of its 60 pixels on screen
    RunScript("tap @Canvas/Row\n");
    ASSERT_EQ(stage.clicksTestedAt.size(), 1u);
    // The whole row's centre would be y 410, below the screen of 400. Only 380 to 400 shows, and
    // its middle is 390. This is a stage point, so y is not flipped.
    EXPECT_EQ(stage.clicksTestedAt[0], (engine::Vector2{100, 390}));
}

TEST_F(ScriptRunnerTest, AFailedTapNamesTheLineAndStopsTheScript) {
    struct Case {
        const char* name;
        std::function<void(FakeStage&)> setUp;
        const char* message;
    };
    const Case cases[] = {
        {"missing", [](FakeStage&) {}, "expected @Canvas/Ok on screen, found nothing"},
        {"hidden",
         [](FakeStage& s) { s.Add("Canvas/Ok", {0, 0, 50, 50}, true).visible = false; },
         "expected @Canvas/Ok visible, found it hidden (inactive)"},
        {"covered",
         [](FakeStage& s) {
             // Order matters: the blocker is added second and so wins the click at the button's
             // centre.
             s.Add("Canvas/Ok", {0, 0, 50, 50}, true);
             s.Add("Canvas/Popup/Blocker", {0, 0, 200, 400}, true);
         },
         "found it covered by @Canvas/Popup/Blocker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all cases, so nodes and screenshots of the one before have to
        // go.
        stage.nodes.clear();
        screenshots.clear();
        c.setUp(stage);
        auto& r = RunScript("wait 1frame\ntap @Canvas/Ok\nscreenshot after.png\n");
        EXPECT_EQ(r.GetState(), ScriptRunner::State::Stopped);
        EXPECT_EQ(r.Result(), shell::ExitCode::ExpectationFailed);
        ASSERT_EQ(r.FailureMessages().size(), 1u);
        EXPECT_THAT(r.FailureMessages()[0], HasSubstr("run.vls:2: tap @Canvas/Ok: "));
        EXPECT_THAT(r.FailureMessages()[0], HasSubstr(c.message));
        EXPECT_TRUE(screenshots.empty());  // nothing after the failed tap ran
    }
}

TEST_F(ScriptRunnerTest, TapOnAChildOfTheReceiverIsNoCover) {
    // The caption takes no clicks, so at its centre (35, 20) the card is the receiver. The card's
    // path is a parent of the caption's, which makes it the expected receiver, unlike the popup in
    // the test above.
    stage.Add("Canvas/Card", {0, 0, 200, 100}, true);
    stage.Add("Canvas/Card/Caption", {10, 10, 50, 20});
    EXPECT_EQ(RunScript("tap @Canvas/Card/Caption\n").Result(), shell::ExitCode::Ok);
}

TEST_F(ScriptRunnerTest, FailedExpectationsAreAllReportedAndTheScriptGoesOn) {
    // The reference stays usable after the later Adds because the nodes are in a deque.
    auto& title = stage.Add("Canvas/Title", {0, 0, 200, 50});
    title.hasText = true;
    title.text = "Menu";
    stage.Add("Canvas/Spinner", {0, 0, 10, 10});
    stage.Add("Canvas/Gone", {0, 0, 10, 10}).visible = false;
    // Four of the seven expectations fail. An object that does not exist passes as hidden, and the
    // one given by label finds the title.
    auto& r = RunScript(
        "expect text @Canvas/Title \"Menu\"\n"
        "expect text @Canvas/Title \"Main menu\"\n"
        "expect text @Canvas/Spinner \"x\"\n"
        "expect visible @Canvas/Gone\n"
        "expect hidden @Canvas/Spinner\n"
        "expect hidden @Canvas/Nowhere\n"
        "expect visible \"Menu\"\n"
        "screenshot end.png\n");
    // Finished and not Stopped, since a failed expectation does not end the run. The exit code
    // still tells of the failures.
    EXPECT_EQ(r.GetState(), ScriptRunner::State::Finished);
    EXPECT_EQ(screenshots.size(), 1u);
    EXPECT_THAT(r.FailureMessages(),
                ElementsAre(HasSubstr("run.vls:2: expect text @Canvas/Title \"Main menu\": expected the text "
                                      "\"Main menu\", found \"Menu\""),
                            HasSubstr("run.vls:3: expect text @Canvas/Spinner \"x\": expected a label at "
                                      "@Canvas/Spinner, found none"),
                            HasSubstr("run.vls:4: expect visible @Canvas/Gone: expected @Canvas/Gone visible, "
                                      "found it hidden (inactive)"),
                            HasSubstr("run.vls:5: expect hidden @Canvas/Spinner: expected @Canvas/Spinner hidden, "
                                      "found it visible at (0, 0, 10 x 10)")));
    EXPECT_EQ(r.Result(), shell::ExitCode::ExpectationFailed);
}

TEST_F(ScriptRunnerTest, ExpectFocusComparesTheFocusedControlWithTheTarget) {
    auto& ok = stage.Add("Canvas/Ok", {0, 0, 100, 50}, true);
    ok.hasText = true;
    ok.text = "OK";
    stage.Add("Canvas/Cancel", {100, 0, 100, 50}, true);
    // The focus is known by path alone. The target "OK" passes because its label leads to the node
    // with this path.
    stage.focusPath = "Canvas/Ok";
    auto& r = RunScript(
        "expect focus @Canvas/Ok\n"
        "expect focus \"OK\"\n"
        "expect focus @Canvas/Cancel\n"
        "expect focus none\n"
        "expect focus @Canvas/Nowhere\n");
    EXPECT_THAT(r.FailureMessages(),
                ElementsAre(HasSubstr("run.vls:3: expect focus @Canvas/Cancel: expected the focus on @Canvas/Cancel, "
                                      "found it on @Canvas/Ok"),
                            HasSubstr("run.vls:4: expect focus none: expected no focus, found it on @Canvas/Ok"),
                            HasSubstr("run.vls:5: expect focus @Canvas/Nowhere: expected the focus on "
                                      "@Canvas/Nowhere, found no such object")));
    // With no focus, "none" passes and a named target fails, so just one message is expected from
    // the two lines.
    stage.focusPath.reset();
    auto& again = RunScript("expect focus none\nexpect focus @Canvas/Ok\n");
    EXPECT_THAT(again.FailureMessages(),
                ElementsAre(HasSubstr("expected the focus on @Canvas/Ok, found no focus")));
}

TEST_F(ScriptRunnerTest, KeysGoDownInOneFrameAndUpInTheNext) {
    std::vector<std::pair<bool, bool>> seen;  // down, up per frame
    RunScript("key Escape\n", [&](int) {
        // The engine reports a press or release for the frame it happens in, so doing both in one
        // frame would blur the two. The pairs show them apart, and nothing after them.
        seen.emplace_back(Input::GetKeyDown(engine::KeyCode::Escape), Input::GetKeyUp(engine::KeyCode::Escape));
    });
    EXPECT_THAT(seen, ElementsAre(std::pair{true, false}, std::pair{false, true}));
}

TEST_F(ScriptRunnerTest, TypingNeedsAFocusedFieldAndFeedsTheText) {
    // The stage starts without focus, so the line fails instead of sending letters nowhere.
    EXPECT_THAT(RunScript("type \"abc\"\n").FailureMessages(),
                ElementsAre(HasSubstr("run.vls:1: type \"abc\": expected a focused text field")));
    stage.focused = true;
    std::string typed;
    // Text is gathered over all frames, so the test holds however the runner spreads it. The
    // accented letter takes two bytes in UTF-8 and has to arrive whole.
    EXPECT_EQ(RunScript("type \"héllo\"\n", [&](int) { typed += Input::TypedText(); }).Result(), shell::ExitCode::Ok);
    EXPECT_EQ(typed, "héllo");
}

TEST_F(ScriptRunnerTest, DragMovesOneFingerByTheDistanceAndLiftsIt) {
    stage.Add("Canvas/List", {0, 100, 200, 200});
    std::vector<engine::Touch> touches;
    RunScript("drag @Canvas/List 30 -100\n", [&](int) {
        // The frame in which the finger lifts still reports it as a touch, so the phase Ended is
        // caught too.
        if (Input::TouchCount() == 1) touches.push_back(Input::Touches()[0]);
    });
    // The two extra frames are the landing and the lifting, with GESTURE_FRAMES between them.
    ASSERT_EQ(touches.size(), ScriptRunner::GESTURE_FRAMES + 2u);
    EXPECT_EQ(touches.front().phase, engine::TouchPhase::Began);
    EXPECT_EQ(touches.front().position, (engine::Vector2{100, 200}));
    EXPECT_EQ(touches.back().phase, engine::TouchPhase::Ended);
    // 30 right and 100 up the screen: y grows by 100 from the bottom.
    EXPECT_EQ(touches.back().position, (engine::Vector2{130, 300}));
    engine::Vector2 sum;
    // The steps must add up to the whole distance. A jump that was missing from the deltas would
    // leave a scrolling view short of the finger.
    for (auto& t : touches) sum = sum + t.deltaPosition;
    EXPECT_NEAR(sum.x, 30, 1e-3);
    EXPECT_NEAR(sum.y, 100, 1e-3);
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(ScriptRunnerTest, PinchSpreadsTwoFingersByTheFactorAboutTheCentre) {
    stage.Add("Canvas/Picture", {0, 0, 200, 200});
    std::vector<float> distances;
    engine::Vector2 lastMid;
    RunScript("pinch @Canvas/Picture 2\n", [&](int) {
        if (Input::TouchCount() != 2) return;
        auto& t = Input::Touches();
        // Only x is measured, so the two fingers are taken to lie side by side.
        distances.push_back(std::fabs(t[1].position.x - t[0].position.x));
        lastMid = (t[0].position + t[1].position) * 0.5f;
    });
    ASSERT_EQ(distances.size(), ScriptRunner::GESTURE_FRAMES + 2u);
    EXPECT_NEAR(distances.back() / distances.front(), 2.0f, 1e-4);
    // The distance may stand still but never shrink, or the picture would zoom back for a moment.
    for (std::size_t i = 1; i < distances.size(); ++i) EXPECT_GE(distances[i], distances[i - 1]);
    // The picture's centre (100, 100) from the top is y 300 from the bottom. The midpoint stays
    // there, so the pinch zooms without also dragging.
    EXPECT_EQ(lastMid, (engine::Vector2{100, 300}));
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(ScriptRunnerTest, AwaitRunsFramesUntilItsConditionHoldsAndGoesOnInThatFrame) {
    struct Case {
        const char* line;
        // For "changed", half a pixel of width, a move, and going hidden or visible each have to
        // be enough.
        std::function<void(UiNode&)> setUp, change;  // the node Canvas/Popup, before and at frame 4
    };
    const Case cases[] = {
        {"await visible @Canvas/Popup", [](UiNode& n) { n.visible = false; }, [](UiNode& n) { n.visible = true; }},
        {"await hidden @Canvas/Popup 2s", [](UiNode&) {}, [](UiNode& n) { n.visible = false; }},
        {"await changed @Canvas/Popup", [](UiNode&) {}, [](UiNode& n) { n.rect.width += 0.5f; }},
        {"await changed @Canvas/Popup", [](UiNode&) {}, [](UiNode& n) { n.rect.y -= 10; }},
        {"await changed @Canvas/Popup", [](UiNode&) {}, [](UiNode& n) { n.visible = false; }},
        {"await changed @Canvas/Popup", [](UiNode& n) { n.visible = false; }, [](UiNode& n) { n.visible = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        stage.nodes.clear();
        screenshots.clear();
        c.setUp(stage.Add("Canvas/Popup", {0, 0, 100, 100}));
        int shotAtFrame = -1;
        auto& r = RunScript(std::string(c.line) + "\nscreenshot after.png\nwait 1frame\n", [&](int frame) {
            // This runs after frame 4, so the runner first sees the change in BeforeFrame ahead of
            // frame 5.
            if (frame == 4) c.change(*stage.Node("Canvas/Popup"));
            if (shotAtFrame < 0 && !screenshots.empty()) shotAtFrame = frame;
        });
        EXPECT_EQ(r.Result(), shell::ExitCode::Ok);
        // Frames 0..4 ran while awaiting; the change was seen before the next one, and the
        // screenshot was taken then, before the frame of the wait.
        EXPECT_EQ(shotAtFrame, 5);
        EXPECT_EQ(frames, 6);
    }
    // Focus comes from the stage.
    stage.nodes.clear();
    // Focus is set after frame 2, the third frame, and the await ends before a fourth.
    auto& focus = RunScript("await focus\n", [&](int frame) { stage.focused = frame == 2; });
    EXPECT_EQ(focus.Result(), shell::ExitCode::Ok);
    EXPECT_EQ(frames, 3);
    // A condition that already holds lets no frame run.
    EXPECT_EQ(RunScript("await hidden @Canvas/Popup\nawait hidden \"Loading\"\n").Result(), shell::ExitCode::Ok);
    // The stage is empty by now, and a missing object counts as hidden, so both awaits pass at
    // once.
    EXPECT_EQ(frames, 0);
}

TEST_F(ScriptRunnerTest, AnAwaitThatRunsOutOfTimeSaysWhatItSawAndEndsTheScript) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"await visible @Canvas/Nowhere 100ms", "expected @Canvas/Nowhere visible within 100ms, found nothing"},
        {"await visible @Canvas/Gone 100ms", "expected @Canvas/Gone visible within 100ms, found it hidden (inactive)"},
        {"await hidden @Canvas/Ok 100ms", "expected @Canvas/Ok hidden within 100ms, found it visible at (20, 100, 60 x 40)"},
        {"await changed @Canvas/Ok 100ms", "expected @Canvas/Ok to change within 100ms, found it still at (20, 100, 60 x 40)"},
        {"await changed @Canvas/Gone 100ms", "expected @Canvas/Gone to change within 100ms, found it still hidden"},
        {"await focus 100ms", "expected a focused text field within 100ms, found none"},
    };
    // Nothing alters these nodes while the scripts run, so each await is certain to use up its
    // time.
    stage.Add("Canvas/Ok", {20, 100, 60, 40}, true);
    stage.Add("Canvas/Gone", {0, 0, 10, 10}).visible = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        screenshots.clear();
        // The clock keeps its time from one case to the next, so the elapsed time is measured from
        // here.
        engine::Micros started = Clock().Now();
        auto& r = RunScript(std::string(c.line) + "\nscreenshot never.png\n");
        // Unlike a failed expectation, a failed await stops the script, since later lines would
        // act on a state that never came.
        EXPECT_EQ(r.GetState(), ScriptRunner::State::Stopped);
        EXPECT_THAT(r.FailureMessages(), ElementsAre(HasSubstr(std::string("run.vls:1: ") + c.line + ": " + c.message)));
        EXPECT_TRUE(screenshots.empty());
        // The bound is on the engine clock: it ran out on the first frame at or past 100 ms.
        EXPECT_GE(Clock().Now() - started, 100ms);
        // Six whole frames make 99,996 microseconds, 4 short of the limit. A whole seventh ends at
        // 116,662, just under the 116,666 allowed here.
        EXPECT_LT(Clock().Now() - started, 100ms + FRAME);
    }
}

TEST_F(ScriptRunnerTest, WhilstAwaitingAWindowsPointerStillReachesTheTouches) {
    // A person's press during an await shows as a touch in the next frame, then its release.
    shell::PointerTouches window;
    // Set before RunScript, which hands the pointer to the runner when it makes it.
    pointer = &window;
    stage.Add("Canvas/Popup", {0, 0, 100, 100}).visible = false;
    std::vector<engine::TouchPhase> phases;
    RunScript("await visible @Canvas/Popup\n", [&](int frame) {
        // Touches are read before the window's pointer is changed, so each change shows one frame
        // later: pressed after frame 1 and seen in frame 2, lifted after frame 2 and seen in frame
        // 3.
        for (auto& t : Input::Touches()) phases.push_back(t.phase);
        if (frame == 1) window.Down({10, 10});
        if (frame == 2) window.Up({10, 10});
        if (frame == 3) stage.Node("Canvas/Popup")->visible = true;
    });
    EXPECT_THAT(phases, ElementsAre(engine::TouchPhase::Began, engine::TouchPhase::Ended));
}

TEST_F(ScriptRunnerTest, WherePrintsThePointATapWouldPressAndFailsAsATapWould) {
    stage.Add("Canvas/Ok", {20, 100, 60, 40}, true);
    stage.Add("Canvas/Row", {0, 380, 200, 61}, true);  // partly off screen: its visible part's centre
    auto& r = RunScript("where @Canvas/Ok\nwhere @Canvas/Row\n");
    EXPECT_EQ(r.Result(), shell::ExitCode::Ok);
    // The first centre is 20 + 30 by 100 + 20. The sizes printed are those of the whole node, so
    // the row keeps its 61 although only 20 are on screen.
    EXPECT_THAT(printed, ElementsAre("where @Canvas/Ok 50 120 60 40", "where @Canvas/Row 100 390 200 61"));
    EXPECT_EQ(frames, 0);

    printed.clear();
    // Covers the button's centre at y 120 but not the row's at 390. The row is still not printed,
    // because the first failure ends the script as a failed tap does.
    stage.Add("Canvas/Popup/Blocker", {0, 0, 200, 200}, true);
    auto& covered = RunScript("where @Canvas/Ok\nwhere @Canvas/Row\n");
    EXPECT_THAT(covered.FailureMessages(),
                ElementsAre(HasSubstr("run.vls:1: where @Canvas/Ok: expected @Canvas/Ok to take the click at its centre, "
                                      "found it covered by @Canvas/Popup/Blocker")));
    EXPECT_TRUE(printed.empty());
}

TEST_F(ScriptRunnerTest, DumpWritesTheNodesAsJson) {
    auto& label = stage.Add("Canvas/Title", {1, 2, 3, 4});
    label.hasText = true;
    label.text = "Menü";
    // The test does not make "sub" itself, so the dump has to create the missing folder. Quote
    // turns the path into a string the script parser can read.
    auto dir = vtest::MakeTempDirectory("vellor-dump");
    auto& r = RunScript("dump " + shell::Quote((dir / "sub/ui.json").string()) + "\n");
    // The message is only evaluated when the check fails. That matters, as on success there is no
    // first failure to read.
    ASSERT_EQ(r.Result(), shell::ExitCode::Ok) << r.FailureMessages()[0];
    std::ifstream in(dir / "sub/ui.json");
    auto doc = nlohmann::json::parse(in);
    EXPECT_EQ(doc["screen"]["height"], 400);
    ASSERT_EQ(doc["nodes"].size(), 1u);
    EXPECT_EQ(doc["nodes"][0]["path"], "Canvas/Title");
    EXPECT_EQ(doc["nodes"][0]["text"], "Menü");
    EXPECT_EQ(doc["nodes"][0]["rect"]["width"], 3);
    EXPECT_EQ(doc["nodes"][0]["visible"], true);
    std::filesystem::remove_all(dir);
}

TEST_F(ScriptRunnerTest, QuitEndsTheScriptAndAsksTheApplicationToQuit) {
    // Quitting is a normal end, so the state is Finished although a line is left that never runs.
    // The runner only asks; the engine records the request.
    auto& r = RunScript("quit\nscreenshot never.png\n");
    EXPECT_EQ(r.GetState(), ScriptRunner::State::Finished);
    EXPECT_TRUE(Run().Engine().QuitRequested());
    EXPECT_TRUE(screenshots.empty());
}

}  // namespace
