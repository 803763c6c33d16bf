// Ctrl+C and SIGTERM end the program, also while a frame never ends.
#include "shell/Program.h"

#include "ShellTestSupport.h"
#include "engine/Component.h"
#include "engine/SceneObject.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Tells `fd` when its first frame runs; with `busy`, that frame never returns.
class Frames : public engine::Component {
public:
    Frames(int fd, bool busy) : fd(fd), busy(busy) {}
    void OnUpdate() override {
        if (told) return;
        told = true;
        [[maybe_unused]] ssize_t n = ::write(fd, "x", 1);
        while (busy) std::this_thread::sleep_for(10ms);  // a frame stuck in long work
    }

private:
    int fd;
    bool busy;
    bool told = false;
};

// The exit status of the child, or -1 when it did not end within `limit`.
int WaitFor(pid_t child, std::chrono::milliseconds limit, int& status) {
    for (auto waited = 0ms; waited < limit; waited += 10ms) {
        if (::waitpid(child, &status, WNOHANG) == child) return 0;
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

TEST(StopSignals, EndTheProgramAlsoWhileAFrameNeverEnds) {
    struct Case {
        int signal;
        bool busy;
    } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGTERM, true}, {SIGINT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.busy ? ", busy" : ", idle"));
        vtest::RunDirectory dir;
        shell::Options options = dir.Headless();
        options.script.reset();
        options.resources.clear();
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            shell::ProgramSetup setup;
            setup.buildScene = [&] { engine::SceneObject::Create("Work")->AddComponent<Frames>(ready[1], c.busy); };
            ::_exit(shell::RunProgram(options, setup));
        }
        pollfd wait{ready[0], POLLIN, 0};
        ASSERT_EQ(::poll(&wait, 1, 30000), 1) << "the first frame never ran";
        ::kill(child, c.signal);
        int status = 0;
        bool ended = WaitFor(child, 10s, status) == 0;
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        ::close(ready[0]);
        ::close(ready[1]);
        ASSERT_TRUE(ended) << "the program went on after the signal";
        if (c.busy) {  // ended as the signal ends a program, not as a clean exit
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
}

}  // namespace
