// The real browser window under a private Xvfb display, opened by the promotion configuration
// and reporting to the application's bridge.
#include "platform/browser/DesktopInAppBrowser.h"

#include "support/LoopbackHttpServer.h"
#include "app/ExternalServices/PromoSDK/VelInAppBrowserBridge.h"
#include "app/ExternalServices/PromoSDK/VelPromoSDK.h"
#include "app/ExternalServices/Services.h"
#include "engine/Application.h"
#include "engine/Tasks.h"
#include "support/FrameFixture.h"
#include "support/PrivateXvfb.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this. It is handed to the child process, which so sees
// the DISPLAY that the test has set.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using engine::ScreenOrientation;
using Vellor::ExternalServices::Platform;
using Vellor::ExternalServices::PromoSDK::VelInAppBrowserBridge;
using Vellor::ExternalServices::PromoSDK::VelPromoSDK;

// Searches the directories of PATH in order, as a shell does, and returns the first entry that may
// be executed; without PATH two usual directories are tried.
std::optional<std::filesystem::path> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // Start may equal the length, so that an empty last entry is still tried: for "/a:" the second
    // round begins at 3, takes an empty directory and tests the bare name, which means the current
    // directory. For "/a" the first round sets start to 3, past the length of 2, and the loop
    // ends.
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

using vtest::ScopedEnv;

// Runs xdotool on the display of DISPLAY; its stdout, or nullopt when it failed or did not
// end within the bound (it is then killed).
std::optional<std::string> Xdotool(const std::vector<std::string>& args) {
    // Looked up once per process; later calls reuse the result, even an empty one.
    static const std::optional<std::filesystem::path> program = FindOnPath("xdotool");
    if (!program) return std::nullopt;
    // The pointers in argv point into these strings, so this vector must stay unchanged until the
    // program has been started. The first entry is the program's own name by convention, and a
    // null pointer ends the list.
    std::vector<std::string> all = {program->string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These steps run in the child in the order they were added: its output goes to the pipe, the
    // reading end is closed, and its error output is thrown away.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy. Keeping this one would leave the pipe without an end of file and
    // lose a descriptor with each call, and MappedWindow may call 300 times.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return std::nullopt;
    }
    // A blocking read would sleep until the child wrote or ended, and the time limit below would
    // not hold.
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string text;
    int status = 0;
    bool ended = false;
    for (int tries = 0; tries < 2000 && !ended; ++tries) {  // 20 s
        char buffer[256];
        // The pipe is emptied while waiting, because a child that filled it would block in its
        // write and never end. The read gives -1 when nothing is there yet and 0 at the end; both
        // leave the inner loop.
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        // With WNOHANG the call returns 0 while the child still runs, and its id once it has ended
        // and been collected.
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(10ms);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        // Collects the killed child, which would otherwise stay behind as a zombie; this wait is
        // short, since SIGKILL cannot be ignored.
        waitpid(pid, &status, 0);
    }
    char buffer[256];
    // Output written between the last read and the child's end is still in the pipe, so it is
    // emptied once more.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    // The text of a run that was killed, died from a signal or returned an error is dropped, since
    // it may be incomplete.
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// The browser window mapped on the display (the only window there titled TITLE), polled.
std::optional<std::string> MappedWindow(const std::string& title) {
    for (int tries = 0; tries < 300; ++tries) {  // 30 s
        // The title is used as a regular expression, anchored so that a longer title does not
        // match; one with special characters would have to be escaped first.
        auto ids = Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
        // No answer or an empty one means that the window is not there yet, so the search goes on.
        if (ids && !ids->empty()) {
            // xdotool prints one id per line, and the first is taken. Without a newline, find
            // gives npos and substr keeps the whole text.
            std::string id = ids->substr(0, ids->find('\n'));
            if (!id.empty()) return id;
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

// The browser's surroundings for one test: a private X display and no Wayland. WebKit's own
// sandbox cannot start as root inside a container; only then is it waived, for this test's
// window alone.
class BrowserDisplay {
public:
    BrowserDisplay() {
        // An empty name means that there is no private display; the environment is then left as it
        // was and Ready stays false, which the tests turn into a skip.
        if (x.Display().empty()) return;
        display.emplace("DISPLAY", x.Display());
        // With a Wayland session in sight, GTK could open the window there instead of on the
        // private display.
        noWayland.emplace("WAYLAND_DISPLAY", std::nullopt);
        if (geteuid() == 0) noSandbox.emplace("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1");
    }
    bool Ready() const { return display.has_value(); }

private:
    // Declared first and so destroyed last: the environment variables are dealt with before the
    // display they refer to goes away.
    vtest::PrivateXvfb x;
    std::optional<ScopedEnv> display, noWayland, noSandbox;
};

class DesktopBrowserWindow : public vtest::FrameFixture {
protected:
    // Takes the browser out of the shared platform services, so that a later test does not find
    // this one's.
    ~DesktopBrowserWindow() override { Platform::Use({}); }
};

TEST_F(DesktopBrowserWindow, OpensTheLocalPromotionAndItsEventsReachThePromotionConfiguration) {
#ifndef VELLOR_BROWSER_BINARY
    GTEST_SKIP() << "vellor-browser was not built (no WebKitGTK)";
#else
    BrowserDisplay screen;
    if (!screen.Ready()) GTEST_SKIP() << "no Xvfb to run the window on";

    vtest::LoopbackHttpServer server({{"/promo", {200, "<html><body><h1>Promotion</h1></body></html>"}}});
    auto browser = std::make_shared<platform::DesktopInAppBrowser>(VELLOR_BROWSER_BINARY);
    Platform::Use({.inAppBrowser = browser});
    VelInAppBrowserBridge* bridge = VelInAppBrowserBridge::Instance();
    std::vector<std::string> loaded;
    std::vector<std::pair<std::string, std::string>> failed;
    int closed = 0;
    bridge->onBrowserFinishedLoading.Subscribe([&](const std::string& url) { loaded.push_back(url); });
    bridge->onBrowserFinishedLoadingWithError.Subscribe(
        [&](const std::pair<std::string, std::string>& e) { failed.push_back(e); });
    bridge->onBrowserClosed.Subscribe([&](rx::Unit) { ++closed; });

    // A portrait application with a landscape promotion: the page's events turn the screen.
    engine::Application::Orientation(ScreenOrientation::Portrait);
    const std::string page = server.Url("/promo");
    VelPromoSDK promo;
    // The raw string is cut in two to put the page's address between its quotes. "portrait": false
    // asks for landscape, so the load must turn the screen to LandscapeLeft and the close must
    // turn it back to Portrait.
    ASSERT_TRUE(promo.ApplyDocument(R"({"needShowPage": true, "portrait": false, "urlAndroid": ")" + page + R"("})"));
    int started = 0, ended = 0;
    promo.OpenBrowser([&] { ++started; }, [&] { ++ended; });
    // The first callback runs inside OpenBrowser, before any frame; the second must wait for the
    // window to close.
    EXPECT_EQ(started, 1);
    // Waits for either outcome, so a failed load stops the test at once with its reason, not after
    // a minute.
    ASSERT_TRUE(RunUntilReal([&] { return !loaded.empty() || !failed.empty(); }, 60000ms));
    // The text after << is evaluated only when the check fails, and then the list has a first
    // element.
    ASSERT_EQ(failed.size(), 0u) << failed[0].second;
    EXPECT_EQ(loaded, std::vector<std::string>{page});
    // Only the first request is compared, because a browser may ask for more, such as an icon.
    EXPECT_EQ(server.Requests().front(), "/promo");
    EXPECT_EQ(engine::Application::Orientation(), ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(browser->IsOpen());

    browser->Close();
    RunFrames(1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(engine::Application::Orientation(), ScreenOrientation::Portrait);

    // A page that cannot be reached: WebKit's error, with the address first.
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(vtest::UnusedLoopbackPort()) + "/promo";
    // Opened directly and not through the promotion, so its callbacks have no part in this window.
    browser->Open(unreachable, {});
    ASSERT_TRUE(RunUntilReal([&] { return !failed.empty(); }, 60000ms));
    EXPECT_EQ(failed[0].first, unreachable);
    EXPECT_FALSE(failed[0].second.empty());
    EXPECT_EQ(loaded.size(), 1u);  // its error page is no page that loaded
    EXPECT_EQ(ended, 1);           // the promotion's wait ended once, at the close

    browser->Close();
    EXPECT_TRUE(RunUntilReal([] { return engine::Tasks::Running() == 0; }, 10000ms));  // the windows ended
    RunFrames(2);
    // The window with the failed load still counted as open, so closing it brought a second
    // announcement.
    EXPECT_EQ(closed, 2);
#endif
}

TEST_F(DesktopBrowserWindow, APageOnAPortWebKitRefusesIsAFailedLoadWithTheReason) {
#ifndef VELLOR_BROWSER_BINARY
    GTEST_SKIP() << "vellor-browser was not built (no WebKitGTK)";
#else
    BrowserDisplay screen;
    if (!screen.Ready()) GTEST_SKIP() << "no Xvfb to run the window on";
    auto browser = std::make_shared<platform::DesktopInAppBrowser>(VELLOR_BROWSER_BINARY);
    Platform::Use({.inAppBrowser = browser});
    VelInAppBrowserBridge* bridge = VelInAppBrowserBridge::Instance();
    std::vector<std::string> loaded;
    std::vector<std::pair<std::string, std::string>> failed;
    bridge->onBrowserFinishedLoading.Subscribe([&](const std::string& url) { loaded.push_back(url); });
    bridge->onBrowserFinishedLoadingWithError.Subscribe(
        [&](const std::pair<std::string, std::string>& e) { failed.push_back(e); });
    // The engine refuses these ports by number, before it connects, so no server is needed. The
    // report must name the port, since a plain connection error would hide the cause.
    for (int port : {9, 25, 6000}) {
        SCOPED_TRACE(port);
        failed.clear();
        const std::string page = "http://127.0.0.1:" + std::to_string(port) + "/promo";
        browser->Open(page, {});
        ASSERT_TRUE(RunUntilReal([&] { return !failed.empty(); }, 60000ms));
        EXPECT_EQ(failed[0].first, page);
        EXPECT_NE(failed[0].second.find("port " + std::to_string(port) + " is blocked"), std::string::npos) << failed[0].second;
        // A failed load leaves the window open; it is closed and its task awaited before the next
        // port is tried.
        browser->Close();
        ASSERT_TRUE(RunUntilReal([] { return engine::Tasks::Running() == 0; }, 10000ms));
        RunFrames(2);
        // By now the task has ended and two more frames have run, so a second report would have
        // arrived.
        EXPECT_EQ(failed.size(), 1u) << "one report of the failure";
    }
    EXPECT_TRUE(loaded.empty()) << loaded.front();
#endif
}

TEST_F(DesktopBrowserWindow, RealEscapeAndBackButtonReachTheBridgeAsBackAndClosed) {
#ifndef VELLOR_BROWSER_BINARY
    GTEST_SKIP() << "vellor-browser was not built (no WebKitGTK)";
#else
    if (!FindOnPath("xdotool")) GTEST_SKIP() << "no xdotool to type and click with";
    BrowserDisplay screen;
    if (!screen.Ready()) GTEST_SKIP() << "no Xvfb to run the window on";

    vtest::LoopbackHttpServer server({{"/offer", {200, "<html><body><h1>Offer</h1></body></html>"}}});
    auto browser = std::make_shared<platform::DesktopInAppBrowser>(VELLOR_BROWSER_BINARY);
    Platform::Use({.inAppBrowser = browser});
    VelInAppBrowserBridge* bridge = VelInAppBrowserBridge::Instance();
    // One list for all kinds of event keeps their order, which separate counters would lose.
    std::vector<std::string> events;
    bridge->onBrowserFinishedLoading.Subscribe([&](const std::string&) { events.push_back("loaded"); });
    bridge->onBrowserFinishedLoadingWithError.Subscribe(
        [&](const std::pair<std::string, std::string>& e) { events.push_back("error " + e.second); });
    bridge->onAndroidBackButtonPressed.Subscribe([&](rx::Unit) { events.push_back("back"); });
    bridge->onBrowserClosed.Subscribe([&](rx::Unit) { events.push_back("closed"); });
    const std::string page = server.Url("/offer");
    const std::string title = "Offer";
    const std::string windowTitle = "Offer \u2014 Vellor";  // the page has no title of its own

    // The device back key ends the window unless the page handles back itself.
    platform::BrowserDisplayOptions options;
    options.pageTitle = title;
    browser->Open(page, options);
    ASSERT_TRUE(RunUntilReal([&] { return !events.empty(); }, 60000ms));
    ASSERT_EQ(events, std::vector<std::string>{"loaded"});
    // The load event does not promise that the window is on the screen yet, so it is looked for
    // until it appears.
    auto window = MappedWindow(windowTitle);
    ASSERT_TRUE(window) << "no window titled " << windowTitle;
    // A key sent without naming a window goes to the one with the focus, so the focus is set
    // first; --sync waits until it has moved.
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", *window}));
    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    // Escape must bring two more events, in this order: the back key itself, then the end of the
    // window it caused.
    ASSERT_TRUE(RunUntilReal([&] { return events.size() >= 3; }, 30000ms));
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "back", "closed"}));
    EXPECT_TRUE(RunUntilReal([&] { return !browser->IsOpen(); }, 10000ms));

    // With its own back behaviour, Escape only reports; the bar's back button closes. The
    // button is the bar's first widget, at its top-left corner; a big label makes it large
    // enough to be hit there under any theme.
    events.clear();
    // The page title set above stays in these options, so the second window can be found by the
    // same title.
    options.customBackButtonBehaviour = true;
    options.backButtonText = "Back to the guide";
    options.backButtonFontSize = 40;
    browser->Open(page, options);
    ASSERT_TRUE(RunUntilReal([&] { return !events.empty(); }, 60000ms));
    ASSERT_EQ(events, std::vector<std::string>{"loaded"});
    // A new window has a new id, so the one found before is of no use here.
    window = MappedWindow(windowTitle);
    ASSERT_TRUE(window);
    ASSERT_TRUE(Xdotool({"windowfocus", "--sync", *window}));
    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    ASSERT_TRUE(RunUntilReal([&] { return events.size() >= 2; }, 30000ms));
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "back"}));
    // Gives a wrong "closed" a few frames to arrive before the window is checked as still open.
    RunFrames(5);
    EXPECT_TRUE(browser->IsOpen());
    // The position counts from the window's own corner, not the screen's, so it does not matter
    // where the window was placed.
    ASSERT_TRUE(Xdotool({"mousemove", "--window", *window, "30", "30", "click", "1"}));
    ASSERT_TRUE(RunUntilReal([&] { return events.size() >= 3; }, 30000ms));
    EXPECT_EQ(events, (std::vector<std::string>{"loaded", "back", "closed"}));
    EXPECT_TRUE(RunUntilReal([] { return engine::Tasks::Running() == 0; }, 10000ms));  // the window ended
#endif
}

}  // namespace
