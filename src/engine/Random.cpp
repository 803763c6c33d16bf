#include "engine/Random.h"

#include <random>

namespace engine {

namespace {

// xoshiro256**, seeded through splitmix64: fast, small, and the same everywhere.
struct Generator {
    std::uint64_t s[4];

    static std::uint64_t SplitMix(std::uint64_t& x) {
        std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    void Seed(std::uint64_t seed) {
        for (auto& word : s) word = SplitMix(seed);
    }
    std::uint64_t Next() {
        std::uint64_t result = Rotl(s[1] * 5, 7) * 9;
        std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = Rotl(s[3], 45);
        return result;
    }
};

Generator& Shared() {
    static Generator generator = [] {
        Generator g;
        std::random_device entropy;
        g.Seed((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
        return g;
    }();
    return generator;
}

}  // namespace

void Random::Seed(std::uint64_t seed) { Shared().Seed(seed); }

float Random::Value() {
    // The top 24 bits: every float of the form k / 2^24, so 1 itself never comes out.
    return static_cast<float>(Shared().Next() >> 40) * (1.0f / 16777216.0f);
}

int Random::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
    // Rejection of the top remainder keeps every value equally likely.
    std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t draw;
    do {
        draw = Shared().Next();
    } while (draw >= limit);
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(draw % span));
}

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

}  // namespace engine
