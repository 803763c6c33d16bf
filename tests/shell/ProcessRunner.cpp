/*
 * Starts child processes with their output sent to files and makes sure that they are ended and
 * reaped. Spawn does the starting for both RunProcess, which waits for the end and collects the
 * output, and StartProcess, whose pid the caller later hands to StopProcess or KillWhen. Those
 * waits poll under a time limit and fall back on SIGKILL, followed by a blocking waitpid so that
 * no zombie stays behind.
 */
#include "ProcessRunner.h"

#include "support/FrameFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace vtest {

namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns the pid, or -1 when the start fails. argv must not be empty, and its first entry must be
// a path, since posix_spawn does not search PATH.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
            const std::vector<std::string>& extraEnv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads end of file at once and cannot hang waiting for input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    for (auto& e : extraEnv) envStrings.push_back(e);
    // The pointers are taken after the last string is added: a growing vector moves its strings,
    // which could leave earlier pointers dangling.
    std::vector<char*> env;
    for (auto& e : envStrings) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so any value but 0 is a failure.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::vector<std::string>& extraEnv) {
    ProcessResult result;
    auto dir = MakeTempDirectory("vellor-process");
    // Output goes to files because a child writing to a pipe nobody reads would block once the
    // pipe is full.
    pid_t pid = Spawn(argv, (dir / "out").string(), (dir / "err").string(), extraEnv);
    if (pid < 0) {
        result.err = "cannot start " + argv[0];
        std::filesystem::remove_all(dir);
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    bool ended = false;
    // Polls the child (bounded by the timeout) rather than blocking, so a hung child fails the test.
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG the call returns 0 while the child still runs.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    // Read after the child was reaped, so its own output is complete, and before the directory is
    // removed.
    result.out = ReadAll(dir / "out");
    result.err = ReadAll(dir / "err");
    std::filesystem::remove_all(dir);
    return result;
}

pid_t StartProcess(const std::vector<std::string>& argv, const std::string& logFile) {
    return Spawn(argv, logFile, logFile + ".err", {});
}

void StopProcess(pid_t pid) {
    // A failed start gives -1, and kill would take that as every process it may signal; 0 would
    // mean the caller's own group.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // 200 rounds of 10 ms give the process about two seconds to end by itself.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

KillResult KillWhen(pid_t pid, const std::function<bool()>& ready, std::chrono::milliseconds bound) {
    KillResult result;
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!result.ready && std::chrono::steady_clock::now() < end) {
        // The pause comes first, so `ready` is asked for the first time after 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        result.ready = ready();
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    // A process that ended earlier stays a zombie until this wait, and SIGKILL does not change its
    // status. Its own ending is then what waitpid reports, and the flag stays false.
    result.killedRunning = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return result;
}

}  // namespace vtest
