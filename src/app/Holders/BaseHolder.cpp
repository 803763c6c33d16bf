#include "app/Holders/BaseHolder.h"

#include "app/ContentWizard.h"
#include "ui/RectTransform.h"
#include "ui/ScrollView.h"

namespace Vellor::Holders {

namespace {
constexpr engine::Vector2 TOP_LEFT{0, 1};
}

ui::ScrollView* BaseHolder::ScrollRect() {
    if (!scrollRect.IsAlive()) scrollRect = GetComponentInParent<ui::ScrollView>();
    return scrollRect.Get();
}

ui::RectTransform* BaseHolder::RectTransform() {
    if (!rectTransform.IsAlive()) rectTransform = dynamic_cast<ui::RectTransform*>(GetTransform());
    return rectTransform.Get();
}

void BaseHolder::OnStartShow() {
    if (ui::ScrollView* scroll = ScrollRect()) {
        scroll->Enabled(false);
        scroll->NormalizedPosition(TOP_LEFT);
    }
    if (ui::RectTransform* rect = RectTransform()) rect->AnchoredPosition({0, 0});
}

void BaseHolder::OnFinishShow() {
    if (ui::ScrollView* scroll = ScrollRect()) scroll->Enabled(true);
    if (::ContentWizard* wizard = ContentWizard()) wizard->OnFinishShow.Execute();
}

void BaseHolder::OnStartHide() {
    if (ui::ScrollView* scroll = ScrollRect()) scroll->Enabled(false);
}

void BaseHolder::OnFinishHide() {
    if (ui::ScrollView* scroll = ScrollRect()) scroll->NormalizedPosition(TOP_LEFT);
    if (ui::RectTransform* rect = RectTransform()) rect->AnchoredPosition({0, 0});
}

}  // namespace Vellor::Holders
