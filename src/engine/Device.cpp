#include "engine/Device.h"

#include "engine/Http.h"
#include "engine/Log.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace engine {

namespace {

std::optional<std::string> localeOverride;

// ASCII only: locale names are, and the C library's classes depend on the current locale.
bool AllLetters(std::string_view s) {
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}
bool AllDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first directory entry of PATH that holds an executable `name`.
std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        std::size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
        if (dir.empty()) continue;  // an empty entry would mean the working directory: not trusted
        std::string candidate = std::string(dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// The scheme of an address, for log messages: the address itself may carry secrets.
std::string SchemeOf(const std::string& url) {
    std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon > 16) return "no scheme";
    return "scheme \"" + url.substr(0, colon) + "\"";
}

}  // namespace

std::optional<std::string> Device::LanguageIdOf(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
    std::size_t sep = name.find_first_of("_-");
    std::string_view language = name.substr(0, sep);
    std::string_view region = sep == std::string_view::npos ? std::string_view{} : name.substr(sep + 1);
    if (language.size() < 2 || language.size() > 3 || !AllLetters(language)) return std::nullopt;
    bool regionOk = sep == std::string_view::npos || (region.size() == 2 && AllLetters(region)) ||
                    (region.size() == 3 && AllDigits(region));
    if (!regionOk) return std::nullopt;
    std::string id;
    for (char c : language) id += Lower(c);
    if (sep != std::string_view::npos) {
        id += '_';
        for (char c : region) id += Upper(c);
    }
    return id;
}

std::optional<std::string> Device::LanguageId() {
    if (localeOverride) return LanguageIdOf(*localeOverride);
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return LanguageIdOf(value);
    return std::nullopt;
}

void Device::OverrideLocale(std::optional<std::string> localeName) { localeOverride = std::move(localeName); }

bool Device::OpenUrl(const std::string& url) {
    if (!Http::IsHttpUrl(url)) {
        LogWarning("open address: refused an address that is not http or https (" + SchemeOf(url) + ")");
        return false;
    }
    std::string opener = FindOnPath(OPENER);
    if (opener.empty()) {
        LogWarning(std::string("open address: no ") + OPENER + " on PATH");
        return false;
    }

    // Everything the children need is made before fork: after it, in a process with other
    // threads, only async-signal-safe calls are allowed.
    std::vector<char> program(opener.begin(), opener.end());
    program.push_back('\0');
    std::vector<char> address(url.begin(), url.end());
    address.push_back('\0');
    char* argv[] = {program.data(), address.data(), nullptr};
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

    // Two forks: the middle child exits at once, so the opener is adopted by init and
    // never lingers as our zombie, however long it runs.
    pid_t middle = fork();
    if (middle < 0) {
        if (devNull >= 0) close(devNull);
        LogWarning(std::string("open address: cannot start ") + OPENER);
        return false;
    }
    if (middle == 0) {
        setsid();  // out of the terminal's process group: a Ctrl-C for us is not for the browser
        pid_t openerPid = fork();
        if (openerPid == 0) {
            if (devNull >= 0) dup2(devNull, STDIN_FILENO);
            close_range(3, ~0U, 0);  // our sockets and files are not the browser's business
            execv(argv[0], argv);
            _exit(127);
        }
        _exit(openerPid < 0 ? 1 : 0);
    }
    if (devNull >= 0) close(devNull);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        LogWarning(std::string("open address: cannot start ") + OPENER);
        return false;
    }
    return true;
}

}  // namespace engine
