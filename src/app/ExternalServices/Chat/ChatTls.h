// The chat's byte stream over a connected socket: plain, or TLS (GnuTLS) on top of it.
//
//     auto stream = StartChatTls(socket, "irc.example.net", "");   // the handshake; a worker task
//     std::size_t n = stream->ReadSome(buffer, sizeof buffer);
//     stream->WriteAll("PRIVMSG #lobby :hi\n", ChatSocket::Wait::No);
//
// TLS trusts the system's certificate store (and the certificates of `extraCaFile`, PEM, when
// given), takes TLS 1.2 or newer, and verifies the server's certificate against `hostName`
// during the handshake (the name is also sent as SNI unless it is an IP address). There is no
// way around the verification: a certificate that does not verify ends the attempt with a
// ChatTlsRefused whose text is the sentence the user is told ("The server's certificate is
// not valid for irc.example.net").
//
// Threading: StartChatTls blocks (call it on a worker task); Shutdown() of the socket from
// any thread ends it. Afterwards one thread may read while another writes, as with the plain
// socket. Lifetime: the stream holds its socket.
#pragma once

#include "app/ExternalServices/Chat/ChatSocket.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace Vellor::ExternalServices::Chat {

// A secure connection that cannot be made: what() is the sentence for the user.
class ChatTlsRefused : public ChatSocketError {
public:
    using ChatSocketError::ChatSocketError;
};

class ChatStream {
public:
    virtual ~ChatStream() = default;
    // Up to `size` bytes; 0 at the end of the stream or after the socket's Shutdown().
    virtual std::size_t ReadSome(char* buffer, std::size_t size) = 0;
    // All of `bytes`, or ChatSocketError (as ChatSocket::WriteAll).
    virtual void WriteAll(std::string_view bytes, ChatSocket::Wait wait) = 0;
    virtual ChatSocket& Socket() = 0;
};

std::shared_ptr<ChatStream> PlainChatStream(std::shared_ptr<ChatSocket> socket);
// The TLS handshake on `socket` (connected, or a SOCKS5 tunnel) for the server `hostName`.
// Throws ChatTlsRefused when the certificate does not verify or the handshake fails on the
// server's side, ChatSocketError when the socket fails or is shut down.
// A handshake not done within `timeout` is refused too.
std::shared_ptr<ChatStream> StartChatTls(std::shared_ptr<ChatSocket> socket, const std::string& hostName,
                                         const std::string& extraCaFile, std::chrono::milliseconds timeout);

}  // namespace Vellor::ExternalServices::Chat
