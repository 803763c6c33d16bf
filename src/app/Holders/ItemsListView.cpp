/*
 * Shows a section's items as a scrolling column of pooled buttons. A navigation event stores the
 * section, and the next start of a show uses it, either through Fill, which adds rows step by
 * step, or through ShowAt, which restores a saved offset. Once SpreadRest has run, FollowView
 * decides which rows hold a button. From then on btns is an unbroken run of rows beginning at
 * firstRow, and the two spacers account for the others. ReturnButtons resets all this, stopping
 * the filling and the following before the buttons go back.
 */
#include "app/Holders/ItemsListView.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "engine/SceneObject.h"
#include "flow/GameEvents.h"
#include "rx/Timers.h"
#include "ui/Layout.h"
#include "ui/RectTransform.h"
#include "ui/ScrollView.h"

#include <algorithm>
#include <cmath>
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
    // The scroll and frame callbacks stop before the pool is disposed, because FollowView rents
    // from it and returns to it.
    following.Dispose();
    flow::GameEvents::RemoveListener(listener);
    if (poolBtns) poolBtns->Dispose();
}

void HolderItemsList::OnGameEventMessage(const flow::GameEventMessage& msg) {
    if (msg.EventName() != AppSettings::EVENT_GO_TO_ITEMS_LIST) return;
    ::ContentWizard* wizard = ContentWizard();
    if (!wizard || wizard->Stack().empty()) return;
    // A top item that is not a section leaves the earlier sectionItem in place.
    if (auto* section = dynamic_cast<SectionItem*>(wizard->Stack().top().Get())) sectionItem = section;
}

void HolderItemsList::OnStartShow() {
    BaseHolder::OnStartShow();
    ReturnButtons();
    SectionItem* section = sectionItem.Get();
    ::ContentWizard* wizard = ContentWizard();
    shownSection = section;
    shownDepth = wizard ? wizard->Stack().size() : 0;
    if (!section) return;
    // Back to a list left for an item below it: where it was, not from the top.
    if (shownDepth < left.size() && left[shownDepth].section == section && left[shownDepth].offset > 0 &&
        ShowAt(section, left[shownDepth].offset))
        return;
    // Also reached when ShowAt refuses; it does so before changing anything, so filling starts
    // from the state ReturnButtons left.
    Fill(section);
}

void HolderItemsList::OnStartHide() {
    BaseHolder::OnStartHide();
    ::ContentWizard* wizard = ContentWizard();
    const std::size_t depth = wizard ? wizard->Stack().size() : 0;
    // Deeper: this list is kept where it is for the way back. Back (or elsewhere): what
    // was kept from this depth on is forgotten.
    left.resize(std::min(left.size(), shownDepth));
    // A list shown at depth 1 with an item opened from it sees depth 2 here, so left grows to two
    // entries and left[1] takes the offset. Slots added below it have no section and so match no
    // list in OnStartShow.
    if (depth > shownDepth && shownSection && RectTransform()) {
        left.resize(shownDepth + 1);
        left[shownDepth] = {shownSection, RectTransform()->AnchoredPosition().y};
    }
}

bool HolderItemsList::ShowAt(SectionItem* section, float offset) {
    const int count = static_cast<int>(section->FillingItems().size());
    int first = 0, last = 0;
    ui::RectTransform* rect = RectTransform();
    // Only the answer counts here, not the range: it needs a rowHeight, which survives from an
    // earlier filling because ReturnButtons does not clear it.
    if (!rect || !RowsInView(count, first, last)) return false;
    rect->AnchoredPosition({rect->AnchoredPosition().x, offset});
    sectionItem = section;
    spreadSection = section;
    // With 0 rows made, the lower spacer first stands for the whole list; FollowView then swaps in
    // buttons for the rows at the offset set above.
    SpreadRest(0);
    FollowView();
    return true;
}

void HolderItemsList::OnFinishHide() {
    BaseHolder::OnFinishHide();
    ReturnButtons();
}

void HolderItemsList::ReturnButtons() {
    StopFilling();
    following.Set({});
    spreadSection.Reset();
    firstRow = rowCount = 0;
    for (auto& button : btns)
        if (button) poolBtns->Return(button.Get());
    btns.clear();
    SetSpacer(rowsAbove, "RowsAbove", 0);
    SetSpacer(rowsBelow, "RowsBelow", 0);
}

void HolderItemsList::Fill(SectionItem* section) {
    engine::Ref<HolderItemsList> self(this);
    engine::Ref<SectionItem> filled(section);
    StartFilling(
        static_cast<int>(section->FillingItems().size()),
        [self, filled](std::int64_t i) {
            if (!self || !filled || self->spreadSection) return;
            const int count = static_cast<int>(filled->FillingItems().size());
            if (i >= count) return;
            int first = 0, last = 0;
            // While rowHeight is 0 RowsInView answers false, so the first row is made regardless
            // and supplies the height. If rows 0 to 4 meet the view, last is 5 and step 5 spreads
            // the rest.
            if (self->RowsInView(count, first, last) && i >= last) {
                self->spreadSection = filled;
                self->SpreadRest(static_cast<int>(i));
                return;
            }
            self->MakeRow(static_cast<int>(i), false);
        },
        [self, filled] {
            if (self && self->sectionItem == filled) self->sectionItem.Reset();
        },
        [self] { return self && !self->spreadSection && self->Owner()->ActiveInHierarchy(); });
}

void HolderItemsList::MakeRow(int row, bool atTop) {
    // sectionItem may already name the next list to show, so the spread section takes precedence.
    SectionItem* section = spreadSection ? spreadSection.Get() : sectionItem.Get();
    const auto& children = section->FillingItems();
    VelButton* button = poolBtns->Rent();
    button->Configurate(row < static_cast<int>(children.size()) ? children[static_cast<std::size_t>(row)].Get() : nullptr);
    // Rented buttons come last among the holder's children: next to their neighbour row.
    engine::Transform* placed = button->GetTransform();
    if (!btns.empty()) {
        const int at = (atTop ? btns.front() : btns.back())->GetTransform()->GetSiblingIndex();
        // With the front button at index 4, a new top row takes 4 and pushes it to 5; below a last
        // button at 9, the new row takes 10.
        placed->SetSiblingIndex(atTop ? at : at + 1);
    } else if (rowsBelow) {
        placed->SetSiblingIndex(rowsBelow->GetTransform()->GetSiblingIndex());
    }
    if (atTop) btns.emplace(btns.begin(), button);
    else btns.emplace_back(button);
    if (rowHeight <= 0)
        if (ui::RectTransform* rect = ui::RectOf(button)) rowHeight = rect->Height();
}

bool HolderItemsList::RowsInView(int count, int& first, int& last) {
    auto* column = GetComponent<ui::VerticalLayoutGroup>();
    ui::ScrollView* scroll = ScrollRect();
    ui::RectTransform* rect = RectTransform();
    ui::RectTransform* view = scroll ? scroll->Viewport() : nullptr;
    if (!column || !column->IsActiveAndEnabled() || !rect || !view || rowHeight <= 0) return false;
    const float scale = rect->LossyScale().y;
    // Written this way, the test also rejects NaN, and it keeps the code below from dividing by
    // zero.
    if (!(scale > 0)) return false;
    const engine::Rect viewport = view->WorldRect(), content = rect->WorldRect();
    // The viewport in the column's units, from the column's top edge down.
    const float top = (content.YMax() - viewport.YMax()) / scale;
    const float bottom = top + viewport.height / scale;
    const float pitch = rowHeight + column->Spacing();
    const float origin = column->Padding().top;
    // With rows 90 high, spacing 10 and padding 20, a view from 250 to 650 gives 2.3 and 6.3,
    // hence rows 2 to 6 (last is 7). Rounding outwards keeps partly visible rows.
    first = std::clamp(static_cast<int>(std::floor((top - origin) / pitch)), 0, count);
    last = std::clamp(static_cast<int>(std::ceil((bottom - origin) / pitch)), first, count);
    return true;
}

void HolderItemsList::SpreadRest(int row) {
    rowCount = static_cast<int>(spreadSection->FillingItems().size());
    firstRow = 0;
    SetSpacer(rowsAbove, "RowsAbove", 0);
    SetSpacer(rowsBelow, "RowsBelow", rowCount - row);
    if (sectionItem == spreadSection) sectionItem.Reset();

    // The rows follow every move of the scroll view at once, and anything else that moves
    // the column (a resize, a direct write of its position) by the next frame.
    engine::Ref<HolderItemsList> self(this);
    // Both callers get here only after RowsInView returned true, which requires a scroll view.
    engine::Ref<ui::ScrollView> scroll(ScrollRect());
    auto handle = scroll->OnValueChanged().Add([self](engine::Vector2) {
        if (self) self->FollowView();
    });
    rx::Subscription frames = rx::EveryUpdate().Subscribe([self](std::int64_t) {
        if (self) self->FollowView();
    });
    following.Set(rx::CreateDisposable([scroll, handle, frames]() mutable {
        frames.Dispose();
        if (scroll) scroll->OnValueChanged().Remove(handle);
    }));
}

void HolderItemsList::FollowView() {
    if (!spreadSection) return;
    // A section that shrank while shown lowers the count; one that grew does not raise it.
    rowCount = std::min(rowCount, static_cast<int>(spreadSection->FillingItems().size()));
    if (!btns.empty())
        if (ui::RectTransform* rect = ui::RectOf(btns.front().Get()); rect && rect->Height() > 0) rowHeight = rect->Height();
    int first = 0, last = 0;
    if (!RowsInView(rowCount, first, last)) return;
    int end = firstRow + static_cast<int>(btns.size());
    if (first == firstRow && last == end) return;  // nothing moved into or out of view
    // Rows are returned before new ones are rented, so a scroll can reuse the same buttons. Going
    // from rows 2 to 8 to the range [5, 12) drops 2, 3 and 4 here, and rows 9, 10 and 11 are made
    // below.
    while (!btns.empty() && (firstRow < first || firstRow >= last)) {
        if (btns.front()) poolBtns->Return(btns.front().Get());
        btns.erase(btns.begin());
        ++firstRow;
    }
    end = firstRow + static_cast<int>(btns.size());
    while (!btns.empty() && (end > last || end <= first)) {
        if (btns.back()) poolBtns->Return(btns.back().Get());
        btns.pop_back();
        --end;
    }
    // After a jump beyond the old rows, say to [50, 57), nothing is left to extend; restarting at
    // first avoids making every row in between.
    if (btns.empty()) firstRow = end = first;
    while (firstRow > first) MakeRow(--firstRow, true);
    while (end < last) MakeRow(end++, false);
    SetSpacer(rowsAbove, "RowsAbove", firstRow);
    SetSpacer(rowsBelow, "RowsBelow", rowCount - end);
}

void HolderItemsList::SetSpacer(engine::Ref<engine::SceneObject>& spacer, const char* name, int rows) {
    if (rows <= 0) {
        if (spacer && spacer->ActiveSelf()) spacer->SetActive(false);
        return;
    }
    auto* column = GetComponent<ui::VerticalLayoutGroup>();
    const float spacing = column ? column->Spacing() : 0;
    if (!spacer) {
        spacer = ui::CreateUiObject(name, GetTransform());
        spacer->AddComponent<ui::LayoutElement>();
        // Above every button, or below every button.
        if (&spacer == &rowsAbove) spacer->GetTransform()->SetSiblingIndex(0);
    }
    // The group puts spacing between the spacer and its neighbour, as between two rows.
    const float height = static_cast<float>(rows) * (rowHeight + spacing) - spacing;
    // Three rows of 90 with spacing 10 give 290: two inner gaps, while the third comes from the
    // group.
    spacer->GetComponent<ui::LayoutElement>()->PreferredHeight(height);
    spacer->GetComponent<ui::LayoutElement>()->MinHeight(height);
    if (ui::RectTransform* rect = ui::RectOf(spacer.Get()); rect && rect->Height() != height) rect->Height(height);
    if (!spacer->ActiveSelf()) spacer->SetActive(true);
}

}  // namespace Vellor::Holders
