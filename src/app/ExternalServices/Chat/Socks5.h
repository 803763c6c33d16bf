// The bytes of a SOCKS5 CONNECT without authentication (RFC 1928), as pure functions.
//
//   client                                 proxy
//   05 01 00               greeting   ->
//                                      <-  05 00            method: no authentication
//   05 01 00 03 n <name> <port hi lo> ->
//                                      <-  05 rep 00 atyp <address> <port hi lo>
//
// The reply's length depends on its address type: 4 bytes (IPv4), 16 (IPv6) or 1 + n
// (domain name). Reading a reply goes by ReadSocks5Reply: give it the bytes received so
// far and it says how many it needs in all, so that not one byte past the reply is taken
// from the stream (the next bytes belong to the IRC server).
//
// Threading: pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Vellor::ExternalServices::Chat {

inline constexpr std::size_t SOCKS5_MAX_NAME_BYTES = 255;

std::array<std::uint8_t, 3> Socks5Greeting();
// True for exactly 05 00.
bool Socks5MethodAccepted(std::span<const std::uint8_t> reply);
// The CONNECT request by domain name; nothing when the name is empty or longer than
// SOCKS5_MAX_NAME_BYTES bytes (it cannot be expressed).
std::optional<std::vector<std::uint8_t>> Socks5ConnectRequest(std::string_view destination, std::uint16_t port);

struct Socks5Reply {
    enum class Status {
        Incomplete,  // read until `length` bytes are there, then ask again
        Succeeded,   // the tunnel stands; the reply was `length` bytes
        Refused,     // the proxy answered with reply code `code`
        Malformed,   // not a SOCKS5 reply (version or address type)
    };
    Status status = Status::Incomplete;
    std::size_t length = 4;
    std::uint8_t code = 0;
};

Socks5Reply ReadSocks5Reply(std::span<const std::uint8_t> received);

}  // namespace Vellor::ExternalServices::Chat
