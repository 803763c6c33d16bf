// Input state of the current frame: keys, the pointer, touches and typed text.
//
// The shell or a test feeds events through InputFeed at any time between frames; the input
// phase of the next frame turns them into that frame's state. A key pressed and released
// between two frames reads as both down and up in the next frame.
//
// Keys can be held back (HoldKeys): a screen that is still sliding in takes no keys, yet a
// key pressed meanwhile is not lost. While held, fed key presses, releases and typed text
// wait, in order, up to MAX_WAITING_PRESSES presses (a modifier's and a text's count; later
// presses are dropped with their releases). Once the hold lifts, each frame takes the
// waiting events up to and including one press (with the text typed right after it), so
// that Tab Tab Return pressed at once act as three keys typed one after the other; keys fed
// meanwhile queue behind them. Pointer, touch, wheel and pinch input is never held.
//
// Threading: main thread only.
#pragma once

#include "engine/Math.h"

#include <string>
#include <vector>

namespace engine {

// Key codes as the engine numbers them (ASCII where there is one).
enum class KeyCode : int {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Plus = 43,
    Comma = 44,
    Minus = 45,
    Slash = 47,
    Alpha0 = 48,  // digits: Alpha0 + n
    Equals = 61,
    A = 97,  // letters: A + n, as their lower-case ASCII
    Delete = 127,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Insert = 277,
    Home = 278,
    End = 279,
    PageUp = 280,
    PageDown = 281,
    RightShift = 303,
    LeftShift = 304,
    RightControl = 305,
    LeftControl = 306,
    RightAlt = 307,
    LeftAlt = 308,
};
constexpr KeyCode Letter(char c) { return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c | 0x20) - 'a'); }

// The modifier keys held when a key went down (a chord: Ctrl+F is F down with Ctrl).
enum class KeyMods : unsigned { None = 0, Shift = 1, Ctrl = 2, Alt = 4 };
constexpr KeyMods operator|(KeyMods a, KeyMods b) {
    return static_cast<KeyMods>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool Has(KeyMods set, KeyMods m) { return (static_cast<unsigned>(set) & static_cast<unsigned>(m)) != 0; }
// The modifier a key is (None for other keys).
KeyMods ModifierOf(KeyCode key);
constexpr int KEY_CODE_LIMIT = 512;  // every KeyCode is below it

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;       // screen pixels, origin at the bottom left
    Vector2 deltaPosition;  // since the last frame
    TouchPhase phase = TouchPhase::Began;
};

enum class PointerAction { Down, Move, Up };

struct PointerEvent {
    PointerAction action;
    Vector2 position;  // screen pixels, origin at the bottom left
};

class Input {
public:
    static bool GetKey(KeyCode key);      // held at the end of the input phase
    static bool GetKeyDown(KeyCode key);  // went down this frame
    static bool GetKeyUp(KeyCode key);    // went up this frame
    // Went down this frame with exactly these modifiers held (fed modifier keys, in order:
    // Ctrl down, F down, F up, Ctrl up between two frames is Ctrl+F).
    static bool GetKeyDown(KeyCode key, KeyMods mods);
    // The modifiers held at the end of the input phase.
    static KeyMods Modifiers();
    // Something drawn over the application took the key this frame (a full-screen ad takes
    // the device back key, as on a phone): for the rest of the frame it reads as neither
    // down, held nor up. Call it in the input phase, before anyone reads the key.
    static void TakeKey(KeyCode key);
    // Holds keys back from the next frame on (true) or lets the waiting ones through (false).
    static void HoldKeys(bool hold);
    static bool KeysHeld();
    static constexpr int MAX_WAITING_PRESSES = 32;

    static Vector2 PointerPosition();
    static bool PointerHeld();
    static const std::vector<PointerEvent>& PointerEvents();  // this frame's, in order

    static int TouchCount();
    static const std::vector<Touch>& Touches();

    static const std::string& TypedText();  // UTF-8 text typed this frame
    static float ScrollDelta();             // wheel steps this frame, up positive
    static float PinchDelta();              // pinch scale change this frame (desktop emulation)
};

// What the shell and tests use to feed input for the next frame.
class InputFeed {
public:
    static void KeyDown(KeyCode key);
    static void KeyUp(KeyCode key);
    static void KeyTap(KeyCode key) { KeyDown(key), KeyUp(key); }
    static void Pointer(PointerAction action, Vector2 position);
    // Down and up at one place within the next frame.
    static void Click(Vector2 position) { Pointer(PointerAction::Down, position), Pointer(PointerAction::Up, position); }
    // Replaces the touch list of the next frame (and of later ones until set again).
    static void Touches(std::vector<Touch> touches);
    static void Text(const std::string& utf8);
    static void Scroll(float steps);
    static void Pinch(float delta);
};

}  // namespace engine
