/*
 * Keeps a long vertical list on screen with row objects for just the indices in view, asking a
 * callback for each row as it appears. The row count and the heights measured so far feed the
 * prefix sums in tops, which give the content height, the visible range and the place of each row.
 * Methods that change the count, the scroll offset or the shown rows update that shared state
 * first and then call Refresh, which parks, requests, measures and places rows. A template has to
 * be registered before a row can be made from it, and no row appears until InitListView has
 * supplied the provider.
 */
#include "ui/ListView.h"

#include "ui/RectTransform.h"
#include "ui/ScrollView.h"

#include <algorithm>

namespace ui {

namespace {

constexpr int MAX_SETTLE_ROUNDS = 64;  // re-measuring rounds of one refresh
constexpr int MOVE_ROUNDS = 3;         // a move is repeated while row heights become known

// Divisor that turns world distances into the units of the content's parent. A missing parent or a
// zero scale counts as 1, so the callers can divide without a check.
float ParentScaleY(const RectTransform& rt) {
    float s = rt.Parent() ? rt.Parent()->LossyScale().y : 1;
    return s == 0 ? 1 : s;
}

}  // namespace

// The clone takes over templates and spacing but no rows, parked or shown, since those belong to
// the source list. Count and provider start empty too, so it needs its own InitListView.
RecyclingListView::RecyclingListView(const RecyclingListView& other)
    : Cloneable(other), templates(), spacing(other.spacing) {
    for (const Template& t : other.templates) templates.push_back({t.object, t.name, t.height, {}});
}

// After the copy the templates still refer to the source's objects; the context swaps in the
// counterparts.
void RecyclingListView::RemapReferences(const engine::CloneContext& context) {
    for (Template& t : templates) t.object = context.Map(t.object);
}

ScrollView* RecyclingListView::Scroll() const { return GetComponent<ScrollView>(); }

RectTransform* RecyclingListView::ContentRect() const {
    ScrollView* s = Scroll();
    return s ? s->Content() : nullptr;
}

void RecyclingListView::AddTemplate(engine::SceneObject* rowTemplate) {
    if (!rowTemplate) return;
    // The height is read once, here, and stands in for unmeasured rows if this is the first
    // template. When two templates share a name, lookups by name stop at the first.
    RectTransform* rt = RectOf(rowTemplate);
    templates.push_back({rowTemplate, rowTemplate->Name(), rt ? rt->Height() : 0, {}});
    rowTemplate->SetActive(false);
}

float RecyclingListView::DefaultHeight() const { return templates.empty() ? 0 : templates.front().height; }

float RecyclingListView::ViewportHeight() const {
    ScrollView* s = Scroll();
    RectTransform* content = ContentRect();
    RectTransform* view = s ? s->Viewport() : nullptr;
    if (!view || !content) return 0;
    // A viewport 1920 high in world units under a parent scale of 2 gives 960 content units.
    return view->WorldRect().height / ParentScaleY(*content);
}

float RecyclingListView::ScrollOffset() const {
    ScrollView* s = Scroll();
    RectTransform* content = ContentRect();
    RectTransform* view = s ? s->Viewport() : nullptr;
    if (!view || !content) return 0;
    // World y grows upwards: content top 1500, view top 1200 and scale 1.5 give an offset of 200.
    // Content pulled below the view's top edge would give a negative value and reads as 0.
    return std::max(0.0f, (content->WorldRect().YMax() - view->WorldRect().YMax()) / ParentScaleY(*content));
}

void RecyclingListView::SetScrollOffset(float offset) {
    ScrollView* s = Scroll();
    RectTransform* content = ContentRect();
    RectTransform* view = s ? s->Viewport() : nullptr;
    if (!view || !content) return;
    // Unlike ScrollOffset this is not cut at 0, so content hanging 30 units too low (now = -30) is
    // moved up by the full 30 when offset 0 is asked for. The target itself is not limited to the
    // content's end; callers do that where they need it.
    float now = (content->WorldRect().YMax() - view->WorldRect().YMax()) / ParentScaleY(*content);
    engine::Vector2 p = content->AnchoredPosition();
    content->AnchoredPosition({p.x, p.y + (offset - now)});
}

void RecyclingListView::RecomputePositions() {
    // One entry more than there are rows, so the last one is the end of the list including a
    // trailing spacing. Heights {100, -1, 50} with fallback 80 and spacing 10 give {0, 110, 200,
    // 260}; the content height is then 260 - 10 = 250.
    tops.assign(static_cast<std::size_t>(itemCount) + 1, 0);
    float fallback = DefaultHeight();
    for (int i = 0; i < itemCount; ++i) {
        float h = heights[static_cast<std::size_t>(i)];
        tops[static_cast<std::size_t>(i) + 1] = tops[static_cast<std::size_t>(i)] + (h < 0 ? fallback : h) + spacing;
    }
    positionsDirty = false;
}

float RecyclingListView::ItemTop(int index) const {
    // Sums are rebuilt lazily, so a const query may have to do it. An index past the end yields
    // the list's end.
    if (positionsDirty) const_cast<RecyclingListView*>(this)->RecomputePositions();
    if (index <= 0 || tops.empty()) return 0;
    return tops[static_cast<std::size_t>(std::min(index, itemCount))];
}

void RecyclingListView::InitListView(int count, Provider rowProvider) {
    provider = std::move(rowProvider);
    // Old rows go to their pools before the list is cleared, so the new provider can get them back
    // from NewListViewItem.
    for (auto& s : shown)
        if (ListRow* r = s.row.Get()) Park(r);
    shown.clear();
    itemCount = std::max(0, count);
    // Earlier measurements say nothing about the new rows. The size must equal itemCount, because
    // RecomputePositions indexes heights up to it.
    heights.assign(static_cast<std::size_t>(itemCount), -1);
    positionsDirty = true;
    SetScrollOffset(0);
    Refresh();
}

ListRow* RecyclingListView::NewListViewItem(const std::string& templateName) {
    auto it = std::find_if(templates.begin(), templates.end(), [&](const Template& t) { return t.name == templateName; });
    if (it == templates.end()) return nullptr;
    // Takes the most recently parked row and drops refs to rows that died in the pool. A reused
    // row keeps its old content and its init mark, so the provider has to fill it again.
    while (!it->parked.empty()) {
        engine::Ref<ListRow> ref = it->parked.back();
        it->parked.pop_back();
        if (ListRow* row = ref.Get(); row && row->Owner() && !row->Owner()->IsDestroyRequested()) {
            row->Owner()->SetActive(true);
            return row;
        }
    }
    engine::SceneObject* original = it->object.Get();
    RectTransform* content = ContentRect();
    if (!original || !content) return nullptr;
    engine::SceneObject* copy = engine::SceneObject::Instantiate(*original, content, engine::WorldPositionStays::No);
    copy->SetActive(true);
    ListRow* row = copy->GetComponent<ListRow>();
    if (!row) row = copy->AddComponent<ListRow>();
    // Park finds the pool through this name.
    row->templateName = templateName;
    ++rowsMade;
    return row;
}

// Deactivates the row and files it under its template. The entry in shown is left to the caller,
// who must remove it, or the index would still count as shown. A row whose name matches no
// template is deactivated but not pooled.
void RecyclingListView::Park(ListRow* row) {
    row->itemIndex = -1;
    if (row->Owner()) row->Owner()->SetActive(false);
    for (Template& t : templates)
        if (t.name == row->templateName) {
            t.parked.emplace_back(row);
            return;
        }
}

void RecyclingListView::SetListItemCount(int count, bool resetPosition) {
    itemCount = std::max(0, count);
    // Surviving indices keep their measured heights; added ones start unmeasured.
    heights.resize(static_cast<std::size_t>(itemCount), -1);
    positionsDirty = true;
    std::erase_if(shown, [&](Shown& s) {
        ListRow* r = s.row.Get();
        if (!r) return true;
        // Without a reset, rows still in range stay as they are and the provider is not asked for
        // them again.
        if (resetPosition || s.index >= itemCount) {
            Park(r);
            return true;
        }
        return false;
    });
    if (resetPosition) SetScrollOffset(0);
    Refresh();
}

void RecyclingListView::MovePanelToItemIndex(int index, float offset) {
    if (itemCount == 0) return;
    index = std::clamp(index, 0, itemCount - 1);
    // Rows that become visible get measured, which moves the rows below them: repeat until
    // the place asked for no longer moves.
    for (int round = 0; round <= MOVE_ROUNDS; ++round) {
        if (positionsDirty) RecomputePositions();
        // The spacing after the last row is not part of the content.
        float total = std::max(0.0f, tops.back() - spacing);
        float range = std::max(0.0f, total - ViewportHeight());
        // Ten rows of 100 in a view of 300 leave a range of 700, so asking for row 9 (top 900)
        // stops at 700.
        float target = std::clamp(tops[static_cast<std::size_t>(index)] - offset, 0.0f, range);
        if (round > 0 && std::abs(ScrollOffset() - target) < 0.01f) break;
        // The last pass merely ends the loop, which makes at most MOVE_ROUNDS moves.
        if (round == MOVE_ROUNDS) break;
        SetScrollOffset(target);
        Refresh();
    }
}

void RecyclingListView::RefreshAllShownItem() {
    // Emptying shown makes Refresh ask the provider for each visible index. Since pools hand out
    // the last parked row first, an index may get a different row object than before.
    for (auto& s : shown)
        if (ListRow* r = s.row.Get()) Park(r);
    shown.clear();
    Refresh();
}

void RecyclingListView::RemoveFirstItems(int count) {
    count = std::clamp(count, 0, itemCount);
    if (count == 0) return;
    if (positionsDirty) RecomputePositions();
    // Both values must be read before heights shrinks. With rows of 100, spacing 10 and count 2,
    // removed is 220, so an offset of 500 becomes 280 and the same rows stay in view.
    const float removed = tops[static_cast<std::size_t>(count)];
    const float before = ScrollOffset();
    heights.erase(heights.begin(), heights.begin() + count);
    itemCount -= count;
    positionsDirty = true;
    std::erase_if(shown, [&](Shown& s) {
        ListRow* r = s.row.Get();
        if (!r) return true;
        if (s.index < count) {
            Park(r);
            return true;
        }
        // Surviving rows keep their objects; the index has to change both here and in the row, as
        // lookups use one and the provider's code may read the other.
        s.index -= count;
        r->itemIndex = s.index;
        return false;
    });
    // Set before Refresh, which picks the visible range from the offset. If the view stood inside
    // the removed part, it goes to the top.
    SetScrollOffset(std::max(0.0f, before - removed));
    Refresh();
}

bool RecyclingListView::IsScrolledToEnd(float tolerance) const {
    if (positionsDirty) const_cast<RecyclingListView*>(this)->RecomputePositions();
    const float total = std::max(0.0f, tops.empty() ? 0.0f : tops.back() - spacing);
    const float range = std::max(0.0f, total - ViewportHeight());
    return ScrollOffset() >= range - tolerance;
}

int RecyclingListView::FirstVisibleIndex() const {
    if (itemCount == 0) return 0;
    if (positionsDirty) const_cast<RecyclingListView*>(this)->RecomputePositions();
    const float top = ScrollOffset();
    // Finds the last row whose top is at or above the view's top. With tops {0, 110, 200, 260},
    // offset 110 gives row 1 and offset 105, in the gap, still row 0. The clamp covers offsets
    // beyond the end, where the extra last entry would be found.
    const int first = static_cast<int>(std::upper_bound(tops.begin(), tops.end(), top) - tops.begin()) - 1;
    return std::clamp(first, 0, itemCount - 1);
}

ListRow* RecyclingListView::GetShownItemByIndex(int index) const {
    for (const Shown& s : shown)
        if (s.index == index) return s.row.Get();
    return nullptr;
}

void RecyclingListView::Refresh() {
    RectTransform* content = ContentRect();
    // A provider may call methods that refresh; the nested call returns here instead of changing
    // shown while the outer one is walking through it.
    if (refreshing || !content) return;
    refreshing = true;
    // Repeats until no height changes. With template height 100, real height 50, no spacing and a
    // view of 300, the rounds ask for rows 0 to 2, then 3 and 4, then 5; the fourth finds nothing
    // new and stops.
    for (int round = 0; round < MAX_SETTLE_ROUNDS; ++round) {
        if (positionsDirty) RecomputePositions();
        float total = std::max(0.0f, tops.back() - spacing);
        if (std::abs(content->Height() - total) > 0.001f) {
            // Growing the content keeps its top where it is when its pivot is at the top; with
            // another pivot the offset is restored.
            float before = ScrollOffset();
            content->Height(total);
            SetScrollOffset(before);
        }
        float top = ScrollOffset();
        float bottom = top + ViewportHeight();
        // Visible rows: those whose extent meets [top, bottom).
        int first = static_cast<int>(std::upper_bound(tops.begin(), tops.end(), top) - tops.begin()) - 1;
        first = std::clamp(first, 0, std::max(0, itemCount - 1));
        int last = first;
        while (last + 1 < itemCount && tops[static_cast<std::size_t>(last) + 1] < bottom) ++last;
        // An empty range, so that all rows still shown are parked and none requested.
        if (itemCount == 0) first = 0, last = -1;

        // Rows that left the view go back to their pools before new ones are asked for.
        std::erase_if(shown, [&](Shown& s) {
            ListRow* r = s.row.Get();
            if (!r) return true;
            if (s.index < first || s.index > last) {
                Park(r);
                return true;
            }
            return false;
        });
        bool remeasured = false;
        for (int i = first; i <= last; ++i) {
            if (GetShownItemByIndex(i) || !provider) continue;
            inProvider = true;
            ListRow* row = provider(*this, i);
            inProvider = false;
            // The index stays out of shown, so the provider is asked again at the next refresh
            // while it is in view.
            if (!row) continue;
            row->itemIndex = i;
            shown.push_back({i, row});
            RectTransform* rt = RectOf(row);
            float h = rt ? rt->Height() : 0;
            // An unmeasured row holds -1 and so differs even if it matches the template's height.
            // Heights are taken just when a row is handed out; a later change to a shown row does
            // not reach the sums here.
            if (heights[static_cast<std::size_t>(i)] != h) {
                heights[static_cast<std::size_t>(i)] = h;
                positionsDirty = true;
                remeasured = true;
            }
        }
        if (!remeasured) break;
    }
    // Needed when the loop ran out of rounds right after a measurement.
    if (positionsDirty) RecomputePositions();
    // Place the shown rows: stretched across the content, from its top edge.
    for (const Shown& s : shown) {
        RectTransform* rt = RectOf(s.row.Get());
        if (!rt) continue;
        // Read before the anchors change, as the rectangle's height depends on them. With both
        // anchors on the top edge, the size delta's y is the height itself, and its 0 in x means
        // full width.
        float h = rt->Height();
        rt->AnchorMin({0, 1});
        rt->AnchorMax({1, 1});
        rt->Pivot({0.5f, 1});
        rt->SizeDelta({0, h});
        rt->AnchoredPosition({0, -tops[static_cast<std::size_t>(s.index)]});
    }
    refreshing = false;
}

void RecyclingListView::OnLateUpdate() {
    if (provider) Refresh();
}

// Lets go of the refs; the row objects themselves are not destroyed here.
void RecyclingListView::OnDestroy() { shown.clear(); }

}  // namespace ui
