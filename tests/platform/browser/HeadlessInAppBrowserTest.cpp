/*
 * Runs the headless browser against a loopback HTTP server and checks which messages it sends to
 * the scene object that stands for the application's bridge. The fixture puts a recording
 * component on that object before a test opens a page, so the browser's reports land in one list.
 * Fetches take real time while messages are delivered as frames run, so a test that loads a page
 * pumps frames until the list is long enough and then compares its contents.
 */
#include "platform/browser/HeadlessInAppBrowser.h"

#include "support/LoopbackHttpServer.h"
#include "engine/SceneObject.h"
#include "engine/Tasks.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vtest::LoopbackHttpServer;
using vtest::Route;
using platform::HeadlessInAppBrowser;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Stands where the application's bridge stands: on the scene object "InAppBrowserBridge",
// hidden from the hierarchy, taking every message it is sent.
class BridgeProbe final : public engine::Component {
public:
    BridgeProbe() : Component(engine::FrameUpdates::No) {}
    bool ReceiveMessage(std::string_view name, const std::optional<std::string>& argument) override {
        messages.push_back(std::string(name) + (argument ? " " + *argument : ""));
        return true;
    }
    std::vector<std::string> messages;
};

class HeadlessBrowser : public vtest::FrameFixture {
protected:
    // No route exists for /missing, which is how the tests get a 404. The 300 ms delay on /slow
    // leaves time to close the browser before the reply is sent.
    HeadlessBrowser()
        : server({{"/promo", Route{200, "<html>promo</html>"}},
                  {"/broken", Route{500, "oops"}},
                  {"/slow", Route{200, "late", 300ms}}}) {
        auto* object = engine::SceneObject::Create("InAppBrowserBridge");
        object->HiddenInHierarchy(true);
        probe = object->AddComponent<BridgeProbe>();
    }
    const std::vector<std::string>& Messages() { return probe->messages; }
    // Runs frames until at least `count` messages are there, for up to five seconds of real time.
    // False means the list may be too short to index, hence the ASSERT_TRUE at the callers.
    bool WaitForMessages(std::size_t count) {
        return RunUntilReal([&] { return Messages().size() >= count; }, 5000ms);
    }

    LoopbackHttpServer server;
    engine::Ref<BridgeProbe> probe;
    platform::BrowserDisplayOptions options{.backButtonText = "Back in Game", .barBackgroundColor = "#C0C0C0"};
};

TEST_F(HeadlessBrowser, ReportsAPageThatLoadedWithItsAddress) {
    HeadlessInAppBrowser browser;
    std::string url = server.Url("/promo");
    browser.Open(url, options);
    ASSERT_TRUE(WaitForMessages(1));

    EXPECT_THAT(Messages(), ElementsAre("OnBrowserFinishedLoading " + url));
    EXPECT_EQ(browser.PageText(), "<html>promo</html>");
    EXPECT_TRUE(browser.IsOpen());
    ASSERT_EQ(browser.Requests().size(), 1u);
    EXPECT_EQ(browser.Requests()[0].options, options);
}

TEST_F(HeadlessBrowser, ReportsAFailedLoadAsAddressCommaError) {
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {{"/missing", "HTTP status 404"}, {"/broken", "HTTP status 500"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared so that the exact match below sees this case's message alone.
        probe->messages.clear();
        HeadlessInAppBrowser browser;
        browser.Open(server.Url(c.path), options);
        ASSERT_TRUE(WaitForMessages(1));
        EXPECT_THAT(Messages(), ElementsAre("OnBrowserFinishedLoadingWithError " + server.Url(c.path) + "," + c.error));
    }
}

TEST_F(HeadlessBrowser, RefusesAddressesThatAreNotWebPagesWithoutFetching) {
    // The ftp and file addresses point at the server's own /promo, so a fetch that ignored the
    // scheme could show up in server.Requests().
    const std::string refused[] = {server.Url("/promo", "ftp"), server.Url("/promo", "file"), "javascript:alert(1)",
                                   "127.0.0.1/promo", ""};
    HeadlessInAppBrowser browser;
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        probe->messages.clear();
        browser.Open(url, options);
        EXPECT_EQ(engine::Tasks::Running(), 0u);  // no fetch was started
        EXPECT_THAT(Messages(), IsEmpty());       // never inside Open
        RunFrames(1);
        ASSERT_EQ(Messages().size(), 1u);
        // rfind at position 0 is a starts-with test: the address and comma are fixed, the reason
        // after them is left open.
        EXPECT_EQ(Messages()[0].rfind("OnBrowserFinishedLoadingWithError " + url + ",", 0), 0u) << Messages()[0];
        EXPECT_FALSE(browser.IsOpen());
    }
    EXPECT_THAT(server.Requests(), IsEmpty());
}

TEST_F(HeadlessBrowser, ClosingDropsTheLoadUnderWayAndReportsClosed) {
    HeadlessInAppBrowser browser;
    browser.Open(server.Url("/slow"), options);
    // Waits for the request to reach the server, so that Close meets a load already under way and
    // not one still to start.
    ASSERT_TRUE(RunUntilReal([&] { return server.Requests().size() == 1; }, 5000ms));
    browser.Close();
    EXPECT_THAT(Messages(), IsEmpty());
    RunFrames(1);
    EXPECT_THAT(Messages(), ElementsAre("OnBrowserClosed"));

    // The slow reply still comes; the dropped load must not report it.
    ASSERT_TRUE(RunUntilReal([&] { return server.Answered() == 1 && engine::Tasks::Running() == 0; }, 5000ms));
    // Two more frames would deliver a report that the late reply had queued.
    RunFrames(2);
    EXPECT_THAT(Messages(), ElementsAre("OnBrowserClosed"));
    EXPECT_FALSE(browser.IsOpen());
    browser.Close();  // not open: nothing more
    RunFrames(1);
    EXPECT_EQ(Messages().size(), 1u);
}

// Commas in the error turn into semicolons, so the one comma left here is the separator.
TEST_F(HeadlessBrowser, ErrorTextKeepsTheAddressFirstWhenItHoldsCommas) {
    EXPECT_EQ(platform::BrowserErrorArgument("http://a/b", "bad, very bad"), "http://a/b,bad; very bad");
}

}  // namespace
