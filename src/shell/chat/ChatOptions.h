// The command line of vellor-chat, the terminal chat client:
//
//   vellor-chat --host HOST [--port 6667] --channel NAME [--nick NICK]
//               [--socks5 HOST:PORT] [--tls] [--tls-ca FILE] [--data-dir DIR]
//
// --tls: a verified TLS connection (the port is 6697 unless --port says otherwise);
// --tls-ca FILE: a CA certificate (PEM) to trust besides the system's, and implies --tls.
//
// Threading: pure functions.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace shell::chat {

struct ChatOptions {
    std::string host;
    int port = 6667;  // 6697 with TLS, unless given
    std::string channel;  // without '#'
    std::optional<std::string> nick;
    bool useSocks5 = false;
    std::string socks5Host;
    int socks5Port = 1080;
    std::string dataDirectory;
    bool useTls = false;
    std::string tlsCaFile;
    bool help = false;
};

struct ChatOptionsResult {
    std::optional<ChatOptions> options;  // set when the command line is usable
    std::string error;                   // why not, otherwise
};

ChatOptionsResult ParseChatOptions(const std::vector<std::string>& args);

extern const char* const CHAT_USAGE;

}  // namespace shell::chat
