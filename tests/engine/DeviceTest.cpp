/*
 * Checks how a language id is derived from locale names and environment variables, and how a web
 * address is handed to an external opener program. The locale tests call the static functions
 * directly and pin the variables with scoped guards. The opener tests put a directory holding a
 * small shell script at the head of PATH, so an accepted address starts that script, which writes
 * what it was given to a file the test polls for. A log listener gathers warnings, which tell why
 * an address was turned down.
 */
#include "engine/Application.h"
#include "engine/Device.h"
#include "support/FrameFixture.h"
#include "support/ScopedEnv.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using engine::Device;
using ::testing::HasSubstr;
using ::testing::Not;

using vtest::ScopedEnv;

// An id is two or three letters, then optionally a region of two letters or three digits. Whatever
// follows '.' or '@' is dropped, '-' counts as '_', and case is normalised: "EN_us" gives "en_US".
// Anything else gives no id, so path parts such as "../../x" can't get into one.
TEST(LanguageId, OfALocaleNameIsLanguageAndRegion) {
    struct Case {
        const char* locale;
        std::optional<std::string> id;
    } cases[] = {
        {"en_US.UTF-8", "en_US"}, {"en_GB", "en_GB"},        {"de_DE@euro", "de_DE"}, {"sr_RS.UTF-8@latin", "sr_RS"},
        {"EN_us", "en_US"},       {"en-AU", "en_AU"},        {"es_419", "es_419"},    {"fil_PH", "fil_PH"},
        {"de", "de"},             {"C", std::nullopt},       {"C.UTF-8", std::nullopt}, {"POSIX", std::nullopt},
        {"", std::nullopt},       {"e_US", std::nullopt},    {"en_USA", std::nullopt}, {"en_1", std::nullopt},
        {"../../x", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(Device::LanguageIdOf(c.locale), c.id) << "locale '" << c.locale << "'";
}

// An empty variable counts as unset: in the third row two empty strings are passed over and LANG
// decides.
TEST(LanguageId, ComesFromTheFirstSetOfLcAllLcMessagesAndLang) {
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        std::optional<std::string> id;
    } cases[] = {
        {"de_DE.UTF-8", "fr_FR", "en_GB", "de_DE"},
        {nullptr, "fr_FR", "en_GB", "fr_FR"},
        {"", "", "en_GB.UTF-8", "en_GB"},
        {"C", "fr_FR", "en_GB", std::nullopt},  // a C locale in front is not skipped
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        ScopedEnv all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
        EXPECT_EQ(Device::LanguageId(), c.id) << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-");
    }
}

TEST(LanguageId, AnOverrideStandsForTheEnvironmentUntilCleared) {
    ScopedEnv all("LC_ALL", "en_GB.UTF-8");
    Device::OverrideLocale("de_AT");
    EXPECT_EQ(Device::LanguageId(), "de_AT");
    // An override that yields no id still stands: there is no fall-back to LC_ALL, which would
    // give "en_GB" here.
    Device::OverrideLocale("C");
    EXPECT_EQ(Device::LanguageId(), std::nullopt);
    Device::OverrideLocale(std::nullopt);
    EXPECT_EQ(Device::LanguageId(), "en_GB");
}

// OpenUrl runs a stand-in xdg-open that writes its arguments to a file.
class OpenUrl : public vtest::FrameFixture {
protected:
    OpenUrl() {
        std::filesystem::path bin = DataDirectory() / "bin";
        std::filesystem::create_directories(bin);
        std::filesystem::path opener = bin / Device::OPENER;
        // The script writes to a ".part" file and then renames it, so the polling test can't read
        // a half-written result. The first line is the argument count, the second the first
        // argument.
        std::ofstream(opener) << "#!/bin/sh\n"
                                 "printf '%s\\n' \"$#\" \"$1\" > '" << output.string() << ".part'\n"
                                 "/bin/mv '" << output.string() << ".part' '" << output.string() << "'\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        path.emplace("PATH", (bin.string() + ":/usr/bin:/bin").c_str());
        engine::Application::LogMessageReceived().Add(
            [this](const std::string& message, const std::string&, engine::LogType type) {
                if (type == engine::LogType::Warning) warnings.push_back(message);
            });
    }

    // The opener's arguments, once it has run (waiting at most 5 s of real time).
    std::vector<std::string> OpenerArguments() {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        // Existence is enough to wait for because of the rename. After a timeout the stream fails
        // to open and the list comes back empty, which fails the caller's matcher.
        while (!std::filesystem::exists(output) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        std::ifstream in(output);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Set before the constructor body runs, which needs this path to write the script.
    std::filesystem::path output = DataDirectory() / "opened.txt";
    std::optional<ScopedEnv> path;
    std::vector<std::string> warnings;
};

TEST_F(OpenUrl, HandsTheAddressToTheOpenerAsOneArgument) {
    // Characters a shell would act on: they must arrive as they are, and nothing may run.
    const std::string url = "https://example.org/a;touch${IFS}pwned?x=$(id)&y=`id`|z'\"";
    ASSERT_TRUE(Device::OpenUrl(url));
    EXPECT_THAT(OpenerArguments(), ::testing::ElementsAre("1", url));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(OpenUrl, RefusesWhatIsNotAnHttpAddress) {
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/", "", "xdg-open",
                            "--help", "http://a b"}) {
        warnings.clear();
        EXPECT_FALSE(Device::OpenUrl(url)) << url;
        ASSERT_EQ(warnings.size(), 1u) << url;
        EXPECT_THAT(warnings[0], HasSubstr("refused"));
    }
    // The log names the scheme only: an address may carry a token.
    Device::OpenUrl("secret://token-1234@host");
    EXPECT_THAT(warnings.back(), Not(HasSubstr("token-1234")));
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(OpenUrl, WithoutAnOpenerOnPathReportsFailure) {
    // This directory is not created, so the lookup finds no opener. The address itself is valid,
    // so the failure comes from the launch.
    ScopedEnv emptyPath("PATH", (DataDirectory() / "nowhere").c_str());
    EXPECT_FALSE(Device::OpenUrl("https://example.org/"));
    ASSERT_FALSE(warnings.empty());
    EXPECT_THAT(warnings.back(), HasSubstr(Device::OPENER));
}

}  // namespace
