// HolderItemsList: the items list screen, one item button per child of the section that the
// user opened, made one per DelayInstantiateContentPrefabsInMS tick so that a long section
// does not stall a frame.
//
//     "GoItemsList" (section S on top of the wizard's stack)  ->  sectionItem = S
//     OnStartShow   old buttons back to the pool; buttons for S's children appear: the
//                   first in the next frame, then one per tick, in the children's order
//     OnFinishHide  every button back to the pool
//
// Buttons come from a PoolVel<VelButton> made from AppSettings::PrefabAppButton, which is
// preloaded over frames when the component is created (CountObjectInInitialPool buttons,
// one per frame per request). A show without a preceding "GoItemsList" leaves the list empty.
// A new show, or a finished hide, cancels a filling still in progress, so buttons of two
// sections never mix; a finished filling forgets the section only if no newer one arrived
// meanwhile.
//
// A long section costs what its screenful costs. When the holder is a vertical column in a
// scroll view, the filling makes the buttons of the rows in view one per tick as above; at
// the first row below the view it stops and the rest of the list is there at once: two
// spacers ("RowsAbove", "RowsBelow") stand for the rows without a button, so the column
// has the whole list's height and scrolls over all of it, and from then on the buttons
// follow the view (rows leaving it go back to the pool, rows entering it are rented and
// configured in the same frame). Rows are taken to be as high as the first button.
// `Buttons()` are then the buttons of rows FirstRow() .. FirstRow() + Buttons().size() - 1.
//
// Back to a list shows it where it was: a list left for an item below it keeps its scroll
// offset (per depth of the history), and when it shows again on the way back it stands at
// that offset at once, its rows in view made in the same frame and the rest spread, instead
// of filling from the top. Going back past a list, or to the main menu, forgets its offset.
//
// Threading: main thread only. Lifetime: the filling and the preload end with the
// component; its pool is disposed when it is destroyed.
#pragma once

#include "app/Contents/Item.h"
#include "app/Holders/BaseHolder.h"
#include "app/Pools/PoolVel.h"
#include "app/UI/VelButton.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace flow {
class GameEventMessage;
}

namespace Vellor::Holders {

class HolderItemsList final : public engine::Cloneable<HolderItemsList, BaseHolder> {
public:
    HolderItemsList() = default;
    // A copy makes its own pool and listener when it is created.
    HolderItemsList(const HolderItemsList& other) : Cloneable(other) {}
    ~HolderItemsList() override;

    void OnStartShow() override;
    void OnStartHide() override;
    void OnFinishHide() override;

    // The buttons on screen, in display order.
    const std::vector<engine::Ref<Vellor::UI::VelButton>>& Buttons() const { return btns; }
    // The section to show next (empty once a filling has ended).
    Vellor::Contents::SectionItem* PendingSection() const { return sectionItem.Get(); }
    Pools::PoolVel<Vellor::UI::VelButton>* Pool() const { return poolBtns.get(); }
    // The row of Buttons().front(), and the number of rows the list has (those in view and
    // those the spacers stand for; 0 before the rest of a list is spread).
    int FirstRow() const { return firstRow; }
    int RowCount() const { return rowCount; }

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    void OnGameEventMessage(const flow::GameEventMessage& msg);
    void ReturnButtons();
    void Fill(Vellor::Contents::SectionItem* section);
    void MakeRow(int row, bool atTop);
    // The rows [first, last) that meet the scroll view's viewport; false when the holder is
    // not a column in a scroll view or no button has given the row height yet.
    bool RowsInView(int count, int& first, int& last);
    // The filling met row `row` below the view: the remaining rows are spread at once.
    void SpreadRest(int row);
    void FollowView();
    void SetSpacer(engine::Ref<engine::SceneObject>& spacer, const char* name, int rows);
    // Shows `section` at `offset` from its top; false when the rows cannot be placed yet
    // (no row height known, or not a column in a scroll view).
    bool ShowAt(Vellor::Contents::SectionItem* section, float offset);

    engine::Ref<Vellor::Contents::SectionItem> sectionItem;
    std::unique_ptr<Pools::PoolVel<Vellor::UI::VelButton>> poolBtns;
    std::vector<engine::Ref<Vellor::UI::VelButton>> btns;
    std::uint64_t listener = 0;

    // The list being shown, while its rows follow the view.
    engine::Ref<Vellor::Contents::SectionItem> spreadSection;
    int firstRow = 0;
    int rowCount = 0;
    float rowHeight = 0;
    engine::Ref<engine::SceneObject> rowsAbove, rowsBelow;
    rx::SerialDisposable following;

    // The offsets of the lists left for an item below them, by their depth in the history.
    struct Left {
        engine::Ref<Vellor::Contents::SectionItem> section;
        float offset = 0;
    };
    std::vector<Left> left;
    engine::Ref<Vellor::Contents::SectionItem> shownSection;
    std::size_t shownDepth = 0;
};

}  // namespace Vellor::Holders
