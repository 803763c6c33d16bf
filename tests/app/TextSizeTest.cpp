/*
 * Checks the reader's text size, a percentage that moves along fixed steps from 80 to 200. Larger,
 * Smaller and Reset store the new size, Use sets one for the current run alone, and Restore reads
 * the stored one back.
 */
#include "app/AppSettings.h"
#include "app/TextSize.h"
#include "engine/Preferences.h"
#include "support/FrameFixture.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Vellor::TextSize;

class TextSizeTest : public vtest::FrameFixture {
protected:
    // Gives -1 when nothing is stored, a value outside the range of sizes.
    static int Stored() { return engine::Preferences::GetInt(AppSettings::PPKEY::TEXT_SIZE, -1); }
};

TEST_F(TextSizeTest, StepsUpAndDownBetweenTheLimitsAndStoresEachStep) {
    std::vector<int> up, down;
    // From 100, five steps reach 200 and the last two stay there.
    for (int i = 0; i < 7; ++i) {
        TextSize::Larger();
        up.push_back(TextSize::Percent());
        EXPECT_EQ(Stored(), TextSize::Percent());
    }
    EXPECT_EQ(up, (std::vector<int>{110, 125, 150, 175, 200, 200, 200}));
    // Seven steps lead from 200 down to 80; the last two change nothing.
    for (int i = 0; i < 9; ++i) {
        TextSize::Smaller();
        down.push_back(TextSize::Percent());
    }
    EXPECT_EQ(down, (std::vector<int>{175, 150, 125, 110, 100, 90, 80, 80, 80}));
    EXPECT_FLOAT_EQ(ui::Label::TextScale(), 0.8f);
    TextSize::Reset();
    EXPECT_EQ(TextSize::Percent(), 100);
    EXPECT_EQ(Stored(), 100);
}

TEST_F(TextSizeTest, ASizeBetweenStepsGoesToTheNextStepEitherWay) {
    TextSize::Use(130);
    TextSize::Larger();
    EXPECT_EQ(TextSize::Percent(), 150);
    TextSize::Use(130);
    TextSize::Smaller();
    EXPECT_EQ(TextSize::Percent(), 125);
}

TEST_F(TextSizeTest, RestoreTakesAStoredSizeAndIgnoresOneOutOfRange) {
    struct Case {
        int stored;
        int percent;
    };
    // 79 and 201 lie just outside the limits. They give the default of 100 and are not pulled to
    // the nearest limit, unlike sizes passed to Use.
    const Case cases[] = {{150, 150}, {80, 80}, {200, 200}, {79, 100}, {201, 100}, {-5, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        engine::Preferences::SetInt(AppSettings::PPKEY::TEXT_SIZE, c.stored);
        TextSize::Restore();
        EXPECT_EQ(TextSize::Percent(), c.percent);
        EXPECT_EQ(Stored(), c.stored) << "restoring rewrites nothing";
    }
    engine::Preferences::DeleteKey(AppSettings::PPKEY::TEXT_SIZE);
    // Moves away from 100 first, so the default seen below must come from Restore.
    TextSize::Use(175);
    TextSize::Restore();
    EXPECT_EQ(TextSize::Percent(), 100) << "nothing stored: the default";
}

TEST_F(TextSizeTest, ARunOnlySizeStoresNothingAndIsClamped) {
    TextSize::Use(300);
    EXPECT_EQ(TextSize::Percent(), 200);
    TextSize::Use(10);
    EXPECT_EQ(TextSize::Percent(), 80);
    EXPECT_EQ(Stored(), -1);
}

}  // namespace
