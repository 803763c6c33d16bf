// GuideHeader: shows the guide's own title, subtitle and header colours, as the settings
// give them (guideTitle, guideSubtitle, guideHeaderColor, guideTitleColor,
// guideSubtitleColor), on the labels and the image it is given. A setting the guide leaves
// out keeps what the scene wrote, so a scene carries sensible defaults of its own.
//
//     - {type: GuideHeader, txtTitle: ./Title, txtSubtitle: ./Subtitle, imgHeader: .}
//
// Applied once, when the component is created. Threading: main thread only.
#pragma once

#include "engine/Component.h"
#include "ui/Graphic.h"
#include "ui/Text.h"

namespace Vellor::Holders {

class GuideHeader final : public engine::Cloneable<GuideHeader> {
public:
    GuideHeader() : Cloneable(engine::FrameUpdates::No) {}

    // Authored; each may be left out.
    engine::Ref<ui::Label> txtTitle;
    engine::Ref<ui::Label> txtSubtitle;
    engine::Ref<ui::Image> imgHeader;

    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnCreate() override;
};

}  // namespace Vellor::Holders
