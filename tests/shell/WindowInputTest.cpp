/*
 * Checks how the desktop window's input is translated for the engine: SDL keys and modifiers to
 * engine ones, desktop settings to a scale, and wheel steps to a two-finger pinch. The first two
 * are plain calls checked against tables. The pinch has state and runs against a test clock: steps
 * are queued with Step, BeforeFrame turns them into touches, and the engine's frame then makes
 * those readable through Input.
 */
#include "shell/Window.h"

#include "support/FrameFixture.h"

#include <SDL.h>
#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using engine::Input;
using engine::KeyCode;
using engine::TouchPhase;
using shell::WheelPinch;

TEST(KeyFromSdl, MapsTheKeysTheApplicationUses) {
    const std::pair<int, KeyCode> cases[] = {
        {SDLK_ESCAPE, KeyCode::Escape},   {SDLK_AC_BACK, KeyCode::Escape},  {SDLK_RETURN, KeyCode::Return},
        {SDLK_KP_ENTER, KeyCode::Return}, {SDLK_BACKSPACE, KeyCode::Backspace}, {SDLK_TAB, KeyCode::Tab},
        {SDLK_UP, KeyCode::UpArrow},      {SDLK_DOWN, KeyCode::DownArrow},  {SDLK_LEFT, KeyCode::LeftArrow},
        {SDLK_RIGHT, KeyCode::RightArrow}, {SDLK_DELETE, KeyCode::Delete},  {SDLK_HOME, KeyCode::Home},
        {SDLK_PAGEDOWN, KeyCode::PageDown}, {SDLK_KP_PLUS, KeyCode::Plus},  {SDLK_LCTRL, KeyCode::LeftControl},
        {SDLK_RSHIFT, KeyCode::RightShift},
        // Letters and digits are keys too (for chords such as Ctrl+V); their text comes as typed text.
        {SDLK_a, engine::Letter('a')},    {SDLK_z, engine::Letter('z')},    {SDLK_0, KeyCode::Alpha0},
    };
    // Several SDL keys may share one engine key: the Back key counts as Escape and the keypad's
    // Enter as Return.
    for (auto [sdl, key] : cases) EXPECT_EQ(shell::KeyFromSdl(sdl), key) << SDL_GetKeyName(sdl);
    // A key without a counterpart gives an empty result, not some default key.
    EXPECT_FALSE(shell::KeyFromSdl(SDLK_F5));
    EXPECT_EQ(shell::ModsFromSdl(KMOD_LCTRL | KMOD_RSHIFT), engine::KeyMods::Ctrl | engine::KeyMods::Shift);
}

// A positive whole GDK_SCALE wins. Otherwise the dpi is divided by 96, so 144 gives 1.5, and the
// result is kept between 1 and MAX_DESKTOP_SCALE: 72 / 96 = 0.75 becomes 1. "1.5" is refused, not
// cut to 1, which is why that case reaches 192 / 96 = 2.
TEST(DesktopScale, GdkScaleFirstThenXftDpiOver96) {
    struct Case {
        const char* name;
        const char* gdk;
        const char* resources;
        float scale;
    } cases[] = {
        {"nothing set", nullptr, "", 1},
        {"GDK_SCALE", "2", "", 2},
        {"GDK_SCALE before Xft.dpi", "2", "Xft.dpi:\t144\n", 2},
        {"Xft.dpi 192", nullptr, "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2},
        {"Xft.dpi 144: fractional", nullptr, "Xft.dpi: 144", 1.5f},
        {"GDK_SCALE not whole: Xft.dpi", "1.5", "Xft.dpi:\t192\n", 2},
        {"GDK_SCALE zero or text: ignored", "0", "", 1},
        {"GDK_SCALE text", "big", "", 1},
        {"a low dpi is not below 1", nullptr, "Xft.dpi:\t72\n", 1},
        {"a huge one is kept to the most", "12", "", shell::MAX_DESKTOP_SCALE},
        {"Xft.dpi not a number", nullptr, "Xft.dpi:\tabc\n", 1},
        {"another resource's name", nullptr, "Xft.dpiX:\t192\nmy.Xft.dpi:\t192\n", 1},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(shell::DesktopScale(c.gdk, c.resources), c.scale) << c.name;
}

class WheelPinchTest : public vtest::FrameFixture {
protected:
    // One frame of 10 ms with the pinch's touches set first.
    void Frame() {
        // The clock moves first, so that the pinch and the frame see the same time. BeforeFrame
        // must come before the frame that is to read its touches.
        Clock().Advance(10ms);
        pinch.BeforeFrame(Clock().Now());
        RunFrames(1);
    }
    // Needs two touches. The finger on the left is the first.
    float Distance() const { return Input::Touches()[1].position.x - Input::Touches()[0].position.x; }
    WheelPinch pinch;
};

TEST_F(WheelPinchTest, WheelStepsSpreadTwoFingersAboutTheMouseAndLiftThemWhenIdle) {
    // Two steps at once: the first frame only puts the fingers down at the start distance, and the
    // second applies both steps, 1.1 × 1.1 = 1.21, a pinch delta of 0.21.
    pinch.Step({300, 400}, 2, Clock().Now());
    Frame();
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::Touches()[0].phase, TouchPhase::Began);
    EXPECT_FLOAT_EQ(Distance(), WheelPinch::START_DISTANCE);
    EXPECT_FLOAT_EQ((Input::Touches()[0].position.x + Input::Touches()[1].position.x) / 2, 300);
    Frame();
    EXPECT_EQ(Input::Touches()[0].phase, TouchPhase::Moved);
    EXPECT_NEAR(Distance(), WheelPinch::START_DISTANCE * 1.21f, 1e-3);
    EXPECT_NEAR(Input::PinchDelta(), 0.21f, 1e-4);

    pinch.Step({300, 400}, -1, Clock().Now());  // a step down closes them again
    Frame();
    // One step down divides by 1.1 again: 1.21 / 1.1 = 1.1.
    EXPECT_NEAR(Distance(), WheelPinch::START_DISTANCE * 1.1f, 1e-3);
    Frame();
    EXPECT_EQ(Input::Touches()[0].phase, TouchPhase::Stationary);
    // With no more steps the fingers lift by themselves, within 20 frames of 10 ms. The loop stops
    // on the frame that lifts them, so its touches still read Ended.
    for (int i = 0; i < 20 && pinch.Active(); ++i) Frame();
    EXPECT_EQ(Input::Touches()[0].phase, TouchPhase::Ended);
    EXPECT_FALSE(pinch.Active());
    EXPECT_FALSE(pinch.BeforeFrame(Clock().Now()));
}

TEST_F(WheelPinchTest, LettingGoOfCtrlLiftsTheFingersAtTheNextFrame) {
    pinch.Step({10, 10}, 1, Clock().Now());
    Frame();
    Frame();
    // Releasing does not touch the input itself. The next BeforeFrame ends the touches, without
    // the idle time.
    pinch.Release();
    Frame();
    EXPECT_EQ(Input::Touches()[0].phase, TouchPhase::Ended);
    EXPECT_FALSE(pinch.Active());
}

}  // namespace
