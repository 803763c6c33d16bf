// Text blocks of a content page: a rich text label that fits its block's height to the text
// one frame after each write, so the page's vertical layout stacks blocks without gaps.
//
//     block->TextContent("Pictures open in a zoomable popup.");   // height fitted next frame
//     block->Dispose();                                           // empty, height 0 at once
//
// The fit takes the height of the block's background image when it has one (the background
// sizes itself to the text in the layout pass, hence the frame of delay), else the height
// of the label's rendered text. VelDescription and VelNotice differ only in their templates.
//
// Links in the text (`[text](target)`, Contents/TextLinks.h) show as links and open when
// clicked, or pressed with the keyboard's focus on them: an item id as navigation does (onto
// the history, so Back returns), a web address in the in-app browser. Each followed link is
// reported to analytics ("Link").
//
// Parts may be authored; an empty one is found on first use: the background as the first
// image on the block or its active descendants, the label on the block or its descendants.
// A block without a label fails on its first write with MissingReferenceError.
//
// Threading: main thread only. Lifetime: a scheduled fit belongs to the block's scene object
// and is dropped when it is destroyed first.
#pragma once

#include "app/Contents/TextLinks.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "ui/Graphic.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "ui/TextLinks.h"

#include <string>
#include <vector>

namespace Vellor::UI {

class VelTextContent : public engine::Component, public ui::WidthFollower {
public:
    // Shows `value` (in paragraphs of `direction`) and schedules the height fit for the next
    // frame.
    void TextContent(const std::string& value, ui::TextDirection direction = ui::TextDirection::Auto);
    // Empty text (its fit still runs next frame) and height 0 now.
    void Dispose();
    // The links of the text shown, in the order written (link N is `<link=N>` of the label).
    const std::vector<Contents::TextLink>& Links() const { return links; }
    // Follows link N as a click on it does; false when it leads nowhere now (no such link, an
    // id gone from the catalogue, a transition under way).
    bool FollowLink(int link);

    // Authored parts (may stay empty; see above).
    engine::Ref<ui::Image> backgroundTextContent;
    engine::Ref<ui::RectTransform> rectTextContent;
    engine::Ref<ui::RectTransform> rectBackgroundTextContent;
    engine::Ref<ui::Label> txtTextContent;

    ui::Image* BackgroundTextContent();
    ui::RectTransform* RectTextContent();
    ui::RectTransform* RectBackgroundTextContent();
    ui::Label* TxtTextContent();

    void RemapReferences(const engine::CloneContext& context) override;
    // A block whose height was fitted fits it again when its width changes (a resized
    // window, a wider column): the text wraps anew.
    void WidthChanged() override;

protected:
    VelTextContent() : Component(engine::FrameUpdates::No) {}
    VelTextContent(const VelTextContent&) = default;

private:
    void FitHeight(bool newWidth = false);
    bool fitted = false;  // the first fit, the frame after the text, has run
    void ShowLinks(ui::Label& label);

    std::vector<Contents::TextLink> links;
    engine::Ref<ui::TextLinks> listenedTo;  // the label's link pieces this block follows
};

class VelDescription final : public engine::Cloneable<VelDescription, VelTextContent> {};
class VelNotice final : public engine::Cloneable<VelNotice, VelTextContent> {};

}  // namespace Vellor::UI
