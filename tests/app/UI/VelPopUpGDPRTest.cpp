/*
 * Drives the consent popup from both ends: the stream that delivers it, and the panels and buttons
 * it shows. The fixture subscribes to the stream, whose callbacks write `arrived` and `completed`;
 * the tests then step frames or time and read those two fields. With a stored answer the stream
 * just completes. Without one it delivers a hidden popup, which has to be shown before its buttons
 * are bound.
 */
#include "app/UI/VelPopUpGDPR.h"

#include "app/ExternalServices/Services/ServicesFixture.h"
#include "ui/Tween.h"

#include <gtest/gtest.h>

namespace vtest {
namespace {

class VelPopUpGDPRTest : public ServicesFixture {
protected:
    // Reads the stream and runs the frames until the popup arrives.
    Vellor::UI::VelPopUpGDPR* Read() {
        // On a first start nothing has arrived when this returns, so callers step two frames and
        // then use `arrived`, not the result.
        AppSettings::PopUpGDPR().Subscribe([this](Vellor::UI::VelPopUpGDPR* p) { arrived = p; },
                                                   [this] { completed = true; });
        return arrived;
    }
    flow::Popup* PopupOf(Vellor::UI::VelPopUpGDPR* consent) { return consent->GetComponent<flow::Popup>(); }
    Vellor::UI::VelPopUpGDPR* ShownPopup() {
        Read();
        RunFrames(2);
        PopupOf(arrived)->Show();
        RunFrames(2);  // fully shown: the clicks are bound
        return arrived;
    }

    Vellor::UI::VelPopUpGDPR* arrived = nullptr;
    bool completed = false;
};

TEST_F(VelPopUpGDPRTest, AStoredAnswerCompletesTheStreamOneFrameLaterWithoutAPopup) {
    for (int stored : {0, 1}) {
        SCOPED_TRACE(stored);
        StoreConsent(stored);
        // Both rounds share one fixture, so the results of the first must not pass for those of
        // the second.
        arrived = nullptr;
        completed = false;
        Read();
        EXPECT_FALSE(completed);
        RunFrames(1);
        EXPECT_TRUE(completed);
        EXPECT_EQ(arrived, nullptr);
        EXPECT_EQ(AppSettings::GDPRStatus(), stored == 1);
    }
    EXPECT_EQ(engine::SceneObject::Find("PopUpGDPR"), nullptr);
}

TEST_F(VelPopUpGDPRTest, AFirstStartYieldsThePopupTwoFramesLaterAndCompletesOnlyWhenClosed) {
    Read();
    RunFrames(1);
    EXPECT_EQ(arrived, nullptr);
    RunFrames(1);
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ(arrived->Owner()->Name(), "PopUpGDPR");
    EXPECT_FALSE(PopupOf(arrived)->IsVisible());
    RunFor(std::chrono::seconds(2));
    EXPECT_FALSE(completed);
    PopupOf(arrived)->Data().buttons[0]->Press();
    RunFrames(1);
    EXPECT_TRUE(completed);
    EXPECT_FALSE(PopupOf(arrived)->WantsVisible());
}

TEST_F(VelPopUpGDPRTest, AnAnswerIsStoredAtOnceAndCrossFadesToItsPanel) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        // Otherwise the second round would find the stored 1 of the first, and its stream would
        // complete without a popup.
        engine::Preferences::DeleteKey(AppSettings::PPKEY::GDPR_STATUS());
        auto* consent = ShownPopup();
        ui::CanvasGroup* chosen = (yes ? consent->yesPanel : consent->noPanel).Get();
        ui::CanvasGroup* other = (yes ? consent->noPanel : consent->yesPanel).Get();
        EXPECT_FALSE(chosen->BlocksRaycasts());
        (yes ? consent->btnsYes : consent->btnsNo)[0]->Press();
        // No frame has run since the press, so the store happens in the click itself. The default
        // of -1 tells a missing key from a stored refusal, 0.
        EXPECT_EQ(engine::Preferences::GetInt(AppSettings::PPKEY::GDPR_STATUS(), -1), yes ? 1 : 0);
        EXPECT_FALSE(consent->mainPanel->BlocksRaycasts());
        Advance(std::chrono::milliseconds(200));
        EXPECT_FLOAT_EQ(consent->mainPanel->Alpha(), 0);
        EXPECT_FALSE(consent->mainPanel->Owner()->ActiveSelf());
        // At 200 ms the main panel is gone but the chosen one does not take clicks yet; at 400 ms
        // it is opaque and does.
        EXPECT_FALSE(chosen->BlocksRaycasts());
        Advance(std::chrono::milliseconds(200));
        EXPECT_FLOAT_EQ(chosen->Alpha(), 1);
        EXPECT_TRUE(chosen->BlocksRaycasts());
        EXPECT_FALSE(other->BlocksRaycasts());
    }
}

TEST_F(VelPopUpGDPRTest, TwoQuickClicksAreOneAnswerAndClicksAfterTheHideDoNothing) {
    auto* consent = ShownPopup();
    consent->btnsYes[0]->Press();
    // With the key gone, a second store by the next press would show.
    engine::Preferences::DeleteKey(AppSettings::PPKEY::GDPR_STATUS());
    Advance(std::chrono::milliseconds(100));
    consent->btnsYes[0]->Press();  // inside the 250 ms window
    EXPECT_FALSE(engine::Preferences::HasKey(AppSettings::PPKEY::GDPR_STATUS()));

    PopupOf(consent)->Hide();
    // This is 400 ms after the first click, so it is the hide and not the 250 ms window that stops
    // the next one.
    Advance(std::chrono::milliseconds(300));
    consent->btnsNo[0]->Press();
    EXPECT_FALSE(engine::Preferences::HasKey(AppSettings::PPKEY::GDPR_STATUS()));
}

TEST_F(VelPopUpGDPRTest, ThePrivacyButtonsShowOnlyWithAnAddress) {
    settings->adsAppodealPrivacyPolicyURL.clear();
    auto* consent = ShownPopup();
    EXPECT_FALSE(consent->btnsPrivacyPolicy[0]->Owner()->ActiveSelf());
    PopupOf(consent)->Hide();
    RunFrames(2);
    // The setting is changed between two shows of the same popup object, so the second show has to
    // read it again.
    settings->adsAppodealPrivacyPolicyURL = "https://privacy.example";
    PopupOf(consent)->Show();
    RunFrames(1);
    EXPECT_TRUE(consent->btnsPrivacyPolicy[0]->Owner()->ActiveSelf());
}

}  // namespace
}  // namespace vtest
