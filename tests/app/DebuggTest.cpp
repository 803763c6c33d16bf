/*
 * Checks that the Debugg channels accept arguments of many types without printing anything, and
 * that its time text follows the application clock. Time is read through DebuggTimeProbe, first
 * with no application running and then under FrameFixture, whose clock the test advances by hand.
 */
#include "app/Debugg.h"

#include "support/FrameFixture.h"

#include <gtest/gtest.h>

#include <iostream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

struct DebuggTimeProbe {
    static std::string Time() { return Debugg::time(); }
};

TEST(Debugg, ChannelsTakeAnyValuesAndDoNothing) {
    std::ostringstream captured;
    // Both streams write into one buffer during the calls. They are put back before the checks,
    // since the local buffer dies with the test and later output would go to freed memory.
    auto* old = std::cout.rdbuf(captured.rdbuf());
    auto* oldErr = std::cerr.rdbuf(captured.rdbuf());
    int evaluated = 0;
    const std::vector<int> values{1, 2};
    EXPECT_NO_THROW({
        Debugg::Log();
        Debugg::LogError(nullptr);
        Debugg::LogChat("a", 1, 2.5, values, std::string("b"), static_cast<const char*>(nullptr), ++evaluated);
        Debugg::LogIABB(std::runtime_error("not thrown"));
        Debugg::LogADS(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
        Debugg::Clear();
    });
    std::cout.rdbuf(old);
    std::cerr.rdbuf(oldErr);
    EXPECT_EQ(captured.str(), "");
    EXPECT_EQ(evaluated, 1);  // arguments are the caller's, evaluated as in any call
}

TEST(Debugg, TimeIsZeroWithoutARunningApplication) { EXPECT_EQ(DebuggTimeProbe::Time(), "0.0"); }

class DebuggTime : public vtest::FrameFixture {};

TEST_F(DebuggTime, TimeIsTheRealSecondsSinceStartWithThreeDecimals) {
    EXPECT_EQ(DebuggTimeProbe::Time(), "0.000");
    // 12,345,678 microseconds are 12.345678 seconds, which rounds up to 12.346; cutting off would
    // give 12.345.
    Clock().Advance(std::chrono::microseconds(12'345'678));
    EXPECT_EQ(DebuggTimeProbe::Time(), "12.346");

    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale owns the new facet and deletes it. The global locale affects the whole process,
    // so it is restored before the check; the expected comma shows that the time text follows it.
    std::locale saved = std::locale::global(std::locale(std::locale::classic(), new Comma));
    std::string withComma = DebuggTimeProbe::Time();
    std::locale::global(saved);
    EXPECT_EQ(withComma, "12,346");
}
