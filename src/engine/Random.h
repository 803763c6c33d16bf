// The engine's shared random generator.
//
//     float roll = engine::Random::Value();          // [0, 1)
//     int index = engine::Random::Range(0, count);   // 0 .. count - 1
//     engine::Random::Seed(42);                      // tests: the same draws every time
//
// One generator for the whole process, seeded from the system's entropy source until
// Seed is called. The draws for a seed are the same on every platform (the generator and
// the mapping to ranges are our own, not the standard library's distributions).
//
// Threading: main thread only.
#pragma once

#include <cstdint>

namespace engine {

class Random {
public:
    static void Seed(std::uint64_t seed);

    // Uniform in [0, 1).
    static float Value();
    // Uniform over min .. maxExclusive - 1; min itself when maxExclusive <= min.
    static int Range(int min, int maxExclusive);
    // Uniform from min towards max: min + (max - min) × Value(). Float rounding can yield max.
    static float Range(float min, float max);
};

}  // namespace engine
