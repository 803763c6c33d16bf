// The frame-rate counter: a label that shows how many frames a second the application draws.
//
//     auto* label = obj->AddComponent<ui::Label>();
//     obj->AddComponent<ui::FrameRateCounter>();     // the label reads "60 fps" from 0.5 s on
//
// Authors place it on an object with a Label (authored `label`, else the label on its own
// object). It counts the frames over each `interval` of unscaled engine time (0.5 s unless
// set) and then writes the rate, rounded, as "N fps"; the label keeps its text until the
// first interval has passed. The scaled game speed does not change the figure.
//
// Threading: main thread only.
#pragma once

#include "engine/Clock.h"
#include "engine/Component.h"
#include "ui/Text.h"

#include <chrono>
#include <cstdint>

namespace ui {

class FrameRateCounter : public engine::Cloneable<FrameRateCounter> {
public:
    static constexpr float DEFAULT_INTERVAL_SECONDS = 0.5f;

    FrameRateCounter() = default;
    FrameRateCounter(const FrameRateCounter& other) : Cloneable(other), label(other.label), interval(other.interval) {}

    engine::Ref<Label> label;
    float Interval() const { return interval; }
    void Interval(float seconds) { interval = seconds > 0 ? seconds : DEFAULT_INTERVAL_SECONDS; }

    // The rate last shown (0 before the first interval has passed).
    int FramesPerSecond() const { return shown; }

    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnEnable() override;
    void OnUpdate() override;

private:
    float interval = DEFAULT_INTERVAL_SECONDS;
    engine::Micros since{0};
    std::int64_t frames = 0;
    int shown = 0;
    bool counting = false;
};

}  // namespace ui
