// A running engine with a master canvas, a settings asset built in code, and widget
// templates built in code (under an inactive root, as template prototypes are), for the
// tests of the widgets, the pools and the catalogue screens.
//
//     class PictureTest : public vtest::WidgetFixture {};
//     auto* block = Rent(PictureTemplate());   // clone under the content column
//
// Extended content is decided by the device locale and the resolver's list:
// ExtendedContent(false) switches it off.
#pragma once

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/Contents/Item.h"
#include "app/UI/VelButton.h"
#include "app/UI/VelPicture.h"
#include "app/UI/VelPopUpPicture.h"
#include "app/UI/VelTextContent.h"
#include "app/UI/VelVideo.h"
#include "engine/Assets.h"
#include "engine/Device.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "flow/MasterCanvas.h"
#include "flow/Popup.h"
#include "flow/View.h"
#include "support/FrameFixture.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"
#include "ui/Layout.h"
#include "ui/RectTransform.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

#include <memory>
#include <string>
#include <vector>

namespace vtest {

class WidgetFixture : public FrameFixture {
protected:
    static constexpr float SCROLL_WIDTH = 800;  // the picture popup's scroll view

    WidgetFixture();
    ~WidgetFixture() override;

    // A full-width element anchored at the top of `parent` (the canvas when nullptr).
    engine::SceneObject* Element(const std::string& name, engine::SceneObject* parent = nullptr, float width = 0,
                                 float height = 100);

    // Templates: inert objects under an inactive root; their components are created only
    // in clones placed under an active parent.
    Vellor::UI::VelButton* ButtonTemplate(bool withIconFrame = true);
    template <class T>
    T* TextTemplate(bool withBackground);
    Vellor::UI::VelPicture* PictureTemplate();
    Vellor::UI::VelVideo* VideoTemplate();

    // A clone of `prefab`'s object under `parent` (the content column when nullptr).
    template <class T>
    T* Rent(T* prefab, engine::SceneObject* parent = nullptr) {
        auto* clone = engine::SceneObject::Instantiate(*prefab->Owner(), (parent ? parent : content)->GetTransform());
        return clone->template GetComponent<T>();
    }

    // A sprite over a new texture of w × h pixels.
    engine::Sprite* MakeSprite(int w, int h);

    // Catalogue records owned by the engine.
    Vellor::Contents::SectionItem* Section(const std::string& id, std::vector<Vellor::Contents::Item*> children = {});
    Vellor::Contents::ContentItem* Page(const std::string& id, Vellor::Contents::ContentItem::Blocks blocks = {});

    // Registers the picture popup ("VelPopUpPicture") with a scroll view SCROLL_WIDTH wide.
    void RegisterPicturePopup();
    // A view "Vellor/TopBar" (shown) that the picture popup hides and shows.
    flow::View* MakeTopBar();

    // Extended content on or off from now on: the device says "en_GB", and the resolver's
    // list holds it or not (the list is restored to its defaults after the test).
    void ExtendedContent(bool on);

    // A click at the centre of `object`'s rectangle, in the next frame.
    void Tap(engine::SceneObject* object);

    AppSettings* settings = nullptr;
    engine::SceneObject* canvas = nullptr;
    engine::SceneObject* content = nullptr;  // a full-width column under the canvas
    engine::SceneObject* templates = nullptr;
};

template <class T>
T* WidgetFixture::TextTemplate(bool withBackground) {
    auto* block = Element(withBackground ? "TextWithBackground" : "Text", templates);
    auto* widget = block->AddComponent<T>();
    engine::SceneObject* labelParent = block;
    if (withBackground) {
        // The background sizes itself to its label (plus a margin) in the layout pass.
        labelParent = Element("Background", block);
        labelParent->template AddComponent<ui::Image>();
        auto* column = labelParent->template AddComponent<ui::VerticalLayoutGroup>();
        column->Padding({10, 10, 20, 20});
        column->ChildControlHeight(true);
        labelParent->template AddComponent<ui::ContentSizeFitter>()->VerticalFit(ui::FitMode::PreferredSize);
    }
    auto* label = Element("Label", labelParent)->template AddComponent<ui::Label>();
    label->FontSize(40);
    return widget;
}

}  // namespace vtest
