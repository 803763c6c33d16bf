// Runs a program of this build as a child process, for end-to-end tests of the binaries.
//
//     auto r = vtest::RunProcess({VELLOR_BINARY, "--version"}, 30s);
//     EXPECT_EQ(r.exitCode, 0);
//     EXPECT_THAT(r.out, HasSubstr("vellor"));
//
// The child gets the test's environment plus `extraEnv` ("NAME=value"), no standard
// input, and its output in files read back after it ended. A child still running at the
// timeout is killed (SIGKILL) and reported with exitCode -1.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vtest {

struct ProcessResult {
    int exitCode = -1;  // the exit status, or -1 when killed or ended by a signal
    std::string out, err;
};

ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                         const std::vector<std::string>& extraEnv = {});

// Starts a program in the background; returns its pid, or -1.
pid_t StartProcess(const std::vector<std::string>& argv, const std::string& logFile);
// Ends a process started by StartProcess (SIGTERM, then SIGKILL after a short wait).
void StopProcess(pid_t pid);

// Kills a process started by StartProcess outright (SIGKILL, nothing runs at its end) as soon
// as `ready` holds, looking every 100 ms for at most `bound`, and reaps it.
struct KillResult {
    bool ready = false;           // `ready` held before the bound
    bool killedRunning = false;   // the process was still running when it was killed
};
KillResult KillWhen(pid_t pid, const std::function<bool()>& ready, std::chrono::milliseconds bound = std::chrono::seconds(60));

}  // namespace vtest
