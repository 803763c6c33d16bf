/*
 * Checks how command line arguments turn into options, and which message a bad line or a missing
 * path gives. ParseOptions reports an outcome along with the options or the message, so most tests
 * look at the outcome before they trust the values. CheckPaths is a separate step that looks at
 * the file system, which lets the parsing tests name files that do not exist.
 */
#include "shell/Options.h"

#include "support/FrameFixture.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using shell::ParseOptions;
using shell::ParseOutcome;
using ::testing::HasSubstr;

TEST(Options, DefaultsToAPhoneSizedWindowOnTheShippedResources) {
    auto p = ParseOptions({});
    ASSERT_EQ(p.outcome, ParseOutcome::Run);
    // These values are what a caller gets without arguments. The optional ones stay unset, so "not
    // given" can be told from a value such as seed 0 or an empty address.
    EXPECT_FALSE(p.options.headless);
    EXPECT_EQ(p.options.width, 540);
    EXPECT_EQ(p.options.height, 960);
    EXPECT_TRUE(p.options.resources.empty());
    EXPECT_FALSE(p.options.script);
    EXPECT_EQ(p.options.ads, shell::AdsChoice::Simulated);
    EXPECT_FALSE(p.options.analyticsLog);
    EXPECT_FALSE(p.options.promoBase);
    EXPECT_FALSE(p.options.seed);
}

TEST(Options, ReadsTheServicesOptions) {
    // The seed is 2^64 - 1, the largest that fits an unsigned 64-bit number. One more is among the
    // errors further down.
    auto p = ParseOptions({"--analytics-log", "events.jsonl", "--promo-base=https://promo.example/base", "--ads", "none",
                           "--seed", "18446744073709551615"});
    ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.message;
    EXPECT_EQ(p.options.seed, 18446744073709551615ULL);
    // An unset optional never equals 0, so this also proves that a seed of zero counts as given.
    EXPECT_EQ(ParseOptions({"--seed=0"}).options.seed, 0u);
    EXPECT_EQ(p.options.analyticsLog, std::filesystem::path("events.jsonl"));
    EXPECT_EQ(p.options.promoBase, "https://promo.example/base");
    EXPECT_EQ(p.options.ads, shell::AdsChoice::None);
    EXPECT_EQ(ParseOptions({"--chat-tls-ca", "ca.pem"}).options.chatTlsCaFile, std::filesystem::path("ca.pem"));
    // An empty value is an error for the CA file, in contrast to the empty promotion address
    // below.
    EXPECT_EQ(ParseOptions({"--chat-tls-ca="}).outcome, ParseOutcome::Error);

    // An empty base address is a choice (no promotion), unlike a missing value.
    auto none = ParseOptions({"--promo-base=", "--ads=simulated"});
    ASSERT_EQ(none.outcome, ParseOutcome::Run) << none.message;
    EXPECT_EQ(none.options.promoBase, "");
    EXPECT_EQ(none.options.ads, shell::AdsChoice::Simulated);
}

TEST(Options, ReadsEveryOptionWithSeparateOrInlineValues) {
    // Both spellings are mixed on one line, which shows that an option with an inline value does
    // not swallow the argument after it.
    auto p = ParseOptions({"--headless", "--resources", "res", "--script=run.vls", "--size", "320x480",
                           "--data-dir=/tmp/d", "--locale", "en_GB", "--quit-after", "250"});
    ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.message;
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.resources, "res");
    EXPECT_EQ(p.options.script, std::filesystem::path("run.vls"));
    EXPECT_EQ(p.options.width, 320);
    EXPECT_EQ(p.options.height, 480);
    EXPECT_TRUE(p.options.sizeGiven);  // the window keeps it rather than its last size
    // The flag, not the numbers, tells whether a size was asked for: without it, an explicit
    // 540x960 would look just like the default.
    EXPECT_FALSE(ParseOptions({}).options.sizeGiven);
    EXPECT_EQ(p.options.dataDir, "/tmp/d");
    EXPECT_EQ(p.options.locale, "en_GB");
    EXPECT_EQ(p.options.quitAfterMs, 250);
}

TEST(Options, HelpAndVersionWinOverWhatFollows) {
    // The unknown option after --help would be an error by itself; the outcome is settled before
    // it matters.
    EXPECT_EQ(ParseOptions({"--help", "--bogus"}).outcome, ParseOutcome::Help);
    EXPECT_EQ(ParseOptions({"--version"}).outcome, ParseOutcome::Version);
}

TEST(Options, NamesTheProblemOfABadCommandLine) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Messages are matched in part. Those with "not '...'" must quote the rejected value, the
    // others must say what the option expects. The numeric cases cover a missing part, a zero, a
    // third number, an oversized width, a sign, trailing letters and a seed one past the 64-bit
    // range.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--script"}, "--script needs a script file"},
        {{"--resources="}, "--resources needs a directory"},
        {{"--size", "540"}, "not '540'"},
        {{"--size", "0x960"}, "WIDTHxHEIGHT"},
        {{"--size", "540x960x2"}, "WIDTHxHEIGHT"},
        {{"--size", "99999x10"}, "WIDTHxHEIGHT"},
        {{"--locale", "C"}, "not 'C'"},
        {{"--quit-after", "-1"}, "not '-1'"},
        {{"--headless=yes"}, "takes no value"},
        {{"--analytics-log"}, "--analytics-log needs a file"},
        {{"--analytics-log="}, "--analytics-log needs a file"},
        {{"--promo-base"}, "--promo-base needs an http or https address"},
        {{"--promo-base", "file:///etc/passwd"}, "not 'file:///etc/passwd'"},
        {{"--promo-base", "promo.example"}, "not 'promo.example'"},
        {{"--ads", "real"}, "--ads needs simulated or none, not 'real'"},
        {{"--ads"}, "--ads needs simulated or none"},
        {{"--seed"}, "--seed needs a whole number"},
        {{"--seed", "-1"}, "not '-1'"},
        {{"--seed", "7x"}, "not '7x'"},
        {{"--seed", "18446744073709551616"}, "not '18446744073709551616'"},
    };
    for (const Case& c : cases) {
        // The trace shows the option's name alone, so cases sharing one, such as the four for
        // --size, are told apart by the message in the failed check.
        SCOPED_TRACE(c.args[0]);
        auto p = ParseOptions(c.args);
        EXPECT_EQ(p.outcome, ParseOutcome::Error);
        EXPECT_THAT(p.message, HasSubstr(c.message));
    }
}

TEST(Options, ChecksThatTheResourcesAndTheScriptExist) {
    auto dir = vtest::MakeTempDirectory("vellor-options");
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // CheckPaths looks for it.
    std::ofstream(dir / "run.vls") << "quit\n";
    shell::Options o;
    o.resources = dir;
    o.script = dir / "run.vls";
    // An empty result means that the paths are fine; otherwise it holds the message. From here on
    // one path at a time is broken while the rest stay good, so a message can have just one cause.
    EXPECT_FALSE(shell::CheckPaths(o));

    o.script = dir / "missing.vls";
    // With value_or, a missing message becomes a failed match instead of a read from an empty
    // optional.
    EXPECT_THAT(shell::CheckPaths(o).value_or(""), HasSubstr("missing.vls"));
    o.script = dir;  // a directory is no script
    EXPECT_TRUE(shell::CheckPaths(o));
    // The script still names a directory and would be reported again, so it is cleared before the
    // next path is tried. The CA file is cleared below for the same reason.
    o.script.reset();
    o.chatTlsCaFile = dir / "ca.pem";  // a CA file to trust must be there
    EXPECT_THAT(shell::CheckPaths(o).value_or(""), HasSubstr("ca.pem"));
    o.chatTlsCaFile.clear();
    o.resources = dir / "nowhere";
    EXPECT_THAT(shell::CheckPaths(o).value_or(""), HasSubstr("does not exist"));
    std::filesystem::remove_all(dir);
}

}  // namespace
