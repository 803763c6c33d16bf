#include "app/UI/VelPopUpChat.h"

#include "app/AppSettings.h"
#include "app/ExternalServices/Advertisement/IAdvertisement.h"
#include "app/ExternalServices/AppSettingsServices.h"
#include "app/ExternalServices/Chat/ChatRoomRules.h"
#include "app/ExternalServices/Chat/IChat.h"
#include "app/ExternalServices/Chat/VelChatRow.h"
#include "app/ExternalServices/Services.h"
#include "app/UI/AppSettingsChat.h"
#include "app/UI/VelPopUpChatNick.h"
#include "app/UI/VelPopUpSystemMessage.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "flow/Popup.h"
#include "rx/Timers.h"
#include "ui/Button.h"
#include "ui/InputField.h"
#include "ui/ListView.h"
#include "ui/RectTransform.h"
#include "ui/Streams.h"
#include "ui/Text.h"

#include <chrono>

namespace Vellor::UI {

using Vellor::ExternalServices::Advertisement::IAdvertisement;
using Vellor::ExternalServices::Chat::IChat;
using Vellor::ExternalServices::Chat::IMessage;
using Vellor::ExternalServices::Chat::UserList;
using Vellor::ExternalServices::Chat::VelChatListItem;

namespace {

// The substitutes of UseServices, for the engine run that set them.
struct Substitutes {
    std::uint64_t runId = 0;
    IChat* chat = nullptr;
    IAdvertisement* advertisement = nullptr;
};

Substitutes& CurrentSubstitutes() {
    static Substitutes substitutes;
    if (substitutes.runId != engine::Engine::RunId()) substitutes = Substitutes{engine::Engine::RunId()};
    return substitutes;
}

}  // namespace

void VelPopUpChat::UseServices(IChat* chat, IAdvertisement* advertisement) {
    Substitutes& s = CurrentSubstitutes();
    s.chat = chat;
    s.advertisement = advertisement;
}

IChat* VelPopUpChat::Chat() {
    if (IChat* chat = CurrentSubstitutes().chat) return chat;
    return Vellor::ExternalServices::Services::Chat();
}

IAdvertisement* VelPopUpChat::Advertisement() {
    if (IAdvertisement* ads = CurrentSubstitutes().advertisement) return ads;
    return Vellor::ExternalServices::Services::Advertisement();
}

void VelChatUnreadBadge::RemapReferences(const engine::CloneContext& context) {
    badge = context.Map(badge);
    txtCount = context.Map(txtCount);
}

void VelChatUnreadBadge::OnCreate() {
    engine::Ref<VelChatUnreadBadge> self(this);
    rx::ObserveEveryValueChanged(
        [] {
            IChat* chat = VelPopUpChat::Chat();
            return chat ? chat->UnreadMentionCount() : 0;
        },
        this)
        .Subscribe([self](int count) {
            VelChatUnreadBadge* b = self.Get();
            if (!b) return;
            if (ui::Label* text = b->txtCount.Get())
                text->Text(count > MAX_SHOWN ? std::to_string(MAX_SHOWN) + "+" : std::to_string(count));
            if (engine::SceneObject* shown = b->badge.Get()) shown->SetActive(count > 0);
        })
        .AddTo(this);
}

VelPopUpChat::VelPopUpChat(const VelPopUpChat& other)
    : Cloneable(other),
      txtCountUsers(other.txtCountUsers),
      txtInputField(other.txtInputField),
      btnSend(other.btnSend),
      btnClose(other.btnClose),
      loopList(other.loopList),
      btnNewMessages(other.btnNewMessages),
      btnUsers(other.btnUsers),
      panelUsers(other.panelUsers),
      listUsers(other.listUsers),
      btnCloseUsers(other.btnCloseUsers),
      notConnectedText(other.notConnectedText),
      notJoinedText(other.notJoinedText) {}

void VelPopUpChat::RemapReferences(const engine::CloneContext& context) {
    txtCountUsers = context.Map(txtCountUsers);
    txtInputField = context.Map(txtInputField);
    btnSend = context.Map(btnSend);
    btnClose = context.Map(btnClose);
    loopList = context.Map(loopList);
    btnNewMessages = context.Map(btnNewMessages);
    btnUsers = context.Map(btnUsers);
    panelUsers = context.Map(panelUsers);
    listUsers = context.Map(listUsers);
    btnCloseUsers = context.Map(btnCloseUsers);
}

flow::Popup* VelPopUpChat::Popup() {
    if (!popup) popup = GetComponent<flow::Popup>();
    return popup.Get();
}

void VelPopUpChat::OnCreate() {
    engine::Ref<VelPopUpChat> self(this);

    rx::ObserveEveryValueChanged(
        [] {
            IChat* chat = Chat();
            return chat && chat->IsConnected();
        },
        this)
        .Subscribe([self](bool connected) {
            if (VelPopUpChat* p = self.Get()) p->isConnected.Value(connected);
        })
        .AddTo(this);

    rx::ObserveEveryValueChanged(
        [] {
            IAdvertisement* ads = Advertisement();
            return ads && ads->IsBannerShowed();
        },
        this)
        .Subscribe([self](bool bannerShowed) {
            VelPopUpChat* p = self.Get();
            ui::RectTransform* container = p ? ui::RectOf(p) : nullptr;
            if (!container) return;
            // The bottom edge is kept by an offset from the parent's bottom rather than by a
            // height measured once: a height goes wrong when the parent's size changes (a
            // resized window) while the banner comes and goes.
            if (bannerShowed) {
                container->OffsetMin({0, AppSettings::ADSBannerHeight()});  // the top edge stays
            } else {
                container->OffsetMin({0, 0});
                container->OffsetMax({0, 0});
            }
        })
        .AddTo(this);

    ui::OnClickAsObservable(btnClose.Get())
        .ThrottleFirst(std::chrono::milliseconds(CLICK_THROTTLE_MS))
        .Subscribe([self](rx::Unit) {
            if (VelPopUpChat* p = self.Get())
                if (flow::Popup* shown = p->Popup()) shown->Hide();
        })
        .AddTo(this);

    ui::OnClickAsObservable(btnNewMessages.Get())
        .Subscribe([self](rx::Unit) {
            if (VelPopUpChat* p = self.Get()) p->ShowNewest(false);
        })
        .AddTo(this);
    ui::OnClickAsObservable(btnUsers.Get())
        .ThrottleFirst(std::chrono::milliseconds(CLICK_THROTTLE_MS))
        .Subscribe([self](rx::Unit) {
            VelPopUpChat* p = self.Get();
            engine::SceneObject* panel = p ? p->panelUsers.Get() : nullptr;
            if (panel) p->ShowUsers(!panel->ActiveSelf());
        })
        .AddTo(this);
    ui::OnClickAsObservable(btnCloseUsers.Get())
        .Subscribe([self](rx::Unit) {
            if (VelPopUpChat* p = self.Get()) p->ShowUsers(false);
        })
        .AddTo(this);
    if (ui::RecyclingListView* users = listUsers.Get())
        users->InitListView(0, [self](ui::RecyclingListView& view, int index) -> ui::ListRow* {
            VelPopUpChat* p = self.Get();
            return p ? p->OnGetUserByIndex(view, index) : nullptr;
        });
    // Return sends and the field keeps the focus for the next line: the field ends its
    // editing right after the submit, and is taken up again there.
    if (ui::InputField* field = txtInputField.Get()) {
        engine::Ref<ui::InputField> fieldRef(field);
        field->OnEndEdit().Add([self, fieldRef](const std::string&) {
            VelPopUpChat* p = self.Get();
            ui::InputField* f = fieldRef.Get();
            if (!p || !f || !p->refocusField) return;
            p->refocusField = false;
            f->ActivateInputField();
        });
    }

    if (ui::RecyclingListView* list = loopList.Get()) {
        IChat* chat = Chat();
        list->InitListView(RowCount(chat), [self](ui::RecyclingListView& view, int index) -> ui::ListRow* {
            VelPopUpChat* p = self.Get();
            return p ? p->OnGetItemByIndex(view, index) : nullptr;
        });
    }
}

void VelPopUpChat::ShowUsers(bool shown) {
    disposableUsers.Clear();
    engine::SceneObject* panel = panelUsers.Get();
    if (!panel) return;
    panel->SetActive(shown);
    if (!shown) {
        roster.clear();
        return;
    }
    engine::Ref<VelPopUpChat> self(this);
    // Each change of the room is a new list: the roster is made again then.
    rx::ObserveEveryValueChanged(
        [] {
            IChat* chat = Chat();
            return chat ? chat->Users() : UserList{};
        },
        this)
        .Subscribe([self](const UserList&) {
            VelPopUpChat* p = self.Get();
            IChat* chat = Chat();
            ui::RecyclingListView* view = p ? p->listUsers.Get() : nullptr;
            if (!view) return;
            p->roster = chat ? chat->Roster() : std::vector<Vellor::ExternalServices::Chat::RosterEntry>{};
            view->SetListItemCount(static_cast<int>(p->roster.size()), false);
            view->RefreshAllShownItem();
        })
        .AddTo(disposableUsers);
}

ui::ListRow* VelPopUpChat::OnGetUserByIndex(ui::RecyclingListView& listView, int index) {
    if (index < 0 || index >= static_cast<int>(roster.size())) return nullptr;
    ui::ListRow* row = listView.NewListViewItem(USER_ROW_TEMPLATE);
    if (!row) return nullptr;
    row->IsInitHandlerCalled(true);
    const Vellor::ExternalServices::Chat::RosterEntry& entry = roster[static_cast<std::size_t>(index)];
    if (ui::Label* label = row->GetComponentInChildren<ui::Label>()) {
        label->RichText(false);  // nicks are the users' own text
        label->Text(entry.status ? std::string(1, entry.status) + entry.nick : entry.nick);
        label->ColorToken(Vellor::ExternalServices::Chat::NickColorToken(entry.nick));
    }
    return row;
}

void VelPopUpChat::OnDestroy() {
    // The refusal handler stays on the chat service: it holds only a ref to this popup and
    // does nothing once the popup is gone. Reaching the service here could make a hub
    // during shut-down.
    disposableConnect.Dispose();
    disposableFollow.Dispose();
    disposableUsers.Dispose();
}

void VelPopUpChat::Show() {
    if (isConnected.Value()) {
        InitAndShow();
        return;
    }
    std::string nick = AppSettings::ChatNickName();
    IChat* chat = Chat();
    const std::size_t maxLength = chat ? chat->NickLength() : Vellor::ExternalServices::Chat::DEFAULT_NICK_LENGTH;
    // A stored nickname no server takes (kept by an older version) is asked for again, not
    // sent to be refused.
    if (!nick.empty() && Vellor::ExternalServices::Chat::NicknameProblem(nick, maxLength).empty()) {
        Connect(nick);
        return;
    }
    engine::Ref<VelPopUpChat> self(this);
    AppSettings::PopUpChatNick()
        ->GetNick(false, {}, maxLength)
        .Take(1)
        .Subscribe([self](const std::string& entered) {
            if (VelPopUpChat* p = self.Get()) p->Connect(entered);
        })
        .AddTo(this);
}

void VelPopUpChat::Connect(const std::string& nick) {
    if (isConnected.Value() || disposableConnect.Count() > 0) {
        if (VelPopUpSystemMessage* message = AppSettings::PopUpSystemMessage())
            message->Show(AppSettings::SystemMessageInfo::SystemMessageType::ChatConnecting);
        return;
    }
    IChat* chat = Chat();
    if (!chat) return;
    engine::Ref<VelPopUpChat> self(this);
    // One handler at a time: a second opening after a lost connection must not ask twice.
    DetachNicknameHandler();
    nicknameHandler = chat->NicknameIsAlreadyInUse().Add([self] {
        if (VelPopUpChat* p = self.Get()) p->OnNicknameIsAlreadyInUse();
    });
    chat->Connect(nick);
    isConnected.Where([](bool connected) { return connected; })
        .Take(1)
        .Subscribe([self](bool) {
            if (VelPopUpChat* p = self.Get()) p->InitAndShow();
        })
        .AddTo(disposableConnect);
    // A refused JOIN opens the chat out of the channel: the reason is its newest line, and
    // sending stays off.
    rx::ObserveEveryValueChanged(
        [] {
            IChat* c = Chat();
            return c ? c->JoinRefusal() : std::string();
        },
        this)
        .Where([](const std::string& why) { return !why.empty(); })
        .Take(1)
        .Subscribe([self](const std::string&) {
            if (VelPopUpChat* p = self.Get()) p->InitAndShow();
        })
        .AddTo(disposableConnect);
    // The tap's feedback while the server is slow or away, and an end to the wait: a popup
    // asked for long ago must not open over another screen.
    rx::Timer(std::chrono::milliseconds(CONNECTING_NOTICE_MS), rx::TimeKind::Unscaled)
        .Subscribe([](std::int64_t) {
            if (VelPopUpSystemMessage* message = AppSettings::PopUpSystemMessage())
                message->Show(AppSettings::SystemMessageInfo::SystemMessageType::ChatConnecting);
        })
        .AddTo(disposableConnect);
    rx::Timer(std::chrono::milliseconds(PENDING_SHOW_LIMIT_MS), rx::TimeKind::Unscaled)
        .Subscribe([self](std::int64_t) {
            if (VelPopUpChat* p = self.Get()) p->disposableConnect.Clear();
        })
        .AddTo(disposableConnect);
}

void VelPopUpChat::DetachNicknameHandler() {
    if (!nicknameHandler) return;
    if (IChat* chat = Chat()) chat->NicknameIsAlreadyInUse().Remove(*nicknameHandler);
    nicknameHandler.reset();
}

void VelPopUpChat::OnNicknameIsAlreadyInUse() {
    DetachNicknameHandler();
    disposableConnect.Clear();
    engine::Ref<VelPopUpChat> self(this);
    IChat* chat = Chat();
    AppSettings::PopUpChatNick()
        ->GetNick(true, chat ? chat->NicknameRefusal() : std::string(),
                  chat ? chat->NickLength() : Vellor::ExternalServices::Chat::DEFAULT_NICK_LENGTH)
        .Take(1)
        .Subscribe([self](const std::string& entered) {
            if (VelPopUpChat* p = self.Get()) p->Connect(entered);
        })
        .AddTo(this);
}

void VelPopUpChat::InitAndShow() {
    if (ui::InputField* field = txtInputField.Get()) field->Text("");
    disposableConnect.Clear();
    disposableFollow.Clear();
    engine::Ref<VelPopUpChat> self(this);

    // The history follows for as long as the chat is open, also while the connection is
    // down: the notes of the loss and of the reconnection are what the reader sees of it.
    // A reader at the end follows the newest row; one who scrolled up keeps the rows read in
    // place, and the "new messages" button offers the way down.
    ShowNewMessagesButton(false);
    rx::ObserveEveryValueChanged([] { return RowsOf(Chat()); }, this)
        .Subscribe([self, last = RowsOf(nullptr), started = false](const Rows& rows) mutable {
            VelPopUpChat* p = self.Get();
            ui::RecyclingListView* view = p ? p->loopList.Get() : nullptr;
            if (!view) return;
            const bool following = !started || view->IsScrolledToEnd();
            const int dropped = started ? std::max(0, rows.first - last.first) : 0;
            const int before = last.held + last.pending;
            const int count = rows.held + rows.pending;
            // The oldest went: the rows below them move up, and the view stays on them.
            if (dropped > 0) view->RemoveFirstItems(dropped);
            view->SetListItemCount(count, false);
            // Every row moved up one, or a pending row became a sent one.
            if (dropped > 0 || rows.pending != last.pending) view->RefreshAllShownItem();
            if (following) {
                view->MovePanelToItemIndex(count - 1, 0);
                p->ShowNewMessagesButton(false);
            } else if (count - before + dropped > 0) {
                p->ShowNewMessagesButton(true);
            }
            last = rows;
            started = true;
        })
        .AddTo(disposableConnect);
    // Reaching the end by hand puts the button away.
    engine::Ref<ui::RecyclingListView> list = loopList;
    rx::ObserveEveryValueChanged(
        [list] {
            ui::RecyclingListView* view = list.Get();
            return !view || view->IsScrolledToEnd();
        },
        this)
        .Where([](bool atEnd) { return atEnd; })
        .Subscribe([self](bool) {
            if (VelPopUpChat* p = self.Get()) p->ShowNewMessagesButton(false);
        })
        .AddTo(disposableConnect);

    // Sending and the user count follow each connection: they stop when it is lost and start
    // again when the client's own reconnection has been accepted. isConnected is true here
    // and replays that at once.
    isConnected
        .Subscribe([self](bool connected) {
            VelPopUpChat* p = self.Get();
            if (!p) return;
            if (connected)
                p->FollowConnection();
            else
                p->ShowDisconnected();
        })
        .AddTo(disposableConnect);

    // What comes from here on is read as it comes.
    if (IChat* chat = Chat()) chat->RoomShown(true);
    if (flow::Popup* shown = Popup()) shown->Show();
}

void VelPopUpChat::FollowConnection() {
    disposableFollow.Clear();
    if (ui::Button* send = btnSend.Get()) send->Interactable(true);
    rx::Observable<bool> disconnected = isConnected.Where([](bool connected) { return !connected; }).Take(1).Share();

    engine::Ref<ui::InputField> field = txtInputField;
    engine::Ref<VelPopUpChat> self(this);
    // Return in the field sends too; the field keeps the focus then.
    rx::Observable<rx::Unit> submits = ui::OnSubmitAsObservable(field.Get()).Select([self](const std::string&) {
        if (VelPopUpChat* p = self.Get()) p->refocusField = true;
        return rx::Unit{};
    });
    ui::OnClickAsObservable(btnSend.Get())
        .Merge(submits)
        .Where([field](const rx::Unit&) {
            ui::InputField* f = field.Get();
            return f && !f->Text().empty();
        })
        .TakeUntil(disconnected)
        .ThrottleFirst(std::chrono::milliseconds(CLICK_THROTTLE_MS))
        .Subscribe([self, field](rx::Unit) {
            ui::InputField* f = field.Get();
            IChat* chat = Chat();
            VelPopUpChat* p = self.Get();
            if (!f || !chat || !p) return;
            // A long paste leaves one line a second for minutes: ask first. The same text
            // sent again is the answer.
            if (f->Text().size() > AppSettings::ChatBounds().maxInputBytes && p->confirmedLongText != f->Text()) {
                p->confirmedLongText = f->Text();
                if (VelPopUpSystemMessage* message = AppSettings::PopUpSystemMessage())
                    message->Show(AppSettings::SystemMessageInfo::SystemMessageType::ChatLongMessage);
                return;
            }
            p->confirmedLongText.clear();
            // "/nick NEW" asks for another nick; a refused one stays in the field to be mended.
            if (std::optional<std::string_view> wanted = Vellor::ExternalServices::Chat::NickCommandOf(f->Text())) {
                if (chat->ChangeNick(std::string(*wanted)).empty()) f->Text("");
                p->ShowNewest(false);
                return;
            }
            chat->SendMessageToChannel(f->Text());
            f->Text("");
            // Our own line is where the reader wants to be.
            p->ShowNewest(false);
        })
        .AddTo(disposableFollow);

    engine::Ref<ui::Label> count = txtCountUsers;
    rx::ObserveEveryValueChanged(
        [] {
            IChat* chat = Chat();
            return chat ? chat->Users() : UserList{};
        },
        this)
        .TakeWhile([count](const UserList&) { return count.IsAlive(); })
        .TakeUntil(disconnected)
        .Subscribe([count](const UserList& users) {
            ui::Label* label = count.Get();
            if (!label) return;
            // Right after registration the list is still empty: the channel's names come a
            // moment later, and "0" would be wrong for a channel the reader is in.
            if (!users || users->empty())
                label->Text(AppSettings::ChatPrefixUserCount());
            else
                label->Text(AppSettings::ChatPrefixUserCount() + " " + std::to_string(users->size()));
        })
        .AddTo(disposableFollow);
}

void VelPopUpChat::ShowDisconnected() {
    disposableFollow.Clear();
    if (ui::Button* send = btnSend.Get()) send->Interactable(false);
    // Registered but refused the channel is no lost connection: the count says which it is,
    // as the refusal comes and goes (a retry clears it). A connection refused before that (a
    // certificate that does not verify) is not connected.
    auto refusedTheChannel = [] {
        IChat* c = Chat();
        return c && c->IsRegistered() && !c->JoinRefusal().empty();
    };
    if (ui::Label* label = txtCountUsers.Get()) label->Text(refusedTheChannel() ? notJoinedText : notConnectedText);
    engine::Ref<VelPopUpChat> self(this);
    rx::ObserveEveryValueChanged(refusedTheChannel, this)
        .Subscribe([self](bool refused) {
            VelPopUpChat* p = self.Get();
            if (ui::Label* label = p ? p->txtCountUsers.Get() : nullptr)
                label->Text(refused ? p->notJoinedText : p->notConnectedText);
        })
        .AddTo(disposableFollow);
}

void VelPopUpChat::ShowNewMessagesButton(bool shown) {
    if (ui::Button* button = btnNewMessages.Get()) button->Owner()->SetActive(shown);
}

void VelPopUpChat::ShowNewest(bool resetPosition) {
    ui::RecyclingListView* view = loopList.Get();
    if (!view) return;
    const int total = RowCount(Chat());
    view->SetListItemCount(total, resetPosition);
    view->MovePanelToItemIndex(total - 1, 0);
    ShowNewMessagesButton(false);
}

void VelPopUpChat::OnFinishShow() {
    ShowNewest(true);
    if (IChat* chat = Chat()) chat->RoomShown(true);
    // The keys go to the message field, as the room opens for writing.
    if (ui::InputField* field = txtInputField.Get()) field->ActivateInputField();
}

void VelPopUpChat::OnStartHide() {
    // Keys go back to the screens (Escape, Backspace) once the room has gone.
    if (ui::InputField* field = txtInputField.Get()) field->DeactivateInputField();
    disposableConnect.Clear();
    disposableFollow.Clear();
    ShowUsers(false);
    if (IChat* chat = Chat()) chat->RoomShown(false);
}

VelPopUpChat::Rows VelPopUpChat::RowsOf(const IChat* chat) {
    if (!chat) return {};
    return {chat->FirstMessageId(), chat->TotalMessageCount() - chat->FirstMessageId(), chat->PendingMessageCount()};
}

int VelPopUpChat::RowCount(const IChat* chat) {
    Rows rows = RowsOf(chat);
    return rows.held + rows.pending;
}

ui::ListRow* VelPopUpChat::OnGetItemByIndex(ui::RecyclingListView& listView, int index) {
    using Vellor::ExternalServices::Chat::MessageTypeAuthor;
    using Vellor::ExternalServices::Chat::VelChatMessage;
    IChat* chat = Chat();
    const Rows rows = RowsOf(chat);
    if (!chat || index < 0 || index >= rows.held + rows.pending) return nullptr;
    // The held history first, then the user's messages still on their way.
    VelChatMessage pending;
    const IMessage* message = nullptr;
    if (index < rows.held) {
        message = chat->GetMessageById(rows.first + index);
    } else if (const std::string* text = chat->PendingMessage(index - rows.held)) {
        pending.Set(MessageTypeAuthor::My, *text, AppSettings::ChatNickName());
        message = &pending;
    }
    if (!message) return nullptr;
    const std::string kindTemplate =
        std::string(ROW_TEMPLATE_PREFIX) + Vellor::ExternalServices::Chat::MessageTypeAuthorName(message->TypeAuthor());
    ui::ListRow* row = message->IsDivider() ? listView.NewListViewItem(DIVIDER_TEMPLATE) : nullptr;
    if (!row) row = listView.NewListViewItem(kindTemplate);
    if (!row) return nullptr;
    auto* item = row->GetComponent<VelChatListItem>();
    if (!item) {
        row->Owner()->SetActive(false);  // a row the list will not place stays out of sight
        return nullptr;
    }
    if (!row->IsInitHandlerCalled()) {
        row->IsInitHandlerCalled(true);
        item->Init();
    }
    item->SetItemData(*message, index, index < rows.held ? VelChatListItem::Delivery::Shown : VelChatListItem::Delivery::Pending);
    return row;
}

}  // namespace Vellor::UI
