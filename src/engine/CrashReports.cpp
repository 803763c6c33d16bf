/*
 * Turns a fatal signal or an uncaught exception into a text file and reads such files back in a
 * later run. InstallHandler prepares what the signal path needs beforehand, namely the directory
 * name, the alternate stack and a first backtrace, because a signal handler must not allocate.
 * OnFatalSignal and OnTerminate both end in ReportFatal, which lets one caller through and writes
 * the file and the notice. The file name carries time, process and sequence; ParseReportName reads
 * it back and so decides which files are listed and which may be removed.
 */
#include "engine/CrashReports.h"

#include "engine/Log.h"
#include "engine/Paths.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <system_error>
#include <time.h>
#include <unistd.h>

namespace engine {

namespace {

// --- State the handler reads: fixed buffers, set up before the handler is installed -------

constexpr int HANDLED_SIGNALS[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t MAX_PATH_BYTES = 4096;
constexpr int MAX_TRACE_FRAMES = 64;
constexpr int MAX_SAME_MILLISECOND = 100;  // reports written within one millisecond by one process
constexpr std::size_t ALTERNATE_STACK_BYTES = 64 * 1024;  // room to report a stack overflow

// Filled by InstallHandler before the signal actions are set. When its first byte is zero no
// reports are kept, and ReportFatal only prints the notice.
char reportDirectory[MAX_PATH_BYTES];
// Set by the first failure and not cleared again, so the handler writes at most one report per
// process.
std::atomic_flag handling = ATOMIC_FLAG_INIT;
alignas(16) char alternateStack[ALTERNATE_STACK_BYTES];

// A text built without allocating; what does not fit is cut.
template <std::size_t N>
struct FixedText {
    char data[N];
    std::size_t size = 0;

    void Append(const char* s, std::size_t n) {
        // One byte is kept for the terminator: with N = 128 at most 127 characters fit, and once
        // size is 127 nothing more is added.
        n = std::min(n, N - 1 - size);
        std::memcpy(data + size, s, n);
        size += n;
        data[size] = '\0';
    }
    void Append(const char* s) { Append(s, std::strlen(s)); }
    void AppendNumber(std::uint64_t value) {
        // A 64-bit value has at most 20 decimal digits. They are produced lowest first and
        // appended in reverse: 507 gives 7, 0, 5 and is written as 507. The loop tests at its end,
        // so zero still gives one digit.
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value);
        while (n > 0) Append(&digits[--n], 1);
    }
};

// One write() may take only part of the data, so the loop goes on from where it stopped. An
// interrupted call is repeated; on another failure the rest is dropped, and the caller is not
// told.
void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV (invalid memory access)";
        case SIGABRT: return "SIGABRT (abort)";
        case SIGBUS: return "SIGBUS (bus error)";
        case SIGFPE: return "SIGFPE (arithmetic error)";
        case SIGILL: return "SIGILL (illegal instruction)";
        default: return "unknown signal";
    }
}

// Writes a report file; async-signal-safe. `path` receives the file's name.
bool WriteReport(const char* directory, const char* text, std::size_t textSize, bool withTrace,
                 FixedText<MAX_PATH_BYTES + 64>& path) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds and nanoseconds become one count of milliseconds: 12 s and 345678901 ns give 12000 +
    // 345 = 12345.
    std::uint64_t millis = static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
    int fd = -1;
    for (int sequence = 1; sequence <= MAX_SAME_MILLISECOND && fd < 0; ++sequence) {
        path.size = 0;
        path.Append(directory);
        path.Append("/crash-");
        path.AppendNumber(millis);
        path.Append("-");
        path.AppendNumber(static_cast<std::uint64_t>(getpid()));
        path.Append("-");
        path.AppendNumber(static_cast<std::uint64_t>(sequence));
        path.Append(".txt");
        // O_EXCL makes open fail when the name is taken, so an earlier report is not overwritten
        // and the next sequence number is tried. Another error would not go away with a new
        // number, so it ends the attempt.
        fd = open(path.data, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    WriteAll(fd, text, textSize);
    if (withTrace) {
        const char heading[] = "\nStack trace:\n";
        WriteAll(fd, heading, sizeof heading - 1);
        void* frames[MAX_TRACE_FRAMES];
        int count = backtrace(frames, MAX_TRACE_FRAMES);
        backtrace_symbols_fd(frames, count, fd);
    }
    // Waits until the data is on the storage device, so that the report also outlasts a system
    // failure right after the crash.
    fsync(fd);
    close(fd);
    return true;
}

// Writes the report of a fatal failure and tells stderr; async-signal-safe.
void ReportFatal(const char* text, std::size_t textSize) {
    if (handling.test_and_set()) return;  // another thread is already reporting
    FixedText<MAX_PATH_BYTES + 64> path;
    FixedText<MAX_PATH_BYTES + 256> notice;
    notice.Append("vellor: ");
    // The cut at 120 keeps room for the path: besides it the notice needs 8 + 120 + 33 + 1 = 162
    // bytes, and its buffer is 256 bytes larger than MAX_PATH_BYTES.
    notice.Append(text, std::min<std::size_t>(textSize, 120));
    if (reportDirectory[0] && WriteReport(reportDirectory, text, textSize, true, path)) {
        notice.Append("\nvellor: crash report written to ");
        notice.Append(path.data, path.size);
    } else {
        notice.Append("\nvellor: the crash report could not be written");
    }
    notice.Append("\n");
    WriteAll(STDERR_FILENO, notice.data, notice.size);
}

void OnFatalSignal(int signal) {
    FixedText<128> text;
    text.Append("Fatal signal ");
    text.Append(SignalName(signal));
    text.Append("\n");
    ReportFatal(text.data, text.size);
    // SA_RESETHAND has put back the default action; the signal is blocked while this runs,
    // so it takes the process down as soon as the handler returns (or, for a fault, when
    // the instruction runs again).
    raise(signal);
}

[[noreturn]] void OnTerminate() {
    // Not in a signal handler: building the text may allocate.
    std::string text;
    // Null when terminate was called with no exception being handled. Rethrowing is how the type
    // and message of the stored exception are reached.
    if (std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            text = std::string("Uncaught exception: ") + e.what() + "\n";
        } catch (...) {
            text = "Uncaught exception of an unknown type\n";
        }
    } else {
        text = "Terminated without an exception in flight\n";
    }
    ReportFatal(text.data(), text.size());
    // The report is written: abort must not report a second time.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// crash-<milliseconds>-<pid>-<sequence>.txt
struct ReportName {
    std::uint64_t millis = 0;
    std::uint64_t sequence = 0;
};

// Accepts exactly three groups of digits between prefix and suffix.
// "crash-1700000000123-4242-1.txt" gives millis 1700000000123 and sequence 1; the process number
// 4242 is checked but not kept.
std::optional<ReportName> ParseReportName(const std::string& name) {
    constexpr std::string_view prefix = "crash-", suffix = ".txt";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    std::string_view rest(name);
    rest = rest.substr(prefix.size(), rest.size() - prefix.size() - suffix.size());
    std::uint64_t parts[3];
    for (int i = 0; i < 3; ++i) {
        std::size_t end = i < 2 ? rest.find('-') : rest.size();
        // An empty group or a missing dash is refused. The limit of 19 digits rules out overflow
        // below, as the largest such number, just under 10^19, is less than 2^64.
        if (end == 0 || end == std::string_view::npos || end > 19) return std::nullopt;
        std::uint64_t value = 0;
        for (char c : rest.substr(0, end)) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        parts[i] = value;
        rest = i < 2 ? rest.substr(end + 1) : std::string_view{};
    }
    return ReportName{parts[0], parts[2]};
}

}  // namespace

std::filesystem::path CrashReports::Directory() { return Paths::DataSubdirectory("crash-reports"); }

void CrashReports::InstallHandler(const std::filesystem::path& directory) {
    std::error_code error;
    if (!directory.empty()) std::filesystem::create_directories(directory, error);
    std::string dir = directory.string();
    // The terminator needs a byte too, so 4095 is the longest name that fits. A longer one is
    // replaced by an empty name: the handler is still installed, but keeps no files.
    if (dir.size() >= MAX_PATH_BYTES) {
        LogError("crash reports: the directory name is too long: " + dir);
        dir.clear();
    }
    // Copies the terminator as well. This has to come before the signal actions are set, or a
    // crash in between would read an unfinished name.
    std::memcpy(reportDirectory, dir.c_str(), dir.size() + 1);

    // backtrace() loads its unwinder on first use, which allocates: do it now, not in a crash.
    void* frames[1];
    backtrace(frames, 1);

    // After a stack overflow the normal stack has no room for the handler's frame. SA_ONSTACK
    // below moves the handler to this memory, which sigaltstack sets for the calling thread.
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_handler = &OnFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : HANDLED_SIGNALS) sigaction(signal, &action, nullptr);
    std::set_terminate(&OnTerminate);
}

void CrashReports::InstallHandler() {
    std::filesystem::path directory;
    std::string why;
    try {
        directory = Directory();
        // The directory may exist and still be read-only, which making it does not show; writing
        // is therefore tested now, while a warning can be logged.
        if (::access(directory.c_str(), W_OK) != 0) why = directory.string() + " cannot be written to";
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (!why.empty()) {
        LogWarning("crash reports are not kept in this run: " + why);
        directory.clear();
    }
    // Also done with an empty path, so that a failure is still told on stderr.
    InstallHandler(directory);
}

std::vector<CrashReport> CrashReports::Reports() {
    std::filesystem::path directory;
    try {
        directory = Directory();
    } catch (const std::exception&) {
        return {};  // nothing can have been kept; InstallHandler has said so
    }
    return Reports(directory);
}

// Does not touch the handler's once-only flag, so it can be called repeatedly and a later crash is
// still reported. An error in making the directory is not looked at here: opening the file then
// fails and gives the result.
bool CrashReports::Write(const std::filesystem::path& directory, std::string_view text) {
    std::string dir = directory.string();
    if (dir.size() >= MAX_PATH_BYTES) return false;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    FixedText<MAX_PATH_BYTES + 64> path;
    return WriteReport(dir.c_str(), text.data(), text.size(), false, path);
}

std::vector<CrashReport> CrashReports::Reports(const std::filesystem::path& directory) {
    struct Found {
        ReportName name;
        CrashReport report;
    };
    std::vector<Found> found;
    std::error_code error;
    // With the error-code forms a missing or unreadable directory ends the loop instead of
    // throwing, and the reports found so far are returned.
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) continue;
        std::optional<ReportName> name = ParseReportName(it->path().filename().string());
        if (!name) continue;
        std::ifstream in(it->path(), std::ios::binary);
        if (!in) {
            LogWarning("crash reports: cannot read " + it->path().string());
            continue;
        }
        CrashReport report;
        std::uintmax_t size = it->file_size(entryError);
        // The size is only a first measure for the buffer: a file of 2 MiB is cut to 1048576
        // bytes, and gcount() below trims the text to what was really read.
        report.text.resize(entryError ? MAX_REPORT_BYTES : std::min<std::uintmax_t>(size, MAX_REPORT_BYTES));
        in.read(report.text.data(), static_cast<std::streamsize>(report.text.size()));
        report.text.resize(static_cast<std::size_t>(in.gcount()));
        report.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(name->millis));
        report.file = it->path();
        found.push_back({*name, std::move(report)});
    }
    // Directory order is unspecified. Time comes first, then the sequence compared as a number, so
    // 10 follows 9; the path settles what is still equal.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.name.millis != b.name.millis) return a.name.millis < b.name.millis;
        if (a.name.sequence != b.name.sequence) return a.name.sequence < b.name.sequence;
        return a.report.file < b.report.file;
    });
    std::vector<CrashReport> reports;
    reports.reserve(found.size());
    for (auto& f : found) reports.push_back(std::move(f.report));
    return reports;
}

bool CrashReports::Remove(const CrashReport& report) {
    // Only report files: a record put together by hand must not delete anything else.
    if (!ParseReportName(report.file.filename().string())) return false;
    std::error_code error;
    // Removing a file that is already gone is no error for the library but returns false, so a
    // second call for the same report gives false.
    return std::filesystem::remove(report.file, error) && !error;
}

}  // namespace engine
