#include "app/Holders/MainMenuView.h"

#include "app/Holders/ServicesView.h"

#include "app/ContentWizard.h"
#include "app/UI/VelButton.h"
#include "engine/SceneObject.h"

namespace Vellor::Holders {

void MainMenuView::OnCreate() {
    // The menu's buttons are authored with their items. Filling them from those items is the
    // authoring step of a button on the menu, done here as the scene is built: titles,
    // colours and pictures then come from the catalogue instead of being written twice.
    for (auto* button : Owner()->GetComponentsInChildren<Vellor::UI::VelButton>(engine::IncludeInactive::Yes))
        button->Configurate(button->ItemSettings());
    ::ContentWizard* wizard = ContentWizard();
    if (!wizard) return;
    engine::Ref<MainMenuView> self(this);
    wizard->OnFinishShow.Take(1)
        .Subscribe([self](rx::Unit) {
            if (MainMenuView* view = self.Get()) view->Init();
        })
        .AddTo(this);
}

void MainMenuView::OnFinishShow() {
    if (::ContentWizard* wizard = ContentWizard()) wizard->OnFinishShow.Execute();
}

void MainMenuView::Init() {
    // Once the services are up: the promotion page a second later, then the banner and the
    // "leave" reports.
    MainMenuStartUp(*this);
}

}  // namespace Vellor::Holders
