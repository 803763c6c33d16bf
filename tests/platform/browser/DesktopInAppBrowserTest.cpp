/*
 * Tests the desktop in-app browser from both ends: the text protocol spoken with a separate window
 * program, and the class that starts that program and relays its events. The protocol tests run
 * tables of cases through parsing and formatting functions. The others put shell scripts in the
 * program's place and watch the messages that reach a scene object named InAppBrowserBridge.
 * Messages are delivered as frames run, so these tests run frames until enough have come, then let
 * the background tasks end before checking that nothing more follows.
 */
#include "platform/browser/DesktopBrowserProtocol.h"
#include "platform/browser/DesktopInAppBrowser.h"

#include "engine/MainThread.h"
#include "engine/SceneObject.h"
#include "engine/Tasks.h"
#include "support/FrameFixture.h"
#include "support/ScopedEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;
using platform::BrowserEvent;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// ---- the event lines -------------------------------------------------------------------

TEST(BrowserEventLine, BecomesTheBridgeMessage) {
    // An empty event means that the line is refused. Keywords are matched in lower case and in
    // full, "loaded" needs exactly one address, and "closed" takes nothing after it. An error line
    // is cut at the spaces after the keyword and after the address; the rest is the reason, with
    // "load failed" when there is none.
    struct Case {
        std::string line;
        std::optional<BrowserEvent> event;
    } cases[] = {
        {"loaded http://a/b?c=1", BrowserEvent{"OnBrowserFinishedLoading", "http://a/b?c=1"}},
        {"loaded http://a/\r", BrowserEvent{"OnBrowserFinishedLoading", "http://a/"}},
        {"error http://a/ Could not connect: Connection refused",
         BrowserEvent{"OnBrowserFinishedLoadingWithError", "http://a/,Could not connect: Connection refused"}},
        // The receiver splits at commas: the error text must not hold one.
        {"error http://a/ bad, worse", BrowserEvent{"OnBrowserFinishedLoadingWithError", "http://a/,bad; worse"}},
        {"error http://a/", BrowserEvent{"OnBrowserFinishedLoadingWithError", "http://a/,load failed"}},
        {"closed", BrowserEvent{"OnBrowserClosed", std::nullopt}},
        {"back", BrowserEvent{"OnAndroidBackButtonPressed", std::nullopt}},
        {"", std::nullopt},
        {"loaded", std::nullopt},
        {"loaded ", std::nullopt},
        {"loaded http://a/ trailing", std::nullopt},
        {"error", std::nullopt},
        {"closed now", std::nullopt},
        {"LOADED http://a/", std::nullopt},
        {"zoomed 2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(platform::ParseBrowserLine(c.line), c.event);
    }
}

TEST(BrowserEventLine, WrittenLinesReadBackAsTheSameEvent) {
    // The writers have to keep the line format intact: a space in an address would end it early,
    // so it becomes %20, and a newline becomes %0A. In the error text, which runs to the end of
    // the line, newlines and tabs become plain spaces.
    struct Case {
        std::string line;
        BrowserEvent event;
    } cases[] = {
        {platform::LoadedLine("http://a/with space"), {"OnBrowserFinishedLoading", "http://a/with%20space"}},
        {platform::LoadErrorLine("http://a/\n", "two\nlines\tand a tab"),
         {"OnBrowserFinishedLoadingWithError", "http://a/%0A,two lines and a tab"}},
        {platform::ClosedLine(), {"OnBrowserClosed", std::nullopt}},
        {platform::BackLine(), {"OnAndroidBackButtonPressed", std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        platform::BrowserLineFramer framer;
        // Push returns finished lines only, so a writer that forgot the closing newline would give
        // none here, and one that let a newline through would give two.
        std::vector<std::string> lines = framer.Push(c.line);
        ASSERT_EQ(lines.size(), 1u);  // exactly one line, whatever the text held
        EXPECT_EQ(platform::ParseBrowserLine(lines[0]), c.event);
    }
}

TEST(BrowserLineFramer, JoinsPiecesAndDropsOverlongLines) {
    platform::BrowserLineFramer framer;
    EXPECT_THAT(framer.Push("load"), IsEmpty());
    EXPECT_THAT(framer.Push("ed http://a/\nclo"), ElementsAre("loaded http://a/"));
    EXPECT_THAT(framer.Push("sed\n\nback\n"), ElementsAre("closed", "", "back"));

    // The first piece is already 7 characters over the limit and has no newline yet. The framer
    // must go on discarding up to the next newline, or the second run of x would come out as a
    // line of its own.
    std::string huge(platform::BrowserLineFramer::MAX_BROWSER_LINE, 'x');
    EXPECT_THAT(framer.Push("loaded " + huge), IsEmpty());
    EXPECT_THAT(framer.Push(huge + "\nclosed\n"), ElementsAre("closed"));  // the long one is gone whole
}

// ---- the command line ------------------------------------------------------------------

TEST(BrowserCommandLine, CarriesEveryDisplayOptionToTheWindow) {
    // The numbers include -1 and 0, so a negative and a zero value must survive the trip through
    // text as well.
    platform::BrowserDisplayOptions options{.pageTitle = "Promo, today",
                                            .backButtonText = "Back in Game",
                                            .barBackgroundColor = "#C0C0C0",
                                            .textColor = "#ffffff",
                                            .browserBackgroundColor = "#000000",
                                            .loadingIndicatorColor = "#123abc",
                                            .displayUrlAsPageTitle = true,
                                            .hideTopBar = true,
                                            .pinchAndZoomEnabled = true,
                                            .mediaPlaybackCategory = true,
                                            .stickToPortrait = true,
                                            .stickToLandscape = true,
                                            .customBackButtonBehaviour = true,
                                            .titleFontSize = 14,
                                            .titleLeftRightPadding = 8,
                                            .backButtonFontSize = -1,
                                            .backButtonLeftRightMargin = 0};
    // An address that looks like an option stays the address.
    for (const std::string url : {"https://promo.example/p?a=1&b=2", "--hide-top-bar"}) {
        SCOPED_TRACE(url);
        std::vector<std::string> args = platform::BrowserCommandLine(url, options);
        // The address comes last, after a "--" that ends the options; without that mark the second
        // address here would be read as an option.
        EXPECT_EQ(args.back(), url);
        auto request = platform::ParseBrowserCommandLine(args);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->url, url);
        EXPECT_EQ(request->options, options);
    }
    auto plain = platform::ParseBrowserCommandLine(platform::BrowserCommandLine("http://a/", {}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->options, platform::BrowserDisplayOptions{});
    // Options at their default values are left out, so that the parser's own defaults fill them in
    // again.
    EXPECT_THAT(platform::BrowserCommandLine("http://a/", {}), ElementsAre("--", "http://a/"));
}

TEST(BrowserCommandLine, CarriesTheApplicationsWindowFirst) {
    // The window id is written in decimal, and the display options follow it.
    std::vector<std::string> args = platform::BrowserCommandLine("http://a/", {.pageTitle = "T"}, 4194311ul);
    EXPECT_THAT(args, ElementsAre("--parent-window=4194311", "--title=T", "--", "http://a/"));
    auto request = platform::ParseBrowserCommandLine(args);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->parentWindow, 4194311ul);
    EXPECT_EQ(request->options.pageTitle, "T");
    EXPECT_FALSE(platform::ParseBrowserCommandLine({"http://a/"})->parentWindow);
    // The id must be a positive decimal number. A missing value, an empty one, zero, hexadecimal
    // and a negative number are all refused with the same kind of message, although the address
    // beside them is fine.
    for (const char* bad : {"--parent-window", "--parent-window=", "--parent-window=0", "--parent-window=0x40",
                            "--parent-window=-1"}) {
        std::string error;
        EXPECT_FALSE(platform::ParseBrowserCommandLine({bad, "http://a/"}, &error)) << bad;
        EXPECT_THAT(error, HasSubstr("window id")) << bad;
    }
}

TEST(BrowserBar, TextThatWouldBeHardToReadBecomesBlackOrWhite) {
    // The wanted colour is kept when it stands out enough from the bar, else black or white takes
    // its place, whichever reads better. By the WCAG contrast ratio, white on #C0C0C0 has about
    // 1.8 to 1 and black about 11.5 to 1, so black is shown; on #595959 white has about 7 to 1 and
    // black about 3 to 1, so white is.
    struct Case {
        const char *bar, *text, *shown;
    } cases[] = {
        {"#C0C0C0", "#000000", "#000000"},  // readable: kept
        {"#336699", "#FFFFFF", "#FFFFFF"},
        {"#C0C0C0", "#FFFFFF", "#000000"},  // white on light grey
        {"#1A1A1A", "#333333", "#FFFFFF"},  // dark on dark
        {"#FF8800", "#FFFF00", "#000000"},  // yellow on orange
        {"#595959", "#595959", "#FFFFFF"},  // no contrast at all; white reads better there
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::ReadableBarTextColor(c.bar, c.text), c.shown) << c.text << " on " << c.bar;
}

TEST(BrowserBar, WindowTitleIsThePagesOwnThenTheAuthoredOne) {
    EXPECT_EQ(platform::BrowserWindowTitle("Offer", "Promo"), "Offer \u2014 Vellor");
    // A title of spaces alone counts as none, so the authored title is used; with both empty the
    // application's name stands without a dash.
    EXPECT_EQ(platform::BrowserWindowTitle("  ", "Promo"), "Promo \u2014 Vellor");
    EXPECT_EQ(platform::BrowserWindowTitle("", ""), "Vellor");
    EXPECT_EQ(platform::BrowserWindowTitle("a\nb", ""), "a b \u2014 Vellor");  // one line
}

TEST(BrowserBlockedPorts, AreFoundInTheAddressesAuthority) {
    // The port is what follows the host, so the search has to step over the colon in "user:pw@"
    // and those inside the brackets of an IPv6 address. The result is empty for a port that is
    // allowed, absent or out of range (65535 is the highest), and for a scheme other than http or
    // https.
    struct Case {
        const char* url;
        std::optional<int> blocked;
    } cases[] = {
        {"http://127.0.0.1:9/promo", 9},
        {"https://mail.example:25", 25},
        {"http://user:pw@x.example:6000/?a=b", 6000},
        {"http://[::1]:6667/chat", 6667},
        {"http://127.0.0.1:8080/promo", std::nullopt},
        {"http://x.example/path:25", std::nullopt},   // a colon in the path is no port
        {"http://[::25]/", std::nullopt},              // nor one inside an IPv6 address
        {"http://x.example:99999999/", std::nullopt},
        {"ftp://x.example:21/", std::nullopt},         // not a web address at all
        {"http://x.example:/", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::BlockedPortOf(c.url), c.blocked) << c.url;
}

TEST(BrowserCommandLine, RefusesWhatTheWindowCannotTrust) {
    // The error holds a fragment that the message must contain. A colour is exactly # and six
    // hexadecimal digits: a name, the short form #FFF and a valid colour with more text behind it
    // are all refused. A switch takes no value, a text or number option must have one, and exactly
    // one address is required.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--bar-color=red", "--", "http://a/"}, "--bar-color"},
        {{"--text-color=#FFF", "http://a/"}, "--text-color"},
        {{"--bar-color=#C0C0C0; } * { color: red", "http://a/"}, "--bar-color"},
        {{"--back-text", "http://a/"}, "needs a value"},
        {{"--hide-top-bar=yes", "http://a/"}, "takes no value"},
        {{"--title-font-size=big", "http://a/"}, "whole number"},
        {{"--title-font-size=", "http://a/"}, "whole number"},
        {{"--zoom", "http://a/"}, "unknown option"},
        {{"--back-text=Back"}, "no address"},
        {{"--", "http://a/", "http://b/"}, "more than one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::string error;
        EXPECT_FALSE(platform::ParseBrowserCommandLine(c.args, &error));
        EXPECT_THAT(error, HasSubstr(c.error));
    }
}

// ---- the application's side ------------------------------------------------------------

// Takes every message sent to the scene object "InAppBrowserBridge".
class BridgeProbe final : public engine::Component {
public:
    BridgeProbe() : Component(engine::FrameUpdates::No) {}
    bool ReceiveMessage(std::string_view name, const std::optional<std::string>& argument) override {
        // Name and argument are joined into one string, so a test can compare whole messages in
        // order; a message without an argument is the bare name.
        messages.push_back(std::string(name) + (argument ? " " + *argument : ""));
        return true;
    }
    std::vector<std::string> messages;
};

using vtest::ScopedEnv;

class DesktopBrowser : public vtest::FrameFixture {
protected:
    DesktopBrowser() {
        // Messages are sent to the object by its name, so it has to exist before a browser is
        // opened.
        auto* object = engine::SceneObject::Create("InAppBrowserBridge");
        probe = object->AddComponent<BridgeProbe>();
    }
    const std::vector<std::string>& Messages() { return probe->messages; }
    // Runs frames for up to 5 seconds of real time. At least count messages are enough, so a
    // surplus does not make the wait fail; callers check the exact list afterwards.
    bool WaitFor(std::size_t count) {
        return RunUntilReal([&] { return Messages().size() >= count; }, 5000ms);
    }
    // A finished task may have left messages waiting for the main thread, which is why callers run
    // further frames after this.
    bool WaitForNoTasks() {
        return RunUntilReal([] { return engine::Tasks::Running() == 0; }, 5000ms);
    }
    // A stand-in for the window program: a shell script with `body`.
    std::filesystem::path Script(const std::string& body) {
        // The path is the same each time, so a second script in one test replaces the first.
        std::filesystem::path path = DataDirectory() / "fake-browser";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        // The browser starts this file as a program, which needs the execute permission.
        chmod(path.c_str(), 0755);
        return path;
    }

    ScopedEnv display{"DISPLAY", ":77"};  // the fakes need none; the browser checks for one
    engine::Ref<BridgeProbe> probe;
    // Nothing has to listen there: the scripts only repeat the address.
    const std::string url = "http://127.0.0.1:9/promo";
};

TEST_F(DesktopBrowser, AWindowThatCannotStartIsALoadErrorWithTheReason) {
    struct Case {
        std::string name;
        std::optional<std::string> script;  // else a program that does not exist
        std::string reason;
    } cases[] = {
        {"missing program", std::nullopt, "cannot start"},
        {"fails silently", "exit 3", "ended before showing the page (exit status 3)"},
        {"says why and gives up", "for a; do last=$a; done\necho \"error $last no display here\"; exit 3",
         "no display here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The probe lives as long as the whole test, so messages of the case before must go.
        probe->messages.clear();
        platform::DesktopInAppBrowser browser(c.script ? Script(*c.script) : DataDirectory() / "no-such-browser");
        browser.Open(url, {});
        EXPECT_THAT(Messages(), IsEmpty());  // never inside Open
        ASSERT_TRUE(WaitFor(1));
        // The third script reports its own error and then also exits with status 3. Its own words
        // win, and the exit must not add a second report.
        ASSERT_EQ(Messages().size(), 1u);
        // Finding the text at position 0 makes this a prefix check: the address comes first, then
        // a comma and the reason.
        EXPECT_EQ(Messages()[0].rfind("OnBrowserFinishedLoadingWithError " + url + ",", 0), 0u) << Messages()[0];
        EXPECT_THAT(Messages()[0], HasSubstr(c.reason));
        ASSERT_TRUE(WaitForNoTasks());
        // With the worker finished, a message it posted is already queued, so these frames would
        // bring out a stray one.
        RunFrames(2);
        EXPECT_EQ(Messages().size(), 1u);  // no "closed" for a window that never was
        EXPECT_FALSE(browser.IsOpen());
    }
}

TEST_F(DesktopBrowser, RefusesAddressesAndMissingDisplaysWithoutStarting) {
    // The script would leave a mark if it were ever started.
    std::filesystem::path mark = DataDirectory() / "started";
    platform::DesktopInAppBrowser browser(Script("touch '" + mark.string() + "'"));
    struct Case {
        std::string url;
        const char* display;
        std::string reason;
    } cases[] = {
        {"file:///etc/passwd", ":77", "only http and https"},
        {"javascript:alert(1)", ":77", "only http and https"},
        {"http://a/ --hide-top-bar", ":77", "only http and https"},
        {url, nullptr, "no display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // A Wayland display inherited from the desktop session could stand in for the missing X
        // display and spoil the last case.
        ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
        ScopedEnv caseDisplay("DISPLAY", c.display);
        probe->messages.clear();
        browser.Open(c.url, {});
        // Checked before a frame runs: a refusal starts no background task at all, while its
        // message still waits for the next frame.
        EXPECT_EQ(engine::Tasks::Running(), 0u);
        RunFrames(1);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].rfind("OnBrowserFinishedLoadingWithError " + c.url + ",", 0), 0u) << Messages()[0];
        EXPECT_THAT(Messages()[0], HasSubstr(c.reason));
        EXPECT_FALSE(browser.IsOpen());
    }
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST_F(DesktopBrowser, DeliversTheWindowsEventsAndAnEndWithoutWordAsClosed) {
    // The script echoes the address it was given as its last argument, as the window would,
    // then fails without saying "closed".
    platform::DesktopInAppBrowser browser(Script(
        "for a; do last=$a; done\n"
        "printf 'loaded %s\\nnonsense\\nerror %s Not, found\\nback\\n' \"$last\" \"$last\"\n"
        "exit 1"));
    browser.Open(url, {.backButtonText = "Back in Game"});
    // The browser counts as open from the call on, before the program has said anything.
    EXPECT_TRUE(browser.IsOpen());
    // Three messages come from the script's lines and the fourth is the closing one, which the
    // browser adds when the program ends without it. The line "nonsense" gives no message.
    ASSERT_TRUE(WaitFor(4));
    ASSERT_TRUE(WaitForNoTasks());
    RunFrames(2);
    EXPECT_THAT(Messages(), ElementsAre("OnBrowserFinishedLoading " + url, "OnBrowserFinishedLoadingWithError " + url + ",Not; found",
                                        "OnAndroidBackButtonPressed", "OnBrowserClosed"));
    EXPECT_FALSE(browser.IsOpen());
}

TEST_F(DesktopBrowser, CloseEndsTheWindowAndDropsItsLaterEvents) {
    // The script's loop of 300 sleeps of 0.1 s lasts about 30 s, well beyond the 5 s waits, so a
    // test passes only if the signal ends it, yet a leftover script stops by itself. The sleeps
    // are short because a shell runs its trap only once the current command has finished.
    std::filesystem::path ended = DataDirectory() / "ended";
    // Says it loaded, then waits to be ended; a SIGTERM leaves a mark, as it should end it.
    platform::DesktopInAppBrowser browser(Script("trap 'touch \"" + ended.string() + "\"; echo closed; exit 0' TERM\n"
                                                 "echo loaded http://x/\n"
                                                 "i=0; while [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done"));
    browser.Open(url, {});
    ASSERT_TRUE(WaitFor(1));
    browser.Close();
    EXPECT_FALSE(browser.IsOpen());
    // Closing takes effect at once, but its message is not delivered inside the call; it comes
    // with a later frame.
    EXPECT_THAT(Messages(), ElementsAre("OnBrowserFinishedLoading http://x/"));
    ASSERT_TRUE(WaitForNoTasks());  // the worker ended the window and reaped it
    RunFrames(2);
    // The mark shows that the script was ended by SIGTERM and had time to run its trap, not killed
    // outright. It can be looked for only now, after the worker has finished.
    EXPECT_TRUE(std::filesystem::exists(ended));
    // One "closed": the one Close announced, not the window's own.
    EXPECT_THAT(Messages(), ElementsAre("OnBrowserFinishedLoading http://x/", "OnBrowserClosed"));
    // Closing a browser that is already closed announces nothing, so the count stays at two.
    browser.Close();
    RunFrames(1);
    EXPECT_EQ(Messages().size(), 2u);
}

TEST_F(DesktopBrowser, CloseDropsEventsAlreadyOnTheirWay) {
    platform::DesktopInAppBrowser browser(Script("echo loaded http://x/\n"
                                                 "i=0; while [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done"));
    browser.Open(url, {});
    // No frame runs: the event waits in the main-thread queue when Close comes.
    auto queue = engine::MainThread::Queue();
    ASSERT_TRUE(queue);
    // Sleeps instead of running frames, up to 2500 times 2 ms or 5 s, because a frame would
    // deliver the event and leave nothing for Close to drop.
    for (int i = 0; i < 2500 && queue->Pending() == 0; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_GE(queue->Pending(), 1u);
    browser.Close();
    RunFrames(2);
    // The load was queued before Close and still must not appear. Whether an event belongs to a
    // window that is still wanted therefore has to be decided on delivery, not when it is queued.
    EXPECT_THAT(Messages(), ElementsAre("OnBrowserClosed"));
    ASSERT_TRUE(WaitForNoTasks());
}

TEST_F(DesktopBrowser, OpeningAnotherPageEndsTheFirstWindow) {
    std::filesystem::path ended = DataDirectory() / "ended";
    // Each script repeats the address it was given, so the messages tell the two windows apart.
    platform::DesktopInAppBrowser browser(Script("for a; do last=$a; done\n"
                                                 "trap 'touch \"" + ended.string() + "\"; exit 0' TERM\n"
                                                 "echo loaded $last\n"
                                                 "i=0; while [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done"));
    browser.Open("http://first/", {});
    ASSERT_TRUE(WaitFor(1));
    // Opening again replaces the window without a Close, and no OnBrowserClosed may come between
    // the two loads.
    browser.Open("http://second/", {});
    ASSERT_TRUE(WaitFor(2));
    EXPECT_THAT(Messages(), ElementsAre("OnBrowserFinishedLoading http://first/", "OnBrowserFinishedLoading http://second/"));
    // Both windows run the same script, but the second is never told to end, so the mark must come
    // from the first. The worker ends it in its own time, hence the wait.
    ASSERT_TRUE(RunUntilReal([&] { return std::filesystem::exists(ended); }, 5000ms));
    EXPECT_TRUE(browser.IsOpen());
}

}  // namespace
