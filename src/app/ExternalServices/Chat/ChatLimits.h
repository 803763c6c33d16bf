// The bounds of the chat: how long each step may take, how much it keeps, how fast it sends.
//
//     ChatLimits limits;                       // the defaults below
//     limits.historyLimit = 500;               // the settings asset may change each of them
//
// Every wait of a connection ends: the TCP connect and the SOCKS5 handshake within
// connectTimeout (on the worker), the registration (until the server's 001) within
// registrationTimeout; once registered, silence of pingAfterSilence sends a PING, and
// pingReplyTimeout more without a byte from the server counts as a lost connection. The
// last three run on the engine clock.
//
// Memory never grows with what others send: the history keeps the newest historyLimit
// messages, and the messages received but not yet shown are at most as many (the oldest go,
// with one note of how many). Received messages go into the history for at most frameBudget
// of each frame. The user's lines leave through a queue: sendBurst at once, then one per
// sendInterval; a message longer than maxInputBytes is not sent without the user's say.
//
// Threading: a plain value.
#pragma once

#include <chrono>
#include <cstddef>

namespace Vellor::ExternalServices::Chat {

struct ChatLimits {
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds registrationTimeout{30000};
    std::chrono::milliseconds pingAfterSilence{90000};
    std::chrono::milliseconds pingReplyTimeout{60000};
    std::size_t historyLimit = 2000;
    std::chrono::microseconds frameBudget{4000};
    std::size_t sendBurst = 5;
    std::chrono::milliseconds sendInterval{1000};
    std::size_t maxInputBytes = 16 * 1024;
};

}  // namespace Vellor::ExternalServices::Chat
