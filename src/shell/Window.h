// The desktop window: an SDL2 window that shows the renderer's picture and turns the
// window's events into the engine's input and application events.
//
//     shell::DesktopWindow window(540, 960);             // throws when no display is there
//     window.PumpEvents(engine);                         // before each frame
//     window.Present(renderer);                          // after a frame that drew
//     window.WaitEvents(engine, until, clock);           // sleeps until the next frame is due
//
// While the window is open, engine::FrameDemand::Wake (work posted from another thread)
// ends a wait as an event does.
//
// Input mapping:
//   left mouse button        the pointer and a single touch (PointerTouches)
//   touch screen fingers     real multi-touch; the first finger also drives the pointer
//   wheel                    scroll steps; with Ctrl held, a pinch (see WheelPinch)
//   back keys                Escape, Android back, Alt+Left, Backspace outside a text field,
//                            the mouse's back button: the device back key (Keys.h)
//   Ctrl+Q                   quit
//   other keys               the engine's keys (Return, Tab, arrows, PageUp, letters, ...)
//                            and the modifier keys, so the engine reads chords
//   typed text               InputFeed::Text (for the focused input field)
//   focus gained / lost      application focus; minimised / restored: pause / resume
//   closing the window       quit
//
// Coordinates: sizes, positions and input are in window coordinates. The picture has the
// drawable's pixels, PixelScale() of them per window coordinate: more than one on a
// high-density screen (SDL's high-DPI drawable, or an X11 desktop scaled by GDK_SCALE or
// Xft.dpi, which SDL leaves to the program), so text is drawn sharp rather than stretched.
//
// Threading: main thread only, the thread that made the window (SDL's rule).
#pragma once

#include "engine/Clipboard.h"
#include "engine/Clock.h"
#include "engine/Input.h"
#include "shell/PointerTouches.h"
#include "shell/WindowPlacement.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct SDL_Window SDL_Window;
typedef struct SDL_Cursor SDL_Cursor;
union SDL_Event;
struct SDL_Keysym;

namespace engine {
class Engine;
}

namespace shell {

class Renderer;
struct Pixels;
struct PixelRect;

// True when the directory (/dev/dri) has a GPU's render node: presenting through OpenGL
// then pays; without one the window's surface is shown by plain copies.
bool HasGpuRenderNode(const std::filesystem::path& dri);

// The X11 id of an SDL window; none on other display servers. (Its own file: Xlib's macros
// would clash with names of the window's.)
std::optional<unsigned long> X11WindowId(SDL_Window* window);
// Sets an X11 window's title from UTF-8 text; false on other display servers. SDL sets no
// title at all when one of its characters has no form in the C library's locale (an em
// dash, in the "C" locale of a program that never calls setlocale).
bool SetX11Title(SDL_Window* window, const std::string& title);

// Pixels per window coordinate on an X11 desktop (SDL does not scale X11 windows): GDK_SCALE
// when it is set to a whole number, as GTK takes it, else the Xft.dpi resource over 96;
// 1 without either. Kept to 1..MAX_DESKTOP_SCALE.
inline constexpr float MAX_DESKTOP_SCALE = 4;
float DesktopScale(const char* gdkScale, std::string_view xResources);
// The same for the X display of $DISPLAY now (its resources read from the root window).
float X11DesktopScale();

// The engine key for an SDL key code; none for keys the engine does not know.
std::optional<engine::KeyCode> KeyFromSdl(int sdlKeycode);
// The engine's modifiers of SDL's modifier state.
engine::KeyMods ModsFromSdl(int sdlMod);

// Ctrl + wheel as a two-finger pinch about the mouse: the first step puts two touches
// START_DISTANCE apart, each wheel step up multiplies their distance by STEP_FACTOR (down
// divides), and the fingers lift IDLE_END after the last step (or when Ctrl is let go).
// The gesture recognizer thus sees a real pinch; InputFeed::Pinch gets the scale change of
// each frame too.
class WheelPinch {
public:
    static constexpr float START_DISTANCE = 200;
    static constexpr float STEP_FACTOR = 1.1f;
    static constexpr engine::Micros IDLE_END{150'000};

    void Step(engine::Vector2 at, float steps, engine::Micros now);
    void Release() { releasing = active; }
    bool Active() const { return active; }
    // Sets the touch list of the coming frame while a pinch runs; false when none runs.
    bool BeforeFrame(engine::Micros now);

private:
    bool active = false;
    bool began = false;     // the Began frame was shown
    bool releasing = false;
    bool moved = false;     // a step since the last frame
    engine::Vector2 centre;
    float distance = START_DISTANCE;
    float shownDistance = START_DISTANCE;
    engine::Micros lastStep{0};
};

// The desktop's clipboard, through SDL (the window's is in use while it is open).
class SdlClipboard final : public engine::IClipboard {
public:
    void SetText(const std::string& utf8) override;
    std::string Text() override;
};

class DesktopWindow {
public:
    // Opens a window of the size, centred; throws std::runtime_error with SDL's reason.
    DesktopWindow(int width, int height, const std::string& title = "Vellor");
    // Opens the window at the rect `place` picks from the usable areas of the screens
    // (SDL's display order, the primary first); maximised over it when asked.
    using Placer = std::function<DesktopRect(const std::vector<DesktopRect>& screens)>;
    DesktopWindow(const Placer& place, bool maximised, const std::string& title = "Vellor");
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Feeds every pending window event to the engine (input for the next frame,
    // focus, pause, quit), then sets the next frame's touches, unless a script drives the
    // pointer (it then calls Pointer().BeforeFrame() itself).
    enum class Touches { FromWindow, FromScript };
    void PumpEvents(engine::Engine& engine, Touches touches = Touches::FromWindow);
    // Waits for window events until `until` on the real clock, handling them as they come;
    // with AtFirstEvent it returns once one came. True when one came.
    enum class WaitEnd { AtDeadline, AtFirstEvent };
    bool WaitEvents(engine::Engine& engine, engine::Micros until, const engine::Clock& clock,
                    WaitEnd end = WaitEnd::AtDeadline);
    // True once after an event came since the last PumpEvents (input, a wake, the window's).
    bool EventsPending() const { return eventsSinceFrame; }
    // Shows the renderer's picture (of the drawable's size); with `only`, just those pixels
    // of it (the rest is on screen already).
    void Present(const Renderer& renderer, const PixelRect* only = nullptr);
    // True once after the window's content was lost (exposed): the picture is shown again.
    bool TakeExposed();
    // What the window shows now, read back from its surface (in pixels).
    Pixels ReadPixels() const;

    int Width() const { return width; }
    int Height() const { return height; }
    // The drawable's size in pixels and its pixels per window coordinate.
    int PixelWidth() const { return pixelWidth; }
    int PixelHeight() const { return pixelHeight; }
    float PixelScale() const { return pixelScale; }
    bool Minimised() const { return minimised; }
    // Shows `title` as the window's title (nothing changes for an empty one or the same).
    void Title(const std::string& title);
    const std::string& Title() const { return shownTitle; }
    // The pointer is a hand (over something a press would do something to) or an arrow.
    void HandCursor(bool hand);
    // The window's icon from a PNG file; false when it cannot be read.
    bool Icon(const std::filesystem::path& png);

    // True once after the window or its drawable changed size (the renderer and canvas follow).
    bool TakeResized();

    // Where the window is now: its own rect (the one it had before it was maximised, while it
    // is) and whether it is maximised.
    Placement CurrentPlacement() const;
    // True once after the window was moved, resized, maximised or restored and then lost the
    // focus: the moment to store where it is, without a write per step of a drag.
    bool TakePlacementSettled();
    // The X11 window id, for windows of other programs to stand over this one; none on
    // other display servers.
    std::optional<unsigned long> X11Id() const;

    PointerTouches& Pointer() { return pointer; }
    // True while input goes on over the coming frames (a touch held or lifting, a wheel
    // pinch): they must run even when nothing new comes.
    bool InputInFlight() const { return pointer.Pending() || wheelPinch.Active() || !fingers.empty() || fingersChanged; }

    // Window-wide shortcuts: Ctrl+Plus (or Ctrl+=), Ctrl+Minus and Ctrl+0, also on the
    // keypad. They reach `handler` instead of the engine's keys.
    enum class Shortcut { TextLarger, TextSmaller, TextReset };
    void OnShortcut(std::function<void(Shortcut)> handler) { shortcut = std::move(handler); }

private:
    void Handle(engine::Engine& engine, const SDL_Event& event);
    static std::optional<Shortcut> ShortcutFromSdl(const SDL_Keysym& key);
    void FeedFingers();
    // x, y, w, h in SDL's coordinates.
    void Open(int x, int y, int w, int h, bool maximised, const std::string& title);
    int ToSdl(int v) const;
    int ToWindow(int v) const;
    DesktopRect ToSdl(const DesktopRect& r) const;
    DesktopRect ToWindow(const DesktopRect& r) const;
    // Reads the drawable's size; true when it changed.
    bool MeasurePixels();

    SDL_Window* window = nullptr;
    void* dbus = nullptr;  // libdbus, held for its shutdown (see Window.cpp)
    int width, height;  // window coordinates
    float sdlScale = 1;  // SDL's coordinates per window coordinate
    int pixelWidth = 0, pixelHeight = 0;
    float pixelScale = 1;
    bool minimised = false;
    bool maximisedNow = false;
    bool placementMoved = false;  // since it was last taken as settled
    bool placementSettled = false;
    DesktopRect normalRect;  // the rect while not maximised, in SDL's coordinates
    bool resized = false;
    bool exposed = false;
    bool eventsSinceFrame = false;
    std::optional<int> backFromKey;
    std::string shownTitle;  // the SDL key whose press is the back key held now
    SDL_Cursor* handCursor = nullptr;
    bool handShown = false;
    std::uint32_t wakeEvent = 0;  // SDL's user event type for FrameDemand::Wake
    PointerTouches pointer;
    WheelPinch wheelPinch;
    std::function<void(Shortcut)> shortcut;
    engine::Vector2 mouse;
    // Real touches by finger id; the first one down also drives the pointer.
    struct Finger {
        engine::Vector2 position, lastShown;
        engine::TouchPhase phase = engine::TouchPhase::Began;
        int id = 0;
    };
    std::map<long long, Finger> fingers;
    long long pointerFinger = -1;
    int nextFingerId = 0;
    bool fingersChanged = false;
    SdlClipboard clipboard;
};

}  // namespace shell
