// Input state of the current frame: keys, the pointer, touches and typed text.
//
// The shell or a test feeds events through InputFeed at any time between frames; the input
// phase of the next frame turns them into that frame's state. A key pressed and released
// between two frames reads as both down and up in the next frame.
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
    Delete = 127,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
    Home = 278,
    End = 279,
};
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
    // Something drawn over the application took the key this frame (a full-screen ad takes
    // the device back key, as on a phone): for the rest of the frame it reads as neither
    // down, held nor up. Call it in the input phase, before anyone reads the key.
    static void TakeKey(KeyCode key);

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
