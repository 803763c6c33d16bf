#include "app/Holders/TopBarView.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "engine/SceneObject.h"
#include "flow/GameEvents.h"
#include "ui/Button.h"
#include "ui/Text.h"

namespace Vellor::Holders {

void TopBarView::OnCreate() {
    AddButtonsListenersEvent({{btnGoBack, AppSettings::EVENT_GO_BACK}});
    // A guide without a chat host has no chat: its button would ask for a nickname in vain.
    if (AppSettings::HasChat()) AddButtonsListenersEvent({{btnOpenChat, AppSettings::EVENT_OPEN_CHAT}});
    else if (ui::Button* chat = btnOpenChat.Get()) chat->Owner()->SetActive(false);

    // A navigation between two screens that both show the bar does not show it again, so
    // its start-show hook would leave the previous item's title up.
    engine::Ref<TopBarView> self(this);
    BindToLifetime(flow::GameEvents::Listen([self](const flow::GameEventMessage& message) {
        const std::string& name = message.EventName();
        if (name != AppSettings::EVENT_GO_TO_ITEMS_LIST && name != AppSettings::EVENT_GO_TO_ITEM_VIEW) return;
        if (TopBarView* bar = self.Get()) bar->ShowTitle();
    }));
}

void TopBarView::RemapReferences(const engine::CloneContext& context) {
    txtTitle = context.Map(txtTitle);
    btnGoBack = context.Map(btnGoBack);
    btnOpenChat = context.Map(btnOpenChat);
}

void TopBarView::OnStartShow() { ShowTitle(); }

void TopBarView::ShowTitle() {
    ui::Label* title = txtTitle.Get();
    if (!title) return;
    ::ContentWizard* wizard = ContentWizard();
    Vellor::Contents::Item* top = wizard && !wizard->Stack().empty() ? wizard->Stack().top().Get() : nullptr;
    title->Text(top ? top->Title : std::string());
}

}  // namespace Vellor::Holders
