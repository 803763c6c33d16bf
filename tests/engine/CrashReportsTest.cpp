/*
 * Checks crash reports from both ends: writing, listing and removing them as files in a directory,
 * and the handler that leaves one when a process dies. The store tests call Write and read the
 * result back through Reports. The handler tests let a child process crash and then use the same
 * Reports call in the parent, so the directory is all that the two processes share.
 */
#include "engine/CrashReports.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>

#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using engine::CrashReports;
using ::testing::HasSubstr;

// Each test works in its own temporary directory, which is deleted with its contents afterwards.
class CrashReportStore : public ::testing::Test {
protected:
    std::filesystem::path directory = vtest::MakeTempDirectory("vellor-crash");
    ~CrashReportStore() override { std::filesystem::remove_all(directory); }
};

TEST_F(CrashReportStore, ListsReportsOldestFirstWithTimeAndText) {
    // The bounds are a millisecond wider than the calls, so a report time cut to whole
    // milliseconds still falls between them.
    auto before = std::chrono::system_clock::now() - std::chrono::milliseconds(1);
    ASSERT_TRUE(CrashReports::Write(directory, "first failure"));
    ASSERT_TRUE(CrashReports::Write(directory, "second failure"));  // may share the millisecond
    auto after = std::chrono::system_clock::now() + std::chrono::milliseconds(1);
    std::ofstream(directory / "notes.txt") << "not a report";
    // The prefix and the extension are not enough: a name with "x" in place of a number is not
    // listed either.
    std::ofstream(directory / "crash-x-1-1.txt") << "not a report either";

    auto reports = CrashReports::Reports(directory);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].text, "first failure");
    EXPECT_EQ(reports[1].text, "second failure");
    for (const auto& r : reports) {
        EXPECT_GE(r.time, before);
        EXPECT_LE(r.time, after);
    }
    // Equal times are allowed, yet the order of writing checked above has to hold for them too.
    EXPECT_LE(reports[0].time, reports[1].time);
}

TEST_F(CrashReportStore, RemoveDeletesOnlyReportFiles) {
    ASSERT_TRUE(CrashReports::Write(directory, "gone once sent"));
    auto reports = CrashReports::Reports(directory);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(CrashReports::Remove(reports[0]));
    EXPECT_TRUE(CrashReports::Reports(directory).empty());
    EXPECT_FALSE(CrashReports::Remove(reports[0]));  // already gone

    std::ofstream(directory / "keep.txt") << "precious";
    // This entry is filled in by hand with a file that Reports would not list. Remove has to
    // refuse it by its path and leave the file in place, even though it lies in the report
    // directory.
    engine::CrashReport forged{std::chrono::system_clock::now(), "", directory / "keep.txt"};
    EXPECT_FALSE(CrashReports::Remove(forged));
    EXPECT_TRUE(std::filesystem::exists(directory / "keep.txt"));
}

TEST_F(CrashReportStore, AMissingDirectoryHasNoReports) {
    EXPECT_TRUE(CrashReports::Reports(directory / "absent").empty());
}

TEST(CrashReportDirectory, IsInTheDataDirectory) {
    vtest::TestEngine run;
    EXPECT_EQ(CrashReports::Directory(), run.DataDirectory() / "crash-reports");
    EXPECT_TRUE(std::filesystem::is_directory(run.DataDirectory() / "crash-reports"));
}

// The handler runs in a forked child process (a death test), which dies of the signal as it would
// without the handler; the report it leaves is read back here.
class CrashHandler : public CrashReportStore {};

// The handler is installed inside the death test's statement, so it exists only in the child and
// the test process keeps its own signal handling. EXPECT_EXIT checks both that the child died of
// the very signal raised and that its error output mentions the report.
TEST_F(CrashHandler, WritesOneReportForEachFatalSignal) {
    struct Case {
        int signal;
        const char* name;
    } cases[] = {{SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One directory for each signal keeps the count at one report. The test does not create
        // it, so the code that writes the report has to.
        std::filesystem::path dir = directory / c.name;
        EXPECT_EXIT(
            {
                CrashReports::InstallHandler(dir);
                std::raise(c.signal);
            },
            ::testing::KilledBySignal(c.signal), "crash report written to");
        auto reports = CrashReports::Reports(dir);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_THAT(reports[0].text, HasSubstr(std::string("Fatal signal ") + c.name));
        EXPECT_THAT(reports[0].text, HasSubstr("Stack trace:"));
    }
}

void Throw() { throw std::runtime_error("the catalogue is empty"); }
// Death tests catch what their statement throws; a noexcept frame makes it uncaught.
void CallWithoutUnwinding(void (*f)()) noexcept { f(); }

// The exception cannot leave the noexcept frame, so the runtime calls std::terminate and the
// process ends by SIGABRT. The handler thus meets one failure twice, first as an exception and
// then as a signal, and the report has to carry the exception's message.
TEST_F(CrashHandler, WritesOneReportForAnUncaughtException) {
    EXPECT_EXIT(
        {
            CrashReports::InstallHandler(directory);
            CallWithoutUnwinding(&Throw);
        },
        ::testing::KilledBySignal(SIGABRT), "Uncaught exception: the catalogue is empty");
    auto reports = CrashReports::Reports(directory);
    ASSERT_EQ(reports.size(), 1u);  // the abort that follows writes no second report
    EXPECT_THAT(reports[0].text, HasSubstr("Uncaught exception: the catalogue is empty"));
}

}  // namespace
