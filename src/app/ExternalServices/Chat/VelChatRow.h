// VelChatListItem: one row of the chat history list, made by the recycling list view from
// the row template of the message's author kind ("MessageTypeAuthorSystem", "...My",
// "...Other") and filled once with SetItemData.
//
//     row->GetComponent<VelChatListItem>()->SetItemData(*chat->GetMessageById(7), 7);
//
// Filling tints every graphic of `graphicsColored` with the author kind's chat colour, puts
// the first two characters of the author's nick (upper case) in the badge `txtNick`, the
// nick in `txtFullNick` (in the nick's own theme colour, NickColorToken), the time (HH:MM)
// in `txtTime` and the text in `txtMessage` (a system message reads as the author nick, a
// space, the text: its author is "", so it starts with a space). Then the text is fitted to
// its height and the row and its background take the larger of that height + 10 and 30,
// plus `headerHeight` (the authored room above the text for the nick and the time).
//
// A message that names the reader (IsMention) is marked: `markMention` is shown and the
// background takes the theme's notice colour; a row filled again for another message gets
// its authored background back.
//
// A pending row (the user's message not yet on the server) is drawn the same way at
// PENDING_ALPHA of the colour's opacity.
//
// Authored fields: txtMessage, txtNick (optional), txtFullNick (optional), txtTime
// (optional), markMention (optional), headerHeight (default 0), imgBackground,
// graphicsColored. Without txtMessage a row keeps its colours and nicks and its size.
//
// Threading: main thread only.
#pragma once

#include "app/ExternalServices/Chat/ChatMessages.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"

#include <string>
#include <string_view>
#include <vector>

namespace ui {
class ContentSizeFitter;
class Graphic;
class Image;
class Label;
class RectTransform;
}  // namespace ui

namespace Vellor::ExternalServices::Chat {

class VelChatListItem : public engine::Cloneable<VelChatListItem> {
public:
    static constexpr float TEXT_MARGIN = 10;
    static constexpr float MIN_HEIGHT = 30;
    static constexpr float PENDING_ALPHA = 0.5f;
    enum class Delivery { Shown, Pending };

    VelChatListItem() : Cloneable(engine::FrameUpdates::No) {}

    void Init() {}
    void SetItemData(const IMessage& itemData, int itemIndexValue, Delivery delivery = Delivery::Shown);
    int ItemIndex() const { return itemIndex; }

    void RemapReferences(const engine::CloneContext& context) override;

    engine::Ref<ui::Label> txtMessage;
    engine::Ref<ui::Label> txtNick;
    engine::Ref<ui::Label> txtFullNick;
    engine::Ref<ui::Label> txtTime;
    engine::Ref<engine::SceneObject> markMention;
    float headerHeight = 0;
    engine::Ref<ui::Image> imgBackground;
    std::vector<engine::Ref<ui::Graphic>> graphicsColored;

private:
    void MarkMention(bool mention);

    ui::ContentSizeFitter* TxtMessageFitter();
    ui::RectTransform* RectBackground();
    ui::RectTransform* RectMessage();
    ui::RectTransform* RectRow();

    int itemIndex = -1;
    engine::Ref<ui::ContentSizeFitter> txtMessageFitter;
    engine::Ref<ui::RectTransform> rectBackground;
    engine::Ref<ui::RectTransform> rectMessage;
    engine::Ref<ui::RectTransform> rectRow;
    // The background as authored, taken at the first fill (a mention changes it).
    bool backgroundTaken = false;
    int backgroundToken = -1;
    engine::Color backgroundColor{};
};

// The first two characters (code points) of `nick` in upper case (ICU, current locale);
// the whole nick when it is shorter.
std::string NickBadge(std::string_view nick);

}  // namespace Vellor::ExternalServices::Chat
