#include "shell/PointerTouches.h"

namespace shell {

using engine::TouchPhase;

void PointerTouches::Down(engine::Vector2 position) {
    if (held) Up(position);  // a second press without a release: end the first
    held = true;
    engine::InputFeed::Pointer(engine::PointerAction::Down, position);
    queued.push_back({TouchPhase::Began, position});
}

void PointerTouches::Move(engine::Vector2 position) {
    if (!held) return;
    engine::InputFeed::Pointer(engine::PointerAction::Move, position);
    if (!queued.empty() && queued.back().phase == TouchPhase::Moved)
        queued.back().position = position;
    else
        queued.push_back({TouchPhase::Moved, position});
}

void PointerTouches::Up(engine::Vector2 position) {
    if (!held) return;
    held = false;
    engine::InputFeed::Pointer(engine::PointerAction::Up, position);
    queued.push_back({TouchPhase::Ended, position});
}

void PointerTouches::BeforeFrame() {
    if (!queued.empty()) {
        Queued next = queued.front();
        queued.pop_front();
        // A move right after a begin or before an end still shows as its own frame; only a
        // run of moves is merged (Move() does that as they arrive).
        engine::Touch touch;
        touch.fingerId = FINGER_ID;
        touch.position = next.position;
        touch.phase = next.phase;
        touch.deltaPosition = next.phase == TouchPhase::Began ? engine::Vector2{} : next.position - lastReported;
        lastReported = next.position;
        touching = next.phase != TouchPhase::Ended;
        clearNext = !touching;
        engine::InputFeed::Touches({touch});
        return;
    }
    if (touching) {
        engine::Touch touch;
        touch.fingerId = FINGER_ID;
        touch.position = lastReported;
        touch.phase = TouchPhase::Stationary;
        engine::InputFeed::Touches({touch});
    } else if (clearNext) {
        clearNext = false;
        engine::InputFeed::Touches({});
    }
}

}  // namespace shell
