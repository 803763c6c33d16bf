#include "app/Holders/ItemsListView.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "engine/SceneObject.h"
#include "flow/GameEvents.h"

#include <string>

namespace Vellor::Holders {

using Vellor::Contents::SectionItem;
using Vellor::UI::VelButton;

HolderItemsList::~HolderItemsList() = default;

void HolderItemsList::OnCreate() {
    poolBtns = std::make_unique<Pools::PoolVel<VelButton>>(AppSettings::PrefabAppButton(), GetTransform());

    engine::Ref<HolderItemsList> self(this);
    listener = flow::GameEvents::AddListener([self](const flow::GameEventMessage& msg) {
        if (auto* holder = self.Get()) holder->OnGameEventMessage(msg);
    });

    PreloadOverTicks([self](int count) {
        if (!self || !self->poolBtns || self->poolBtns->IsDisposed()) return;
        self->poolBtns->PreloadAsync(count, 1).Subscribe([](rx::Unit) {}).AddTo(self->Owner());
    });
}

void HolderItemsList::OnDestroy() {
    BaseHolder::OnDestroy();
    flow::GameEvents::RemoveListener(listener);
    if (poolBtns) poolBtns->Dispose();
}

void HolderItemsList::OnGameEventMessage(const flow::GameEventMessage& msg) {
    if (msg.EventName() != AppSettings::EVENT_GO_TO_ITEMS_LIST) return;
    ::ContentWizard* wizard = ContentWizard();
    if (!wizard || wizard->Stack().empty()) return;
    if (auto* section = dynamic_cast<SectionItem*>(wizard->Stack().top().Get())) sectionItem = section;
}

void HolderItemsList::OnStartShow() {
    BaseHolder::OnStartShow();
    ReturnButtons();
    if (SectionItem* section = sectionItem.Get()) Fill(section);
}

void HolderItemsList::OnFinishHide() {
    BaseHolder::OnFinishHide();
    ReturnButtons();
}

void HolderItemsList::ReturnButtons() {
    StopFilling();
    for (auto& button : btns)
        if (button) poolBtns->Return(button.Get());
    btns.clear();
}

void HolderItemsList::Fill(SectionItem* section) {
    engine::Ref<HolderItemsList> self(this);
    engine::Ref<SectionItem> filled(section);
    StartFilling(
        static_cast<int>(section->FillingItems().size()),
        [self, filled](std::int64_t i) {
            if (!self || !filled) return;
            const auto& children = filled->FillingItems();
            if (i >= static_cast<std::int64_t>(children.size())) return;
            VelButton* button = self->poolBtns->Rent();
            button->Configurate(children[static_cast<std::size_t>(i)].Get());
            self->btns.emplace_back(button);
        },
        [self, filled] {
            if (self && self->sectionItem == filled) self->sectionItem.Reset();
        },
        [self] { return self && self->Owner()->ActiveInHierarchy(); });
}

}  // namespace Vellor::Holders
