/*
 * Checks, without a socket, the bytes a SOCKS5 client sends and how it reads the answers. The
 * reply reader takes whatever has arrived so far and reports, besides a status, how many bytes are
 * needed, so its caller knows how far to read on.
 */
#include "app/ExternalServices/Chat/Socks5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vellor::ExternalServices::Chat;
using Bytes = std::vector<std::uint8_t>;
using Status = Socks5Reply::Status;

TEST(Socks5, GreetingAndMethodSelection) {
    auto greeting = Socks5Greeting();
    EXPECT_EQ(Bytes(greeting.begin(), greeting.end()), (Bytes{0x05, 0x01, 0x00}));
    EXPECT_TRUE(Socks5MethodAccepted(Bytes{0x05, 0x00}));
    EXPECT_FALSE(Socks5MethodAccepted(Bytes{0x05, 0xFF}));
    EXPECT_FALSE(Socks5MethodAccepted(Bytes{0x04, 0x00}));
    EXPECT_FALSE(Socks5MethodAccepted(Bytes{0x05}));
}

TEST(Socks5, ConnectRequestNamesTheDestination) {
    auto request = Socks5ConnectRequest("irc.example.net", 6667);
    ASSERT_TRUE(request);
    // The fifth byte is the name's length, 0x0F for 15 characters. The port ends the request, high
    // byte first: 6667 = 0x1A * 256 + 0x0B.
    Bytes want{0x05, 0x01, 0x00, 0x03, 0x0F};
    for (char c : std::string("irc.example.net")) want.push_back(static_cast<std::uint8_t>(c));
    want.push_back(0x1A);
    want.push_back(0x0B);
    EXPECT_EQ(*request, want);

    // One byte holds the length, so a name of 255 characters still fits and one of 256 gives no
    // request.
    EXPECT_EQ(Socks5ConnectRequest(std::string(255, 'a'), 1)->size(), 4u + 1 + 255 + 2);
    EXPECT_FALSE(Socks5ConnectRequest(std::string(256, 'a'), 1));
    EXPECT_FALSE(Socks5ConnectRequest("", 1));
}

TEST(Socks5, ReplyIsReadByItsAddressType) {
    // The needed length grows with what is known: 4 for the head, 5 to reach a domain's length
    // byte, then 4 + 1 + 3 + 2 = 10 for a name of three. IPv6 takes 4 + 16 + 2 = 22. A refusal
    // ends at its four bytes, and its code stays 0 until they are there.
    struct Case {
        const char* what;
        Bytes received;
        Status status;
        std::size_t length;
        std::uint8_t code;
    } cases[] = {
        {"nothing yet", {}, Status::Incomplete, 4, 0},
        {"head of IPv4", {5, 0, 0, 1}, Status::Incomplete, 10, 0},
        {"IPv4", {5, 0, 0, 1, 127, 0, 0, 1, 0x1A, 0x0B}, Status::Succeeded, 10, 0},
        {"head of IPv6", {5, 0, 0, 4, 0, 0}, Status::Incomplete, 22, 0},
        {"IPv6", {5, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1A, 0x0B}, Status::Succeeded, 22, 0},
        {"head of domain", {5, 0, 0, 3}, Status::Incomplete, 5, 0},
        {"domain length", {5, 0, 0, 3, 3}, Status::Incomplete, 10, 0},
        {"domain", {5, 0, 0, 3, 3, 'a', 'b', 'c', 0x1A, 0x0B}, Status::Succeeded, 10, 0},
        {"refused", {5, 5, 0, 1}, Status::Refused, 4, 5},
        {"general failure", {5, 1}, Status::Incomplete, 4, 0},
        {"not SOCKS5", {4, 0, 0, 1}, Status::Malformed, 4, 0},
        {"unknown address type", {5, 0, 0, 9}, Status::Malformed, 4, 0},
    };
    for (const Case& c : cases) {
        Socks5Reply r = ReadSocks5Reply(c.received);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.length, c.length) << c.what;
        EXPECT_EQ(r.code, c.code) << c.what;
    }
}
