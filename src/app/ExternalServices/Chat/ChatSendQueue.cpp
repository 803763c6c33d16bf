/*
 * Holds the messages in one deque, split by writtenMessages: those before it wait for Shown, and
 * the one at it supplies the next line. LineWritten moves that split and charges the rate that
 * NextLine checks.
 */
#include "app/ExternalServices/Chat/ChatSendQueue.h"

#include <algorithm>

namespace Vellor::ExternalServices::Chat {

// A burst of 0 becomes 1, because burst - 1 is unsigned and would wrap.
ChatSendQueue::ChatSendQueue(std::size_t burstValue, std::chrono::milliseconds intervalValue)
    : burst(std::max<std::size_t>(burstValue, 1)), interval(std::chrono::duration_cast<Micros>(intervalValue)) {}

void ChatSendQueue::Push(Message message) {
    if (message.lines.empty()) message.lines.push_back({});  // nothing to write, still shown once
    messages.push_back(std::move(message));
}

// With burst 5 and a 1 s interval, five lines at time 0 put theoreticalTime at 5 s; less the 4 s
// allowance, the sixth may go at 1 s.
ChatSendQueue::Micros ChatSendQueue::NextLineAt(Micros now) const {
    // A line may go while the backlog of earlier lines is under burst - 1 intervals.
    if (theoreticalTime == Micros::min()) return now;
    Micros allowance = interval * static_cast<Micros::rep>(burst - 1);
    Micros at = theoreticalTime - allowance;
    return at > now ? at : now;
}

const std::string* ChatSendQueue::NextLine(Micros now) const {
    if (!HasUnwritten() || NextLineAt(now) > now) return nullptr;
    const Message& m = messages[writtenMessages];
    return &m.lines[m.written];
}

// The returned pointer holds until Shown removes the message; Push does not move it.
const ChatSendQueue::Message* ChatSendQueue::LineWritten(Micros now) {
    if (!HasUnwritten()) return nullptr;
    Message& m = messages[writtenMessages];
    theoreticalTime = (theoreticalTime == Micros::min() || theoreticalTime < now ? now : theoreticalTime) + interval;
    if (++m.written < m.lines.size()) return nullptr;
    ++writtenMessages;
    return &m;
}

void ChatSendQueue::Shown() {
    if (writtenMessages == 0) return;
    messages.pop_front();
    --writtenMessages;
}

}  // namespace Vellor::ExternalServices::Chat
