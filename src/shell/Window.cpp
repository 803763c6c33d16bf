#include "shell/Window.h"

#include "engine/Application.h"
#include "engine/Clipboard.h"
#include "engine/Log.h"
#include "engine/Engine.h"
#include "engine/FrameDemand.h"
#include "shell/Keys.h"
#include "shell/Png.h"
#include "shell/Renderer.h"

#include <SDL.h>
#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// SDL's video subsystem, and the display and D-Bus libraries it loads and unloads, keep
// allocations of their own until the process ends; the leak checker is told not to count
// what is allocated inside the window's calls into SDL. The window itself owns nothing
// through raw pointers but the SDL window.
#define SDL_ALLOCATIONS_ARE_ITS_OWN() __lsan::ScopedDisabler sdlOwnAllocations
#else
#define SDL_ALLOCATIONS_ARE_ITS_OWN() static_cast<void>(0)
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace shell {

using engine::KeyCode;

std::optional<KeyCode> KeyFromSdl(int key) {
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return KeyCode::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_RETURN2: return KeyCode::Return;
        case SDLK_BACKSPACE: return KeyCode::Backspace;
        case SDLK_TAB: return KeyCode::Tab;
        case SDLK_SPACE: return KeyCode::Space;
        case SDLK_DELETE: return KeyCode::Delete;
        case SDLK_UP: return KeyCode::UpArrow;
        case SDLK_DOWN: return KeyCode::DownArrow;
        case SDLK_LEFT: return KeyCode::LeftArrow;
        case SDLK_RIGHT: return KeyCode::RightArrow;
        case SDLK_INSERT: return KeyCode::Insert;
        case SDLK_HOME: return KeyCode::Home;
        case SDLK_END: return KeyCode::End;
        case SDLK_PAGEUP: return KeyCode::PageUp;
        case SDLK_PAGEDOWN: return KeyCode::PageDown;
        case SDLK_PLUS:
        case SDLK_KP_PLUS: return KeyCode::Plus;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: return KeyCode::Minus;
        case SDLK_EQUALS: return KeyCode::Equals;
        case SDLK_COMMA: return KeyCode::Comma;
        case SDLK_SLASH:
        case SDLK_KP_DIVIDE: return KeyCode::Slash;
        case SDLK_LSHIFT: return KeyCode::LeftShift;
        case SDLK_RSHIFT: return KeyCode::RightShift;
        case SDLK_LCTRL: return KeyCode::LeftControl;
        case SDLK_RCTRL: return KeyCode::RightControl;
        case SDLK_LALT: return KeyCode::LeftAlt;
        case SDLK_RALT: return KeyCode::RightAlt;
        default: break;
    }
    if (key >= SDLK_a && key <= SDLK_z) return engine::Letter(static_cast<char>(key));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (key - SDLK_0));
    return std::nullopt;
}

engine::KeyMods ModsFromSdl(int sdlMod) {
    engine::KeyMods mods = engine::KeyMods::None;
    if (sdlMod & KMOD_SHIFT) mods = mods | engine::KeyMods::Shift;
    if (sdlMod & KMOD_CTRL) mods = mods | engine::KeyMods::Ctrl;
    if (sdlMod & KMOD_ALT) mods = mods | engine::KeyMods::Alt;
    return mods;
}

// --- WheelPinch ---------------------------------------------------------------------------

void WheelPinch::Step(engine::Vector2 at, float steps, engine::Micros now) {
    if (!active) {
        active = true;
        began = false;
        releasing = false;
        centre = at;
        distance = shownDistance = START_DISTANCE;
    }
    distance = std::clamp(distance * std::pow(STEP_FACTOR, steps), 2.0f, 20.0f * START_DISTANCE);
    moved = true;
    lastStep = now;
}

bool WheelPinch::BeforeFrame(engine::Micros now) {
    if (!active) return false;
    auto touches = [&](float d, engine::TouchPhase phase) {
        std::vector<engine::Touch> t(2);
        for (int f = 0; f < 2; ++f) {
            float side = f == 0 ? -0.5f : 0.5f;
            t[f].fingerId = f;
            t[f].phase = phase;
            t[f].position = {centre.x + side * d, centre.y};
            t[f].deltaPosition = {side * (d - shownDistance), 0};
        }
        shownDistance = d;
        return t;
    };
    if (!began) {
        // Both fingers land where the pinch starts; the first step shows in the next frame.
        shownDistance = START_DISTANCE;
        engine::InputFeed::Touches(touches(START_DISTANCE, engine::TouchPhase::Began));
        began = true;
        return true;
    }
    if (moved) {
        moved = false;
        // The scale change shows in the same frame as the fingers' move.
        engine::InputFeed::Pinch(distance / shownDistance - 1);
        engine::InputFeed::Touches(touches(distance, engine::TouchPhase::Moved));
        return true;
    }
    if (releasing || now - lastStep >= IDLE_END) {
        engine::InputFeed::Touches(touches(distance, engine::TouchPhase::Ended));
        active = false;
        return true;
    }
    engine::InputFeed::Touches(touches(distance, engine::TouchPhase::Stationary));
    return true;
}

// --- SdlClipboard -------------------------------------------------------------------------

void SdlClipboard::SetText(const std::string& utf8) {
    SDL_ALLOCATIONS_ARE_ITS_OWN();
    if (SDL_SetClipboardText(utf8.c_str()) != 0) engine::LogWarning(std::string("clipboard: ") + SDL_GetError());
}

std::string SdlClipboard::Text() {
    SDL_ALLOCATIONS_ARE_ITS_OWN();
    char* got = SDL_GetClipboardText();  // "" when it holds no text; ours to free
    std::string text = got ? got : "";
    SDL_free(got);
    return text;
}

// --- DesktopWindow ------------------------------------------------------------------------

namespace {

// SDL's video subsystem talks to D-Bus (input methods, the screensaver) and leaves the
// library's global state to the program: libdbus frees it only in dbus_shutdown, which
// SDL 2.26 does not call. Nothing else here uses D-Bus, so once SDL has ended, the window
// calls it. The library is held open from before SDL loads it until then.
// One wake event queued at a time is enough: it only ends a wait.
std::atomic<bool> wakeQueued{false};

void* HoldDbus() { return dlopen("libdbus-1.so.3", RTLD_LAZY | RTLD_LOCAL); }

void ShutDownDbus(void* library) {
    if (!library) return;
    if (auto shutdown = reinterpret_cast<void (*)()>(dlsym(library, "dbus_shutdown"))) shutdown();
    dlclose(library);
}

}  // namespace

bool HasGpuRenderNode(const std::filesystem::path& dri) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dri, error))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

namespace {

// The installed desktop entry is DESKTOP_APP_ID.desktop.
constexpr const char* DESKTOP_APP_ID = "org.vellor.Vellor";

// Video is started by the window that opens; the screens are asked after that.
void StartVideo(void*& dbus) {
    // Fingers are mapped here, not turned into mouse events by SDL.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The picture is made on the CPU; presenting it through OpenGL pays only with a GPU.
    // Without one, Mesa's software GL would cost more than the whole frame (and SDL's probe
    // for it delays the first picture). SDL_FRAMEBUFFER_ACCELERATION in the environment wins.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, HasGpuRenderNode("/dev/dri") ? "1" : "0",
                            SDL_HINT_DEFAULT);
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // A Wayland compositor finds the window's desktop entry (its name and icon) by the app
    // id, which SDL takes from this variable, else from the program's file name. A value
    // already in the environment wins.
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", DESKTOP_APP_ID, 0);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) dbus = HoldDbus();
    SDL_ALLOCATIONS_ARE_ITS_OWN();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::string error = SDL_GetError();
        ShutDownDbus(dbus);
        throw std::runtime_error("cannot open a window (no display?): " + error);
    }
}

std::vector<DesktopRect> UsableScreens() {
    std::vector<DesktopRect> screens;
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 || SDL_GetDisplayBounds(i, &r) == 0)
            screens.push_back({r.x, r.y, r.w, r.h});
    }
    return screens;
}

// SDL's coordinates per window coordinate: SDL scales windows itself where the display
// server has points and pixels (Wayland), but gives X11's pixels as they are.
float SdlScale() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::string_view(driver) == "x11" ? X11DesktopScale() : 1.0f;
}

}  // namespace

DesktopWindow::DesktopWindow(int w, int h, const std::string& title) : width(w), height(h) {
    StartVideo(dbus);
    sdlScale = SdlScale();
    Open(SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ToSdl(w), ToSdl(h), false, title);
}

DesktopWindow::DesktopWindow(const Placer& place, bool maximised, const std::string& title) {
    StartVideo(dbus);
    sdlScale = SdlScale();
    DesktopRect rect;
    {
        SDL_ALLOCATIONS_ARE_ITS_OWN();
        std::vector<DesktopRect> screens = UsableScreens();
        for (DesktopRect& screen : screens) screen = ToWindow(screen);
        rect = place(screens);
    }
    width = rect.width;
    height = rect.height;
    DesktopRect sdl = ToSdl(rect);
    Open(sdl.x, sdl.y, sdl.width, sdl.height, maximised, title);
}

int DesktopWindow::ToSdl(int v) const { return static_cast<int>(std::lround(static_cast<float>(v) * sdlScale)); }
int DesktopWindow::ToWindow(int v) const { return static_cast<int>(std::lround(static_cast<float>(v) / sdlScale)); }
DesktopRect DesktopWindow::ToSdl(const DesktopRect& r) const { return {ToSdl(r.x), ToSdl(r.y), ToSdl(r.width), ToSdl(r.height)}; }
DesktopRect DesktopWindow::ToWindow(const DesktopRect& r) const {
    return {ToWindow(r.x), ToWindow(r.y), ToWindow(r.width), ToWindow(r.height)};
}

bool DesktopWindow::MeasurePixels() {
    int w = 0, h = 0, sdlW = 0, sdlH = 0;
    SDL_GetWindowSizeInPixels(window, &w, &h);
    SDL_GetWindowSize(window, &sdlW, &sdlH);
    if (w <= 0 || h <= 0 || sdlW <= 0) return false;
    float scale = sdlScale * static_cast<float>(w) / static_cast<float>(sdlW);
    if (w == pixelWidth && h == pixelHeight && scale == pixelScale) return false;
    pixelWidth = w, pixelHeight = h, pixelScale = scale;
    return true;
}

void DesktopWindow::Open(int x, int y, int w, int h, bool maximised, const std::string& title) {
    SDL_ALLOCATIONS_ARE_ITS_OWN();
    shownTitle = title;
    // A high-density drawable where the display server has one: the picture is drawn at its pixels.
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                   (maximised ? SDL_WINDOW_MAXIMIZED : 0);
    window = SDL_CreateWindow(title.c_str(), x, y, w, h, flags);
    if (!window) {
        std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
        ShutDownDbus(dbus);
        throw std::runtime_error("cannot open a window: " + error);
    }
    SDL_GetWindowPosition(window, &normalRect.x, &normalRect.y);
    normalRect.width = w;
    normalRect.height = h;
    maximisedNow = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
    // A maximised window may already have its screen's size.
    int sdlW = 0, sdlH = 0;
    SDL_GetWindowSize(window, &sdlW, &sdlH);
    width = std::max(ToWindow(sdlW), 1);
    height = std::max(ToWindow(sdlH), 1);
    MeasurePixels();
    SDL_StartTextInput();
    engine::Clipboard::Use(&clipboard);
    wakeEvent = SDL_RegisterEvents(1);
    if (wakeEvent != static_cast<std::uint32_t>(-1)) {
        wakeQueued = false;
        std::uint32_t type = wakeEvent;
        engine::FrameDemand::SetWaker([type] {
            if (wakeQueued.exchange(true)) return;
            SDL_Event e{};
            e.type = type;
            SDL_PushEvent(&e);
        });
    }
}

DesktopWindow::~DesktopWindow() {
    SDL_ALLOCATIONS_ARE_ITS_OWN();
    engine::FrameDemand::SetWaker({});
    if (&engine::Clipboard::Current() == &clipboard) engine::Clipboard::Use(nullptr);
    SDL_StopTextInput();
    if (handCursor) SDL_FreeCursor(handCursor);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // With nothing else of SDL in use, end it whole: that also closes its D-Bus
    // connections and unloads the display libraries it opened.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
        SDL_Quit();
        ShutDownDbus(dbus);
    }
}

Placement DesktopWindow::CurrentPlacement() const {
    if (maximisedNow) return {ToWindow(normalRect), true};
    DesktopRect now;
    SDL_GetWindowPosition(window, &now.x, &now.y);
    SDL_GetWindowSize(window, &now.width, &now.height);
    return {ToWindow(now), false};
}

bool DesktopWindow::TakePlacementSettled() {
    bool r = placementSettled;
    placementSettled = false;
    return r;
}

std::optional<unsigned long> DesktopWindow::X11Id() const { return X11WindowId(window); }

bool DesktopWindow::TakeResized() {
    bool r = resized;
    resized = false;
    return r;
}

void DesktopWindow::Title(const std::string& title) {
    if (title.empty() || title == shownTitle) return;
    SDL_ALLOCATIONS_ARE_ITS_OWN();
    shownTitle = title;
    SDL_SetWindowTitle(window, title.c_str());
    SetX11Title(window, title);
}

void DesktopWindow::HandCursor(bool hand) {
    if (hand == handShown) return;
    SDL_ALLOCATIONS_ARE_ITS_OWN();
    if (hand && !handCursor) handCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    if (hand && !handCursor) return;  // the display has none: the arrow stays
    handShown = hand;
    SDL_SetCursor(hand ? handCursor : SDL_GetDefaultCursor());
}

bool DesktopWindow::Icon(const std::filesystem::path& png) {
    std::optional<Pixels> icon = ReadPng(png);
    if (!icon || icon->width <= 0) return false;
    SDL_ALLOCATIONS_ARE_ITS_OWN();
    // Rgba is four bytes in memory order R, G, B, A.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->data.data(), icon->width, icon->height, 32,
                                                              icon->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
    return true;
}

bool DesktopWindow::TakeExposed() {
    bool r = exposed;
    exposed = false;
    return r;
}

void DesktopWindow::Handle(engine::Engine& engine, const SDL_Event& e) {
    eventsSinceFrame = true;
    if (e.type == wakeEvent) {
        wakeQueued = false;
        return;
    }
    // SDL's coordinates to the window's, y up.
    auto flip = [&](float x, float y) { return engine::Vector2{x / sdlScale, static_cast<float>(height) - y / sdlScale}; };
    // Fingers are at 0..1 across the window.
    auto fingerAt = [&](float x, float y) {
        return engine::Vector2{x * static_cast<float>(width), static_cast<float>(height) * (1 - y)};
    };
    switch (e.type) {
        case SDL_QUIT:
            engine::Application::Quit();
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: engine::Application::Quit(); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: engine.SetFocus(true); break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    engine.SetFocus(false);
                    placementSettled = placementSettled || placementMoved;
                    placementMoved = false;
                    break;
                case SDL_WINDOWEVENT_MOVED:
                    if (!maximisedNow && !minimised) {
                        normalRect.x = e.window.data1;
                        normalRect.y = e.window.data2;
                    }
                    placementMoved = true;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (!minimised) engine.SetPause(true);
                    minimised = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    if (minimised) engine.SetPause(false);
                    // Restored from minimised keeps whether it was maximised.
                    if (e.window.event == SDL_WINDOWEVENT_MAXIMIZED) maximisedNow = true;
                    else if (e.window.event == SDL_WINDOWEVENT_RESTORED && !minimised) maximisedNow = false;
                    minimised = false;
                    placementMoved = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED: exposed = true; break;
                case SDL_WINDOWEVENT_LEAVE:
                    // A move off the screen tells the canvas that the mouse hovers nothing now.
                    if (!pointer.Held()) engine::InputFeed::Pointer(engine::PointerAction::Move, {-1, -1});
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    if (e.window.data1 > 0 && e.window.data2 > 0 &&
                        (ToWindow(e.window.data1) != width || ToWindow(e.window.data2) != height)) {
                        width = std::max(ToWindow(e.window.data1), 1);
                        height = std::max(ToWindow(e.window.data2), 1);
                        resized = true;
                    }
                    if (!maximisedNow && !minimised && e.window.data1 > 0 && e.window.data2 > 0) {
                        normalRect.width = e.window.data1;
                        normalRect.height = e.window.data2;
                    }
                    placementMoved = true;
                    break;
                default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // The mouse's back button is the back key.
            if (e.button.button == SDL_BUTTON_X1) engine::InputFeed::KeyDown(KeyCode::Escape);
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID && fingers.empty())
                pointer.Down(mouse = flip(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            mouse = flip(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            if (pointer.Held()) pointer.Move(mouse);
            else engine::InputFeed::Pointer(engine::PointerAction::Move, mouse);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_X1) engine::InputFeed::KeyUp(KeyCode::Escape);
            if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                pointer.Up(mouse = flip(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            break;
        case SDL_MOUSEWHEEL: {
            float steps = e.wheel.preciseY != 0 ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
            if (SDL_GetModState() & KMOD_CTRL)
                wheelPinch.Step(mouse, steps, engine.GetClock().Now());
            else
                engine::InputFeed::Scroll(steps);
            break;
        }
        case SDL_FINGERDOWN: {
            Finger f;
            f.position = f.lastShown = fingerAt(e.tfinger.x, e.tfinger.y);
            f.id = nextFingerId++;
            fingers[e.tfinger.fingerId] = f;
            fingersChanged = true;
            if (pointerFinger < 0 && !pointer.Held()) {
                pointerFinger = e.tfinger.fingerId;
                engine::InputFeed::Pointer(engine::PointerAction::Down, f.position);
            }
            break;
        }
        case SDL_FINGERMOTION:
            if (auto it = fingers.find(e.tfinger.fingerId); it != fingers.end()) {
                it->second.position = fingerAt(e.tfinger.x, e.tfinger.y);
                if (it->second.phase != engine::TouchPhase::Began) it->second.phase = engine::TouchPhase::Moved;
                if (e.tfinger.fingerId == pointerFinger)
                    engine::InputFeed::Pointer(engine::PointerAction::Move, it->second.position);
            }
            break;
        case SDL_FINGERUP:
            if (auto it = fingers.find(e.tfinger.fingerId); it != fingers.end()) {
                it->second.position = fingerAt(e.tfinger.x, e.tfinger.y);
                it->second.phase = engine::TouchPhase::Ended;
                if (e.tfinger.fingerId == pointerFinger) {
                    engine::InputFeed::Pointer(engine::PointerAction::Up, it->second.position);
                    pointerFinger = -1;
                }
            }
            break;
        case SDL_KEYDOWN: {
            if (auto which = ShortcutFromSdl(e.key.keysym); which && shortcut) {
                shortcut(*which);
                break;
            }
            auto key = KeyFromSdl(e.key.keysym.sym);
            if (!key) break;
            if (engine::ModifierOf(*key) != engine::KeyMods::None) {
                if (!e.key.repeat) engine::InputFeed::KeyDown(*key);
                break;
            }
            KeyChord chord{*key, ModsFromSdl(e.key.keysym.mod)};
            switch (ActionOf(chord, CurrentTextEntry())) {
                case ChordAction::Quit: engine::Application::Quit(); break;
                case ChordAction::Back:
                    // The back key does not repeat.
                    if (e.key.repeat || backFromKey) break;
                    backFromKey = e.key.keysym.sym;
                    engine::InputFeed::KeyDown(KeyCode::Escape);
                    break;
                case ChordAction::Feed:
                    // A held key repeats as a new press (Backspace deleting on).
                    if (e.key.repeat) engine::InputFeed::KeyUp(*key);
                    engine::InputFeed::KeyDown(*key);
                    break;
            }
            break;
        }
        case SDL_KEYUP:
            if (backFromKey && *backFromKey == e.key.keysym.sym) {
                backFromKey.reset();
                engine::InputFeed::KeyUp(KeyCode::Escape);
            } else if (auto key = KeyFromSdl(e.key.keysym.sym)) {
                engine::InputFeed::KeyUp(*key);
            }
            if (e.key.keysym.sym == SDLK_LCTRL || e.key.keysym.sym == SDLK_RCTRL) wheelPinch.Release();
            break;
        case SDL_TEXTINPUT:
            engine::InputFeed::Text(e.text.text);
            break;
        default:
            break;
    }
}

std::optional<DesktopWindow::Shortcut> DesktopWindow::ShortcutFromSdl(const SDL_Keysym& key) {
    if (!(key.mod & KMOD_CTRL)) return std::nullopt;
    switch (key.sym) {
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS: return Shortcut::TextLarger;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: return Shortcut::TextSmaller;
        case SDLK_0:
        case SDLK_KP_0: return Shortcut::TextReset;
        default: return std::nullopt;
    }
}

void DesktopWindow::FeedFingers() {
    // Each finger shows Began once, then Moved or Stationary, then Ended once, and goes.
    // A finger that went up in the frame it came down shows Began now and Ended next time.
    std::vector<engine::Touch> touches;
    for (auto it = fingers.begin(); it != fingers.end();) {
        Finger& f = it->second;
        engine::Touch t;
        t.fingerId = f.id;
        t.position = f.position;
        t.deltaPosition = f.position - f.lastShown;
        t.phase = f.phase;
        touches.push_back(t);
        f.lastShown = f.position;
        if (f.phase == engine::TouchPhase::Ended) {
            it = fingers.erase(it);
            continue;
        }
        f.phase = engine::TouchPhase::Stationary;
        ++it;
    }
    // After the last Ended frame, one more call clears the list.
    fingersChanged = !touches.empty();
    engine::InputFeed::Touches(std::move(touches));
}

void DesktopWindow::PumpEvents(engine::Engine& engine, Touches touches) {
    SDL_ALLOCATIONS_ARE_ITS_OWN();
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(engine, e);
    // The drawable may change without the window's size (moved to a screen of another density).
    if (MeasurePixels()) resized = true;
    eventsSinceFrame = false;
    if (!fingers.empty() || fingersChanged) FeedFingers();
    else if (touches == Touches::FromWindow) pointer.BeforeFrame();
    wheelPinch.BeforeFrame(engine.GetClock().Now());
}

bool DesktopWindow::WaitEvents(engine::Engine& engine, engine::Micros until, const engine::Clock& clock,
                               WaitEnd end) {
    SDL_ALLOCATIONS_ARE_ITS_OWN();
    bool came = false;
    // Bounded: one wait per pending event and one for the rest of the time.
    for (int i = 0; i < 1000; ++i) {
        if (came && end == WaitEnd::AtFirstEvent) break;
        engine::Micros left = until - clock.Now();
        if (left <= engine::Micros{0}) break;
        SDL_Event e;
        // Rounded up: waking before the due time would run a frame for nothing.
        int ms = static_cast<int>(std::max<std::int64_t>((left.count() + 999) / 1000, 1));
        if (!SDL_WaitEventTimeout(&e, ms)) continue;
        Handle(engine, e);
        came = true;
    }
    return came;
}

void DesktopWindow::Present(const Renderer& renderer, const PixelRect* only) {
    SDL_ALLOCATIONS_ARE_ITS_OWN();
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    SDL_Rect all{0, 0, renderer.Width(), renderer.Height()};
    SDL_SetSurfaceBlendMode(renderer.Surface(), SDL_BLENDMODE_NONE);
    if (target->w == all.w && target->h == all.h) {
        SDL_Rect part = all;
        if (only) {
            SDL_Rect want{only->x, only->y, only->width, only->height};
            if (!SDL_IntersectRect(&want, &all, &part)) return;
        }
        SDL_Rect at = part;
        SDL_BlitSurface(renderer.Surface(), &part, target, &at);
        SDL_UpdateWindowSurfaceRects(window, &part, 1);
        return;
    }
    // A window surface of another size than the drawable (a display server that has none of
    // its own) gets the whole picture fitted into it.
    SDL_BlitScaled(renderer.Surface(), &all, target, nullptr);
    SDL_UpdateWindowSurface(window);
}

Pixels DesktopWindow::ReadPixels() const {
    SDL_ALLOCATIONS_ARE_ITS_OWN();
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    if (!shown) return {};
    Pixels out = PixelsOfSurface(shown).value_or(Pixels{});
    // A window surface has no alpha of its own: what is shown is opaque.
    for (Rgba& p : out.data) p.a = 255;
    return out;
}

}  // namespace shell
