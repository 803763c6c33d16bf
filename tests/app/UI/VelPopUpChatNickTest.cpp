/*
 * Drives the nickname popup through its widgets and checks what it stores, what it emits and when
 * it lets itself be closed. Open subscribes to one emission of GetNick and lets the show animation
 * finish; the tests then type into the field, press the button or tap Return, and read the outcome
 * from `emitted`, AppSettings and the widgets. Text typed in one opening is still in the field at
 * the next one. The last two tests look at how the popup's component is created.
 */
#include "app/UI/VelPopUpChatFixture.h"

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Preferences.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Vellor::UI::VelPopUpChatNick;

class VelPopUpChatNickTest : public vtest::ChatPopupFixture {
protected:
    // Opens the popup and takes its first nickname, as the chat popup does.
    std::vector<std::string> Open(bool isAlreadyInUse) {
        // Take(1) ends the subscription after one nickname, so a handler left from an earlier
        // opening cannot add a second entry when the popup is used again.
        NickPopup()->GetNick(isAlreadyInUse).Take(1).Subscribe([this](const std::string& nick) { emitted.push_back(nick); });
        WaitForAnimations();
        // A copy made before anything is confirmed; the tests read the member later instead.
        return emitted;
    }
    flow::Popup* Popup() { return NickPopup()->Popup(); }

    std::vector<std::string> emitted;
};

TEST_F(VelPopUpChatNickTest, StoresTheNicknameAsBase64AndReadsItBack) {
    EXPECT_EQ(AppSettings::ChatNickName(), "") << "absent";
    struct Case {
        const char* nick;
        const char* stored;
    };
    // The three lengths of padding: "bob" is 3 bytes and needs none, "Zoë" is 4 bytes in UTF-8 and
    // ends in two signs, "Дима" is 8 bytes and ends in one.
    for (Case c : {Case{"bob", "Ym9i"}, Case{"Zoë", "Wm/Dqw=="}, Case{"Дима", "0JTQuNC80LA="}}) {
        AppSettings::ChatNickName(c.nick);
        EXPECT_EQ(engine::Preferences::GetString(AppSettings::PPKEY::CHAT_NICK, ""), c.stored);
        EXPECT_EQ(AppSettings::ChatNickName(), c.nick);
    }
}

TEST_F(VelPopUpChatNickTest, TheButtonCanBePressedOnlyWhileTheFieldHoldsText) {
    Open(false);
    ASSERT_TRUE(Visible(Popup()));
    ui::Button* button = NickPopup()->btnClose.Get();
    EXPECT_FALSE(button->Interactable()) << "empty at the start";
    button->Press();
    WaitForAnimations();
    EXPECT_TRUE(Visible(Popup())) << "a disabled button does not close";
    NickPopup()->txtInputNick->Text("b");
    RunFrames(1);
    EXPECT_TRUE(button->Interactable());
    NickPopup()->txtInputNick->Text("");
    RunFrames(1);
    EXPECT_FALSE(button->Interactable());
    EXPECT_TRUE(emitted.empty());
}

TEST_F(VelPopUpChatNickTest, AtTheEndOfTheHideStoresAndEmitsTheFieldOnce) {
    Open(false);
    EXPECT_EQ(NickPopup()->txtMessageInfo->Text(), PROMPT_DEFAULT);
    EXPECT_FALSE(ContentWizard::Instance()->isCanGoBack) << "the back key is off while it shows";
    EnterNick("Zoë");
    EXPECT_EQ(emitted, (std::vector<std::string>{"Zoë"}));
    EXPECT_EQ(AppSettings::ChatNickName(), "Zoë");
    EXPECT_TRUE(ContentWizard::Instance()->isCanGoBack);

    // Whatever hides it: an empty field is stored and emitted too.
    NickPopup()->txtInputNick->Text("");
    Open(true);
    // Hide goes round the button, which an empty field keeps disabled, so storing and emitting
    // must hang on the hide and not on the press.
    Popup()->Hide();
    WaitForAnimations();
    EXPECT_EQ(emitted, (std::vector<std::string>{"Zoë", ""}));
    EXPECT_EQ(AppSettings::ChatNickName(), "");
}

TEST_F(VelPopUpChatNickTest, ReturnConfirmsOnlyANicknameTheButtonWouldTake) {
    Open(false);
    ui::InputField* field = NickPopup()->txtInputNick.Get();
    for (const char* refused : {"", "bob smith"}) {
        field->Text(refused);
        field->ActivateInputField();
        engine::InputFeed::KeyTap(engine::KeyCode::Return);
        WaitForAnimations();
        EXPECT_TRUE(Visible(Popup())) << "'" << refused << "' is not confirmed";
    }
    field->Text("bob");
    field->ActivateInputField();
    engine::InputFeed::KeyTap(engine::KeyCode::Return);
    WaitForAnimations();
    EXPECT_FALSE(Visible(Popup()));
    EXPECT_EQ(emitted, (std::vector<std::string>{"bob"}));
}

TEST_F(VelPopUpChatNickTest, ASecondOpeningShowsTheInUsePromptAndTheTextTypedBefore) {
    Open(false);
    EnterNick("bob");
    Open(true);
    EXPECT_EQ(NickPopup()->txtMessageInfo->Text(), PROMPT_IN_USE);
    EXPECT_EQ(NickPopup()->txtInputNick->Text(), "bob");
    EXPECT_TRUE(NickPopup()->btnClose->Interactable());
}

TEST_F(VelPopUpChatNickTest, IsMadeOnceUnderItsClassNameAndAgainOnceDestroyed) {
    VelPopUpChatNick* first = NickPopup();
    EXPECT_EQ(first->Owner()->Name(), "VelPopUpChatNick");
    EXPECT_EQ(NickPopup(), first);
    engine::Destroy(first->Owner());
    RunFrames(1);
    VelPopUpChatNick* second = NickPopup();
    ASSERT_NE(second, nullptr);
    // A stale pointer to the destroyed component would be non-null too; being alive is what shows
    // that a new one was made.
    EXPECT_TRUE(engine::Ref<VelPopUpChatNick>(second).IsAlive());
    EXPECT_EQ(second->Owner()->Name(), "VelPopUpChatNick");
}

TEST_F(VelPopUpChatNickTest, CreationFailsWithoutItsAuthoredFields) {
    std::vector<std::string> logged;
    engine::Application::LogMessageReceived().Add([&](const std::string& m, const std::string&, engine::LogType t) {
        if (t == engine::LogType::Exception) logged.push_back(m);
    });
    engine::SceneObject* object = ui::CreateUiObject("Broken", canvas->GetTransform());
    object->SetActive(false);  // fields first, as a built popup
    auto* nick = object->AddComponent<VelPopUpChatNick>();
    nick->txtMessageInfo = object->AddComponent<ui::Label>();
    nick->btnClose = object->AddComponent<ui::Button>();
    // txtInputNick is left unset on purpose. Activating the object must then log exactly one
    // exception, which names the class.
    object->SetActive(true);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("VelPopUpChatNick"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("not enough"), std::string::npos) << logged[0];
}

}  // namespace
