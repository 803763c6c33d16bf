// The recycling list view: a vertical list of many rows of which only the visible ones exist.
//
//     auto* list = scrollObject->AddComponent<ui::RecyclingListView>();   // with a ScrollView
//     list->AddTemplate(rowTemplate);        // a scene object; its name is the template name
//     list->InitListView(count, [](ui::RecyclingListView& view, int index) -> ui::ListRow* {
//         ui::ListRow* row = view.NewListViewItem("MessageTypeAuthorOther");
//         if (!row) return nullptr;
//         if (!row->IsInitHandlerCalled()) row->IsInitHandlerCalled(true);
//         ... fill it, set its height ...
//         return row;
//     });
//     list->SetListItemCount(count + 1, false);     // keeps the scroll position
//     list->MovePanelToItemIndex(count, 0);         // row `count` at the top of the view
//
// The list asks its provider for a row each time an index comes into view, and takes the
// row's height from its rectangle right after. Rows leaving the view go back to a pool per
// template (inactive) and are handed out again by NewListViewItem. Rows stand under the
// scroll view's content, top to bottom, the first row at the top; the content's height is the
// sum of the row heights and the spacing, with rows not yet seen counted at the height of
// their template (the first template's when unknown). The view refreshes in the late update
// of each frame, after the scroll view moved, and at once after SetListItemCount and
// MovePanelToItemIndex.
//
// Rows are made from clones of the templates; a template stays where it is authored and is
// deactivated at its registration. The ListRow component is added to a clone that lacks one.
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "engine/SceneObject.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {

class ScrollView;
class RectTransform;

class ListRow : public engine::Cloneable<ListRow> {
public:
    ListRow() : Cloneable(engine::FrameUpdates::No) {}
    int ItemIndex() const { return itemIndex; }
    const std::string& TemplateName() const { return templateName; }
    // A mark for the provider: set once a row has been initialised.
    bool IsInitHandlerCalled() const { return initHandlerCalled; }
    void IsInitHandlerCalled(bool value) { initHandlerCalled = value; }

private:
    friend class RecyclingListView;
    int itemIndex = -1;
    std::string templateName;
    bool initHandlerCalled = false;
};

class RecyclingListView : public engine::Cloneable<RecyclingListView> {
public:
    using Provider = std::function<ListRow*(RecyclingListView&, int index)>;

    RecyclingListView() = default;
    RecyclingListView(const RecyclingListView& other);

    void AddTemplate(engine::SceneObject* rowTemplate);
    float Spacing() const { return spacing; }
    void Spacing(float value) { spacing = value; }

    // Starts the list with `count` rows, scrolled to the top.
    void InitListView(int count, Provider provider);
    // A row made from the template named `templateName` (a parked one when there is one), or
    // nullptr when no template has that name. Only valid inside the provider.
    ListRow* NewListViewItem(const std::string& templateName);
    // Changes the row count; with resetPosition the list goes back to the top, otherwise the
    // scroll position stays (clamped to the new length).
    void SetListItemCount(int count, bool resetPosition = true);
    int ItemCount() const { return itemCount; }
    // Scrolls so that the top of row `index` is `offset` units below the top of the view
    // (clamped to what the content allows).
    void MovePanelToItemIndex(int index, float offset);
    // Asks the provider again for every shown row.
    void RefreshAllShownItem();
    // The `count` first rows went (the list's oldest): the others move up one place each and
    // keep their measured heights, and the view stays on the rows it showed.
    void RemoveFirstItems(int count);

    // How far the view is scrolled down from the top of the content, and whether it shows the
    // content's end (within `tolerance` units; a list shorter than the view always does).
    float ScrollPosition() const { return ScrollOffset(); }
    bool IsScrolledToEnd(float tolerance = 1.0f) const;
    // The row at the top edge of the view (0 for an empty list).
    int FirstVisibleIndex() const;

    // The row shown for `index`, or nullptr.
    ListRow* GetShownItemByIndex(int index) const;
    int ShownItemCount() const { return static_cast<int>(shown.size()); }
    // How many row objects were ever made (clones of templates).
    int RowsMade() const { return rowsMade; }
    // The top of row `index` from the top of the content.
    float ItemTop(int index) const;

    ScrollView* Scroll() const;
    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnLateUpdate() override;
    void OnDestroy() override;

private:
    struct Template {
        engine::Ref<engine::SceneObject> object;
        std::string name;
        float height = 0;
        std::vector<engine::Ref<ListRow>> parked;
    };
    struct Shown {
        int index;
        engine::Ref<ListRow> row;
    };
    void Refresh();
    void Park(ListRow* row);
    void RecomputePositions();
    float DefaultHeight() const;
    float ScrollOffset() const;  // content top above the viewport top, >= 0
    void SetScrollOffset(float offset);
    RectTransform* ContentRect() const;
    float ViewportHeight() const;

    std::vector<Template> templates;
    float spacing = 0;
    Provider provider;
    int itemCount = 0;
    std::vector<float> heights;     // per index; < 0: not measured yet
    std::vector<float> tops;        // prefix sums, itemCount + 1 entries
    bool positionsDirty = true;
    std::vector<Shown> shown;
    int rowsMade = 0;
    bool inProvider = false;
    bool refreshing = false;
};

}  // namespace ui
