// The user's messages on their way to the server: queued, written at a limited rate, and
// kept until the history shows them.
//
//     ChatSendQueue queue(5, 1000ms);                 // a burst of 5 lines, then one a second
//     queue.Push({false, "#lobby", "hi", PrivmsgLines("#lobby", "hi")});
//     while (const std::string* line = queue.NextLine(now)) {
//         if (!Write(*line)) break;                   // not written: it stays first in line
//         if (const auto* sent = queue.LineWritten(now)) ... on the server: show it as sent ...
//     }
//     queue.Shown();                                  // the history holds the oldest one now
//
// A message stays in the queue from Push until Shown, so that a reader sees it as pending
// until it has been written to the socket and has reached the history. Messages leave in
// the order they came, each line at most when the rate allows: the first `burst` lines at
// once, then one each `interval` (a generic cell rate: idle time earns the burst back).
// Servers drop clients that send faster.
//
// Threading: one owner. Times are the caller's clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace Vellor::ExternalServices::Chat {

class ChatSendQueue {
public:
    using Micros = std::chrono::microseconds;

    struct Message {
        bool personal = false;           // to one user, not to the channel
        std::string target;              // the channel with its '#', or the user
        std::string text;                // as the history shows it
        std::vector<std::string> lines;  // the protocol lines that carry it
        std::size_t written = 0;         // lines of it written so far
    };

    ChatSendQueue(std::size_t burst, std::chrono::milliseconds interval);

    void Push(Message message);
    // The line to write next, or nullptr when every message is written or the rate is spent.
    const std::string* NextLine(Micros now) const;
    // The line NextLine gave was written. The message, when that was its last line.
    const Message* LineWritten(Micros now);
    // The oldest written message has reached the history: it leaves the queue.
    void Shown();

    // A new connection: the server counts afresh, so the burst is there again.
    void ResetRate() { theoreticalTime = Micros::min(); }

    // Every message not yet shown (written ones first), oldest first.
    const std::deque<Message>& Messages() const { return messages; }
    bool HasUnwritten() const { return writtenMessages < messages.size(); }
    // When the rate allows the next line.
    Micros NextLineAt(Micros now) const;

private:
    std::deque<Message> messages;
    std::size_t writtenMessages = 0;  // the first ones, written in full, waiting to be shown
    std::size_t burst;
    Micros interval;
    Micros theoreticalTime{Micros::min()};  // when the rate would be back to zero use
};

}  // namespace Vellor::ExternalServices::Chat
