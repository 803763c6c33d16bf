// Clocks that drive the frame loop. The shell uses the real clock; tests use the manual
// clock and move it forward themselves, so that every timing rule is tested exactly.
//
// Threading: Now() of the real clock may be read from any thread; the manual clock is for
// the main thread.
#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

// Engine durations and time points are whole microseconds.
using Micros = std::chrono::microseconds;
using namespace std::chrono_literals;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since some fixed point.
    virtual Micros Now() const = 0;
    // Waits until Now() >= until (the real clock sleeps; the manual clock jumps there).
    virtual void WaitUntil(Micros until) = 0;
};

class RealClock final : public Clock {
public:
    Micros Now() const override;
    void WaitUntil(Micros until) override;
};

class ManualClock final : public Clock {
public:
    Micros Now() const override { return now; }
    void WaitUntil(Micros until) override {
        if (until > now) now = until;
    }
    void Advance(Micros by) { now += by; }
    void Set(Micros value) { now = value; }

private:
    Micros now{0};
};

}  // namespace engine
