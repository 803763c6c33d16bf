// Real peers for the chat's integration tests: the IRC servers and the SOCKS5 proxy as
// child processes on free loopback ports with configurations made from the templates in
// this folder, and a raw-socket IRC user. Every wait is bounded in real time.
//
// Header-only so that both test programs (test_app and test_chat_client) use it as is.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ircpeers {

using namespace std::chrono_literals;

inline const std::filesystem::path CONFIGS = std::filesystem::path(__FILE__).parent_path();
inline constexpr const char* NGIRCD = "/usr/sbin/ngircd";
inline constexpr const char* INSPIRCD = "/usr/sbin/inspircd";
inline constexpr const char* MICROSOCKS = "/usr/bin/microsocks";

inline bool Installed(const char* binary) { return ::access(binary, X_OK) == 0; }

inline int LoopbackSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

inline sockaddr_in LoopbackAddress(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port on 127.0.0.1 that nobody listens on now.
inline int FreePort() {
    int s = LoopbackSocket();
    sockaddr_in a = LoopbackAddress(0);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

inline bool WaitForPort(int port, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int s = LoopbackSocket();
        sockaddr_in a = LoopbackAddress(port);
        bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (ok) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// A child process, stopped and reaped by Stop or the destructor.
class Process {
public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() { Stop(); }

    // `stdinFd`/`stdoutFd`: descriptors for the child (-1: the log file / nothing).
    void Start(std::vector<std::string> args, const std::filesystem::path& log, int stdinFd = -1,
               int stdoutFd = -1) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string logPath = log.string();
        pid = ::fork();
        if (pid == 0) {  // only async-signal-safe calls until exec
            int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            if (stdinFd >= 0) ::dup2(stdinFd, 0);
            if (stdoutFd >= 0) ::dup2(stdoutFd, 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    bool Running() const { return pid > 0; }
    void Signal(int sig) {
        if (pid > 0) ::kill(pid, sig);
    }
    void Kill() { Stop(SIGKILL); }
    // The exit status after the child ends by itself within `timeout`, or -1.
    int WaitExit(std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid > 0 && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }
    void Stop(int sig = SIGTERM) {
        if (pid <= 0) return;
        ::kill(pid, sig);
        if (WaitExit(3s) >= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
};

enum class Server { Ngircd, Inspircd };

inline const char* ServerBinary(Server s) { return s == Server::Ngircd ? NGIRCD : INSPIRCD; }

// A server, reached directly or through the proxy: the parameter of the peer tests.
struct PeerSetup {
    Server server;
    bool viaProxy;
};

inline std::vector<PeerSetup> AllPeerSetups() {
    return {{Server::Ngircd, false}, {Server::Inspircd, false}, {Server::Ngircd, true}, {Server::Inspircd, true}};
}

// "NgircdDirect", "InspircdThroughSocks5", ... (use as a test-name generator).
struct PeerSetupName {
    template <class Info>
    std::string operator()(const Info& info) const {
        return std::string(info.param.server == Server::Ngircd ? "Ngircd" : "Inspircd") +
               (info.param.viaProxy ? "ThroughSocks5" : "Direct");
    }
};

inline std::string FillTemplate(const std::filesystem::path& file, int port, const std::filesystem::path& dir) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    auto replace = [&](const std::string& key, const std::string& value) {
        for (std::size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
    };
    replace("@PORT@", std::to_string(port));
    replace("@DIR@", dir.string());
    replace("@UID@", std::to_string(::getuid()));
    replace("@GID@", std::to_string(::getgid()));
    return s;
}

// Starts `server` on `port` with its files in `dir`, `extra` appended to its configuration;
// false when it does not listen in time.
inline bool StartServer(Process& process, Server server, int port, const std::filesystem::path& dir,
                        const std::string& extra = "") {
    ::chmod(dir.c_str(), 0777);  // ngircd run as root drops to "nobody"
    bool ngircd = server == Server::Ngircd;
    std::filesystem::path conf = dir / (ngircd ? "ngircd.conf" : "inspircd.conf");
    std::ofstream(conf) << FillTemplate(CONFIGS / (ngircd ? "ngircd.conf.in" : "inspircd.conf.in"), port, dir) << extra;
    if (ngircd)
        process.Start({NGIRCD, "-n", "-f", conf.string()}, dir / "server.log");
    else
        process.Start({INSPIRCD, "--nofork", "--runasroot", "--config=" + conf.string()}, dir / "server.log");
    return WaitForPort(port);
}

// ---------------------------------------------------------------------------------------
// TLS: a CA and server certificates made by certtool for the test, and ngircd with a TLS port.

inline constexpr const char* CERTTOOL = "/usr/bin/certtool";

// Runs certtool with `args`; false when it fails or takes over 30 s.
inline bool RunCerttool(std::vector<std::string> args, const std::filesystem::path& dir) {
    args.insert(args.begin(), CERTTOOL);
    Process p;
    p.Start(std::move(args), dir / "certtool.log");
    return p.WaitExit(30s) == 0;
}

// dir/ca.key and dir/ca.pem: a CA of the test's own, valid for two days.
inline bool MakeTestCa(const std::filesystem::path& dir) {
    std::ofstream(dir / "ca.tmpl") << "cn = \"Vellor Test CA\"\nca\ncert_signing_key\nexpiration_days = 2\n";
    return RunCerttool({"--generate-privkey", "--key-type=ecdsa", "--outfile", (dir / "ca.key").string()}, dir) &&
           RunCerttool({"--generate-self-signed", "--load-privkey", (dir / "ca.key").string(), "--template",
                        (dir / "ca.tmpl").string(), "--outfile", (dir / "ca.pem").string()},
                       dir);
}

// dir/NAME.key and dir/NAME.pem: a server certificate for the host name `dnsName`, signed by
// the CA of MakeTestCa.
inline bool MakeServerCertificate(const std::filesystem::path& dir, const std::string& name, const std::string& dnsName) {
    const std::filesystem::path tmpl = dir / (name + ".tmpl"), key = dir / (name + ".key");
    std::ofstream(tmpl) << "cn = \"" << dnsName << "\"\ndns_name = \"" << dnsName
                        << "\"\ntls_www_server\nencryption_key\nsigning_key\nexpiration_days = 2\n";
    bool made = RunCerttool({"--generate-privkey", "--key-type=ecdsa", "--outfile", key.string()}, dir) &&
                RunCerttool({"--generate-certificate", "--load-privkey", key.string(), "--load-ca-certificate",
                             (dir / "ca.pem").string(), "--load-ca-privkey", (dir / "ca.key").string(), "--template",
                             tmpl.string(), "--outfile", (dir / (name + ".pem")).string()},
                            dir);
    // ngircd run as root reads it after dropping to another user; a throw-away test key.
    ::chmod(key.c_str(), 0644);
    return made;
}

// ngircd with a plain port and a TLS port whose certificate is dir/CERT.pem.
inline bool StartTlsServer(Process& process, int port, int tlsPort, const std::filesystem::path& dir,
                           const std::string& cert) {
    ::chmod(dir.c_str(), 0777);
    std::filesystem::path conf = dir / ("ngircd-" + cert + ".conf");
    std::ofstream(conf) << FillTemplate(CONFIGS / "ngircd.conf.in", port, dir) << "[SSL]\nCertFile = "
                        << (dir / (cert + ".pem")).string() << "\nKeyFile = " << (dir / (cert + ".key")).string()
                        << "\nPorts = " << tlsPort << "\n";
    process.Start({NGIRCD, "-n", "-f", conf.string()}, dir / ("server-" + cert + ".log"));
    return WaitForPort(port) && WaitForPort(tlsPort);
}

inline bool StartProxy(Process& process, int port, const std::filesystem::path& dir) {
    process.Start({MICROSOCKS, "-i", "127.0.0.1", "-p", std::to_string(port)}, dir / "socks.log");
    return WaitForPort(port);
}

// The other user in the channel: a raw-socket IRC client that joins #lobby once welcomed
// and answers PING. Pump() from the test's wait conditions.
class RawIrcUser {
public:
    RawIrcUser() = default;
    RawIrcUser(const RawIrcUser&) = delete;
    RawIrcUser& operator=(const RawIrcUser&) = delete;
    ~RawIrcUser() { Close(); }

    void Connect(int port, const std::string& nickName) {
        Close();
        fd = LoopbackSocket();
        sockaddr_in a = LoopbackAddress(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            Close();
            return;
        }
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        Send("NICK " + nickName);
        Send("USER " + nickName + " 0 * :" + nickName);
    }
    void Send(const std::string& line) {
        std::string bytes = line + "\r\n";
        std::string_view rest = bytes;
        while (fd >= 0 && !rest.empty()) {
            ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    void Pump() {
        char buffer[8192];
        while (fd >= 0) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            partial.append(buffer, static_cast<std::size_t>(n));
        }
        for (std::size_t end; (end = partial.find('\n')) != std::string::npos;) {
            std::string line = partial.substr(0, end);
            partial.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.starts_with("PING")) Send("PONG" + line.substr(4));
            if (line.find(" 001 ") != std::string::npos) Send("JOIN #lobby");
            lines.push_back(line);
        }
    }
    // Whether a line holding `piece` has arrived (pumps first).
    bool Saw(const std::string& piece) { return Count(piece) > 0; }
    // How many lines holding `piece` have arrived (pumps first).
    int Count(const std::string& piece) {
        Pump();
        int n = 0;
        for (auto& l : lines)
            if (l.find(piece) != std::string::npos) ++n;
        return n;
    }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        partial.clear();
        lines.clear();
    }

private:
    int fd = -1;
    std::string partial;
    std::vector<std::string> lines;
};

}  // namespace ircpeers
