/*
 * Checks the system message popup: which parts of an entry it shows, how it blocks the back key,
 * how it is created again once destroyed, and how it reports a choice that could not be saved. The
 * fixture registers a factory that builds the popup by hand, and
 * `AppSettings::PopUpSystemMessage()` then makes it when first asked. `Author` puts an entry into
 * the settings, and `Show` looks it up by type, so the entry has to be written first. Animations
 * last no time here, so a frame or two settles the state.
 */
#include "app/UI/VelPopUpSystemMessage.h"

#include "app/ExternalServices/Services/ServicesFixture.h"
#include "app/UI/AppSettingsChat.h"
#include "engine/Assets.h"
#include "ui/Graphic.h"
#include "ui/Layout.h"
#include "ui/Text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace vtest {
namespace {

using Type = AppSettings::SystemMessageInfo::SystemMessageType;
using Vellor::UI::VelPopUpSystemMessage;

class VelPopUpSystemMessageTest : public ServicesFixture {
protected:
    VelPopUpSystemMessageTest() {
        flow::PopupDatabase::Register(AppSettings::NamePopup::SYSTEM_MESSAGE, [](engine::Transform* parent) {
            engine::SceneObject* root = ui::CreateUiObject("MessageRoot", parent);
            // Kept inactive while it is put together, so that the component's references are set
            // by the time the object becomes active below.
            root->SetActive(false);
            auto* popup = root->AddComponent<flow::Popup>();
            // Without a duration the tests need to step frames only, and the time they do advance
            // belongs to the click window.
            popup->showAnimation.duration = 0;
            popup->hideAnimation.duration = 0;
            auto* message = root->AddComponent<VelPopUpSystemMessage>();
            engine::SceneObject* row = ui::CreateUiObject("Row", root->GetTransform());
            row->AddComponent<ui::HorizontalLayoutGroup>();
            // Icon and title share the row and its layout, while the message and the close button
            // hang directly under the root.
            message->imgIcon = ui::CreateUiObject("Icon", row->GetTransform())->AddComponent<ui::Image>();
            message->txtTitle = ui::CreateUiObject("Title", row->GetTransform())->AddComponent<ui::Label>();
            message->txtMessage = ui::CreateUiObject("Message", root->GetTransform())->AddComponent<ui::Label>();
            message->btnClose = ui::CreateUiObject("Close", root->GetTransform())->AddComponent<ui::Button>();
            root->SetActive(true);
            return root;
        });
        wizard = ContentWizard::Instance();
        wizard->OnFinishShow.Execute();  // the navigation is set up: the back key works
    }

    // Replaces the entry for this one type. The fields go in the order icon, colour, title,
    // message, and a null icon or an empty text marks a part as absent.
    void Author(AppSettings::SystemMessageInfo info) { settings->systemMessageInfos[Type::ChatConnecting] = std::move(info); }
    flow::Popup* PopupOf(VelPopUpSystemMessage* m) { return m->GetComponent<flow::Popup>(); }

    ContentWizard* wizard = nullptr;
};

TEST_F(VelPopUpSystemMessageTest, ATypeWithoutAnEntryShowsNothing) {
    VelPopUpSystemMessage* message = AppSettings::PopUpSystemMessage();
    // No `Author` call came before, so the lookup finds no entry for the type.
    message->Show(Type::ChatConnecting);
    RunFrames(2);
    EXPECT_FALSE(PopupOf(message)->IsVisible());
}

TEST_F(VelPopUpSystemMessageTest, ShowsThePresentPartsInTheEntrysColour) {
    auto& e = engine::Engine::Current();
    auto* sprite = e.New<engine::Sprite>(e.New<engine::Texture2D>(8, 8), engine::Rect{0, 0, 8, 8});
    const engine::Color red{1, 0, 0, 1};
    Author({sprite, red, "", "Connecting, please wait"});
    VelPopUpSystemMessage* message = AppSettings::PopUpSystemMessage();
    message->Show(Type::ChatConnecting);
    // No frame has run since `Show`, so the parts have to be filled in and switched on or off
    // within the call.
    EXPECT_TRUE(message->imgIcon->Owner()->ActiveSelf());
    EXPECT_EQ(message->imgIcon->Sprite(), sprite);
    EXPECT_FALSE(message->txtTitle->Owner()->ActiveSelf());
    EXPECT_TRUE(message->txtMessage->Owner()->ActiveSelf());
    EXPECT_EQ(message->txtMessage->Text(), "Connecting, please wait");
    EXPECT_EQ(message->imgIcon->Color(), red);
    EXPECT_EQ(message->txtMessage->Color(), red);
    EXPECT_TRUE(PopupOf(message)->IsVisible());

    // The popup is still open from the first entry. The opposite parts are present now, so a part
    // that was switched off has to come back and the others have to go.
    Author({nullptr, red, "Chat", ""});
    message->Show(Type::ChatConnecting);
    EXPECT_FALSE(message->imgIcon->Owner()->ActiveSelf());
    EXPECT_TRUE(message->txtTitle->Owner()->ActiveSelf());
    EXPECT_FALSE(message->txtMessage->Owner()->ActiveSelf());
}

TEST_F(VelPopUpSystemMessageTest, TheBackKeyIsIgnoredWhileShownAndWorksAfterTheHide) {
    Author({nullptr, {1, 1, 1, 1}, "Chat", "Connecting"});
    VelPopUpSystemMessage* message = AppSettings::PopUpSystemMessage();
    message->Show(Type::ChatConnecting);
    RunFrames(2);
    // The constructor has finished the wizard's setup, so a false value here comes from the popup
    // being shown.
    EXPECT_FALSE(wizard->isCanGoBack);
    message->btnClose->Press();
    // Short enough for the second press to fall into the same click window as the first.
    Advance(std::chrono::milliseconds(100));
    message->btnClose->Press();  // inside the window: one hide
    RunFrames(2);
    EXPECT_FALSE(PopupOf(message)->IsVisible());
    EXPECT_TRUE(wizard->isCanGoBack);
}

TEST_F(VelPopUpSystemMessageTest, IsMadeOnceAndAgainAfterItWasDestroyed) {
    VelPopUpSystemMessage* first = AppSettings::PopUpSystemMessage();
    EXPECT_EQ(first->Owner()->Name(), "VelPopUpSystemMessage");
    EXPECT_EQ(AppSettings::PopUpSystemMessage(), first);
    // The reference notices that its object was destroyed and still knows its id, neither of which
    // the raw pointer `first` can do.
    engine::Ref<VelPopUpSystemMessage> firstRef(first);
    engine::Destroy(first->Owner());
    RunFrames(1);
    ASSERT_FALSE(firstRef);
    VelPopUpSystemMessage* second = AppSettings::PopUpSystemMessage();
    ASSERT_NE(second, nullptr);
    // Ids are compared and not pointers, because the new object may be placed at the address of
    // the old one.
    EXPECT_NE(engine::Ref<VelPopUpSystemMessage>(second).Id(), firstRef.Id());
}

// A choice that cannot reach the disk (here: no data directory can be made) holds for the
// run, and the reader is told, with the built-in texts when the guide has none.
TEST_F(VelPopUpSystemMessageTest, AChoiceThatCannotBeSavedIsKeptForTheRunAndSaidSo) {
    std::filesystem::remove_all(DataDirectory());
    // A plain file now holds the directory's path, so creating the directory fails. The temporary
    // stream closes at the end of the statement, which leaves the file in place for the whole
    // test.
    std::ofstream(DataDirectory()) << "a file where the data directory should be";
    VelPopUpSystemMessage* message = AppSettings::PopUpSystemMessage();
    // `choose` makes the choice and returns whether it was saved, and `holds` reads it back
    // afterwards. The two must disagree here: not saved, yet in force.
    struct Case {
        const char* what;
        std::function<bool()> choose;
        std::function<bool()> holds;
    } cases[] = {
        {"consent", [] { return AppSettings::GDPRStatus(true); }, [] { return AppSettings::GDPRStatus(); }},
        {"statistics", [] { return AppSettings::UsageStatistics(false); }, [] { return !AppSettings::UsageStatistics(); }},
        {"nickname", [] { return AppSettings::ChatNickName("bob"); }, [] { return AppSettings::ChatNickName() == "bob"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The popup is the same one for all three choices. It has to be closed before each, or the
        // message of the round before would pass for a new one.
        PopupOf(message)->Hide();
        RunFrames(2);
        ASSERT_FALSE(PopupOf(message)->IsVisible());
        EXPECT_FALSE(c.choose());
        EXPECT_TRUE(c.holds());
        RunFrames(2);
        EXPECT_TRUE(PopupOf(message)->IsVisible());
        // No entry was authored in this test, so these words are the built-in ones.
        EXPECT_EQ(message->txtTitle->Text(), "Not saved");
        EXPECT_THAT(message->txtMessage->Text(), testing::HasSubstr("until Vellor closes"));
    }
}

}  // namespace
}  // namespace vtest
