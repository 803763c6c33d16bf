/*
 * Builds the client's handshake bytes and interprets the proxy's answers, without touching a
 * socket or keeping state. Because nothing is remembered between calls, ReadSocks5Reply needs the
 * reply from its first byte each time.
 */
#include "app/ExternalServices/Chat/Socks5.h"

namespace Vellor::ExternalServices::Chat {

std::array<std::uint8_t, 3> Socks5Greeting() { return {0x05, 0x01, 0x00}; }

bool Socks5MethodAccepted(std::span<const std::uint8_t> reply) {
    return reply.size() == 2 && reply[0] == 0x05 && reply[1] == 0x00;
}

std::optional<std::vector<std::uint8_t>> Socks5ConnectRequest(std::string_view destination, std::uint16_t port) {
    if (destination.empty() || destination.size() > SOCKS5_MAX_NAME_BYTES) return std::nullopt;
    std::vector<std::uint8_t> request{0x05, 0x01, 0x00, 0x03, static_cast<std::uint8_t>(destination.size())};
    request.insert(request.end(), destination.begin(), destination.end());
    // The port goes high byte first: 6667 is 0x1A0B, so 1A is sent before 0B.
    request.push_back(static_cast<std::uint8_t>(port >> 8));
    request.push_back(static_cast<std::uint8_t>(port & 0xFF));
    return request;
}

Socks5Reply ReadSocks5Reply(std::span<const std::uint8_t> received) {
    using Status = Socks5Reply::Status;
    Socks5Reply r;
    // The wanted length grows in steps: 4 bytes reveal the address type, a domain name needs a
    // fifth for its size, and only then is the total known.
    if (received.size() < 4) {
        r.length = 4;
        return r;
    }
    if (received[0] != 0x05) return {Status::Malformed, 4, 0};
    r.code = received[1];
    // A refusal needs no address: the proxy may close right after these bytes.
    if (r.code != 0x00) return {Status::Refused, 4, r.code};
    // The reserved byte is not checked: proxies in the wild do not all send 0 there.
    switch (received[3]) {
        case 0x01: r.length = 4 + 4 + 2; break;
        case 0x04: r.length = 4 + 16 + 2; break;
        case 0x03:
            if (received.size() < 5) {
                r.length = 5;
                return r;
            }
            // An 11-byte name gives 4 + 1 + 11 + 2 = 18 bytes.
            r.length = 4 + 1 + received[4] + 2;
            break;
        default: return {Status::Malformed, 4, 0};
    }
    r.status = received.size() >= r.length ? Status::Succeeded : Status::Incomplete;
    return r;
}

}  // namespace Vellor::ExternalServices::Chat
