// Crash reports: what a fatal failure leaves behind for the next run.
//
//     engine::CrashReports::InstallHandler();            // once, early in main()
//     for (const auto& report : engine::CrashReports::Reports()) {
//         Send(report.time, report.text);
//         engine::CrashReports::Remove(report);           // so it is sent once
//     }
//
// The handler catches the fatal signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) and
// uncaught exceptions (through std::terminate). It writes one report, a text file named
// after the time of the crash, into the crash-report directory (<data dir>/crash-reports),
// says so on stderr, and lets the process die of the signal as it would have without it
// (an uncaught exception ends in SIGABRT). Inside a signal handler it uses only
// async-signal-safe calls; the stack trace comes from backtrace_symbols_fd, which writes
// without allocating once backtrace() has been primed at installation.
//
// Threading: InstallHandler, Reports and Remove belong to the main thread. The handler
// runs on whichever thread fails; when two fail at once only the first one writes.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct CrashReport {
    std::chrono::system_clock::time_point time;  // when the crash happened (millisecond precision)
    std::string text;                            // what was written: the failure and a stack trace
    std::filesystem::path file;                  // where it is stored
};

class CrashReports {
public:
    // Installs the handler; reports go to `directory`, which is created now (an empty path:
    // none are kept, the failure is only told on stderr).
    static void InstallHandler(const std::filesystem::path& directory);
    // Into Directory(); when it cannot be made or written (a read-only data directory), no
    // reports are kept, which is said once with a warning, and the run goes on.
    static void InstallHandler();

    // <data dir>/crash-reports, created on use (a std::runtime_error when it cannot be).
    static std::filesystem::path Directory();

    // The stored reports, oldest first. Files of other names in the directory are ignored.
    static std::vector<CrashReport> Reports(const std::filesystem::path& directory);
    // Those of Directory(); none when it cannot be made.
    static std::vector<CrashReport> Reports();

    // Deletes the file of `report`; false when it is not a report file or cannot be deleted.
    static bool Remove(const CrashReport& report);

    // Writes a report now, as the handler does (for failures that end the run on purpose).
    // Returns false when the file could not be written.
    static bool Write(const std::filesystem::path& directory, std::string_view text);

    // Reports longer than this are cut when read.
    static constexpr std::size_t MAX_REPORT_BYTES = 1 << 20;
};

}  // namespace engine
