// The desktop window under a virtual X display (Xvfb, started here on a free display).
#include "shell/Program.h"
#include "shell/Window.h"

#include "ProcessRunner.h"
#include "ShellTestSupport.h"
#include "TestScene.h"
#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "ui/Pointer.h"
#include "support/FrameFixture.h"
#include "support/PrivateXvfb.h"

#include <SDL.h>
#include <gmock/gmock.h>

#ifdef VELLOR_TEST_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif


#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;
using engine::SceneObject;

// Looks through all objects of the current engine without asking whether they are active, since
// Panel and Late start inactive. The first with the name wins, and null means there is none.
engine::SceneObject* FindIncludingInactive(const std::string& name) {
    for (auto& o : engine::Engine::Current().SceneObjects())
        if (o->Name() == name) return o.get();
    return nullptr;
}

// Runs steps at given frames of the run (frame numbers as Time::FrameCount).
class FrameSteps : public engine::Component {
public:
    // One step for each frame number: assigning a second one to the same frame replaces the first.
    std::map<std::int64_t, std::function<void()>> steps;
    void OnUpdate() override {
        if (auto it = steps.find(engine::Time::FrameCount()); it != steps.end()) it->second();
    }
};

// The tests share one virtual display, started before the first and stopped after the last.
// DISPLAY points to it meanwhile, which is how both SDL and the Xlib calls here find it.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Large enough for the whole 540 × 960 window, whose pixels are read back from the server.
        xvfb = std::make_unique<vtest::PrivateXvfb>("800x1000x24");
        // `display` stays -1, which makes SetUp skip the tests and leaves the environment alone in
        // the teardown.
        if (xvfb->Display().empty()) return;
        // Drops the leading colon: ":99" gives 99.
        display = std::stoi(xvfb->Display().substr(1));
        previousDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        setenv("DISPLAY", xvfb->Display().c_str(), 1);
        // A driver forced from outside, such as SDL's dummy one, would keep SDL from opening an
        // X11 window.
        unsetenv("SDL_VIDEODRIVER");
#ifdef VELLOR_TEST_X11
        // The pointer starts in the middle of the screen, over the button of the windows
        // opened here, which it would hover (tint). Parked in a corner, it hovers nothing;
        // the connection stays open, since the server puts the pointer back in the middle
        // when its last client leaves.
        parking = XOpenDisplay(xvfb->Display().c_str());
        if (parking) {
            XWarpPointer(parking, None, DefaultRootWindow(parking), 0, 0, 0, 0, 799, 999);
            // Xlib buffers requests. Waiting for the server here makes sure the pointer has moved
            // before a test opens a window.
            XSync(parking, False);
        }
#endif
    }
    static void TearDownTestSuite() {
#ifdef VELLOR_TEST_X11
        // Must come before the server is stopped: Xlib treats a lost connection as fatal and ends
        // the process.
        if (parking) XCloseDisplay(parking);
        parking = nullptr;
#endif
        xvfb.reset();
        if (display >= 0) {
            // An empty string stands for a variable that was not set, so it is removed again
            // instead of being set to nothing.
            if (previousDisplay.empty()) unsetenv("DISPLAY");
            else setenv("DISPLAY", previousDisplay.c_str(), 1);
        }
    }
    void SetUp() override {
        if (display < 0) GTEST_SKIP() << "no Xvfb to open a window on";
    }

    static inline int display = -1;
    static inline std::unique_ptr<vtest::PrivateXvfb> xvfb;
    static inline std::string previousDisplay;
#ifdef VELLOR_TEST_X11
    static inline ::Display* parking = nullptr;
#endif
};

// A scene without time-dependent parts, so that two runs show the same picture.
void StillScene() {
    vtest::BuildTestScene();
    engine::Destroy(FindIncludingInactive("Late"));
}

#ifdef VELLOR_TEST_X11
// What the X server shows in the top-level window of the given size (none if none).
std::optional<shell::Pixels> CaptureWindow(int width, int height) {
    Display* x = XOpenDisplay(nullptr);
    if (!x) return std::nullopt;
    std::optional<shell::Pixels> out;
    // Looks at direct children of the root, which is where top-level windows are as long as no
    // window manager puts them into frames of its own.
    Window root = DefaultRootWindow(x), parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(x, root, &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !out; ++i) {
        XWindowAttributes a;
        // The size is all that identifies the window, so a test must not have two visible windows
        // of the same size open. Windows that are not viewable are passed over, since XGetImage
        // fails on them.
        if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable || a.width != width ||
            a.height != height)
            continue;
        XImage* image = XGetImage(x, children[i], 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image) continue;
        shell::Pixels p{width, height, std::vector<shell::Rgba>(static_cast<std::size_t>(width) * height)};
        for (int yy = 0; yy < height; ++yy)
            for (int xx = 0; xx < width; ++xx) {
                // The shifts expect red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, as
                // is usual on a 24-bit screen. A value of 0x00FF00 becomes {0, 255, 0}, the
                // panel's colour.
                unsigned long v = XGetPixel(image, xx, yy);
                p.data[static_cast<std::size_t>(yy) * width + xx] = {
                    static_cast<std::uint8_t>((v & image->red_mask) >> 16),
                    static_cast<std::uint8_t>((v & image->green_mask) >> 8),
                    static_cast<std::uint8_t>(v & image->blue_mask), 255};
            }
        // Frees the pixel data along with the image, so the copy has to be complete by now.
        XDestroyImage(image);
        out = std::move(p);
    }
    if (children) XFree(children);
    XCloseDisplay(x);
    return out;
}
#endif

// Runs the same script twice, once without and once with a window, and compares the two
// screenshots pixel by pixel. The script waits in frames, not in time, so both runs take the
// picture at the same point.
TEST_F(WindowTest, TheWindowShowsWhatAHeadlessRunDraws) {
    const std::string script = "wait 5frames\ntap \"Open\"\nwait 5frames\nscreenshot SHOT\nquit\n";
    auto runWith = [&](bool headless, const std::filesystem::path& shot) {
        vtest::RunDirectory dir;
        std::string text = script;
        // SHOT is a placeholder for the run's own file, and 4 is its length.
        text.replace(text.find("SHOT"), 4, shot.string());
        dir.WriteScript(text);
        auto options = dir.Headless();
        options.headless = headless;
        vtest::CapturedStream err;
        shell::ProgramSetup setup;
        setup.buildScene = StillScene;
        setup.err = err.File();
        EXPECT_EQ(shell::RunProgram(options, setup), 0) << err.Text();
        return shell::ReadPng(shot);
    };
    auto dir = vtest::MakeTempDirectory("vellor-window");
    auto headless = runWith(true, dir / "headless.png");
    auto windowed = runWith(false, dir / "window.png");
    // Both pictures are in memory by now, so the folder can go before an ASSERT has the chance to
    // leave the test.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(headless && windowed);
    // The loop below uses one index for both pictures, so their sizes must agree before it starts.
    ASSERT_EQ(windowed->width, headless->width);
    ASSERT_EQ(windowed->height, headless->height);
    int differing = 0;
    for (std::size_t i = 0; i < headless->data.size(); ++i) {
        auto a = headless->data[i], b = windowed->data[i];
        if (a.r != b.r || a.g != b.g || a.b != b.b) ++differing;
    }
    EXPECT_EQ(differing, 0);
    // The panel opened by the tap is in both.
    EXPECT_TRUE(vtest::BoxOf(*windowed, vtest::Near(vtest::SceneColors::PANEL)));
}

// A desktop scaled twice (GDK_SCALE=2; X11 leaves scaling to programs): the window is placed,
// reports its size and place and takes the mouse in window coordinates, each two pixels.
TEST_F(WindowTest, OnADesktopScaledTwiceAllButThePixelsIsInWindowCoordinates) {
    vtest::TestEngine run;
    const char* before = std::getenv("GDK_SCALE");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    const std::optional<std::string> previousScale = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("GDK_SCALE", "2", 1);
    std::vector<shell::DesktopRect> screens;
    // Left empty at first, so that the window is made after GDK_SCALE is set and still lives on
    // after the variable is put back.
    std::optional<shell::DesktopWindow> window;
    window.emplace(
        [&](const std::vector<shell::DesktopRect>& usable) {
            // The callback gets the usable areas already in window coordinates, 800 / 2 = 400 by
            // 1000 / 2 = 500, and the place it returns is taken in the same units.
            screens = usable;
            return shell::DesktopRect{10, 20, 150, 200};
        },
        false);
    // Put back before the first ASSERT, which could otherwise leave the test with the variable
    // still changed for those that follow.
    if (previousScale) setenv("GDK_SCALE", previousScale->c_str(), 1);
    else unsetenv("GDK_SCALE");
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0], (shell::DesktopRect{0, 0, 400, 500}));  // the 800 × 1000 screen
    EXPECT_EQ(window->Width(), 150);
    EXPECT_EQ(window->Height(), 200);
    EXPECT_EQ(window->PixelWidth(), 300);
    EXPECT_EQ(window->PixelHeight(), 400);
    EXPECT_FLOAT_EQ(window->PixelScale(), 2);
    EXPECT_EQ(window->CurrentPlacement(), (shell::Placement{{10, 20, 150, 200}, false}));
#ifdef VELLOR_TEST_X11
    ASSERT_TRUE(window->X11Id());
    ::Display* x = XOpenDisplay(nullptr);
    ASSERT_TRUE(x);
    XWindowAttributes a;
    // Asks the X server itself, which knows nothing of the scale: 150 × 200 window units must be
    // 300 × 400 of its pixels.
    ASSERT_TRUE(XGetWindowAttributes(x, static_cast<::Window>(*window->X11Id()), &a));
    XCloseDisplay(x);
    EXPECT_EQ(a.width, 300);
    EXPECT_EQ(a.height, 400);
#endif
    // SDL's mouse is in the screen's pixels: (100, 60) from the top left is (50, 200 - 30).
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 60;
    SDL_PushEvent(&e);
    // PumpEvents hands the queued motion to the engine, and the frame after it makes the new
    // position readable.
    window->PumpEvents(run.Engine());
    run.RunFrames(1);
    EXPECT_EQ(engine::Input::PointerPosition(), (engine::Vector2{50, 170}));
}

// Drives a whole run from inside: steps at fixed frames push SDL events as the system would and
// note what the engine made of earlier ones. An event pushed in one frame is seen in a later one,
// so each check comes at least a frame after its event.
TEST_F(WindowTest, MouseTouchesKeysFocusMinimiseAndCloseReachTheEngine) {
    // The steps write down what they see here and the expectations come after the run, because the
    // engine's state belongs to the run that RunProgram carries out.
    struct Seen {
        bool panelOpened = false, panelClosed = false, lostFocus = false, paused = false, resumed = false;
        bool pointerDown = false, ended = false, clearedAfterEnd = false, hovered = false, leftWindow = false;
        int touchesDown = 0;
        engine::Vector2 beganAt;
        std::optional<shell::Pixels> onScreen;
        std::int64_t lastFrame = 0;
    } seen;
    // SDL copies the event into its queue, so the local one may go out of scope.
    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
    auto windowEvent = [&](Uint8 kind) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = kind;
        push(e);
    };
    // Both fingers go down or up in the same frame. The ids, 100 and 101, must be the same in both
    // calls for an up to end the touch its down began.
    auto fingers = [&](Uint32 type) {
        for (int f = 0; f < 2; ++f) {
            SDL_Event e{};
            e.type = type;
            e.tfinger.fingerId = 100 + f;
            e.tfinger.x = f == 0 ? 0.25f : 0.75f;  // fractions of the window
            e.tfinger.y = 0.5f;
            push(e);
        }
    };
    auto scene = [&] {
        StillScene();
        auto* steps = FindIncludingInactive("Canvas")->AddComponent<FrameSteps>();
        // A local of this function, which returns before any step runs, so the steps that need it
        // capture it by value. What they take by reference lives in the test's body and outlasts
        // the run.
        auto panel = engine::Ref<SceneObject>(FindIncludingInactive("Panel"));
        steps->steps[3] = [&] {
            // Press and release go out together, which makes a full click on the button and opens
            // the panel.
            for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                SDL_Event e{};
                e.type = type;
                e.button.button = SDL_BUTTON_LEFT;
                e.button.x = 270;  // the button's centre, window pixels from the top left
                e.button.y = 480;
                push(e);
            }
        };
        steps->steps[5] = [&] {
            SDL_Event e{};
            e.type = SDL_MOUSEMOTION;
            e.motion.x = 270;  // over the button
            e.motion.y = 480;
            push(e);
        };
        steps->steps[6] = [&] {
            // Reads the effect of the motion sent in the frame before, then sends the mouse away,
            // which the next step checks.
            seen.hovered = ui::EventSystem::PointerOverPressable();
            windowEvent(SDL_WINDOWEVENT_LEAVE);
        };
        steps->steps[7] = [&] { seen.leftWindow = !ui::EventSystem::PointerOverPressable(); };
        steps->steps[8] = [&, panel] {
            // The click was sent in frame 3, so the panel has had several frames to open and to
            // reach the screen before it is captured. The capture has to come before the Escape,
            // which closes the panel.
            seen.panelOpened = panel->ActiveSelf();
#ifdef VELLOR_TEST_X11
            seen.onScreen = CaptureWindow(540, 960);
#endif
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.keysym.sym = SDLK_ESCAPE;
            push(e);
            // The same event with its type changed, so the release names the same key.
            e.type = SDL_KEYUP;
            push(e);
        };
        steps->steps[12] = [&, panel] {
            seen.panelClosed = !panel->ActiveSelf();
            windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        };
        steps->steps[14] = [&] {
            seen.lostFocus = !engine::Application::IsFocused();
            windowEvent(SDL_WINDOWEVENT_MINIMIZED);
        };
        steps->steps[16] = [&] {
            // This step depends on components being updated even while the application is paused.
            // Otherwise the restore event would never be sent.
            seen.paused = engine::Application::IsPaused();
            windowEvent(SDL_WINDOWEVENT_RESTORED);
        };
        steps->steps[18] = [&] {
            seen.resumed = !engine::Application::IsPaused();
            fingers(SDL_FINGERDOWN);
        };
        steps->steps[19] = [&] {
            // Both fingers are down, just begun; the first one pressed the pointer.
            auto& t = engine::Input::Touches();
            // Unless both touches have just begun, the position stays at zero, so the comparison
            // at the end fails as well.
            seen.beganAt = t.size() == 2 && t[0].phase == engine::TouchPhase::Began ? t[1].position : engine::Vector2{};
            seen.pointerDown = !engine::Input::PointerEvents().empty() &&
                               engine::Input::PointerEvents()[0].action == engine::PointerAction::Down;
        };
        steps->steps[20] = [&] {
            seen.touchesDown = engine::Input::TouchCount();
            fingers(SDL_FINGERUP);
        };
        steps->steps[21] = [&] {
            auto& t = engine::Input::Touches();
            // A lifted touch is still listed for one frame, with the phase Ended, and is gone in
            // the next, which the following step checks.
            seen.ended = t.size() == 2 && t[0].phase == engine::TouchPhase::Ended;
        };
        steps->steps[22] = [&] {
            seen.clearedAfterEnd = engine::Input::TouchCount() == 0;
            windowEvent(SDL_WINDOWEVENT_CLOSE);
        };
        // Records the frame in which the run ends, to show that the close event ended it and not
        // the time limit.
        engine::Application::Quitting().Add([&] { seen.lastFrame = engine::Time::FrameCount(); });
    };
    vtest::RunDirectory dir;
    auto options = dir.Headless();
    options.headless = false;
    options.sizeGiven = true;  // the window has the size the events above are placed for
    // The steps above take the place of a script.
    options.script.reset();
    options.quitAfterMs = 20'000;  // a safety net: the close event should end it long before
    vtest::CapturedStream err;
    shell::ProgramSetup setup;
    setup.buildScene = scene;
    setup.err = err.File();
    EXPECT_EQ(shell::RunProgram(options, setup), 0) << err.Text();
    EXPECT_TRUE(seen.panelOpened);
    EXPECT_TRUE(seen.hovered) << "the mouse over the button";
    EXPECT_TRUE(seen.leftWindow) << "the mouse left the window";
    EXPECT_TRUE(seen.panelClosed);
    EXPECT_TRUE(seen.lostFocus);
    EXPECT_TRUE(seen.paused);
    EXPECT_TRUE(seen.resumed);
    EXPECT_TRUE(seen.pointerDown);
    EXPECT_EQ(seen.touchesDown, 2);
    EXPECT_EQ(seen.beganAt, (engine::Vector2{405, 480}));  // 0.75 × 540, and y from the bottom
    EXPECT_TRUE(seen.ended);
    EXPECT_TRUE(seen.clearedAfterEnd);
    // The close event goes out in frame 22, so an earlier end would have had another cause.
    EXPECT_GE(seen.lastFrame, 22);
    EXPECT_LE(seen.lastFrame, 24);  // the close ended the run at once
#ifdef VELLOR_TEST_X11
    // The X server shows the scene: the opened panel and the button where they belong.
    ASSERT_TRUE(seen.onScreen);
    auto panel = vtest::BoxOf(*seen.onScreen, vtest::Near(vtest::SceneColors::PANEL));
    ASSERT_TRUE(panel);
    // The panel is 600 units wide, 300 pixels at half scale, and centred: (540 - 300) / 2 = 120.
    EXPECT_NEAR(panel->x, 120, 1);
    EXPECT_NEAR(panel->y, 205, 1);
    EXPECT_TRUE(vtest::BoxOf(*seen.onScreen, vtest::Near(vtest::SceneColors::BUTTON)));
#endif
}

}  // namespace
