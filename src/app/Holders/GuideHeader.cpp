/*
 * Copies the guide's optional texts and colours from the settings onto two labels and an image,
 * once, at creation. Each widget and each setting is tested separately, so one missing part does
 * not hold back the others.
 */
#include "app/Holders/GuideHeader.h"

#include "app/AppSettings.h"
#include "engine/SceneObject.h"

namespace Vellor::Holders {

void GuideHeader::OnCreate() {
    const AppSettings* settings = AppSettings::Instance();
    // Without a settings instance, everything authored in the scene stays as it is.
    if (!settings) return;
    if (ui::Label* title = txtTitle.Get()) {
        if (settings->guideTitle) title->Text(*settings->guideTitle);
        if (settings->guideTitleColor) title->Color(*settings->guideTitleColor);
    }
    if (ui::Label* subtitle = txtSubtitle.Get()) {
        if (settings->guideSubtitle) subtitle->Text(*settings->guideSubtitle);
        if (settings->guideSubtitleColor) subtitle->Color(*settings->guideSubtitleColor);
    }
    if (ui::Image* header = imgHeader.Get(); header && settings->guideHeaderColor) header->Color(*settings->guideHeaderColor);
}

void GuideHeader::RemapReferences(const engine::CloneContext& context) {
    txtTitle = context.Map(txtTitle);
    txtSubtitle = context.Map(txtSubtitle);
    imgHeader = context.Map(imgHeader);
}

}  // namespace Vellor::Holders
