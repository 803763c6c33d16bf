/*
 * Turns the argument list into a ChatOptions or an error text, in one pass from left to right
 * followed by checks on the result. The pass stops at the first bad option. What depends on
 * several options, such as the TLS port and the required host and channel, waits for the end, so
 * options may come in any order.
 */
#include "shell/chat/ChatOptions.h"

#include <charconv>

namespace shell::chat {

const char* const CHAT_USAGE =
    "usage: vellor-chat --host HOST [--port 6667] --channel NAME [--nick NICK]\n"
    "                   [--socks5 HOST:PORT] [--tls] [--tls-ca FILE] [--data-dir DIR]\n"
    "  --tls          a secure connection, its certificate verified for HOST (port 6697\n"
    "                 unless --port is given); never plain text in its place\n"
    "  --tls-ca FILE  also trust the CA certificate(s) of FILE (PEM); implies --tls\n";

namespace {

// The whole text must be a number from 1 to 65535: "6667x" stops at the x and is refused, as are
// "", "0" and "65536".
std::optional<int> ParsePort(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return std::nullopt;
    return value;
}

}  // namespace

ChatOptionsResult ParseChatOptions(const std::vector<std::string>& args) {
    ChatOptions o;
    bool portGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--help" || name == "-h") {
            o.help = true;
            // Returns before the required options are checked, so --help works alone.
            return {o, ""};
        }
        if (name == "--tls") {  // a switch: no value
            o.useTls = true;
            continue;
        }
        std::string value;
        if (std::size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return {std::nullopt, name + " needs a value"};
        }
        std::string key = name.substr(0, name.find('='));
        if (key == "--host") {
            o.host = value;
        } else if (key == "--port") {
            auto port = ParsePort(value);
            if (!port) return {std::nullopt, "--port: not a port number: " + value};
            o.port = *port;
            portGiven = true;
        } else if (key == "--channel") {
            // Drops one leading '#', so "#game" and "game" both give "game".
            o.channel = value.starts_with('#') ? value.substr(1) : value;
        } else if (key == "--nick") {
            o.nick = value;
        } else if (key == "--socks5") {
            // Splitting at the last colon lets the host hold colons itself: "::1:1080" gives host
            // "::1" and port 1080.
            std::size_t colon = value.rfind(':');
            auto port = colon == std::string::npos ? std::nullopt : ParsePort(value.substr(colon + 1));
            if (!port || colon == 0) return {std::nullopt, "--socks5: expected HOST:PORT, got " + value};
            o.useSocks5 = true;
            o.socks5Host = value.substr(0, colon);
            o.socks5Port = *port;
        } else if (key == "--data-dir") {
            o.dataDirectory = value;
        } else if (key == "--tls-ca") {
            if (value.empty()) return {std::nullopt, "--tls-ca needs a file"};
            o.tlsCaFile = value;
            o.useTls = true;
        } else {
            return {std::nullopt, "unknown option: " + name};
        }
    }
    // Needs portGiven, since an explicit --port 6667 equals the default and must still be kept
    // with --tls.
    if (o.useTls && !portGiven) o.port = 6697;
    if (o.host.empty()) return {std::nullopt, "--host is required"};
    if (o.channel.empty()) return {std::nullopt, "--channel is required"};
    // An absent nickname is allowed here; only one given as empty text is refused.
    if (o.nick && o.nick->empty()) return {std::nullopt, "--nick must not be empty"};
    return {o, ""};
}

}  // namespace shell::chat
