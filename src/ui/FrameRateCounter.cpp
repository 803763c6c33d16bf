#include "ui/FrameRateCounter.h"

#include "engine/SceneObject.h"
#include "engine/Time.h"

#include <cmath>
#include <string>

namespace ui {

void FrameRateCounter::RemapReferences(const engine::CloneContext& context) { label = context.Map(label); }

void FrameRateCounter::OnEnable() {
    // A counter switched on again starts a new interval: the time it was off is no frame time.
    counting = false;
}

void FrameRateCounter::OnUpdate() {
    const engine::Micros now = engine::Time::UnscaledNow();
    if (!counting) {  // this frame starts the interval; the frames after it are counted
        counting = true;
        since = now;
        frames = 0;
        return;
    }
    ++frames;
    const double elapsed = std::chrono::duration<double>(now - since).count();
    if (elapsed < interval) return;
    shown = static_cast<int>(std::lround(static_cast<double>(frames) / elapsed));
    since = now;
    frames = 0;
    if (!label) label = GetComponent<Label>();
    if (Label* target = label.Get()) target->Text(std::to_string(shown) + " fps");
}

}  // namespace ui
