/*
 * Shows a text in a label, makes the links in it clickable and fits the block's height to the
 * result. TextContent sets the text and its links and leaves the first FitHeight to the next
 * frame; later changes of width refit at once. A click comes back as an index into `links`, which
 * FollowLink opens in the browser or as a page of the guide. The list and the label's markup must
 * therefore come from the same text.
 */
#include "app/UI/VelTextContent.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/ExternalServices/Analytics/IAnalytics.h"
#include "app/ExternalServices/Services.h"
#include "app/UI/MissingReferenceError.h"
#include "engine/SceneObject.h"
#include "ui/Layout.h"
#include "platform/browser/InAppBrowser.h"
#include "rx/Timers.h"

namespace Vellor::UI {

// The cached reference is tested with IsAlive, so an image destroyed since the last call is looked
// up again. The other accessors work the same way.
ui::Image* VelTextContent::BackgroundTextContent() {
    if (!backgroundTextContent.IsAlive()) backgroundTextContent = GetComponentInChildren<ui::Image>(engine::IncludeInactive::No);
    return backgroundTextContent.Get();
}

ui::RectTransform* VelTextContent::RectTextContent() {
    if (!rectTextContent.IsAlive()) rectTextContent = ui::RectOf(this);
    return rectTextContent.Get();
}

// Null when the block has no background image, which makes FitHeight measure the label instead.
ui::RectTransform* VelTextContent::RectBackgroundTextContent() {
    if (!rectBackgroundTextContent.IsAlive()) {
        ui::Image* background = BackgroundTextContent();
        if (!background) return nullptr;
        rectBackgroundTextContent = ui::RectOf(background);
    }
    return rectBackgroundTextContent.Get();
}

// A label on the block's own object wins over one on a child. Inactive children count here, unlike
// in the search for the background.
ui::Label* VelTextContent::TxtTextContent() {
    if (!txtTextContent.IsAlive()) {
        ui::Label* own = GetComponent<ui::Label>();
        txtTextContent = own ? own : GetComponentInChildren<ui::Label>(engine::IncludeInactive::Yes);
    }
    return txtTextContent.Get();
}

void VelTextContent::TextContent(const std::string& value, ui::TextDirection direction) {
    engine::Ref<VelTextContent> self(this);
    // The fit waits a frame because the layout has not yet measured the text that is set below.
    rx::NextFrame()
        .Subscribe([self](rx::Unit) {
            if (auto* block = self.Get()) block->FitHeight();
        })
        .AddTo(Owner());
    ui::Label* label = TxtTextContent();
    if (!label) throw MissingReferenceError("a text block (" + Owner()->Name() + ") has no label");
    label->Direction(direction);
    // A label without rich text would print the link markup as characters, so there the text stays
    // as it is and has no links.
    links = label->RichText() ? Contents::FindLinks(value) : std::vector<Contents::TextLink>{};
    label->Text(links.empty() ? value : Contents::WithLinkMarkup(value, links));
    ShowLinks(*label);
}

void VelTextContent::ShowLinks(ui::Label& label) {
    auto* pieces = label.GetComponent<ui::TextLinks>();
    // A block that has never had a link does not get the component. One that already has it goes
    // on to the refresh even with no links, so the pieces of the previous text do not stay behind.
    if (!pieces && links.empty()) return;
    if (!pieces) pieces = label.Owner()->AddComponent<ui::TextLinks>();
    // Listens once per component. TextContent can run many times on one block, and a second
    // listener would follow each link twice.
    if (listenedTo.Get() != pieces) {
        listenedTo = pieces;
        engine::Ref<VelTextContent> self(this);
        pieces->OnLinkClicked().Add([self](int link) {
            if (VelTextContent* block = self.Get()) block->FollowLink(link);
        });
    }
    pieces->Refresh();
}

bool VelTextContent::FollowLink(int index) {
    using Vellor::ExternalServices::Platform;
    using Vellor::ExternalServices::Services;
    using Destination = Vellor::ExternalServices::Analytics::AnalyticsNameEvents::LinkDestination;
    // With two links only 0 and 1 pass.
    if (index < 0 || static_cast<std::size_t>(index) >= links.size()) return false;
    // A copy, so the link stays valid even if following it gives this block another text and
    // replaces `links`.
    const Contents::TextLink link = links[static_cast<std::size_t>(index)];
    if (link.kind == Contents::TextLink::Kind::Web) {
        // Checked again here: nothing but http(s) reaches the browser.
        if (!Contents::IsWebAddress(link.target)) return false;
        if (auto* analytics = Services::Analytics()) analytics->Link(Destination::Web, link.target);
        platform::BrowserDisplayOptions options;
        options.displayUrlAsPageTitle = true;
        Platform::InAppBrowser().Open(link.target, options);
        return true;
    }
    ::ContentWizard* wizard = ::ContentWizard::Instance();
    Contents::Item* item = AppSettings::GetItemByID(link.target);
    // A page link is refused while the wizard is in a transition. The test comes before the
    // analytics call, so refused clicks are not counted as followed.
    if (!wizard || !item || wizard->TransitionState()) return false;
    if (auto* analytics = Services::Analytics()) analytics->Link(Destination::Page, link.target);
    wizard->OnBtnClick.Execute(engine::Ref<Contents::Item>(item));
    return true;
}

// The background's height wins when there is one, since the card encloses the text; otherwise the
// label's measured bounds are used.
void VelTextContent::FitHeight(bool newWidth) {
    ui::RectTransform* rect = RectTextContent();
    if (!rect) return;
    fitted = true;
    if (ui::RectTransform* background = RectBackgroundTextContent()) {
        // The card sizes itself to its text in the layout pass; at a new width, now.
        if (newWidth) ui::LayoutRebuilder::ForceRebuildLayoutImmediate(background);
        rect->Height(background->Height());
    } else if (ui::Label* label = TxtTextContent()) {
        rect->Height(label->TextBounds().size.y);
    }
}

void VelTextContent::WidthChanged() {
    // Before the first fit there is nothing to correct, as the one scheduled by TextContent is
    // still to come.
    if (fitted && IsActiveAndEnabled()) FitHeight(true);
}

void VelTextContent::Dispose() {
    fitted = false;
    // Going through TextContent clears the links and their clickable pieces along with the text.
    TextContent("");
    if (ui::RectTransform* rect = RectTextContent()) rect->Height(0);
}

// These caches may be filled by the time the block is cloned. Left unmapped they would still be
// alive, and the clone would resize the original's rectangles.
void VelTextContent::RemapReferences(const engine::CloneContext& context) {
    backgroundTextContent = context.Map(backgroundTextContent);
    rectTextContent = context.Map(rectTextContent);
    rectBackgroundTextContent = context.Map(rectBackgroundTextContent);
    txtTextContent = context.Map(txtTextContent);
}

}  // namespace Vellor::UI
