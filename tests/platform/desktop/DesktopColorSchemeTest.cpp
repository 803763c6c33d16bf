// The desktop's colour scheme through the XDG desktop portal, against a portal of the test's
// own on a private session bus: its answers, its silence, its absence, its switches while
// the program runs, and a machine without a session bus.
#include "platform/desktop/DesktopColorScheme.h"

#include "support/DesktopPortal.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vtest::FakePortal;

class DesktopColorSchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running. It also applies to the test below that
        // needs no bus.
        if (Bus().empty()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
    }
    static const std::string& Bus() { return vtest::PrivateBus::SessionBus(); }
};

TEST_F(DesktopColorSchemeTest, ThePortalsAnswerIsTheDesktopsPreference) {
    struct Case {
        std::uint32_t scheme;
        std::optional<bool> dark;
    };
    // 1 asks for dark and 2 for light. 0 states no preference and 7 is an unknown value; both give
    // nullopt, which must stay distinct from false.
    const Case cases[] = {{1, true}, {2, false}, {0, std::nullopt}, {7, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        FakePortal portal(Bus(), FakePortal::Reply::Scheme, c.scheme);
        // Without this check, a portal that failed to take its place on the bus could let the
        // nullopt cases pass for the wrong reason.
        ASSERT_TRUE(portal.Owned());
        EXPECT_EQ(platform::DesktopPrefersDark(5s), c.dark);
    }
}

TEST_F(DesktopColorSchemeTest, NoAnswerWhenThePortalIsSilentAbsentOrDoesNotKnowTheKey) {
    {
        // The scheme is 1, so an answer that got through would read true and not nullopt. The
        // limit is short because this call is expected to use it up.
        FakePortal silent(Bus(), FakePortal::Reply::Silent, 1);
        ASSERT_TRUE(silent.Owned());
        EXPECT_EQ(platform::DesktopPrefersDark(300ms), std::nullopt) << "given up after the time";
    }
    {
        FakePortal old(Bus(), FakePortal::Reply::NotFound, 1);
        ASSERT_TRUE(old.Owned());
        EXPECT_EQ(platform::DesktopPrefersDark(5s), std::nullopt) << "a portal without the appearance settings";
    }
    EXPECT_EQ(platform::DesktopPrefersDark(5s), std::nullopt) << "no portal on the bus (and none is started)";
}

TEST_F(DesktopColorSchemeTest, NoSessionBusMeansNoAnswerAndNothingWatched) {
    vtest::ScopedEnv noAddress("DBUS_SESSION_BUS_ADDRESS", nullptr);
    // With no address set, a D-Bus client may fall back to a socket in the runtime directory, so
    // that is pointed at nothing too.
    vtest::ScopedEnv runtime("XDG_RUNTIME_DIR", "/nonexistent-vellor-runtime");
    EXPECT_EQ(platform::DesktopPrefersDark(5s), std::nullopt);
    platform::DesktopColorSchemeWatch watch([](std::optional<bool>) {});
    EXPECT_FALSE(watch.Watching());
}

TEST_F(DesktopColorSchemeTest, AWatchHearsEachSwitchOfTheColourSchemeAndNothingElse) {
    FakePortal portal(Bus(), FakePortal::Reply::Scheme, 2);
    ASSERT_TRUE(portal.Owned());
    // Declared before the watch and so destroyed after it: the callback holds all three by
    // reference.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::optional<bool>> heard;
    platform::DesktopColorSchemeWatch watch([&](std::optional<bool> dark) {
        std::lock_guard lock(mutex);
        heard.push_back(dark);
        cv.notify_all();
    });
    ASSERT_TRUE(watch.Watching());
    auto awaitCount = [&](std::size_t n) {
        std::unique_lock lock(mutex);
        // The predicate is checked before waiting, so a switch heard before this call still
        // counts.
        return cv.wait_for(lock, 10s, [&] { return heard.size() >= n; });
    };
    portal.SwitchOther();  // another appearance key: not the scheme
    portal.Switch(1);
    ASSERT_TRUE(awaitCount(1));
    // No wait between these two: both must be heard, not just the last.
    portal.Switch(0);
    portal.Switch(2);
    ASSERT_TRUE(awaitCount(3));
    std::lock_guard lock(mutex);
    // 1, 0 and 2 arrive as true, nullopt and false. A report of the other key would add an entry
    // to the list.
    EXPECT_EQ(heard, (std::vector<std::optional<bool>>{true, std::nullopt, false}));
}

}  // namespace
