// A running engine with one root canvas over a 1080 × 1920 screen (one canvas unit per
// pixel), and helpers to build UI trees in tests.
#pragma once

#include "engine/SceneObject.h"
#include "support/FrameFixture.h"
#include "ui/Canvas.h"
#include "ui/RectTransform.h"

#include <string>

namespace uitest {

class UiFixture : public vtest::FrameFixture {
protected:
    UiFixture() {
        ui::Screen::SetSize(1080, 1920);
        canvasObject = ui::CreateUiObject("Canvas");
        canvas = canvasObject->AddComponent<ui::Canvas>();
    }

    // A child of `parent` (the canvas when nullptr) with a rectangle of `size` whose lower-left
    // corner is `at` in the parent's rectangle (anchors and pivot at the lower left).
    engine::SceneObject* Box(const std::string& name, engine::Vector2 at, engine::Vector2 size,
                             engine::SceneObject* parent = nullptr) {
        auto* o = ui::CreateUiObject(name, (parent ? parent : canvasObject)->GetTransform());
        auto* rt = ui::RectOf(o);
        rt->AnchorMin({0, 0});
        rt->AnchorMax({0, 0});
        rt->Pivot({0, 0});
        rt->SizeDelta(size);
        rt->AnchoredPosition(at);
        return o;
    }

    engine::SceneObject* canvasObject = nullptr;
    ui::Canvas* canvas = nullptr;
};

}  // namespace uitest
