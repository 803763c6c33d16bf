/*
 * Checks the seeded random generator: repeatable sequences and the bounds of its float and integer
 * draws. The generator is static state shared by all tests, so each one seeds it first and does
 * not depend on test order.
 */
#include "engine/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

namespace {

using engine::Random;

TEST(Random, RepeatsItsDrawsForASeed) {
    auto draws = [] {
        std::vector<float> out;
        for (int i = 0; i < 8; ++i) out.push_back(Random::Value());
        // Mixes in both Range overloads, so the seed must govern them as well as Value().
        out.push_back(static_cast<float>(Random::Range(0, 1000)));
        out.push_back(Random::Range(-5.0f, 5.0f));
        return out;
    };
    Random::Seed(42);
    auto first = draws();
    Random::Seed(42);
    EXPECT_EQ(draws(), first);
    Random::Seed(43);
    EXPECT_NE(draws(), first);
}

TEST(Random, ValueStaysInTheHalfOpenUnitInterval) {
    Random::Seed(7);
    // Starting at the opposite ends lets the first draw replace both.
    float lo = 1, hi = 0;
    for (int i = 0; i < 20000; ++i) {
        float v = Random::Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, 0.01f);  // it spreads over the whole interval
    EXPECT_GT(hi, 0.99f);
}

TEST(Random, IntegerRangeCoversEveryValueAndNeverTheUpperBound) {
    Random::Seed(11);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = Random::Range(-2, 3);
        ASSERT_GE(v, -2);
        ASSERT_LT(v, 3);
        seen.insert(v);
    }
    EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2}));

    // An empty or reversed range yields its lower bound.
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(5, 1), 5);
    for (int i = 0; i < 100; ++i) {
        // The span is 4294967295, so computing it as an int would overflow.
        int v = Random::Range(INT_MIN, INT_MAX);  // the span does not fit an int
        ASSERT_LT(v, INT_MAX);
    }
}

TEST(Random, FloatRangeStaysBetweenItsBounds) {
    Random::Seed(3);
    for (int i = 0; i < 1000; ++i) {
        float v = Random::Range(2.0f, 4.0f);
        ASSERT_GE(v, 2.0f);
        // Unlike the integer form, the upper bound itself is accepted here.
        ASSERT_LE(v, 4.0f);
    }
    EXPECT_EQ(Random::Range(1.5f, 1.5f), 1.5f);
}

}  // namespace
