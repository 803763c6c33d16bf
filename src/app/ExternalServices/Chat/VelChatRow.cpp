/*
 * Fills one row of the chat list from a message and sizes it to the text. SetItemData does the
 * work in order: colours, nick and time, mention mark, message text, then the height, which
 * depends on the text just set. Because rows are cloned from templates and filled again, the
 * authored background is remembered, and component lookups are cached per row and dropped in a
 * copy.
 */
#include "app/ExternalServices/Chat/VelChatRow.h"

#include "app/ExternalServices/Chat/ChatRoomRules.h"
#include "app/UI/AppSettingsChat.h"
#include "engine/SceneObject.h"
#include "ui/Graphic.h"
#include "ui/Layout.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace Vellor::ExternalServices::Chat {

std::string NickBadge(std::string_view nick) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(nick.data(), static_cast<int32_t>(nick.size())));
    // Counts code points, not UTF-16 units: for a nick of two emoji outside the basic plane the
    // end is 4, so no surrogate pair is cut.
    const int32_t end = text.moveIndex32(0, 2);  // stops at the end of a shorter nick
    icu::UnicodeString first(text, 0, end);
    // Upper-casing follows the cut and can lengthen the text: "ßa" becomes "SSA".
    first.toUpper(icu::Locale::getDefault());
    std::string out;
    first.toUTF8String(out);
    return out;
}

void VelChatListItem::RemapReferences(const engine::CloneContext& context) {
    txtMessage = context.Map(txtMessage);
    txtNick = context.Map(txtNick);
    txtFullNick = context.Map(txtFullNick);
    txtTime = context.Map(txtTime);
    markMention = context.Map(markMention);
    imgBackground = context.Map(imgBackground);
    for (auto& graphic : graphicsColored) graphic = context.Map(graphic);
    // The caches are looked up again in the copy.
    txtMessageFitter.Reset();
    rectBackground.Reset();
    rectMessage.Reset();
    rectRow.Reset();
    // The copy must read the authored colours from its own image at its first fill.
    backgroundTaken = false;
}

void VelChatListItem::MarkMention(bool mention) {
    if (engine::SceneObject* mark = markMention.Get()) mark->SetActive(mention);
    ui::Image* background = imgBackground.Get();
    if (!background) return;
    // Taken once, before the first change; a later reading could pick up the notice colour of a
    // marked row.
    if (!backgroundTaken) {
        backgroundTaken = true;
        backgroundToken = background->ColorToken();
        backgroundColor = background->Color();
    }
    if (mention) background->ColorToken(ui::Theme::NOTICE);
    else if (backgroundToken >= 0) background->ColorToken(backgroundToken);
    else background->Color(backgroundColor);
}

ui::ContentSizeFitter* VelChatListItem::TxtMessageFitter() {
    if (!txtMessageFitter)
        if (ui::Label* label = txtMessage.Get()) txtMessageFitter = label->GetComponent<ui::ContentSizeFitter>();
    return txtMessageFitter.Get();
}

ui::RectTransform* VelChatListItem::RectBackground() {
    if (!rectBackground)
        if (ui::Image* image = imgBackground.Get()) rectBackground = ui::RectOf(image);
    return rectBackground.Get();
}

ui::RectTransform* VelChatListItem::RectMessage() {
    if (!rectMessage)
        if (ui::Label* label = txtMessage.Get()) rectMessage = ui::RectOf(label);
    return rectMessage.Get();
}

ui::RectTransform* VelChatListItem::RectRow() {
    if (!rectRow) rectRow = ui::RectOf(this);
    return rectRow.Get();
}

void VelChatListItem::SetItemData(const IMessage& itemData, int itemIndexValue, Delivery delivery) {
    itemIndex = itemIndexValue;
    engine::Color color = AppSettings::ChatGetMessageColor(itemData.TypeAuthor());
    // Only the local copy is dimmed, so filling the row again as Shown restores full opacity.
    if (delivery == Delivery::Pending) color.a *= PENDING_ALPHA;
    for (const auto& graphic : graphicsColored)
        if (ui::Graphic* g = graphic.Get()) {
            g->Color(color);
            g->Adapt(ui::ColorAdapt::Text);  // the author kind's hue, light on the dark theme's rows
        }
    // Nicks and texts come from other users: shown as typed, never read as markup.
    if (ui::Label* badge = txtNick.Get()) {
        badge->RichText(false);
        badge->Text(NickBadge(itemData.AuthorNick()));
    }
    if (ui::Label* fullNick = txtFullNick.Get()) {
        fullNick->RichText(false);
        fullNick->Text(itemData.AuthorNick());
        // Comes after the tinting loop, so the nick keeps its own colour even if its label is also
        // in graphicsColored.
        fullNick->ColorToken(NickColorToken(itemData.AuthorNick()));
    }
    if (ui::Label* time = txtTime.Get()) time->Text(ChatTimeText(itemData.Time()));
    MarkMention(itemData.IsMention());

    ui::Label* message = txtMessage.Get();
    if (!message) return;
    message->RichText(false);
    if (itemData.TypeAuthor() == MessageTypeAuthor::System)
        message->Text(itemData.AuthorNick() + " " + itemData.Message());
    else
        message->Text(itemData.Message());

    // Fits the label now, so that the height read below belongs to this text and not to the
    // previous one.
    if (ui::ContentSizeFitter* fitter = TxtMessageFitter()) fitter->SetLayoutVertical();
    ui::RectTransform* textRect = RectMessage();
    // With a headerHeight of 16, a text 14 high gives max(24, 30) + 16 = 46, and one 50 high gives
    // 60 + 16 = 76.
    const float height = std::max((textRect ? textRect->Height() : 0) + TEXT_MARGIN, MIN_HEIGHT) + headerHeight;
    if (ui::RectTransform* background = RectBackground()) background->Height(height);
    if (ui::RectTransform* row = RectRow()) row->Height(height);
}

}  // namespace Vellor::ExternalServices::Chat
