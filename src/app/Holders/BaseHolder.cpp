/*
 * Runs a scroll-based screen's show and hide steps and spreads its widget creation over timer
 * ticks. The four hooks reach the scroll view and rectangle through two cached lookups and skip
 * whichever is missing. Both tick loops share one period, but a preload is tied to the scene
 * object with no handle kept, while a filling sits in a single slot that the next filling,
 * StopFilling or OnDestroy clears.
 */
#include "app/Holders/BaseHolder.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "engine/SceneObject.h"
#include "rx/Timers.h"
#include "ui/RectTransform.h"
#include "ui/ScrollView.h"

namespace Vellor::Holders {

namespace {
constexpr engine::Vector2 TOP_LEFT{0, 1};

engine::Micros Tick() { return std::chrono::milliseconds(AppSettings::DelayInstantiateContentPrefabsInMS()); }
}  // namespace

ui::ScrollView* BaseHolder::ScrollRect() {
    // A dead or never found reference is looked up again on each call, so a scroll view that
    // appears later is still picked up.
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

void BaseHolder::PreloadOverTicks(std::function<void(int count)> preload) {
    const int count = AppSettings::CountObjectInInitialPool();
    // Each tick passes the full count, not its index: with a count of 3, preload(3) runs three
    // times.
    rx::Timer(engine::Micros{0}, Tick())
        .Take(count)
        .Subscribe([preload = std::move(preload), count](std::int64_t) { preload(count); })
        .AddTo(Owner());
}

void BaseHolder::StartFilling(int count, std::function<void(std::int64_t)> step, std::function<void()> done,
                              std::function<bool()> keepGoing) {
    rx::Observable<std::int64_t> ticks = rx::Timer(engine::Micros{0}, Tick()).Take(count);
    if (keepGoing) ticks = ticks.TakeWhile([keepGoing = std::move(keepGoing)](std::int64_t) { return keepGoing(); });
    filling.Set(ticks.Subscribe(std::move(step), std::move(done)).AddTo(this));
}

// Empties the slot but leaves it usable for the next StartFilling, unlike the Dispose in
// OnDestroy.
void BaseHolder::StopFilling() { filling.Set({}); }

void BaseHolder::OnDestroy() { filling.Dispose(); }

}  // namespace Vellor::Holders
