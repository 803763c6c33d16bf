// Turns one pointer (a mouse, or a script's taps and drags) into the engine's pointer
// events and a single touch, the way a phone reports one finger.
//
//     PointerTouches finger;
//     finger.Down({10, 20});   // pointer event now; the touch begins in the next frame
//     finger.BeforeFrame();    // before each RunFrame: sets the next frame's touch list
//
// Pointer events go to InputFeed at once, in order. Touch phases are queued so that each
// frame shows one phase: a press and release between two frames read as Began in one frame
// and Ended in the next, and after Ended the touch list is empty. Moves that arrive in the
// same frame are merged into one Moved with the summed delta. Positions are engine screen
// pixels (origin at the bottom left).
//
// Threading: main thread only.
#pragma once

#include "engine/Input.h"

#include <deque>

namespace shell {

class PointerTouches {
public:
    static constexpr int FINGER_ID = 0;

    void Down(engine::Vector2 position);
    void Move(engine::Vector2 position);  // ignored while the pointer is up
    void Up(engine::Vector2 position);    // ignored while the pointer is up
    bool Held() const { return held; }
    // True while touch frames are still to come (queued phases, a held or lifting finger).
    bool Pending() const { return !queued.empty() || touching || clearNext; }

    void BeforeFrame();

private:
    struct Queued {
        engine::TouchPhase phase;
        engine::Vector2 position;
    };
    std::deque<Queued> queued;
    bool held = false;             // as the pointer events see it
    bool touching = false;         // as the touch list shows it
    bool clearNext = false;        // the last frame showed Ended
    engine::Vector2 lastReported;  // the position of the last frame's touch
};

}  // namespace shell
