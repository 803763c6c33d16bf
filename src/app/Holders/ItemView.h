// HolderItemView: the item view screen, the blocks of the opened content page as one
// vertical column of widgets (descriptions, notices, pictures, videos), made one block per
// DelayInstantiateContentPrefabsInMS tick.
//
//     "GoItemView" (page P on top of the wizard's stack)  ->  contentItem = P
//     OnStartShow   block i's widget is rented i ticks after the first (which comes in the
//                   next frame), filled and named after its kind ("Description", ...);
//                   once all are made the column is laid out anew on the next frame
//     OnFinishHide  every widget back to its pool
//
// A long page costs what its first screen costs: once the blocks made (all but the last, whose
// height is not fitted yet) reach the bottom of the scroll view's viewport, each further tick makes BLOCKS_PER_TICK_BELOW_VIEW blocks, so
// that the whole page is there within a fraction of a second while the first screen still
// comes block by block.
//
// While it shows, the page's scroll offset goes to ReadingPlace (kept for the next start). A
// page the start reopens, or one shown again by Back from an item opened from it (a link),
// is filled in batches from its first block and then put at the offset it had, once its
// blocks have their heights. Going back past a page forgets its offset.
//
// Pictures and videos are left out while extended content is off
// (ContentWizard::IsCanShowExtendedContent); their pools are preloaded all the same. Each
// kind has its own PoolVel made from its template in AppSettings, preloaded over frames
// when the component is created. A new show, or a finished hide, cancels a filling still in
// progress; a finished filling forgets the page only if no newer one arrived meanwhile.
//
// Threading: main thread only. Lifetime: the filling, the layout step and the preload end
// with the component; its pools are disposed when it is destroyed.
#pragma once

#include "app/Contents/Item.h"
#include "app/Holders/BaseHolder.h"
#include "app/Pools/PoolVel.h"
#include "app/UI/VelPicture.h"
#include "app/UI/VelTextContent.h"
#include "app/UI/VelVideo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace flow {
class GameEventMessage;
}

namespace Vellor::Holders {

class HolderItemView final : public engine::Cloneable<HolderItemView, BaseHolder> {
public:
    HolderItemView() = default;
    // A copy makes its own pools and listener when it is created.
    HolderItemView(const HolderItemView& other) : Cloneable(other) {}
    ~HolderItemView() override;

    void OnStartShow() override;
    void OnFinishShow() override;
    void OnStartHide() override;
    void OnFinishHide() override;

    // The widgets on screen, by kind (the column's order is the holder's child order).
    const std::vector<engine::Ref<Vellor::UI::VelDescription>>& Descriptions() const { return descriptions; }
    const std::vector<engine::Ref<Vellor::UI::VelNotice>>& Notices() const { return notices; }
    const std::vector<engine::Ref<Vellor::UI::VelPicture>>& Pictures() const { return pictures; }
    const std::vector<engine::Ref<Vellor::UI::VelVideo>>& Videos() const { return videos; }
    // The page to show next (empty once a filling has ended).
    Vellor::Contents::ContentItem* PendingPage() const { return contentItem.Get(); }

    Pools::PoolVel<Vellor::UI::VelDescription>* DescriptionPool() const { return poolDescription.get(); }
    Pools::PoolVel<Vellor::UI::VelNotice>* NoticePool() const { return poolNotice.get(); }
    Pools::PoolVel<Vellor::UI::VelPicture>* PicturePool() const { return poolPicture.get(); }
    Pools::PoolVel<Vellor::UI::VelVideo>* VideoPool() const { return poolVideo.get(); }

    static constexpr std::size_t BLOCKS_PER_TICK_BELOW_VIEW = 32;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    void OnGameEventMessage(const flow::GameEventMessage& msg);
    void Fill(Vellor::Contents::ContentItem* page);
    void MakeBlock(const Vellor::Contents::ContentItem::BaseType& block);
    void RelayoutNextFrame();
    void ScrollToAfterLayout(float offset);
    // True once the blocks made reach the bottom of the scroll view's viewport.
    bool ViewIsFull();
    void ReturnWidgets();

    engine::Ref<Vellor::Contents::ContentItem> contentItem;
    std::unique_ptr<Pools::PoolVel<Vellor::UI::VelDescription>> poolDescription;
    std::unique_ptr<Pools::PoolVel<Vellor::UI::VelNotice>> poolNotice;
    std::unique_ptr<Pools::PoolVel<Vellor::UI::VelPicture>> poolPicture;
    std::unique_ptr<Pools::PoolVel<Vellor::UI::VelVideo>> poolVideo;
    std::vector<engine::Ref<Vellor::UI::VelDescription>> descriptions;
    std::vector<engine::Ref<Vellor::UI::VelNotice>> notices;
    std::vector<engine::Ref<Vellor::UI::VelPicture>> pictures;
    std::vector<engine::Ref<Vellor::UI::VelVideo>> videos;
    std::uint64_t listener = 0;
    std::uint64_t scrollListener = 0;  // on the scroll view while a page shows
    engine::Ref<Vellor::Contents::ContentItem> shownPage;
    std::optional<float> restoreOffset;  // for the page being filled
    // The offsets of pages left for an item below them (a link), by depth in the history.
    struct Left {
        engine::Ref<Vellor::Contents::ContentItem> page;
        float offset = 0;
    };
    std::vector<Left> left;
    std::size_t shownDepth = 0;
    std::size_t nextBlock = 0;  // the block the filling makes next
    engine::Ref<engine::Component> lastMade, madeBefore;
};

}  // namespace Vellor::Holders
