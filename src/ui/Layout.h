// Automatic layout: layout groups that stack their children, size fitters that size an
// element to its content, and the layout pass that rebuilds what changed.
//
//     auto* column = content->AddComponent<ui::VerticalLayoutGroup>();
//     column->Spacing(8);
//     column->Padding({16, 16, 16, 16});
//     content->AddComponent<ui::ContentSizeFitter>()->VerticalFit(ui::FitMode::PreferredSize);
//
// Every element has, per axis, a minimum, a preferred and a flexible size. Labels and images
// give them from their content, layout groups from their children, a LayoutElement
// overrides them (values below 0 mean "not set").
//
// A vertical group stacks its active children from the top in child order (a horizontal one
// from the left): each child takes its own height (or, when the group controls the child's
// height, its preferred height, plus a share of the surplus by flexibility). A group sets the
// anchors of its children to its upper-left corner. Spacing goes between children, padding
// around them.
//
// A reading column: a group with `ReadingColumn(true)` lays its children out in a column no
// wider than `ReadingColumnWidth()` (inside its padding), centred in its rectangle; what is
// left beside the column stays empty, so the screen's background shows there. Long lines of
// text in a wide window are hard to read; the group itself still spans the window, so a
// scroll view around it takes the wheel and drags everywhere.
//
// Rebuilding: adding, removing, reordering, activating or resizing children, changing a
// group's settings and switching a group or fitter off and on mark the layout dirty. The
// layout phase of each frame rebuilds every dirty layout: sizes along x first (bottom-up
// values, then top-down placement), then along y, so that text wraps at its final width
// before its height is measured. Marks made while the pass runs are rebuilt in the same pass.
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "ui/RectTransform.h"

#include <vector>

namespace ui {

struct LayoutValues {
    float min = 0;
    float preferred = 0;
    float flexible = 0;
};

// Something on a scene object that gives layout values for it (labels, images, groups).
class LayoutSource {
public:
    virtual ~LayoutSource() = default;
    virtual LayoutValues GetLayoutValues(Axis axis) const = 0;
    // The least width that lays the content out without breaking a word (0: none such).
    virtual float WordWidth() const { return 0; }
};

// Overrides the layout values of its scene object; `IgnoreLayout` takes the object out of
// its parent's group entirely.
class LayoutElement : public engine::Cloneable<LayoutElement> {
public:
    LayoutElement() : Cloneable(engine::FrameUpdates::No) {}
    float MinWidth() const { return minSize.x; }
    void MinWidth(float v) { Set(minSize.x, v); }
    float MinHeight() const { return minSize.y; }
    void MinHeight(float v) { Set(minSize.y, v); }
    float PreferredWidth() const { return preferredSize.x; }
    void PreferredWidth(float v) { Set(preferredSize.x, v); }
    float PreferredHeight() const { return preferredSize.y; }
    void PreferredHeight(float v) { Set(preferredSize.y, v); }
    float FlexibleWidth() const { return flexibleSize.x; }
    void FlexibleWidth(float v) { Set(flexibleSize.x, v); }
    float FlexibleHeight() const { return flexibleSize.y; }
    void FlexibleHeight(float v) { Set(flexibleSize.y, v); }
    bool IgnoreLayout() const { return ignoreLayout; }
    void IgnoreLayout(bool v);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Set(float& field, float v);
    Vector2 minSize{-1, -1}, preferredSize{-1, -1}, flexibleSize{-1, -1};
    bool ignoreLayout = false;
};

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// Where children sit when they do not fill the group.
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class LayoutGroup : public engine::Component, public LayoutSource {
public:
    ui::Padding Padding() const { return padding; }
    void Padding(ui::Padding value);
    float Spacing() const { return spacing; }
    void Spacing(float value);
    TextAnchor ChildAlignment() const { return childAlignment; }
    void ChildAlignment(TextAnchor value);
    // Whether the group sets the children's sizes (from their layout values) or only
    // places them, keeping their own sizes.
    bool ChildControlWidth() const { return childControl[0]; }
    void ChildControlWidth(bool v);
    bool ChildControlHeight() const { return childControl[1]; }
    void ChildControlHeight(bool v);
    // Children take a share of the surplus even without flexible sizes of their own.
    bool ChildForceExpandWidth() const { return childForceExpand[0]; }
    void ChildForceExpandWidth(bool v);
    bool ChildForceExpandHeight() const { return childForceExpand[1]; }
    void ChildForceExpandHeight(bool v);
    bool ReadingColumn() const { return readingColumn; }
    void ReadingColumn(bool v);

    // The widest a reading column gets, in canvas units, for every group of this run
    // (set from the authored settings; about 70 characters of body text by default).
    static constexpr float DEFAULT_READING_COLUMN_WIDTH = 1400;
    static float ReadingColumnWidth();
    static void ReadingColumnWidth(float value);  // values below 1 are taken as 1
    // The padding in effect along x: the authored one, widened on both sides to keep a
    // reading column within its width.
    ui::Padding EffectivePadding() const;

    // Lays the children out along x now: recomputes the values and places them.
    void SetLayoutHorizontal();
    // Along y now.
    void SetLayoutVertical();

    LayoutValues GetLayoutValues(Axis axis) const override { return computed[static_cast<int>(axis)]; }
    bool IsVertical() const { return vertical; }

    // The two steps of the layout pass for one axis: the group's values from its
    // children's, then the children's placement from the group's rectangle.
    virtual void CalculateLayoutInput(Axis axis);
    virtual void SetChildrenAlongAxis(Axis axis);

protected:
    explicit LayoutGroup(bool isVertical);
    LayoutGroup(const LayoutGroup&) = default;
    void OnEnable() override;
    void OnDisable() override;
    void Changed();
    void Computed(Axis axis, LayoutValues values) { computed[static_cast<int>(axis)] = values; }

private:

    ui::Padding padding;
    float spacing = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool childControl[2];
    bool childForceExpand[2];
    bool readingColumn = false;
    bool vertical;
    LayoutValues computed[2];
};

// Stacks children from the top. Defaults: controls and expands the children's widths,
// keeps their heights.
class VerticalLayoutGroup : public engine::Cloneable<VerticalLayoutGroup, LayoutGroup> {
public:
    VerticalLayoutGroup() : Cloneable(true) {}
};

// Stacks children from the left. Defaults: controls and expands the children's heights,
// keeps their widths.
class HorizontalLayoutGroup : public engine::Cloneable<HorizontalLayoutGroup, LayoutGroup> {
public:
    HorizontalLayoutGroup() : Cloneable(false) {}
};

// Lays its children out in rows of equal cells, in child order, left to right and then down:
// as many columns as cells of at least `MinCellWidth()` fit across (one at least), the cells
// sharing the width that is left after the padding and the spacing. A row is as high as its
// highest child (the children's own heights, or their preferred heights when the group
// controls them). A menu thus shows one column in an upright phone and several in a wide
// window; a ContentSizeFitter on the group and a scroll view around it take the rows that
// do not fit. `Spacing()` goes between columns and between rows.
//
//     auto* grid = content->AddComponent<ui::GridLayoutGroup>();
//     grid->MinCellWidth(900);
//     grid->Spacing(28);
class GridLayoutGroup : public engine::Cloneable<GridLayoutGroup, LayoutGroup> {
public:
    GridLayoutGroup();
    float MinCellWidth() const { return minCellWidth; }
    void MinCellWidth(float value);  // values below 1 are taken as 1
    // The columns at the rectangle's current width.
    int Columns() const;

    void CalculateLayoutInput(Axis axis) override;
    void SetChildrenAlongAxis(Axis axis) override;

private:
    // The height of each row at the current column count.
    std::vector<float> RowHeights(const std::vector<RectTransform*>& children, int columns) const;
    float minCellWidth = 300;
};

// Lays its children out left to right in lines, as words are set: a child that no longer
// fits beside the ones before it starts the next line. Each child is as wide as its preferred
// width (at most the line); a flexible child (flexible width above 0) takes the room its line
// leaves, but starts a new line where less than its minimum is left. For a label, or an
// object whose FitToLabel wraps its label, the minimum is at least its widest word, so that
// a row of a description and its switch becomes two lines at a larger text size or in a
// narrow window instead of breaking words. A line is as high as its highest child (the
// children's preferred heights at their widths), lines are `Spacing()` apart, and the child
// alignment places the children within their line and the lines across the group.
//
//     row->AddComponent<ui::FlowLayoutGroup>()->Spacing(30);
//     text->AddComponent<ui::LayoutElement>()->FlexibleWidth(1);
class FlowLayoutGroup : public engine::Cloneable<FlowLayoutGroup, LayoutGroup> {
public:
    FlowLayoutGroup();

    void CalculateLayoutInput(Axis axis) override;
    void SetChildrenAlongAxis(Axis axis) override;

    struct Line {
        std::size_t first = 0, count = 0;
        float height = 0;
    };
    // The lines at the rectangle's current width, with every child's width on them.
    std::vector<Line> Lines(const std::vector<RectTransform*>& children, std::vector<float>& widths) const;
};

enum class FitMode { Unconstrained, MinSize, PreferredSize };

// Sizes its own rectangle to the minimum or preferred size of its object's content.
class ContentSizeFitter : public engine::Cloneable<ContentSizeFitter> {
public:
    ContentSizeFitter() : Cloneable(engine::FrameUpdates::No) {}
    FitMode HorizontalFit() const { return fit[0]; }
    void HorizontalFit(FitMode v);
    FitMode VerticalFit() const { return fit[1]; }
    void VerticalFit(FitMode v);

    // Fits the width now, from the values of this object as they are now.
    void SetLayoutHorizontal();
    // Fits the height now (text is measured at the rectangle's current width).
    void SetLayoutVertical();
    // The layout pass's step: sizes along `axis` from the values as they are.
    void Fit(Axis axis);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    FitMode fit[2] = {FitMode::Unconstrained, FitMode::Unconstrained};
};

// Keeps an element no wider than the reading column (LayoutGroup::ReadingColumnWidth()),
// centred in its parent: a popup's panel in a wide window. While the width it is authored
// to have (its horizontal anchors and offsets in its parent as it is now) is wider than the
// column, its horizontal anchors move to the parent's centre and its width is the column's;
// otherwise the authored anchors and offsets are back. The vertical placement is left as it
// is. Applied in every layout phase, after the canvases have followed the screen and before
// the layout pass, so a resized window has the new width in the same frame.
// Where an element stands along one axis of its parent: its anchors and offsets there.
struct AxisPlacement {
    float anchorMin = 0, anchorMax = 0, offsetMin = 0, offsetMax = 0;
};

class ReadingColumnLimit : public engine::Cloneable<ReadingColumnLimit> {
public:
    ReadingColumnLimit() : Cloneable(engine::FrameUpdates::No) {}
    void Apply();
    static void ApplyAll();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool haveAuthored = false;
    AxisPlacement authored;
};

// Keeps an element no taller than its parent less `Margin()` units above and below it: a
// popup's panel authored for an upright phone in a wide window, whose canvas is far less
// high. While the height it is authored to have is more than that, its vertical anchors move
// to the parent's centre and its height is what fits (the panel's body then scrolls);
// otherwise the authored anchors and offsets are back. The horizontal placement is left as
// it is. Applied in every layout phase with the reading column limits.
class ParentHeightLimit : public engine::Cloneable<ParentHeightLimit> {
public:
    ParentHeightLimit() : Cloneable(engine::FrameUpdates::No) {}
    float Margin() const { return margin; }
    void Margin(float value);  // values below 0 are taken as 0
    void Apply();
    static void ApplyAll();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    float margin = 40;
    bool haveAuthored = false;
    AxisPlacement authored;
};

// Keeps an element's top edge `Gap()` units under the bottom edge of another element,
// `Above()` (anywhere in the same canvas): a screen's scroll view under a top bar that grows
// with its title and the text size. Only the element's top offset changes, so it should be
// stretched down from its parent's top (its upper anchor at the parent's top edge). Applied
// after the layouts marked are rebuilt in a layout phase, so a bar that grew in the pass has
// the element below it follow in the same frame.
class StandBelow : public engine::Cloneable<StandBelow> {
public:
    StandBelow() : Cloneable(engine::FrameUpdates::No) {}
    RectTransform* Above() const { return above.Get(); }
    void Above(RectTransform* value);
    float Gap() const { return gap; }
    void Gap(float value);
    // Moves the top edge now; true when it moved.
    bool Apply();
    // Every enabled one of the run; true when any moved.
    static bool ApplyAll();
    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Ref<RectTransform> above;
    float gap = 0;
};

// The layout pass, and layout on demand.
class LayoutRebuilder {
public:
    // Marks the layout that `rect` takes part in for the next layout pass: it is rooted at
    // the topmost of the unbroken chain of ancestors with groups above `rect` (or `rect`
    // itself), and is rebuilt only when that root has a group or a fitter.
    static void MarkLayoutForRebuild(RectTransform* rect);
    // Rebuilds the layout rooted at `rect` now (both axes, nested groups included).
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
    // The layout values of an object: its sources combined (largest value), then a
    // LayoutElement's overrides.
    static LayoutValues GetValues(const RectTransform& rect, Axis axis);
    // Rebuilds everything marked (the layout phase calls it). Returns the layouts rebuilt.
    static int RunPass();
    // The layout phase's work after the canvases have followed the screen: the reading
    // column and height limits, the pass, and the elements standing below others (with the
    // layouts their moves marked rebuilt again).
    static void RunLayoutPhase();
    // True for an object that is left out of its parent's group.
    static bool IgnoresLayout(const RectTransform& rect);
};

}  // namespace ui
