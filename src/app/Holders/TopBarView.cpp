#include "app/Holders/TopBarView.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "ui/Button.h"
#include "engine/SceneObject.h"
#include "ui/Text.h"

namespace Vellor::Holders {

void TopBarView::OnCreate() {
    AddButtonsListenersEvent({{btnGoBack, AppSettings::EVENT_GO_BACK}, {btnOpenChat, AppSettings::EVENT_OPEN_CHAT}});
}

void TopBarView::RemapReferences(const engine::CloneContext& context) {
    txtTitle = context.Map(txtTitle);
    btnGoBack = context.Map(btnGoBack);
    btnOpenChat = context.Map(btnOpenChat);
}

void TopBarView::OnStartShow() {
    ui::Label* title = txtTitle.Get();
    if (!title) return;
    ::ContentWizard* wizard = ContentWizard();
    Vellor::Contents::Item* top = wizard && !wizard->Stack().empty() ? wizard->Stack().top().Get() : nullptr;
    title->Text(top ? top->Title : std::string());
}

}  // namespace Vellor::Holders
