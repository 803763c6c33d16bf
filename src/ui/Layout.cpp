/*
 * Sizes and places rect transforms according to the layout groups, fitters and limits attached to
 * them. A change marks the outermost layout it belongs to, and RunLayoutPhase later applies the
 * limits, rebuilds the marked layouts and moves what stands below a bar. A rebuild finishes the
 * horizontal axis before the vertical one, because heights can depend on widths; on each axis,
 * values are gathered from the children up and sizes then handed out from the root down. The
 * marked layouts, the layout being rebuilt and the lists of limits are kept in the state that
 * detail::Run() returns.
 */
#include "ui/Layout.h"

#include "engine/SceneObject.h"
#include "ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui {

namespace {

constexpr int MAX_LAYOUT_ROUNDS = 8;  // marks made by a rebuild are rebuilt up to this often per pass

// The two-element arrays (`computed`, `childControl`, `childForceExpand`, `fit`) rely on
// Horizontal being 0 and Vertical 1.
int Index(Axis axis) { return static_cast<int>(axis); }

RectTransform* ParentRect(const RectTransform& rt) { return RectTransform::AsRect(rt.Parent()); }

// The group of a rectangle's object, when it is active and enabled.
LayoutGroup* ActiveGroup(const RectTransform* rt) {
    if (!rt) return nullptr;
    LayoutGroup* g = rt->GetParts().group;
    return g && g->IsActiveAndEnabled() ? g : nullptr;
}
ContentSizeFitter* ActiveFitter(const RectTransform* rt) {
    if (!rt) return nullptr;
    ContentSizeFitter* f = rt->GetParts().fitter;
    return f && f->IsActiveAndEnabled() ? f : nullptr;
}

// The children a group lays out: active rect transforms that do not ignore layout.
std::vector<RectTransform*> LayoutChildren(const RectTransform& parent) {
    std::vector<RectTransform*> out;
    out.reserve(parent.Children().size());
    for (engine::Transform* t : parent.Children()) {
        auto* rt = RectTransform::AsRect(t);
        // A child left out here gets neither room nor spacing from the group, and its placement is
        // not touched.
        if (!rt || !rt->Owner()->ActiveInHierarchy() || LayoutRebuilder::IgnoresLayout(*rt)) continue;
        out.push_back(rt);
    }
    return out;
}

// Where the layout that `rect` takes part in starts: up the chain while the parent lays out
// its children or sizes itself.
RectTransform* LayoutRoot(RectTransform* rect) {
    RectTransform* root = rect;
    for (RectTransform* p = ParentRect(*rect); p; p = ParentRect(*p)) {
        // Only an active group carries the climb on; a parent with just a fitter ends it. Without
        // a group above, the root is the rectangle itself.
        if (!ActiveGroup(p)) break;
        root = p;
    }
    return root;
}

// Children come first, since a group's values are made from those its children have just computed.
// A node without an active group ends the descent, so a group further down below a plain rectangle
// is a layout of its own.
void CalculateTree(RectTransform& node, Axis axis) {
    LayoutGroup* group = ActiveGroup(&node);
    if (!group) return;
    for (RectTransform* child : LayoutChildren(node)) CalculateTree(*child, axis);
    group->CalculateLayoutInput(axis);
}

// Runs from the outside in. The fitter settles this node's size before its group shares that size
// out, and the children are placed before their own groups read the widths or heights they were
// given.
void SetTree(RectTransform& node, Axis axis) {
    if (ContentSizeFitter* fitter = ActiveFitter(&node)) fitter->Fit(axis);
    LayoutGroup* group = ActiveGroup(&node);
    if (!group) return;
    group->SetChildrenAlongAxis(axis);
    for (RectTransform* child : LayoutChildren(node))
        if (ActiveGroup(child) || ActiveFitter(child)) SetTree(*child, axis);
}

// The vertical round reads widths that the horizontal one has set, such as a grid's column count
// or the line breaks of a flow, so the axes can't be swapped or merged.
void Rebuild(RectTransform& root) {
    for (Axis axis : {Axis::Horizontal, Axis::Vertical}) {
        CalculateTree(root, axis);
        SetTree(root, axis);
    }
}

int Depth(const engine::Transform* t) {
    int d = 0;
    for (; t; t = t->Parent()) ++d;
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// LayoutRebuilder

bool LayoutRebuilder::IgnoresLayout(const RectTransform& rect) {
    const LayoutElement* e = rect.GetParts().element;
    return e && e->IsActiveAndEnabled() && e->IgnoreLayout();
}

// Takes the greatest of each value over the enabled sources; an enabled LayoutElement then
// replaces, rather than raises, what it sets. With sources preferring 80 and 50 the result is 80;
// a preferred width of 60 on the element makes it 60, and a minimum of 70 beside it lifts the
// preferred value to 70.
LayoutValues LayoutRebuilder::GetValues(const RectTransform& rect, Axis axis) {
    LayoutValues v;
    const RectTransform::Parts& parts = rect.GetParts();
    // `sources` and `sourceComponents` run in parallel: the same index is the same component, seen
    // once for its values and once for its enabled state.
    for (std::size_t i = 0; i < parts.sources.size(); ++i) {
        if (!parts.sourceComponents[i]->IsActiveAndEnabled()) continue;
        LayoutValues s = parts.sources[i]->GetLayoutValues(axis);
        v.min = std::max(v.min, s.min);
        v.preferred = std::max(v.preferred, s.preferred);
        v.flexible = std::max(v.flexible, s.flexible);
    }
    const LayoutElement* overrides = parts.element && parts.element->IsActiveAndEnabled() ? parts.element : nullptr;
    if (overrides) {
        bool h = axis == Axis::Horizontal;
        float mn = h ? overrides->MinWidth() : overrides->MinHeight();
        float pr = h ? overrides->PreferredWidth() : overrides->PreferredHeight();
        float fl = h ? overrides->FlexibleWidth() : overrides->FlexibleHeight();
        // A negative value means not set. Zero is a setting and can take a source's minimum away.
        if (mn >= 0) v.min = mn;
        if (pr >= 0) v.preferred = pr;
        if (fl >= 0) v.flexible = fl;
    }
    v.preferred = std::max(v.preferred, v.min);
    return v;
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    if (!rect || !rect->Owner()) return;
    auto& st = detail::Run();
    RectTransform* root = LayoutRoot(rect);
    const RectTransform::Parts& parts = root->GetParts();
    // A root with neither a group nor a fitter has nothing to rebuild.
    if (!parts.group && !parts.fitter) return;
    // A mark for the layout being rebuilt right now is already taken care of by that rebuild.
    if (st.inLayoutPass && st.rebuilding == root) return;
    // Keeps one entry per root, however many changes are made before the next pass.
    for (auto& r : st.dirtyLayouts)
        if (r.Get() == root) return;
    st.dirtyLayouts.emplace_back(root);
}

// Rebuilds from the given rectangle itself, without climbing to its layout root, and leaves a
// waiting mark in the list. The previous state is put back at the end, so the call also works in
// the middle of a pass.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (!rect) return;
    auto& st = detail::Run();
    RectTransform* previous = st.rebuilding;
    bool wasInPass = st.inLayoutPass;
    st.inLayoutPass = true;
    st.rebuilding = rect;
    Rebuild(*rect);
    st.rebuilding = previous;
    st.inLayoutPass = wasInPass;
}

int LayoutRebuilder::RunPass() {
    auto& st = detail::Run();
    // A call from inside a pass or a forced rebuild does nothing; marks made there wait in the
    // list.
    if (st.inLayoutPass) return 0;
    int rebuilt = 0;
    st.inLayoutPass = true;
    // Marks still left after the last round stay in the list for the next pass, so layouts that
    // keep marking each other can't hold up the frame for good.
    for (int round = 0; round < MAX_LAYOUT_ROUNDS && !st.dirtyLayouts.empty(); ++round) {
        std::vector<engine::Ref<RectTransform>> batch;
        // Emptying the list first lets marks made while this batch is rebuilt gather for the next
        // round, without changing what is being walked.
        batch.swap(st.dirtyLayouts);
        std::vector<RectTransform*> roots;
        // Marks of destroyed or inactive roots are dropped; the OnEnable of a group or fitter
        // makes a new one.
        for (auto& r : batch)
            if (RectTransform* rt = r.Get(); rt && rt->Owner()->ActiveInHierarchy()) roots.push_back(rt);
        // Outer layouts first: an inner one may be resized by them.
        std::stable_sort(roots.begin(), roots.end(),
                         [](RectTransform* a, RectTransform* b) { return Depth(a) < Depth(b); });
        for (RectTransform* rt : roots) {
            // A root may have become part of a larger layout since it was marked.
            RectTransform* root = LayoutRoot(rt);
            // Placing children can mark this same root again; MarkLayoutForRebuild compares with
            // this and ignores such marks.
            st.rebuilding = root;
            Rebuild(*root);
            ++rebuilt;
        }
        st.rebuilding = nullptr;
    }
    st.inLayoutPass = false;
    return rebuilt;
}

// ---------------------------------------------------------------------------------------
// LayoutElement

void LayoutElement::Set(float& field, float v) {
    // Setting the same value again costs no rebuild.
    if (field == v) return;
    field = v;
    if (RectTransform* rt = RectOf(this)) rt->MarkLayoutDirty();
}

void LayoutElement::IgnoreLayout(bool v) {
    if (ignoreLayout == v) return;
    ignoreLayout = v;
    // The parent is marked rather than the element: its group has to close the gap or make room.
    if (auto* p = RectOf(this) ? RectTransform::AsRect(RectOf(this)->Parent()) : nullptr) p->MarkLayoutDirty();
}

void LayoutElement::OnEnable() {
    if (RectTransform* rt = RectOf(this)) rt->MarkLayoutDirty();
}
void LayoutElement::OnDisable() {
    if (RectTransform* rt = RectOf(this)) rt->MarkLayoutDirty();
}

// ---------------------------------------------------------------------------------------
// LayoutGroup

LayoutGroup::LayoutGroup(bool isVertical) : Component(engine::FrameUpdates::No), vertical(isVertical) {
    // The stacking axis keeps the children's own sizes; the other axis fills the group.
    childControl[0] = childForceExpand[0] = isVertical;
    // Index 0 is width and 1 is height: a vertical group starts by controlling and expanding
    // widths only, a horizontal one heights only.
    childControl[1] = childForceExpand[1] = !isVertical;
}

void LayoutGroup::Changed() {
    if (RectTransform* rt = RectOf(this)) rt->MarkLayoutDirty();
}

void LayoutGroup::Padding(ui::Padding value) {
    padding = value;
    Changed();
}
void LayoutGroup::Spacing(float value) {
    spacing = value;
    Changed();
}
void LayoutGroup::ChildAlignment(TextAnchor value) {
    childAlignment = value;
    Changed();
}
void LayoutGroup::ChildControlWidth(bool v) {
    childControl[0] = v;
    Changed();
}
void LayoutGroup::ChildControlHeight(bool v) {
    childControl[1] = v;
    Changed();
}
void LayoutGroup::ChildForceExpandWidth(bool v) {
    childForceExpand[0] = v;
    Changed();
}
void LayoutGroup::ChildForceExpandHeight(bool v) {
    childForceExpand[1] = v;
    Changed();
}

void LayoutGroup::ReadingColumn(bool v) {
    readingColumn = v;
    // Turning the setting off leaves the entry in the list; ReadingColumnWidth(float) passes over
    // it by its flag.
    if (v) detail::Run().readingColumns.emplace_back(this);
    Changed();
}

// The default stands in two places, and this stops the build when only one of them is changed.
static_assert(detail::RunState{}.readingColumnWidth == LayoutGroup::DEFAULT_READING_COLUMN_WIDTH);

float LayoutGroup::ReadingColumnWidth() { return detail::Run().readingColumnWidth; }

void LayoutGroup::ReadingColumnWidth(float value) {
    auto& st = detail::Run();
    value = std::max(1.0f, value);
    if (st.readingColumnWidth == value) return;
    st.readingColumnWidth = value;
    // Every reading column of the run follows in the next pass.
    std::erase_if(st.readingColumns, [](const engine::Ref<LayoutGroup>& g) { return !g; });
    for (auto& g : st.readingColumns)
        if (g->ReadingColumn()) g->Changed();
}

// Widens the side paddings until the space between them is the reading column. At a width of 1000
// with 20 on each side and a column of 600, 360 is over, so each side becomes 200. A narrower
// group keeps its own padding. Used for placing; CalculateLayoutInput measures with the plain
// padding.
ui::Padding LayoutGroup::EffectivePadding() const {
    ui::Padding p = padding;
    const RectTransform* rt = RectOf(this);
    if (!readingColumn || !rt) return p;
    float beside = rt->Width() - p.left - p.right - ReadingColumnWidth();
    if (beside > 0) {
        p.left += beside / 2;
        p.right += beside / 2;
    }
    return p;
}

void LayoutGroup::OnEnable() { Changed(); }

void LayoutGroup::OnDisable() {
    // The layout this group belonged to no longer has its values.
    if (RectTransform* rt = RectOf(this))
        if (auto* p = RectTransform::AsRect(rt->Parent())) p->MarkLayoutDirty();
}

namespace {

struct ChildSizes {
    float min, preferred, flexible;
};

// A child the group does not control counts with its present size as both minimum and preferred.
// Forced expansion gives at least one flexible share, which for such a child enlarges its slot but
// not the child.
ChildSizes SizesOf(const RectTransform& child, Axis axis, bool control, bool forceExpand) {
    ChildSizes s;
    if (control) {
        LayoutValues v = LayoutRebuilder::GetValues(child, axis);
        s = {v.min, v.preferred, v.flexible};
    } else {
        float size = axis == Axis::Horizontal ? child.Width() : child.Height();
        s = {size, size, 0};
    }
    if (forceExpand) s.flexible = std::max(s.flexible, 1.0f);
    return s;
}

}  // namespace

// Along the stacking axis the children add up; across it the largest one counts. A vertical group
// with 10 of padding above and below, spacing 5 and children preferring 30 and 40 prefers 20 + 30
// + 5 + 40 = 95.
void LayoutGroup::CalculateLayoutInput(Axis axis) {
    RectTransform* rt = RectOf(this);
    if (!rt) return;
    int a = Index(axis);
    float pad = axis == Axis::Horizontal ? padding.left + padding.right : padding.top + padding.bottom;
    bool stacking = (axis == Axis::Vertical) == vertical;
    LayoutValues total{pad, pad, 0};
    auto children = LayoutChildren(*rt);
    for (RectTransform* child : children) {
        ChildSizes s = SizesOf(*child, axis, childControl[a], childForceExpand[a]);
        if (stacking) {
            total.min += s.min + spacing;
            total.preferred += s.preferred + spacing;
            total.flexible += s.flexible;
        } else {
            total.min = std::max(total.min, s.min + pad);
            total.preferred = std::max(total.preferred, s.preferred + pad);
            total.flexible = std::max(total.flexible, s.flexible);
        }
    }
    // The loop added spacing after the last child too. Without the check, an empty group would
    // come out smaller than its padding.
    if (stacking && !children.empty()) {
        total.min -= spacing;
        total.preferred -= spacing;
    }
    total.preferred = std::max(total.preferred, total.min);
    // SetChildrenAlongAxis reads this for the same axis, so this method has to run before it.
    computed[a] = total;
}

void LayoutGroup::SetChildrenAlongAxis(Axis axis) {
    RectTransform* rt = RectOf(this);
    if (!rt) return;
    int a = Index(axis);
    bool horizontal = axis == Axis::Horizontal;
    float size = horizontal ? rt->Width() : rt->Height();
    ui::Padding inset = EffectivePadding();
    float padStart = horizontal ? inset.left : inset.top;
    float pad = horizontal ? inset.left + inset.right : inset.top + inset.bottom;
    int anchor = static_cast<int>(childAlignment);
    // The anchor counts in rows of three: value 5 gives 5 % 3 = 2, so 1 across (right), and 5 / 3
    // = 1, so 0.5 down (middle).
    float alignment = (horizontal ? anchor % 3 : anchor / 3) * 0.5f;  // 0 start, 0.5 centre, 1 end
    bool stacking = (axis == Axis::Vertical) == vertical;
    bool control = childControl[a];
    // Where a block of `required` units starts so that the alignment holds.
    auto startOffset = [&](float required) { return padStart + (size - required - pad) * alignment; };

    auto children = LayoutChildren(*rt);
    if (!stacking) {
        float inner = size - pad;
        for (RectTransform* child : children) {
            ChildSizes s = SizesOf(*child, axis, control, childForceExpand[a]);
            // A flexible child fills the inner size, another one stops at its preferred size, and
            // neither goes below its minimum. With 200 inside, a minimum of 50 and a preferred
            // 120, that is 200 or 120. The upper bound is at least the minimum, as std::clamp
            // requires, because GetValues keeps preferred at or above min.
            float required = std::clamp(inner, s.min, s.flexible > 0 ? std::max(size, s.min) : s.preferred);
            if (control) {
                child->SetLayoutPlacement(axis, startOffset(required), &required);
            } else {
                float own = horizontal ? child->Width() : child->Height();
                child->SetLayoutPlacement(axis, startOffset(own), nullptr);
            }
        }
        return;
    }

    LayoutValues total = computed[a];
    float pos = padStart;
    // Room beyond the preferred total goes to the flexible children by share: 300 against 200 with
    // 2 shares gives 50 a share. With no shares, the whole block is moved by the alignment
    // instead.
    float surplus = size - total.preferred;
    float perFlexible = 0;
    if (surplus > 0) {
        // The total includes the padding, which startOffset takes off by itself, so it is removed
        // here first.
        if (total.flexible == 0) pos = startOffset(total.preferred - pad);
        else perFlexible = surplus / total.flexible;
    }
    // When room is short, the children shrink together from preferred towards minimum: a size of
    // 150 between totals of 100 and 200 gives 0.5, halfway for each. Below the minimum total the
    // factor stays 0 and the children run over. Equal totals would divide by zero; each child's
    // two sizes are then the same, so 0 serves.
    float minToPreferred = 0;
    if (total.min != total.preferred) minToPreferred = detail::Clamp01((size - total.min) / (total.preferred - total.min));
    for (RectTransform* child : children) {
        ChildSizes s = SizesOf(*child, axis, control, childForceExpand[a]);
        float childSize = detail::Lerp(s.min, s.preferred, minToPreferred) + s.flexible * perFlexible;
        if (control) {
            child->SetLayoutPlacement(axis, pos, &childSize);
        } else {
            float own = horizontal ? child->Width() : child->Height();
            // A child that keeps its own size is aligned within the slot worked out for it.
            child->SetLayoutPlacement(axis, pos + (childSize - own) * alignment, nullptr);
        }
        pos += childSize + spacing;
    }
}

// ---------------------------------------------------------------------------------------
// GridLayoutGroup

GridLayoutGroup::GridLayoutGroup() : Cloneable(true) {
    ChildControlWidth(true);
    ChildControlHeight(false);
}

void GridLayoutGroup::MinCellWidth(float value) {
    // At least 1, so that with no spacing Columns does not divide by zero.
    minCellWidth = std::max(1.0f, value);
    Changed();
}

int GridLayoutGroup::Columns() const {
    const RectTransform* rt = RectOf(this);
    if (!rt) return 1;
    ui::Padding p = EffectivePadding();
    float inner = rt->Width() - p.left - p.right;
    // n columns need n cells but only n - 1 gaps, so one spacing is added to the room as well.
    // With 320 inside, cells of 100 and spacing 10, 330 / 110 gives 3 columns.
    int columns = static_cast<int>((inner + Spacing()) / (minCellWidth + Spacing()));
    return std::max(1, columns);
}

// A row is as tall as its tallest child's preferred height, or its present height while the grid
// does not control heights. `columns` must be at least 1, which Columns ensures.
std::vector<float> GridLayoutGroup::RowHeights(const std::vector<RectTransform*>& children, int columns) const {
    // Rounded up, so a part-filled last row counts: 7 children in 3 columns give 9 / 3 = 3 rows.
    std::vector<float> rows((children.size() + columns - 1) / columns, 0.0f);
    for (std::size_t i = 0; i < children.size(); ++i) {
        ChildSizes s = SizesOf(*children[i], Axis::Vertical, ChildControlHeight(), false);
        float& row = rows[i / columns];
        row = std::max(row, s.preferred);
    }
    return rows;
}

void GridLayoutGroup::CalculateLayoutInput(Axis axis) {
    RectTransform* rt = RectOf(this);
    if (!rt) return;
    ui::Padding p = Padding();
    // Asks for a single column only, plus a flexible share of what is left, so the grid can be
    // narrowed down to one column.
    if (axis == Axis::Horizontal) {
        float width = p.left + p.right + minCellWidth;
        Computed(axis, {width, width, 1});
        return;
    }
    auto children = LayoutChildren(*rt);
    float height = p.top + p.bottom;
    // The column count comes from the present width, so this is right only once the horizontal
    // round has placed the grid.
    std::vector<float> rows = RowHeights(children, Columns());
    for (float row : rows) height += row;
    if (!rows.empty()) height += Spacing() * static_cast<float>(rows.size() - 1);
    Computed(axis, {height, height, 0});
}

void GridLayoutGroup::SetChildrenAlongAxis(Axis axis) {
    RectTransform* rt = RectOf(this);
    if (!rt) return;
    auto children = LayoutChildren(*rt);
    int columns = Columns();
    ui::Padding p = EffectivePadding();
    if (axis == Axis::Horizontal) {
        float inner = rt->Width() - p.left - p.right;
        // The columns share the whole inner width: 350 with 3 columns and spacing 10 gives (350 -
        // 20) / 3 = 110 each, though the minimum was 100.
        float cell = std::max(0.0f, (inner - Spacing() * static_cast<float>(columns - 1)) / static_cast<float>(columns));
        for (std::size_t i = 0; i < children.size(); ++i) {
            float x = p.left + static_cast<float>(i % columns) * (cell + Spacing());
            children[i]->SetLayoutPlacement(axis, x, &cell);
        }
        return;
    }
    std::vector<float> rows = RowHeights(children, columns);
    float top = p.top;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t i = r * columns; i < children.size() && i < (r + 1) * columns; ++i) {
            // With heights controlled, the child is stretched to its row; otherwise it stands at
            // the row's top at its own height.
            if (ChildControlHeight()) children[i]->SetLayoutPlacement(axis, top, &rows[r]);
            else children[i]->SetLayoutPlacement(axis, top, nullptr);
        }
        top += rows[r] + Spacing();
    }
}

// ---------------------------------------------------------------------------------------
// FlowLayoutGroup

FlowLayoutGroup::FlowLayoutGroup() : Cloneable(false) {
    // The base starts a horizontal group with heights controlled and expanded. A flow sets both
    // sizes and expands neither; spare width goes to flexible children in Lines.
    ChildControlWidth(true);
    ChildControlHeight(true);
    ChildForceExpandWidth(false);
    ChildForceExpandHeight(false);
}

namespace {

// The least width a child of a flow takes on a line: its minimum, and for text no less than
// its widest word.
float FlowMinimum(const RectTransform& child, const LayoutValues& v) {
    float least = v.min;
    const RectTransform::Parts& parts = child.GetParts();
    for (std::size_t i = 0; i < parts.sources.size(); ++i) {
        if (!parts.sourceComponents[i]->IsActiveAndEnabled()) continue;
        least = std::max(least, parts.sources[i]->WordWidth());
    }
    return least;
}

}  // namespace

// Fills the lines in child order and returns each child's final width in `widths`. Both axes call
// it, so the breaks agree as long as the width stays the same in between. `height` is left at 0
// for SetChildrenAlongAxis to fill in.
std::vector<FlowLayoutGroup::Line> FlowLayoutGroup::Lines(const std::vector<RectTransform*>& children,
                                                          std::vector<float>& widths) const {
    const RectTransform* rt = RectOf(this);
    const ui::Padding p = EffectivePadding();
    const float inner = std::max(0.0f, (rt ? rt->Width() : 0) - p.left - p.right);
    std::vector<Line> lines;
    std::vector<LayoutValues> values(children.size());
    std::vector<float> least(children.size());
    widths.assign(children.size(), 0);
    float used = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
        values[i] = LayoutRebuilder::GetValues(*children[i], Axis::Horizontal);
        // Held to the inner width, so a child wider than the flow gets a line to itself at that
        // width instead of running over.
        least[i] = std::min(inner, FlowMinimum(*children[i], values[i]));
        // A flexible child is counted at its least width, so it stays on the line if that fits and
        // grows afterwards.
        const float needed = values[i].flexible > 0 ? least[i] : std::min(inner, std::max(values[i].preferred, least[i]));
        // With 200 inside and spacing 10, children of 80 and 90 fill 180; a third of 60 would need
        // 250 and starts a new line. The 0.01 keeps float rounding from breaking a line that fits
        // exactly.
        if (lines.empty() || (lines.back().count > 0 && used + Spacing() + needed > inner + 0.01f)) {
            lines.push_back({i, 0, 0});
            used = 0;
        } else if (lines.back().count > 0) {
            used += Spacing();
        }
        widths[i] = needed;
        used += needed;
        ++lines.back().count;
    }
    // The room a line leaves goes to its flexible children.
    for (Line& line : lines) {
        float taken = Spacing() * static_cast<float>(line.count - 1), flexible = 0;
        for (std::size_t i = line.first; i < line.first + line.count; ++i) {
            taken += widths[i];
            flexible += std::max(0.0f, values[i].flexible);
        }
        // Shared in proportion: 50 left over between flexible values of 1 and 3 gives 12.5 and
        // 37.5.
        if (flexible > 0 && inner > taken)
            for (std::size_t i = line.first; i < line.first + line.count; ++i)
                widths[i] += (inner - taken) * std::max(0.0f, values[i].flexible) / flexible;
    }
    return lines;
}

void FlowLayoutGroup::CalculateLayoutInput(Axis axis) {
    RectTransform* rt = RectOf(this);
    if (!rt) return;
    const ui::Padding p = Padding();
    auto children = LayoutChildren(*rt);
    if (axis == Axis::Horizontal) {
        // At least its widest child; all on one line when it may be that wide.
        LayoutValues total{0, 0, 0};
        for (std::size_t i = 0; i < children.size(); ++i) {
            LayoutValues v = LayoutRebuilder::GetValues(*children[i], axis);
            total.min = std::max(total.min, FlowMinimum(*children[i], v));
            total.preferred += v.preferred + (i > 0 ? Spacing() : 0);
            total.flexible = std::max(total.flexible, v.flexible);
        }
        // Padding is added once at the end, since the minimum is the largest over the children and
        // the preferred width a sum.
        total.min += p.left + p.right;
        total.preferred = std::max(total.min, total.preferred + p.left + p.right);
        Computed(axis, total);
        return;
    }
    std::vector<float> widths;
    // The lines depend on the width the horizontal round has set, and the height follows from
    // them.
    std::vector<Line> lines = Lines(children, widths);
    float height = p.top + p.bottom;
    for (const Line& line : lines) {
        float tallest = 0;
        for (std::size_t i = line.first; i < line.first + line.count; ++i)
            tallest = std::max(tallest, ChildControlHeight() ? LayoutRebuilder::GetValues(*children[i], axis).preferred
                                                               : children[i]->Height());
        height += tallest;
    }
    if (!lines.empty()) height += Spacing() * static_cast<float>(lines.size() - 1);
    Computed(axis, {height, height, 0});
}

void FlowLayoutGroup::SetChildrenAlongAxis(Axis axis) {
    RectTransform* rt = RectOf(this);
    if (!rt) return;
    auto children = LayoutChildren(*rt);
    std::vector<float> widths;
    std::vector<Line> lines = Lines(children, widths);
    const ui::Padding p = EffectivePadding();
    const int anchor = static_cast<int>(ChildAlignment());
    const float alongX = static_cast<float>(anchor % 3) * 0.5f, alongY = static_cast<float>(anchor / 3) * 0.5f;
    if (axis == Axis::Horizontal) {
        const float inner = rt->Width() - p.left - p.right;
        for (const Line& line : lines) {
            float width = Spacing() * static_cast<float>(line.count - 1);
            for (std::size_t i = line.first; i < line.first + line.count; ++i) width += widths[i];
            // Each line is aligned by itself. The lower bound of 0 keeps an overfull line starting
            // at the padding instead of shifting it out to the left.
            float x = p.left + std::max(0.0f, inner - width) * alongX;
            for (std::size_t i = line.first; i < line.first + line.count; ++i) {
                children[i]->SetLayoutPlacement(axis, x, &widths[i]);
                x += widths[i] + Spacing();
            }
        }
        return;
    }
    std::vector<float> heights(children.size());
    float total = Spacing() * static_cast<float>(lines.empty() ? 0 : lines.size() - 1);
    // Line heights have to be complete before anything is placed, as the total decides where the
    // first line starts.
    for (Line& line : lines) {
        for (std::size_t i = line.first; i < line.first + line.count; ++i) {
            heights[i] = ChildControlHeight() ? LayoutRebuilder::GetValues(*children[i], axis).preferred : children[i]->Height();
            line.height = std::max(line.height, heights[i]);
        }
        total += line.height;
    }
    float y = p.top + std::max(0.0f, rt->Height() - p.top - p.bottom - total) * alongY;
    for (const Line& line : lines) {
        for (std::size_t i = line.first; i < line.first + line.count; ++i) {
            // A child shorter than its line is aligned within it: 20 high in a line of 40 with
            // middle alignment starts 10 lower.
            const float offset = y + (line.height - heights[i]) * alongY;
            if (ChildControlHeight()) children[i]->SetLayoutPlacement(axis, offset, &heights[i]);
            else children[i]->SetLayoutPlacement(axis, offset, nullptr);
        }
        y += line.height + Spacing();
    }
}

// Computes the values of the whole tree below but places only this group's direct children; groups
// nested in them are not laid out again here, unlike in Rebuild.
void LayoutGroup::SetLayoutHorizontal() {
    if (RectTransform* rt = RectOf(this)) {
        CalculateTree(*rt, Axis::Horizontal);
        SetChildrenAlongAxis(Axis::Horizontal);
    }
}

void LayoutGroup::SetLayoutVertical() {
    if (RectTransform* rt = RectOf(this)) {
        CalculateTree(*rt, Axis::Vertical);
        SetChildrenAlongAxis(Axis::Vertical);
    }
}

// ---------------------------------------------------------------------------------------
// ContentSizeFitter

void ContentSizeFitter::HorizontalFit(FitMode v) {
    fit[0] = v;
    if (RectTransform* rt = RectOf(this)) rt->MarkLayoutDirty();
}

void ContentSizeFitter::VerticalFit(FitMode v) {
    fit[1] = v;
    if (RectTransform* rt = RectOf(this)) rt->MarkLayoutDirty();
}

// The size comes from this rectangle's own sources, its group among them, so their values for the
// axis have to be computed first. Rebuild and the two methods below see to that.
void ContentSizeFitter::Fit(Axis axis) {
    RectTransform* rt = RectOf(this);
    FitMode mode = fit[Index(axis)];
    if (!rt || mode == FitMode::Unconstrained) return;
    LayoutValues v = LayoutRebuilder::GetValues(*rt, axis);
    rt->SetSizeWithCurrentAnchors(axis, mode == FitMode::MinSize ? v.min : v.preferred);
}

void ContentSizeFitter::SetLayoutHorizontal() {
    if (RectTransform* rt = RectOf(this)) CalculateTree(*rt, Axis::Horizontal);
    Fit(Axis::Horizontal);
}

void ContentSizeFitter::SetLayoutVertical() {
    if (RectTransform* rt = RectOf(this)) CalculateTree(*rt, Axis::Vertical);
    Fit(Axis::Vertical);
}

void ContentSizeFitter::OnEnable() {
    if (RectTransform* rt = RectOf(this)) rt->MarkLayoutDirty();
}

// The size last fitted stays and nothing is marked.
void ContentSizeFitter::OnDisable() {}

// ---------------------------------------------------------------------------------------
// ReadingColumnLimit, ParentHeightLimit

namespace {

float Along(Vector2 v, Axis axis) { return axis == Axis::Horizontal ? v.x : v.y; }
Vector2 With(Vector2 v, Axis axis, float value) {
    (axis == Axis::Horizontal ? v.x : v.y) = value;
    return v;
}

AxisPlacement ReadPlacement(const RectTransform& rt, Axis axis) {
    return {Along(rt.AnchorMin(), axis), Along(rt.AnchorMax(), axis), Along(rt.OffsetMin(), axis),
            Along(rt.OffsetMax(), axis)};
}

// Written only where different: each write marks layouts dirty.
void WritePlacement(RectTransform& rt, Axis axis, const AxisPlacement& p) {
    if (Along(rt.AnchorMin(), axis) != p.anchorMin) rt.AnchorMin(With(rt.AnchorMin(), axis, p.anchorMin));
    if (Along(rt.AnchorMax(), axis) != p.anchorMax) rt.AnchorMax(With(rt.AnchorMax(), axis, p.anchorMax));
    if (Along(rt.OffsetMin(), axis) != p.offsetMin) rt.OffsetMin(With(rt.OffsetMin(), axis, p.offsetMin));
    if (Along(rt.OffsetMax(), axis) != p.offsetMax) rt.OffsetMax(With(rt.OffsetMax(), axis, p.offsetMax));
}

// The authored placement, or, where it makes the element longer than `limit` along the axis,
// that length centred in the parent (the pivot's place in it is where the parent's centre is).
void ApplyLimit(RectTransform& rt, Axis axis, const AxisPlacement& authored, float limit) {
    // The length the authored placement would have now: in a parent of 1000, anchors 0 and 1 with
    // offsets 20 and -20 give 960. A limit of 600 then puts both anchors at 0.5 with offsets -300
    // and 300. Starting from the authored values rather than the present ones lets the element
    // return to them when the parent shrinks.
    const float parent = axis == Axis::Horizontal ? rt.ParentRect().width : rt.ParentRect().height;
    const float length = parent * (authored.anchorMax - authored.anchorMin) + authored.offsetMax - authored.offsetMin;
    WritePlacement(rt, axis, length > limit ? AxisPlacement{0.5f, 0.5f, -limit / 2, limit / 2} : authored);
}

template <class Limit>
void ApplyEnabled(std::vector<engine::Ref<Limit>>& limits) {
    std::erase_if(limits, [](const engine::Ref<Limit>& l) { return !l; });
    // A copy: applying may enable or disable others.
    const auto now = limits;
    for (const auto& l : now)
        if (l && l->IsActiveAndEnabled()) l->Apply();
}

template <class Limit>
void Forget(std::vector<engine::Ref<Limit>>& limits, const Limit* limit) {
    // Entries of destroyed limits go out at the same time.
    std::erase_if(limits, [limit](const engine::Ref<Limit>& l) { return !l || l.Get() == limit; });
}

}  // namespace

void ReadingColumnLimit::OnEnable() {
    RectTransform* rt = RectOf(this);
    // Read on the first enabling only. Read later, a placement already narrowed by the limit could
    // be taken for the authored one.
    if (rt && !haveAuthored) {
        authored = ReadPlacement(*rt, Axis::Horizontal);
        haveAuthored = true;
    }
    detail::Run().columnLimits.emplace_back(this);
    Apply();
}

void ReadingColumnLimit::OnDisable() {
    Forget(detail::Run().columnLimits, this);
    // Puts the authored placement back, so a disabled limit leaves no trace on the rectangle.
    if (RectTransform* rt = RectOf(this); rt && haveAuthored) WritePlacement(*rt, Axis::Horizontal, authored);
}

void ReadingColumnLimit::Apply() {
    RectTransform* rt = RectOf(this);
    if (rt && haveAuthored && rt->Parent()) ApplyLimit(*rt, Axis::Horizontal, authored, LayoutGroup::ReadingColumnWidth());
}

void ReadingColumnLimit::ApplyAll() { ApplyEnabled(detail::Run().columnLimits); }

void ParentHeightLimit::Margin(float value) { margin = std::max(0.0f, value); }

void ParentHeightLimit::OnEnable() {
    RectTransform* rt = RectOf(this);
    if (rt && !haveAuthored) {
        authored = ReadPlacement(*rt, Axis::Vertical);
        haveAuthored = true;
    }
    detail::Run().heightLimits.emplace_back(this);
    Apply();
}

void ParentHeightLimit::OnDisable() {
    Forget(detail::Run().heightLimits, this);
    if (RectTransform* rt = RectOf(this); rt && haveAuthored) WritePlacement(*rt, Axis::Vertical, authored);
}

void ParentHeightLimit::Apply() {
    RectTransform* rt = RectOf(this);
    // The margin is kept above and below: a parent 800 high with a margin of 24 allows 752. The
    // bound of 0 covers a parent smaller than both margins.
    if (rt && haveAuthored && rt->Parent())
        ApplyLimit(*rt, Axis::Vertical, authored, std::max(0.0f, rt->ParentRect().height - 2 * margin));
}

void ParentHeightLimit::ApplyAll() { ApplyEnabled(detail::Run().heightLimits); }

// ---------------------------------------------------------------------------------------
// StandBelow

void StandBelow::Above(RectTransform* value) {
    above = value;
    if (IsActiveAndEnabled()) Apply();
}

void StandBelow::Gap(float value) {
    gap = value;
    if (IsActiveAndEnabled()) Apply();
}

void StandBelow::RemapReferences(const engine::CloneContext& context) { above = context.Map(above); }

void StandBelow::OnEnable() {
    detail::Run().standBelow.emplace_back(this);
    Apply();
}

void StandBelow::OnDisable() { Forget(detail::Run().standBelow, this); }

// Moves only the top edge and returns whether it moved, which RunLayoutPhase uses to decide on
// another pass.
bool StandBelow::Apply() {
    RectTransform* rt = RectOf(this);
    RectTransform* bar = above.Get();
    RectTransform* parent = rt ? RectTransform::AsRect(rt->Parent()) : nullptr;
    if (!bar || !parent) return false;
    // The bar's lowest corner in the parent's coordinates (y up), whatever lies between them.
    engine::Vector3 corners[4];
    bar->GetWorldCorners(corners);
    float bottom = parent->InverseTransformPoint(corners[0]).y;
    // A bar that is turned or flipped can have its lowest point at another corner, so the four are
    // compared.
    for (int i = 1; i < 4; ++i) bottom = std::min(bottom, parent->InverseTransformPoint(corners[i]).y);
    const engine::Rect area = parent->Rect();
    // The top edge from the upper anchor's line: offsetMax.y is measured from it.
    const float anchorLine = area.y + area.height * rt->AnchorMax().y;
    // The smaller of the two keeps the edge from rising above its anchor line when the bar is
    // higher up. With the line at 600, the bar's bottom at 540 and a gap of 10, the offset is 530
    // - 600 = -70.
    const float top = std::min(anchorLine, bottom - gap) - anchorLine;
    // The tolerance keeps rounding differences from counting as a move, which would mark layouts
    // and call for another pass.
    if (std::abs(rt->OffsetMax().y - top) < 0.01f) return false;
    rt->OffsetMax({rt->OffsetMax().x, top});
    return true;
}

bool StandBelow::ApplyAll() {
    auto& all = detail::Run().standBelow;
    std::erase_if(all, [](const engine::Ref<StandBelow>& s) { return !s; });
    const auto now = all;
    bool moved = false;
    // Apply stands left of the ||, so it runs for the later ones even after an earlier one has
    // moved. The walk is over a copy, as the list may change meanwhile.
    for (const auto& s : now)
        if (s && s->IsActiveAndEnabled()) moved = s->Apply() || moved;
    return moved;
}

// The limits go first because they change sizes that the pass then lays out. StandBelow goes after
// it, since it needs the bar's finished height; each round that moved something runs the pass
// again, twice at most, so the phase ends even if things keep moving.
void LayoutRebuilder::RunLayoutPhase() {
    ReadingColumnLimit::ApplyAll();
    ParentHeightLimit::ApplyAll();
    RunPass();
    // A bar that grew moves what stands below it, whose own layouts may then change.
    for (int round = 0; round < 2 && StandBelow::ApplyAll(); ++round) RunPass();
}

}  // namespace ui
