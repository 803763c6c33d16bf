// "As the desktop" in a window: the portal's answer is taken when it comes, kept for the
// next start, and followed when the desktop switches; a portal that never answers leaves the
// reader on light (or on the last answer seen). A choice of light or dark stays put.
#include "app/ReadingTheme.h"

#include "engine/Preferences.h"
#include "support/DesktopPortal.h"
#include "support/FrameFixture.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace std::chrono_literals;
using Vellor::ReadingTheme;
using vtest::FakePortal;

class ReadingThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Bus().empty()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
        data = vtest::MakeTempDirectory("vellor-theme");
    }
    void TearDown() override {
        std::error_code ignored;
        if (!data.empty()) std::filesystem::remove_all(data, ignored);
    }
    engine::EngineOptions InAWindow() const {
        engine::EngineOptions options;
        options.dataDirectory = data;
        options.platform = engine::RuntimePlatform::LinuxPlayer;
        return options;
    }
    static bool Dark() { return ui::Theme::Current() == ui::ThemeMode::Dark; }

    static const std::string& Bus() { return vtest::PrivateBus::SessionBus(); }
    std::filesystem::path data;
};

TEST_F(ReadingThemeTest, AsTheDesktopTakesThePortalsAnswerAndFollowsItsSwitches) {
    FakePortal portal(Bus(), FakePortal::Reply::Scheme, 1);
    ASSERT_TRUE(portal.Owned());
    {
        vtest::TestEngine run(InAWindow());
        Vellor::ApplyReadingTheme();
        EXPECT_FALSE(Dark()) << "light until the desktop has answered, the first time";
        ASSERT_TRUE(run.RunUntilReal(Dark, 10s));
        portal.Switch(2);
        EXPECT_TRUE(run.RunUntilReal([] { return !Dark(); }, 10s)) << "the desktop switched to light";
        portal.Switch(1);
        EXPECT_TRUE(run.RunUntilReal(Dark, 10s));
        // The reader's own choice wins over the desktop's switches, which are still heard.
        Vellor::ChooseReadingTheme(ReadingTheme::Light);
        EXPECT_FALSE(Dark());
        auto heard = [](int dark) { return [dark] { return engine::Preferences::GetInt("vl.reading.desktopDark", -1) == dark; }; };
        portal.Switch(2);
        ASSERT_TRUE(run.RunUntilReal(heard(0), 10s));
        portal.Switch(1);
        ASSERT_TRUE(run.RunUntilReal(heard(1), 10s));
        EXPECT_FALSE(Dark());
        Vellor::ChooseReadingTheme(ReadingTheme::System);
        EXPECT_TRUE(Dark()) << "back to the desktop's, as last heard";
    }
    // The next start shows the last answer at once, before the portal is asked again.
    vtest::TestEngine next(InAWindow());
    Vellor::ApplyReadingTheme();
    EXPECT_TRUE(Dark());
}

TEST_F(ReadingThemeTest, APortalThatNeverAnswersLeavesTheLastAnswerSeenOrLight) {
    FakePortal silent(Bus(), FakePortal::Reply::Silent, 1);
    ASSERT_TRUE(silent.Owned());
    {
        vtest::TestEngine run(InAWindow());
        Vellor::ApplyReadingTheme();
        EXPECT_FALSE(run.RunUntilReal(Dark, 2500ms)) << "past the time the portal is given";
        EXPECT_FALSE(engine::Preferences::HasKey("vl.reading.desktopDark")) << "no answer is not kept as one";
    }
    {
        vtest::TestEngine run(InAWindow());
        engine::Preferences::SetInt("vl.reading.desktopDark", 1);
        Vellor::ApplyReadingTheme();
        EXPECT_TRUE(Dark());
        EXPECT_FALSE(run.RunUntilReal([] { return !Dark(); }, 2500ms)) << "the last answer holds";
    }
}

}  // namespace
