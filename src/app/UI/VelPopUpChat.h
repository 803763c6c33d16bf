// VelPopUpChat: the chat popup — the channel's history in a recycling list view, an input
// field with a send button, the user count and a close button. "OpenChat" calls Show().
//
//     AppSettings::PopUpChat()->Show();
//
// Show() opens the chat only once the chat service has joined its channel: when it is not
// connected, it connects with the stored nickname, or first asks for one with the nickname
// popup, and waits. A second request while that wait runs (or while the chat is open) shows
// the system message "ChatConnecting" instead. A nickname refused by the server asks again
// with the in-use prompt and tries the new one on the same connection; the refusal handler
// stays attached after a successful connection, so a refusal during a later reconnection
// asks too.
//
// While open: send (only with text in the field; one per 250 ms), the user count
// (ChatPrefixUserCount, a space, the number) and the list (grows with the history and moves
// to the newest row) follow the chat until the connection is lost; then they stop until the
// next opening. Rows are made per author kind from the list view's templates
// "MessageTypeAuthorSystem", "MessageTypeAuthorMy" and "MessageTypeAuthorOther".
//
// The container is the popup's own rectangle (the scene object with the Popup): while a
// banner shows it is the height first measured minus AppSettings::ADSBannerHeight (author its
// pivot at the top so that the bottom edge gives way); otherwise its offsets are zero and it
// fills its parent.
//
// Authored fields: txtCountUsers (optional), txtInputField, btnSend, btnClose, loopList.
//
// The chat service and advertising are the services hub's (Services::Chat, ::Advertisement);
// UseServices puts others in their place for one engine run (tests, tools).
//
// Threading: main thread only. Lifetime: every subscription ends with the component; those of
// a pending connection or of the open chat end when the popup starts to hide.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"
#include "engine/Event.h"
#include "rx/Subjects.h"

#include <cstdint>
#include <optional>
#include <string>

namespace flow {
class Popup;
}
namespace ui {
class Button;
class InputField;
class Label;
class ListRow;
class RecyclingListView;
class RectTransform;
}  // namespace ui
namespace Vellor::ExternalServices::Chat {
class IChat;
}
namespace Vellor::ExternalServices::Advertisement {
class IAdvertisement;
}

namespace Vellor::UI {

class VelPopUpChat : public engine::Cloneable<VelPopUpChat, Vellor::Holders::UIViewChildAbstract> {
public:
    static constexpr std::int64_t CLICK_THROTTLE_MS = 250;
    static constexpr const char* ROW_TEMPLATE_PREFIX = "MessageTypeAuthor";

    VelPopUpChat() = default;
    // A copy starts idle, with its own state.
    VelPopUpChat(const VelPopUpChat& other);

    void Show();

    void OnFinishShow() override;
    void OnStartHide() override;
    void RemapReferences(const engine::CloneContext& context) override;

    flow::Popup* Popup();

    // For this engine run, the popups use these instead of the hub's services (nullptr: the
    // hub's again).
    static void UseServices(Vellor::ExternalServices::Chat::IChat* chat,
                            Vellor::ExternalServices::Advertisement::IAdvertisement* advertisement);

    engine::Ref<ui::Label> txtCountUsers;
    engine::Ref<ui::InputField> txtInputField;
    engine::Ref<ui::Button> btnSend;
    engine::Ref<ui::Button> btnClose;
    engine::Ref<ui::RecyclingListView> loopList;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    static Vellor::ExternalServices::Chat::IChat* Chat();
    static Vellor::ExternalServices::Advertisement::IAdvertisement* Advertisement();
    float ContainerDefaultHeight();
    void Connect(const std::string& nick);
    void OnNicknameIsAlreadyInUse();
    void DetachNicknameHandler();
    void InitAndShow();
    void ShowNewest(bool resetPosition);
    ui::ListRow* OnGetItemByIndex(ui::RecyclingListView& listView, int index);

    engine::Ref<flow::Popup> popup;
    std::optional<float> containerDefaultHeight;
    rx::ReactiveProperty<bool> isConnected{false};
    rx::CompositeDisposable disposableConnect;
    // The refusal handler added to the chat service's NicknameIsAlreadyInUse.
    std::optional<engine::Event<>::Handle> nicknameHandler;
};

}  // namespace Vellor::UI
