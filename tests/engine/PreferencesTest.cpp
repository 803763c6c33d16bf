/*
 * Tests the SQLite-backed preference store against real files: value types, damage, locks,
 * permissions, a full disk and a second process writing at the same time. Most tests write through
 * one store and open another on the same file, so that a value read back must have come from disk.
 * Obstacles that would spoil the test process itself are set up in forked children, which report
 * back through a pipe or their exit status. A damaged file must be moved aside and replaced, while
 * a file that is merely unusable must stay in place, with new values held in memory. The last test
 * goes through the static Preferences interface and a running engine instead.
 */
#include "engine/Application.h"
#include "engine/Preferences.h"
#include "support/FrameFixture.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>
#include <grp.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <climits>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::PreferenceStore;
using ::testing::HasSubstr;

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// ASSERT_EQ returns from this function only, so a caller carries on after a failed open; it also
// requires the void return type.
void RunSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Files next to `file` whose names say they are a moved-aside store.
std::vector<std::filesystem::path> MovedAside(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with(file.filename().string() + ".corrupt-"))
            found.push_back(entry.path());
    return found;
}

// Runs `work` in a child process and returns what it reported. With Privilege::Dropped the
// child runs as an unprivileged user when the test runs as root, so that file permissions
// hold as they do for a reader's own account.
enum class Privilege { Same, Dropped };
// The report travels through a pipe because the child's memory is a copy and nothing it changes is
// seen by the parent. Failed gtest checks inside `work` would be lost in the same way, so `work`
// has to put its findings into the returned string.
std::string InChild(const std::function<std::string()>& work, Privilege privilege = Privilege::Same) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        std::string report;
        // The order matters: groups and group id can only be changed while still root, so setuid
        // comes last. If a step fails, `work` is not run, since its result under root would mean
        // nothing.
        if (privilege == Privilege::Dropped && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            report = "cannot drop privileges";
        else
            report = work();
        [[maybe_unused]] ssize_t n = write(out[1], report.data(), report.size());
        // _exit skips the destructors and exit handlers copied from the parent, which would
        // otherwise clean up files the parent still uses.
        _exit(0);
    }
    // The parent must close its own write end, or the read loop below would never see the end of
    // the data.
    close(out[1]);
    std::string report;
    char buffer[512];
    // Reading until the end comes before waitpid: a child whose report overfills the pipe would
    // block in write and never exit.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) report += " (the child died)";
    return report;
}

// A disk with room for a few small writes only (files of this process cannot grow past
// 32 KB, room for a journal of a small store; a 64 KB value does not fit).
void FillTheDisk() {
    // Ignoring the signal turns an oversized write into an ordinary error that SQLite can report.
    // Both settings last for the rest of the process, so this is called only within InChild.
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    rlimit limit{32 * 1024, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Another program holding an exclusive lock on `file` (no one else may even read) from the
// construction until `holdFor` has passed or Release() is called.
class LockHolder {
public:
    // Returns only after the child has tried to take the lock, so a test can rely on `locked` at
    // once. The lock has to live in another process with its own connection, as it would with a
    // second program.
    LockHolder(const std::filesystem::path& file, std::chrono::milliseconds holdFor) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
        pid = fork();
        if (pid == 0) {
            sqlite3* db = nullptr;
            sqlite3_open(file.c_str(), &db);
            bool locked = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
            [[maybe_unused]] ssize_t n = write(ready[1], locked ? "1" : "0", 1);
            pollfd wait{release[0], POLLIN, 0};
            // Ends at the first of two events: a byte from Release() or the timeout.
            poll(&wait, 1, static_cast<int>(holdFor.count()));
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            _exit(0);
        }
        // Starts as '0' so that a child that dies without answering counts as not locked.
        char c = '0';
        [[maybe_unused]] ssize_t n = read(ready[0], &c, 1);
        close(ready[0]);
        close(ready[1]);
        locked = c == '1';
    }
    ~LockHolder() { Release(); }
    void Release() {
        if (pid <= 0) return;
        // If the child has already timed out, this write still succeeds, because the parent keeps
        // its copy of the read end open. The wait that follows means the lock is gone when
        // Release() returns.
        [[maybe_unused]] ssize_t n = write(release[1], "x", 1);
        waitpid(pid, nullptr, 0);
        close(release[0]);
        close(release[1]);
        // Makes a second call do nothing, so the destructor can follow an explicit Release().
        pid = -1;
    }
    bool locked = false;

private:
    pid_t pid = -1;
    int release[2] = {-1, -1};
};

// The store needs no engine; one runs only to catch the log.
class PreferenceStoreTest : public vtest::FrameFixture {
protected:
    // The members below are initialized before this body runs, so `errors` exists by the time the
    // handler can be called.
    PreferenceStoreTest() {
        engine::Application::LogMessageReceived().Add(
            [this](const std::string& message, const std::string&, engine::LogType type) {
                if (type == engine::LogType::Error) errors.push_back(message);
            });
    }
    std::filesystem::path file = DataDirectory() / "prefs.sqlite";
    std::vector<std::string> errors;
};

TEST_F(PreferenceStoreTest, KeepsEveryTypeAcrossReopening) {
    // The explicit length keeps the bytes after the NUL; built from the pointer alone, the string
    // would be just "a".
    const std::string withNul("a\0b", 3);
    // Quotes and a semicolon in key and value must come back as plain text and must not act as
    // SQL.
    const std::string hostileKey = "k'); DELETE FROM preferences; --";
    {
        PreferenceStore store(file);
        ASSERT_TRUE(store.IsPersistent());
        EXPECT_TRUE(store.SetInt("zero", 0));
        store.SetInt("min", INT_MIN);
        store.SetInt("max", INT_MAX);
        store.SetFloat("tenth", 0.1f);
        store.SetFloat("inf", std::numeric_limits<float>::infinity());
        store.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
        store.SetString("empty", "");
        store.SetString("utf8", "Grüße ✓ 🚀");
        store.SetString("nul", withNul);
        store.SetString(hostileKey, "x' OR '1'='1");
        store.SetString("", "empty key");
    }
    PreferenceStore store(file);
    // The default of 5 tells a stored zero from a missing key. The defaults for "nan" and "empty"
    // below serve the same purpose.
    EXPECT_EQ(store.GetInt("zero", 5), 0);
    EXPECT_EQ(store.GetInt("min"), INT_MIN);
    EXPECT_EQ(store.GetInt("max"), INT_MAX);
    EXPECT_EQ(store.GetFloat("tenth"), 0.1f);
    EXPECT_EQ(store.GetFloat("inf"), std::numeric_limits<float>::infinity());
    // NaN is unequal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(store.GetFloat("nan", 1.0f)));
    EXPECT_TRUE(store.HasKey("empty"));
    EXPECT_EQ(store.GetString("empty", "default"), "");
    EXPECT_EQ(store.GetString("utf8"), "Grüße ✓ 🚀");
    EXPECT_EQ(store.GetString("nul"), withNul);
    EXPECT_EQ(store.GetString(hostileKey), "x' OR '1'='1");
    EXPECT_EQ(store.GetString(""), "empty key");
}

// Values are not converted between types: a stored 1.5 is not read as the int 1, nor the text "12"
// as the number 12. HasKey ignores the type.
TEST_F(PreferenceStoreTest, ReadsAKeyOfAnotherTypeAsTheDefault) {
    PreferenceStore store(file);
    store.SetFloat("k", 1.5f);
    EXPECT_TRUE(store.HasKey("k"));
    EXPECT_EQ(store.GetInt("k", 7), 7);
    EXPECT_EQ(store.GetString("k", "d"), "d");
    EXPECT_EQ(store.GetFloat("k"), 1.5f);

    store.SetString("k", "12");  // a new type replaces the old value
    EXPECT_EQ(store.GetFloat("k", -1.0f), -1.0f);
    EXPECT_EQ(store.GetInt("k", 7), 7);
    EXPECT_EQ(store.GetString("k"), "12");
}

TEST_F(PreferenceStoreTest, DeletesOneKeyOrAll) {
    PreferenceStore store(file);
    store.SetInt("a", 1);
    store.SetInt("b", 2);
    store.SetString("c", "3");
    EXPECT_TRUE(store.DeleteKey("a"));
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_EQ(store.GetInt("a", -1), -1);
    EXPECT_EQ(store.GetInt("b"), 2);
    // Deleting a key that does not exist counts as success.
    EXPECT_TRUE(store.DeleteKey("never-set"));

    EXPECT_TRUE(store.DeleteAll());
    EXPECT_FALSE(store.HasKey("b"));
    EXPECT_FALSE(store.HasKey("c"));
    store.SetInt("after", 4);  // still usable
    // A second store reads the file while the first is still open, so the value cannot come from
    // the first one's memory.
    EXPECT_EQ(PreferenceStore(file).GetInt("after"), 4);
}

TEST_F(PreferenceStoreTest, AWriteIsStoredWhenTheCallReturns) {
    // The child stops dead right after the call: no destructor, no close, no flush.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PreferenceStore store(file);
        store.SetInt("written", 42);
        // Exit status 0 means the child could read its own write; the parent then checks that the
        // file holds it too.
        _exit(store.GetInt("written") == 42 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(PreferenceStore(file).GetInt("written"), 42);
}

TEST_F(PreferenceStoreTest, ADamagedStoreIsMovedAsideAndReplaced) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> spoil;
    } cases[] = {
        {"not a database", [](const auto& f) { WriteFile(f, std::string(4096, 'x')); }},
        {"a cut-off header", [](const auto& f) { WriteFile(f, std::string("SQLite format 3\0\x10", 18)); }},
        {"a damaged page",
         [](const auto& f) {
             {
                 PreferenceStore store(f);
                 // 200 values of 100 bytes make about 20 KB, enough to pass the check for more
                 // than three pages of 4096 bytes.
                 for (int i = 0; i < 200; ++i) store.SetString("key" + std::to_string(i), std::string(100, 'v'));
             }
             std::string bytes = ReadFile(f);
             ASSERT_GT(bytes.size(), 3 * 4096u);
             // Overwrites bytes 4104 to 8191, the second page except its first 8 bytes. The file
             // header in page one stays intact, so the damage lies deeper than the file's
             // signature.
             for (std::size_t i = 4096 + 8; i < 2 * 4096; ++i) bytes[i] = static_cast<char>(0xA5);
             WriteFile(f, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies moved aside by the previous case must go, or the count of exactly one below would
        // be wrong.
        std::filesystem::remove_all(DataDirectory());
        std::filesystem::create_directories(DataDirectory());
        errors.clear();
        c.spoil(file);
        std::string spoiled = ReadFile(file);
        {
            PreferenceStore store(file);
            EXPECT_TRUE(store.IsPersistent());
            // "key1" was written in the damaged-page case; the replacement starts empty and does
            // not salvage old entries.
            EXPECT_FALSE(store.HasKey("key1"));
            EXPECT_TRUE(store.SetInt("fresh", 1));
        }
        EXPECT_EQ(PreferenceStore(file).GetInt("fresh"), 1);
        auto aside = MovedAside(file);
        ASSERT_EQ(aside.size(), 1u);
        // Comparing all bytes also shows that the attempt to open the file did not alter it before
        // the move.
        EXPECT_EQ(ReadFile(aside[0]), spoiled);  // kept as it was, for a person to look at
        ASSERT_FALSE(errors.empty());
        EXPECT_THAT(errors[0], HasSubstr(file.string()));
        EXPECT_THAT(errors[0], HasSubstr(aside[0].string()));
    }
}

// Stores that cannot be used right now, but hold what the reader stored: none is ever moved
// aside or changed, what can be read is read, and every write fails with its reason while
// the value is kept for the run.
TEST_F(PreferenceStoreTest, AStoreThatIsNotDamagedIsNeverThrownAway) {
    // Each `run` puts its obstacle in the way of the file, calls the given function while the
    // obstacle stands, and hands back that function's report.
    struct Case {
        const char* what;
        const char* reason;  // in LastError after a write
        bool readable;       // the stored nick can be read
        std::function<std::string(const std::filesystem::path&, const std::function<std::string()>&)> run;
    } cases[] = {
        {"locked longer than the busy timeout", "locked", false,
         [](const auto& f, const auto& use) {
             // Twenty seconds far outlasts the 100 ms the store waits. The holder is a local, so
             // the lock is released when the lambda returns and the later check can open the file.
             LockHolder lock(f, std::chrono::seconds(20));
             return std::string(lock.locked ? "" : "not locked ") + use();
         }},
        {"a read-only file", "can only be read", true,
         [](const auto& f, const auto& use) {
             std::filesystem::permissions(f, std::filesystem::perms(0444));
             // Root ignores permission bits, so without the dropped privileges the write would
             // succeed.
             return InChild(use, Privilege::Dropped);
         }},
        {"a read-only directory", "can only be read", true,
         [](const auto& f, const auto& use) {
             // The file itself is writable here, which leaves the directory as the only obstacle:
             // SQLite has to create its journal next to the database.
             std::filesystem::permissions(f, std::filesystem::perms(0666));
             std::filesystem::permissions(f.parent_path(), std::filesystem::perms(0555));
             return InChild(use, Privilege::Dropped);
         }},
        {"a full disk", "disk I/O error", true,
         [](const auto& f, const auto& use) {
             return InChild([&] {
                 FillTheDisk();
                 return use();
             });
         }},
        {"a foreign layout", "layout", false,
         [](const auto& f, const auto& use) {
             // The table keeps its name but has other columns, so the file is a sound database
             // that the store cannot interpret.
             RunSql(f, "DROP TABLE preferences; CREATE TABLE preferences (a, b); INSERT INTO preferences VALUES ('nick', 2)");
             return use();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::path dir = vtest::SharedTempDirectory("vellor-prefs");
        std::filesystem::path f = dir / "prefs.sqlite";
        {
            PreferenceStore store(f);
            ASSERT_TRUE(store.SetString("nick", "bob"));
            ASSERT_TRUE(store.SetInt("consent", 1));
        }
        std::filesystem::permissions(f, std::filesystem::perms(0644));
        // A typical report is "read:bob failed(<reason>) kept": the old value was read, the write
        // was refused, and the new value is still returned from memory.
        std::string report = c.run(f, [&f] {
            PreferenceStore store(f, std::chrono::milliseconds(100));
            std::string r = "read:" + store.GetString("nick", "-");
            // 65536 bytes exceed the 32768-byte limit of the full-disk case. The size also tells
            // the new value from the old three-letter one in the "kept" check.
            bool saved = store.SetString("nick", std::string(64 * 1024, 'n'));
            r += saved ? " saved" : " failed(" + store.LastError() + ")";
            r += store.GetString("nick").size() == 64 * 1024 ? " kept" : " lost";
            return r;
        });
        std::string bytes = ReadFile(f);
        // Entries cannot be removed from a directory without write permission, so it is restored
        // before the clean-up.
        std::filesystem::permissions(dir, std::filesystem::perms(0755));
        EXPECT_THAT(report, HasSubstr(c.readable ? "read:bob " : "read:- "));
        EXPECT_THAT(report, HasSubstr("failed("));
        EXPECT_THAT(report, HasSubstr(c.reason));
        EXPECT_THAT(report, HasSubstr(" kept"));  // for the rest of the run
        EXPECT_TRUE(MovedAside(f).empty());
        if (std::string(c.what) != "a foreign layout") {
            PreferenceStore after(f);  // untouched once the obstacle is gone
            EXPECT_EQ(after.GetString("nick"), "bob");
            EXPECT_EQ(after.GetInt("consent"), 1);
        } else {
            EXPECT_EQ(ReadFile(f), bytes);
        }
        std::filesystem::remove_all(dir);
    }
}

TEST_F(PreferenceStoreTest, ALockIsWaitedForAndTriedAgainAtTheNextUse) {
    {
        PreferenceStore store(file);
        store.SetString("nick", "bob");
    }
    {
        LockHolder brief(file, std::chrono::milliseconds(200));  // shorter than the wait
        ASSERT_TRUE(brief.locked);
        // The wait of 10 s outlasts the 200 ms lock, so the first read blocks for a moment and
        // then succeeds.
        PreferenceStore store(file, std::chrono::seconds(10));
        EXPECT_EQ(store.GetString("nick"), "bob");
        EXPECT_TRUE(store.SetString("nick", "carol"));
    }
    LockHolder longer(file, std::chrono::seconds(20));
    ASSERT_TRUE(longer.locked);
    PreferenceStore store(file, std::chrono::milliseconds(50));
    // A lock is only a passing obstacle, so the store still counts as persistent although the read
    // below yields the default.
    EXPECT_TRUE(store.IsPersistent());
    EXPECT_EQ(store.GetString("nick", "-"), "-");
    longer.Release();
    // The same store object recovers: it tries the file again on this call and finds the value
    // written before the lock.
    EXPECT_EQ(store.GetString("nick", "-"), "carol");
    EXPECT_TRUE(store.SetString("nick", "dave"));
    EXPECT_EQ(PreferenceStore(file).GetString("nick"), "dave");
    EXPECT_TRUE(MovedAside(file).empty());
}

TEST_F(PreferenceStoreTest, TwoProgramsShareOneStore) {
    // Both write at once; every write of each must arrive, and the answer given last wins.
    constexpr int WRITES = 150;
    // This pipe orders the two writes to "answer": the child stores 1 and then sends a byte, and
    // the parent stores 0 only after receiving it. Without it the final value would depend on
    // scheduling.
    int turn[2];
    ASSERT_EQ(pipe(turn), 0);
    PreferenceStore mine(file);
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The child opens its own store, as a SQLite connection must not be carried across a fork.
        PreferenceStore theirs(file);
        int failed = 0;
        for (int i = 0; i < WRITES; ++i) failed += !theirs.SetInt("theirs" + std::to_string(i), i);
        failed += !theirs.SetInt("answer", 1);
        [[maybe_unused]] ssize_t n = write(turn[1], "x", 1);
        // An exit status keeps only 8 bits; at most 151 writes can fail here, so a failure cannot
        // wrap round to 0.
        _exit(failed);
    }
    int failed = 0;
    for (int i = 0; i < WRITES; ++i) failed += !mine.SetInt("mine" + std::to_string(i), i);
    char c;
    ASSERT_EQ(read(turn[0], &c, 1), 1);
    EXPECT_EQ(mine.GetInt("answer"), 1);  // the other's answer is seen at once
    EXPECT_TRUE(mine.SetInt("answer", 0));
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program's writes failed";
    EXPECT_EQ(failed, 0);
    PreferenceStore after(file);
    for (int i = 0; i < WRITES; ++i) {
        EXPECT_EQ(after.GetInt("mine" + std::to_string(i), -1), i);
        EXPECT_EQ(after.GetInt("theirs" + std::to_string(i), -1), i);
    }
    EXPECT_EQ(after.GetInt("answer", -1), 0);
    close(turn[0]);
    close(turn[1]);
}

TEST_F(PreferenceStoreTest, KeepsValuesForTheRunWhenNoFileCanBeMade) {
    // A file used as a parent directory stops even root, so this case needs no dropped privileges.
    WriteFile(DataDirectory() / "not-a-directory", "x");
    PreferenceStore store(DataDirectory() / "not-a-directory" / "prefs.sqlite");
    EXPECT_FALSE(store.IsPersistent());
    EXPECT_FALSE(store.SetString("k", "v"));  // not on disk: the caller is told
    EXPECT_THAT(store.LastError(), HasSubstr("not-a-directory"));
    EXPECT_EQ(store.GetString("k"), "v");
    ASSERT_FALSE(errors.empty());
    EXPECT_THAT(errors.back(), HasSubstr("for this run only"));
    // The delete reports false because it did not reach a disk either, yet the value in memory is
    // gone.
    EXPECT_TRUE(store.DeleteKey("k") == false && !store.HasKey("k"));
}

TEST_F(PreferenceStoreTest, AFailedWriteLeavesTheOthersToDisk) {
    // After a failure, a later write that reaches the disk clears the value kept in memory.
    PreferenceStore store(file);
    ASSERT_TRUE(store.SetString("nick", "bob"));
    // The file size limit cannot be allowed to reach the test process, so the whole sequence runs
    // in a child.
    std::string report = InChild([&] {
        FillTheDisk();
        std::string r = store.SetString("nick", std::string(64 * 1024, 'x')) ? "saved" : "failed";
        r += store.SetString("nick", "carol") ? " saved" : " failed:" + store.LastError();
        // A new store sees only the file, so "carol" here proves that the short value was written.
        // The first store must also have dropped its 64 KB value, or it would go on hiding the
        // newer one.
        r += " " + PreferenceStore(file).GetString("nick");
        return r;
    });
    EXPECT_EQ(report, "failed saved carol");
}

// The block scopes end one engine before the next starts, so each Preferences call meets the
// engine of its own block.
TEST(Preferences, UseTheStoreOfTheRunningEnginesDataDirectory) {
    std::filesystem::path shared = vtest::MakeTempDirectory();
    engine::EngineOptions options;
    options.dataDirectory = shared;
    {
        vtest::TestEngine run(options);
        EXPECT_FALSE(engine::Preferences::HasKey("vl.chat.nick"));
        engine::Preferences::SetString("vl.chat.nick", "bmljaw==");
        engine::Preferences::SetInt("vl.ads.appodealgdpg", 1);
    }
    EXPECT_TRUE(std::filesystem::exists(shared / engine::Preferences::FILE_NAME));
    {
        vtest::TestEngine again(options);  // a later run on the same data directory
        EXPECT_EQ(engine::Preferences::GetString("vl.chat.nick"), "bmljaw==");
        EXPECT_EQ(engine::Preferences::GetInt("vl.ads.appodealgdpg"), 1);
    }
    {
        vtest::TestEngine elsewhere;  // its own empty data directory
        EXPECT_FALSE(engine::Preferences::HasKey("vl.chat.nick"));
    }
    std::filesystem::remove_all(shared);
}

}  // namespace
