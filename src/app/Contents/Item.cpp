/*
 * Gives read access to a section's children and a page's blocks, with fallbacks for an absent list
 * and for pages shown without pictures and videos.
 */
#include "app/Contents/Item.h"

namespace Vellor::Contents {

Item::~Item() = default;

const std::vector<engine::Ref<Item>>& SectionItem::FillingItems() const {
    // One shared empty list, so callers can hold a reference and loop without a null test.
    static const std::vector<engine::Ref<Item>> none;
    return fillingItems ? *fillingItems : none;
}

const ContentItem::Blocks& ContentItem::Info(bool canShowExtendedContent) const {
    return canShowExtendedContent ? info : InfoWithoutExtendedContent();
}

const ContentItem::Blocks& ContentItem::InfoWithoutExtendedContent() const {
    // Filtered on the first call and kept; later changes to `info` do not reach the stored copy.
    if (!infoWithoutExtendedContent) {
        Blocks texts;
        for (const auto& block : info) {
            std::type_index kind = block->Type();
            if (kind != typeid(Picture) && kind != typeid(Video)) texts.push_back(block);
        }
        infoWithoutExtendedContent = std::move(texts);
    }
    return *infoWithoutExtendedContent;
}

}  // namespace Vellor::Contents
