// The widget, popup and catalogue-screen types of the application, for authored data.
#include "app/Registration.h"

#include "app/Holders/ItemView.h"
#include "app/Holders/ItemsListView.h"
#include "app/UI/VelButton.h"
#include "app/UI/VelPicture.h"
#include "app/UI/VelPopUpPicture.h"
#include "app/UI/VelTextContent.h"
#include "app/UI/VelVideo.h"
#include "assets/Registry.h"
#include "engine/VideoPlayer.h"

namespace Vellor::UI {

namespace {
// Shared by VelDescription and VelNotice, which differ in type but not in authored fields. The
// member pointers are VelTextContent's, so T has to derive from it; a field added here becomes
// available to both widgets.
template <class T>
void TextContentFields(assets::Fields<T>& f) {
    f.Field("backgroundTextContent", &VelTextContent::backgroundTextContent)
        .Field("rectTextContent", &VelTextContent::rectTextContent)
        .Field("rectBackgroundTextContent", &VelTextContent::rectBackgroundTextContent)
        .Field("txtTextContent", &VelTextContent::txtTextContent);
}
}  // namespace

// RegisterApplicationTypes calls this as part of its own list, so these names are known before a
// template or scene is read. The generic lambdas take their field binder's type from the component
// named in the call.
void RegisterWidgetTypes() {
    assets::RegisterComponent<VelButton>("VelButton", [](auto& f) {
        f.Field("itemSettings", &VelButton::itemSettings)
            .Field("iconHolder", &VelButton::iconHolder)
            .Field("imgIcon", &VelButton::imgIcon)
            .Field("imgImage", &VelButton::imgImage)
            .Field("txtTitle", &VelButton::txtTitle);
    });
    assets::RegisterComponent<VelDescription>("VelDescription", [](auto& f) { TextContentFields(f); });
    assets::RegisterComponent<VelNotice>("VelNotice", [](auto& f) { TextContentFields(f); });
    assets::RegisterComponent<VelPicture>("VelPicture", [](auto& f) {
        f.Field("imgPicture", &VelPicture::imgPicture)
            .Field("rectPicture", &VelPicture::rectPicture)
            .Field("rectImgPicture", &VelPicture::rectImgPicture);
    });
    assets::RegisterComponent<VelVideo>("VelVideo", [](auto& f) {
        f.Field("videoPlayer", &VelVideo::videoPlayer).Field("rawImage", &VelVideo::rawImage).Field("imgPlay", &VelVideo::imgPlay);
    });
    assets::RegisterComponent<VelPopUpPicture>("VelPopUpPicture", [](auto& f) {
        f.Field("scrollRect", &VelPopUpPicture::scrollRect).Field("imgPicture", &VelPopUpPicture::imgPicture);
    });
    // The player's authored settings; the clip and the target are the block's business.
    assets::RegisterComponent<engine::VideoPlayer>("VideoPlayer", [](auto& f) {
        // Bound as a property through the player's own IsLooping, where the widgets above bind
        // plain data members with Field.
        f.Property("isLooping", &engine::VideoPlayer::IsLooping);
    });
    // The two catalogue screens are registered by name alone: authored data can place them on an
    // object but has no fields to fill in.
    assets::RegisterComponent<Vellor::Holders::HolderItemsList>("HolderItemsList");
    assets::RegisterComponent<Vellor::Holders::HolderItemView>("HolderItemView");
}

}  // namespace Vellor::UI
