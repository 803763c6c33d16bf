// VelPopUpChat: the chat popup — the channel's history in a recycling list view, an input
// field with a send button, the user count and a close button. "OpenChat" calls Show().
//
//     AppSettings::PopUpChat()->Show();
//
// Show() opens the chat only once the chat service has joined its channel (our own JOIN has
// come back): when it is not connected, it connects with the stored nickname, or first asks
// for one with the nickname popup, and waits. A refused JOIN (IChat::JoinRefusal) opens it
// out of the channel: the reason is the newest line, sending is off, and the next Show()
// tries the JOIN again. A second request while that wait runs (or while the chat is open) shows
// the system message "ChatConnecting" instead, and so does a wait still running after
// CONNECTING_NOTICE_MS; a wait not met within PENDING_SHOW_LIMIT_MS is dropped (the chat
// keeps connecting, but its popup no longer comes up over whatever the reader went on to:
// the next request opens it). A nickname refused by the server asks again
// with the in-use prompt and tries the new one on the same connection; the refusal handler
// stays attached after a successful connection, so a refusal during a later reconnection
// asks too.
//
// While open, the list grows with the history and moves to the newest row, also while the
// connection is down (the client's "Disconnected" and "Connecting" notes show there) — as
// long as the reader is at the end. Scrolled up, the rows read stay where they are (also
// when the oldest go) and `btnNewMessages` shows until the end is reached again; a tap on it
// goes there. Sending goes there too. Return in the field sends, and the field keeps the
// focus. A line "/nick NEW" asks for another nick (IChat::ChangeNick: the nickname popup's
// checks first; a refused nick stays in the field, and the room says why). A
// message over ChatLimits::maxInputBytes is sent only when Send is tapped a second time with
// the same text; the first tap shows the system message "ChatLongMessage". Row i
// is the history's message FirstMessageId() + i; after the held history come the user's
// messages still on their way to the server, drawn as pending (VelChatListItem). Send
// (only with text in the field; one per 250 ms) and the user count (ChatPrefixUserCount, a
// space, the number; the prefix alone while the channel's names have not come yet) follow
// the connection: when it is lost, the send button is disabled and the count label reads
// `notConnectedText`; when the client's own reconnection is accepted while the popup is
// still open, both follow again. Rows are made per author kind from the list view's
// templates "MessageTypeAuthorSystem", "MessageTypeAuthorMy" and "MessageTypeAuthorOther";
// the divider above this run's lines from "MessageDivider".
//
// The container is the popup's own rectangle (the scene object with the Popup), authored to
// stretch over its parent: while a banner shows, its bottom edge stays
// AppSettings::ADSBannerHeight canvas units above the parent's bottom (also when the banner
// comes after the popup opened, and after the parent's size changed); otherwise its offsets
// are zero and it fills its parent.
//
// Authored fields: txtCountUsers (optional), txtInputField, btnSend, btnClose, loopList,
// btnNewMessages (optional), notConnectedText (the count label while the connection is down),
// notJoinedText (instead, while the server has registered us and refused us the channel:
// IChat::JoinRefusal; a secure connection that fails reads notConnectedText),
// and for the user list btnUsers (over the count), panelUsers, listUsers (rows from its
// template "UserRow": a label, set to the status symbol and nick in the nick's colour) and
// btnCloseUsers, all optional. The list shows IChat::Roster (operators first) and follows
// the room while it is open; a tap on the count opens or closes it, hiding the chat closes it.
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

#include "app/ExternalServices/Chat/ChatRoomRules.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    static constexpr std::int64_t CONNECTING_NOTICE_MS = 1000;
    static constexpr std::int64_t PENDING_SHOW_LIMIT_MS = 5000;
    static constexpr const char* ROW_TEMPLATE_PREFIX = "MessageTypeAuthor";
    // The row between the lines of earlier runs and this run's (a system row where absent).
    static constexpr const char* DIVIDER_TEMPLATE = "MessageDivider";
    static constexpr const char* DEFAULT_NOT_CONNECTED_TEXT = "Not connected";
    static constexpr const char* DEFAULT_NOT_JOINED_TEXT = "Not in the channel";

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
    // The chat service the popups use (UseServices' or the hub's); nullptr before start-up.
    static Vellor::ExternalServices::Chat::IChat* Chat();

    engine::Ref<ui::Label> txtCountUsers;
    engine::Ref<ui::InputField> txtInputField;
    engine::Ref<ui::Button> btnSend;
    engine::Ref<ui::Button> btnClose;
    engine::Ref<ui::RecyclingListView> loopList;
    engine::Ref<ui::Button> btnNewMessages;
    engine::Ref<ui::Button> btnUsers;
    engine::Ref<engine::SceneObject> panelUsers;
    engine::Ref<ui::RecyclingListView> listUsers;
    engine::Ref<ui::Button> btnCloseUsers;
    std::string notConnectedText = DEFAULT_NOT_CONNECTED_TEXT;
    std::string notJoinedText = DEFAULT_NOT_JOINED_TEXT;
    static constexpr const char* USER_ROW_TEMPLATE = "UserRow";

    // Shows or hides the user list over the history.
    void ShowUsers(bool shown);

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    // What the list shows: the held history (ids first .. first + held - 1), then the
    // user's pending messages.
    struct Rows {
        int first = 0;
        int held = 0;
        int pending = 0;
        friend bool operator==(const Rows&, const Rows&) = default;
    };
    static Rows RowsOf(const Vellor::ExternalServices::Chat::IChat* chat);
    static int RowCount(const Vellor::ExternalServices::Chat::IChat* chat);
    static Vellor::ExternalServices::Advertisement::IAdvertisement* Advertisement();
    void Connect(const std::string& nick);
    void OnNicknameIsAlreadyInUse();
    void DetachNicknameHandler();
    void InitAndShow();
    // While the popup is open: sending and the user count follow the current connection.
    void FollowConnection();
    // While the popup is open and the connection is down.
    void ShowDisconnected();
    void ShowNewest(bool resetPosition);
    void ShowNewMessagesButton(bool shown);
    ui::ListRow* OnGetUserByIndex(ui::RecyclingListView& listView, int index);
    ui::ListRow* OnGetItemByIndex(ui::RecyclingListView& listView, int index);

    engine::Ref<flow::Popup> popup;
    rx::ReactiveProperty<bool> isConnected{false};
    rx::CompositeDisposable disposableConnect;
    // Sending and the user count of the open chat, for the current connection only.
    rx::CompositeDisposable disposableFollow;
    // A message over ChatLimits::maxInputBytes the user was asked about; sent when Send is
    // tapped again with the same text.
    std::string confirmedLongText;
    // The user list while it shows, and its following of the room.
    std::vector<Vellor::ExternalServices::Chat::RosterEntry> roster;
    rx::CompositeDisposable disposableUsers;
    // Set by a Return that sent: the field takes the focus again as its editing ends.
    bool refocusField = false;
    // The refusal handler added to the chat service's NicknameIsAlreadyInUse.
    std::optional<engine::Event<>::Handle> nicknameHandler;
};

// VelChatUnreadBadge: on the chat button, the count of messages that named the reader while
// the chat was closed (IChat::UnreadMentionCount). `badge` is shown only while there are
// some; `txtCount` reads the number ("99+" beyond 99).
//
// Authored fields: badge, txtCount.
class VelChatUnreadBadge : public engine::Cloneable<VelChatUnreadBadge> {
public:
    static constexpr int MAX_SHOWN = 99;

    VelChatUnreadBadge() : Cloneable(engine::FrameUpdates::No) {}
    void RemapReferences(const engine::CloneContext& context) override;

    engine::Ref<engine::SceneObject> badge;
    engine::Ref<ui::Label> txtCount;

protected:
    void OnCreate() override;
};

}  // namespace Vellor::UI
