// How long the chat waits before it reconnects after a lost connection.
//
//     ReconnectBackoff backoff([] { return 0.5; });   // jitter source: 0..1
//     backoff.NextDelay(uptime);                       // 1000 ms first, then 2 s, 4 s, ... 60 s
//
// The first reconnection after a loss comes after 1000 ms. While connections keep being
// lost before they have stayed up for STABLE_AFTER, each further delay doubles, up to
// MAX_DELAY, and is spread by ±20 % so that many clients do not come back in step; a
// connection that stayed up for STABLE_AFTER starts the series again. Servers throttle or
// ban clients that come back every second.
//
// Threading: one owner.
#pragma once

#include <chrono>
#include <functional>

namespace Vellor::ExternalServices::Chat {

class ReconnectBackoff {
public:
    using Millis = std::chrono::milliseconds;
    static constexpr Millis FIRST_DELAY{1000};
    static constexpr Millis MAX_DELAY{60000};
    static constexpr Millis STABLE_AFTER{60000};
    static constexpr double JITTER = 0.2;

    // `random` yields values in [0, 1]; the default draws from a seeded engine.
    explicit ReconnectBackoff(std::function<double()> random = {});

    // The delay before reconnecting after a connection that was up for `uptime` (zero when
    // it never got as far as being set up).
    Millis NextDelay(Millis uptime);

private:
    std::function<double()> random;
    int lossesInARow = 0;
};

}  // namespace Vellor::ExternalServices::Chat
