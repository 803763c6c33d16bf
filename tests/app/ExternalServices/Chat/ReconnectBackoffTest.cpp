/*
 * Checks the delay sequence of ReconnectBackoff, replacing its random source with a fixed draw so
 * that exact milliseconds can be expected.
 */
#include "app/ExternalServices/Chat/ReconnectBackoff.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Vellor::ExternalServices::Chat;
using std::chrono::milliseconds;

TEST(ReconnectBackoff, DoublesWhileConnectionsKeepFailingUpToTheCap) {
    ReconnectBackoff backoff([] { return 0.5; });  // the middle of the jitter: no spread
    std::vector<long> delays;
    for (int i = 0; i < 9; ++i) delays.push_back(backoff.NextDelay(milliseconds(5000)).count());
    EXPECT_EQ(delays, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
}

TEST(ReconnectBackoff, StartsAgainAfterAConnectionThatStayedUp) {
    ReconnectBackoff backoff([] { return 0.5; });
    backoff.NextDelay(milliseconds(0));
    backoff.NextDelay(milliseconds(0));
    // One millisecond short of 60000 still doubles, 2000 to 4000; exactly 60000 starts over at
    // 1000.
    EXPECT_EQ(backoff.NextDelay(milliseconds(59999)).count(), 4000);
    EXPECT_EQ(backoff.NextDelay(milliseconds(60000)).count(), 1000);
    EXPECT_EQ(backoff.NextDelay(milliseconds(10)).count(), 2000);
}

TEST(ReconnectBackoff, SpreadsDelaysByTwentyPercent) {
    double draw = 0.0;
    ReconnectBackoff backoff([&] { return draw; });
    EXPECT_EQ(backoff.NextDelay(milliseconds(0)).count(), 1000);  // the first is exact
    draw = 0.0;
    // A draw of 0.0 takes 20% off the base, 2000 to 1600; 1.0 adds 20%, 4000 to 4800.
    EXPECT_EQ(backoff.NextDelay(milliseconds(0)).count(), 1600);
    draw = 1.0;
    EXPECT_EQ(backoff.NextDelay(milliseconds(0)).count(), 4800);
    // Five more steps bring the base to its 60000 cap. The spread applies after the cap, so delays
    // reach 72000.
    for (int i = 0; i < 5; ++i) backoff.NextDelay(milliseconds(0));
    draw = 1.0;
    EXPECT_EQ(backoff.NextDelay(milliseconds(0)).count(), 72000);
    draw = 0.0;
    EXPECT_EQ(backoff.NextDelay(milliseconds(0)).count(), 48000);
}
