#include "app/Holders/ItemView.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/ReadingPlace.h"
#include "engine/SceneObject.h"
#include "flow/GameEvents.h"
#include "rx/Timers.h"
#include "ui/Layout.h"
#include "ui/RectTransform.h"
#include "ui/ScrollView.h"

#include <algorithm>
#include <utility>


namespace Vellor::Holders {

using Vellor::Contents::ContentItem;
using namespace Vellor::UI;

namespace {

template <class T>
void ReturnAll(Pools::PoolVel<T>& pool, std::vector<engine::Ref<T>>& rented) {
    for (auto& widget : rented)
        if (widget) pool.Return(widget.Get());
    rented.clear();
}

template <class T>
void Preload(Pools::PoolVel<T>& pool, int count, engine::Object* owner) {
    if (!pool.IsDisposed()) pool.PreloadAsync(count, 1).Subscribe([](rx::Unit) {}).AddTo(owner);
}

}  // namespace

HolderItemView::~HolderItemView() = default;

void HolderItemView::OnCreate() {
    poolDescription = std::make_unique<Pools::PoolVel<VelDescription>>(AppSettings::PrefabDescription(), GetTransform());
    poolNotice = std::make_unique<Pools::PoolVel<VelNotice>>(AppSettings::PrefabNotice(), GetTransform());
    poolPicture = std::make_unique<Pools::PoolVel<VelPicture>>(AppSettings::PrefabPicture(), GetTransform());
    poolVideo = std::make_unique<Pools::PoolVel<VelVideo>>(AppSettings::PrefabVideo(), GetTransform());

    engine::Ref<HolderItemView> self(this);
    listener = flow::GameEvents::AddListener([self](const flow::GameEventMessage& msg) {
        if (auto* holder = self.Get()) holder->OnGameEventMessage(msg);
    });

    PreloadOverTicks([self](int count) {
        if (!self) return;
        engine::Object* bindTo = self->Owner();
        Preload(*self->poolDescription, count, bindTo);
        Preload(*self->poolNotice, count, bindTo);
        Preload(*self->poolPicture, count, bindTo);
        Preload(*self->poolVideo, count, bindTo);
    });
}

void HolderItemView::OnDestroy() {
    BaseHolder::OnDestroy();
    flow::GameEvents::RemoveListener(listener);
    if (poolDescription) poolDescription->Dispose();
    if (poolNotice) poolNotice->Dispose();
    if (poolPicture) poolPicture->Dispose();
    if (poolVideo) poolVideo->Dispose();
}

void HolderItemView::OnGameEventMessage(const flow::GameEventMessage& msg) {
    if (msg.EventName() != AppSettings::EVENT_GO_TO_ITEM_VIEW) return;
    ::ContentWizard* wizard = ContentWizard();
    if (!wizard || wizard->Stack().empty()) return;
    if (auto* page = dynamic_cast<ContentItem*>(wizard->Stack().top().Get())) contentItem = page;
}

void HolderItemView::OnStartShow() {
    BaseHolder::OnStartShow();
    ::ContentWizard* wizard = ContentWizard();
    shownDepth = wizard ? wizard->Stack().size() : 0;
    // Every show is expected to follow a hide, which gave the widgets back.
    if (ContentItem* page = contentItem.Get()) Fill(page);
}

void HolderItemView::OnFinishShow() {
    BaseHolder::OnFinishShow();
    ui::ScrollView* scroll = ScrollRect();
    if (!scroll || scrollListener) return;
    engine::Ref<HolderItemView> self(this);
    scrollListener = scroll->OnValueChanged().Add([self](engine::Vector2) {
        HolderItemView* holder = self.Get();
        if (!holder || !holder->RectTransform()) return;
        ReadingPlace::Scrolled(holder->shownPage.Get(), holder->RectTransform()->AnchoredPosition().y);
    });
}

void HolderItemView::OnStartHide() {
    BaseHolder::OnStartHide();
    // Deeper (a link to another page): this page keeps its offset for the way back. Back
    // (or elsewhere): what was kept from this depth on is forgotten.
    ::ContentWizard* wizard = ContentWizard();
    const std::size_t depth = wizard ? wizard->Stack().size() : 0;
    left.resize(std::min(left.size(), shownDepth));
    if (depth > shownDepth && shownPage && RectTransform()) {
        left.resize(shownDepth + 1);
        left[shownDepth] = {shownPage, RectTransform()->AnchoredPosition().y};
    }
    if (ui::ScrollView* scroll = ScrollRect(); scroll && scrollListener) scroll->OnValueChanged().Remove(scrollListener);
    scrollListener = 0;
}

void HolderItemView::OnFinishHide() {
    BaseHolder::OnFinishHide();
    ReturnWidgets();
}

void HolderItemView::ReturnWidgets() {
    StopFilling();
    ReturnAll(*poolDescription, descriptions);
    ReturnAll(*poolNotice, notices);
    ReturnAll(*poolPicture, pictures);
    ReturnAll(*poolVideo, videos);
}

void HolderItemView::Fill(ContentItem* page) {
    engine::Ref<HolderItemView> self(this);
    engine::Ref<ContentItem> filled(page);
    nextBlock = 0;
    lastMade.Reset();
    madeBefore.Reset();
    shownPage = page;
    restoreOffset = ReadingPlace::TakeScroll(page);
    if (!restoreOffset && shownDepth < left.size() && left[shownDepth].page == page && left[shownDepth].offset > 0)
        restoreOffset = left[shownDepth].offset;
    const int count = static_cast<int>(page->Info().size());
    StartFilling(
        count,
        [self, filled](std::int64_t) {
            if (!self || !filled) return;
            const ContentItem::Blocks& blocks = filled->Info();
            // Block by block while the page's first screen fills; below it, a batch a tick.
            // A page to be put at an offset fills in batches: its first screen is further down.
            const std::size_t batch = self->restoreOffset || self->ViewIsFull() ? BLOCKS_PER_TICK_BELOW_VIEW : 1;
            for (std::size_t made = 0; made < batch && self->nextBlock < blocks.size(); ++made)
                self->MakeBlock(*blocks[self->nextBlock++]);
        },
        [self, filled] {
            if (!self) return;
            if (self->contentItem == filled) self->contentItem.Reset();
            self->RelayoutNextFrame();
            if (std::optional<float> offset = std::exchange(self->restoreOffset, std::nullopt)) self->ScrollToAfterLayout(*offset);
        },
        [self, filled, count] { return self && filled && self->nextBlock < static_cast<std::size_t>(count); });
}

bool HolderItemView::ViewIsFull() {
    // The block made the tick before the last has its final height and place by now (its
    // fit ran the frame after it was made, then the layout pass): the first screen is full
    // once that block reaches the viewport's bottom.
    ui::ScrollView* scroll = ScrollRect();
    ui::RectTransform* view = scroll ? scroll->Viewport() : nullptr;
    ui::RectTransform* last = madeBefore ? ui::RectOf(madeBefore.Get()) : nullptr;
    if (!view || !last) return false;
    return last->WorldRect().y <= view->WorldRect().y;
}

void HolderItemView::MakeBlock(const ContentItem::BaseType& block) {
    const bool extended = ::ContentWizard::IsCanShowExtendedContent();
    engine::Component* made = nullptr;
    const char* name = nullptr;
    if (auto* description = dynamic_cast<const ContentItem::Description*>(&block)) {
        VelDescription* widget = poolDescription->Rent();
        widget->TextContent(block.GetContent<std::string>(), description->direction);
        descriptions.emplace_back(widget);
        made = widget, name = "Description";
    } else if (auto* notice = dynamic_cast<const ContentItem::Notice*>(&block)) {
        VelNotice* widget = poolNotice->Rent();
        widget->TextContent(block.GetContent<std::string>(), notice->direction);
        notices.emplace_back(widget);
        made = widget, name = "Notice";
    } else if (dynamic_cast<const ContentItem::Picture*>(&block)) {
        if (!extended) return;
        VelPicture* widget = poolPicture->Rent();
        widget->Picture(block.GetContent<engine::Ref<engine::Sprite>>().Get());
        pictures.emplace_back(widget);
        made = widget, name = "Picture";
    } else if (dynamic_cast<const ContentItem::Video*>(&block)) {
        if (!extended) return;
        VelVideo* widget = poolVideo->Rent();
        widget->Video(block.GetContent<engine::Ref<engine::VideoClip>>().Get());
        videos.emplace_back(widget);
        made = widget, name = "Video";
    }
    if (made) {
        made->Owner()->Name(name);
        madeBefore = lastMade;
        lastMade = made;
    }
}

void HolderItemView::ScrollToAfterLayout(float offset) {
    // The last block fits its height on the next frame and the column is laid out anew on
    // the one after (RelayoutNextFrame): the offset goes on then, and the scroll view keeps
    // it inside the page.
    engine::Ref<HolderItemView> self(this);
    engine::Ref<ContentItem> page = shownPage;
    rx::NextFrame()
        .DelayFrame(1)
        .Subscribe([self, page, offset](rx::Unit) {
            HolderItemView* holder = self.Get();
            ui::RectTransform* rect = holder ? holder->RectTransform() : nullptr;
            if (!rect || holder->shownPage != page) return;
            rect->AnchoredPosition({rect->AnchoredPosition().x, offset});
            ReadingPlace::Scrolled(page.Get(), offset);
        })
        .AddTo(this);
}

void HolderItemView::RelayoutNextFrame() {
    // One rebuild of the column after the last block instead of one per block.
    engine::Ref<HolderItemView> self(this);
    rx::Subscription step = rx::NextFrame().Subscribe([self](rx::Unit) {
        if (!self) return;
        if (auto* column = self->GetComponent<ui::VerticalLayoutGroup>()) {
            column->Enabled(false);
            column->Enabled(true);
        }
    });
    step.AddTo(this);
}

}  // namespace Vellor::Holders
