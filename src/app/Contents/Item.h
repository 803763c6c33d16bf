// The catalogue records: sections, which list further items, and content pages, which hold
// an ordered column of blocks (description, notice, picture, video).
//
// Items are engine objects outside scenes, loaded with the settings asset and read, never
// written, at run time. Two lists may hold the same item: the catalogue is a graph of shared
// items, so lists hold Refs and an item is identified by object identity.
//
// Threading: main thread only.
#pragma once

#include "engine/Assets.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "ui/text/Paragraph.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace Vellor::Contents {

class Item : public engine::Object {
public:
    ~Item() override = 0;

    engine::Ref<engine::Sprite> Icon;   // small picture on the item's button
    engine::Ref<engine::Sprite> Image;  // large picture on the item's button
    std::string Id;                     // lookup key, button name, analytics identifier
    std::string Title;
    engine::Color Color{1, 1, 1, 1};    // tint of the item's button
    // The tint in the dark theme, when the author gives one; else Color adapted for dark.
    std::optional<engine::Color> ColorDark;
    bool HideIconForModer = false;      // no icon while extended content is off
    bool HideImageForModer = false;     // no image while extended content is off
};

class SectionItem final : public Item {
public:
    // The children in display order; a section without a list has none.
    const std::vector<engine::Ref<Item>>& FillingItems() const;
    void FillingItems(std::vector<engine::Ref<Item>> items) { fillingItems = std::move(items); }
    bool HasFillingList() const { return fillingItems.has_value(); }

private:
    std::optional<std::vector<engine::Ref<Item>>> fillingItems;
};

// Asking a block for a payload of another type.
class InvalidConversionError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ContentItem final : public Item {
public:
    // One block of a page. The kind of a block is its concrete class.
    class BaseType {
    public:
        virtual ~BaseType() = default;
        std::type_index Type() const { return typeid(*this); }

        // The block's payload as a T: a string from the text kinds, a sprite Ref from a
        // picture, a video clip Ref from a video. Any other T fails with InvalidConversionError.
        template <class T>
        T GetContent() const {
            if (PayloadType() != typeid(T))
                throw InvalidConversionError(std::string("a ") + KindName() + " block holds no " + typeid(T).name());
            return *static_cast<const T*>(Payload());
        }

    protected:
        virtual const std::type_info& PayloadType() const = 0;
        virtual const void* Payload() const = 0;
        virtual const char* KindName() const = 0;
    };

    class Description;
    class Notice;
    class Picture;
    class Video;

    using Blocks = std::vector<std::shared_ptr<BaseType>>;

    // Every block of the page, in display order (no entry is empty).
    Blocks info;

    // The blocks to show: `info`, or only its text blocks when extended content is off.
    const Blocks& Info(bool canShowExtendedContent) const;
    // As above, with the navigation controller's IsCanShowExtendedContent.
    const Blocks& Info() const;

private:
    const Blocks& InfoWithoutExtendedContent() const;
    mutable std::optional<Blocks> infoWithoutExtendedContent;  // made on first use, never cleared
};

class ContentItem::Description final : public ContentItem::BaseType {
public:
    explicit Description(std::string value = {}, ui::text::Direction direction = ui::text::Direction::Auto)
        : text(std::move(value)), direction(direction) {}
    std::string text;
    ui::text::Direction direction;  // authored; Auto: from the first strong character

protected:
    const std::type_info& PayloadType() const override { return typeid(std::string); }
    const void* Payload() const override { return &text; }
    const char* KindName() const override { return "description"; }
};

class ContentItem::Notice final : public ContentItem::BaseType {
public:
    explicit Notice(std::string value = {}, ui::text::Direction direction = ui::text::Direction::Auto)
        : text(std::move(value)), direction(direction) {}
    std::string text;
    ui::text::Direction direction;  // authored; Auto: from the first strong character

protected:
    const std::type_info& PayloadType() const override { return typeid(std::string); }
    const void* Payload() const override { return &text; }
    const char* KindName() const override { return "notice"; }
};

class ContentItem::Picture final : public ContentItem::BaseType {
public:
    explicit Picture(engine::Ref<engine::Sprite> value = {}) : image(value) {}
    engine::Ref<engine::Sprite> image;

protected:
    const std::type_info& PayloadType() const override { return typeid(engine::Ref<engine::Sprite>); }
    const void* Payload() const override { return &image; }
    const char* KindName() const override { return "picture"; }
};

class ContentItem::Video final : public ContentItem::BaseType {
public:
    explicit Video(engine::Ref<engine::VideoClip> value = {}) : clip(value) {}
    engine::Ref<engine::VideoClip> clip;

protected:
    const std::type_info& PayloadType() const override { return typeid(engine::Ref<engine::VideoClip>); }
    const void* Payload() const override { return &clip; }
    const char* KindName() const override { return "video"; }
};

}  // namespace Vellor::Contents
