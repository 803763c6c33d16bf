/*
 * Builds a small user interface in code, so that shell tests have something to tap, type into and
 * wait for. The button opens a panel and counts its clicks, the back key closes that panel,
 * submitted text from the field replaces the title, and one label appears only after half a
 * second. BuildTestScene creates the objects first and connects them last, through engine
 * references that are looked up again at each use.
 */
#include "TestScene.h"

#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

#include <string>

namespace vtest {

namespace {

using namespace std::chrono_literals;
using engine::SceneObject;

// Maps 8-bit channels to the range 0 to 1, so 51 becomes 0.2 and 255 becomes 1.
engine::Color ToColor(shell::Rgba c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

SceneObject* Element(const char* name, SceneObject* parent, engine::Vector2 position, engine::Vector2 size) {
    SceneObject* o = ui::CreateUiObject(name, parent->GetTransform());
    auto* rt = ui::RectOf(o);
    rt->AnchoredPosition(position);
    rt->SizeDelta(size);
    return o;
}

// The anchors sit on the parent's opposite corners, so a size delta of zero adds nothing to the
// parent's size and the object fills it.
void Stretch(SceneObject* o) {
    auto* rt = ui::RectOf(o);
    rt->AnchorMin({0, 0});
    rt->AnchorMax({1, 1});
    rt->SizeDelta({0, 0});
    rt->AnchoredPosition({0, 0});
}

ui::Label* AddLabel(SceneObject* o, std::string text, float size, engine::Color color = {1, 1, 1, 1}) {
    auto* label = o->AddComponent<ui::Label>();
    label->Text(std::move(text));
    label->FontSize(size);
    label->Color(color);
    // Keeps the label from catching the pointer, so a tap on the button's text reaches the button
    // under it.
    label->RaycastTarget(false);
    label->Alignment(ui::TextAnchor::MiddleCenter);
    return label;
}

// Closes a panel on the back key; shows an object once enough engine time has passed.
class SceneLogic : public engine::Component {
public:
    engine::Ref<SceneObject> panel, late;
    void OnUpdate() override {
        if (engine::Input::GetKeyDown(engine::KeyCode::Escape))
            if (auto* p = panel.Get()) p->SetActive(false);
        // The ActiveSelf check makes this happen once and not on every frame after 500ms.
        if (auto* l = late.Get(); l && !l->ActiveSelf() && engine::Time::Now() >= 500ms) l->SetActive(true);
    }
};

}  // namespace

void BuildTestScene() {
    SceneObject* canvas = ui::CreateUiObject("Canvas");
    canvas->AddComponent<ui::Canvas>();

    SceneObject* background = ui::CreateUiObject("Background", canvas->GetTransform());
    Stretch(background);
    background->AddComponent<ui::Image>()->Color(ToColor(SceneColors::BACKGROUND));

    SceneObject* title = Element("Title", canvas, {0, 700}, {1000, 160});
    ui::Label* titleLabel = AddLabel(title, "Menu", 96);

    SceneObject* open = Element("Open", canvas, {0, 0}, {400, 120});
    open->AddComponent<ui::Image>()->Color(ToColor(SceneColors::BUTTON));
    auto* button = open->AddComponent<ui::Button>();
    SceneObject* openLabel = ui::CreateUiObject("Label", open->GetTransform());
    Stretch(openLabel);
    AddLabel(openLabel, "Open", 56);

    SceneObject* name = Element("Name", canvas, {0, -300}, {600, 120});
    name->AddComponent<ui::Image>()->Color({1, 1, 1, 1});
    auto* field = name->AddComponent<ui::InputField>();
    SceneObject* nameText = ui::CreateUiObject("Text", name->GetTransform());
    Stretch(nameText);
    field->TextComponent(AddLabel(nameText, "", 56, {0, 0, 0, 1}));

    SceneObject* panel = Element("Panel", canvas, {0, 400}, {600, 300});
    panel->AddComponent<ui::Image>()->Color(ToColor(SceneColors::PANEL));
    SceneObject* panelLabel = ui::CreateUiObject("Label", panel->GetTransform());
    Stretch(panelLabel);
    ui::Label* opened = AddLabel(panelLabel, "", 56, {0, 0, 0, 1});
    // Hidden until the first click; its label starts empty and is filled by the click listener.
    panel->SetActive(false);

    SceneObject* late = Element("Late", canvas, {0, -600}, {600, 120});
    AddLabel(late, "Ready", 56);
    late->SetActive(false);

    // Covers the whole canvas and is created after the other elements. Its alpha of 0.01 leaves it
    // almost invisible, and it starts inactive.
    SceneObject* blocker = ui::CreateUiObject("Blocker", canvas->GetTransform());
    Stretch(blocker);
    blocker->AddComponent<ui::Image>()->Color({0, 0, 0, 0.01f});
    blocker->SetActive(false);

    // The logic sits on the canvas, which nothing here deactivates, and not on the objects it
    // shows and hides.
    auto* logic = canvas->AddComponent<SceneLogic>();
    logic->panel = panel;
    logic->late = late;

    // The scene lives for the run; its objects outlive these listeners' callers.
    engine::Ref<SceneObject> panelRef = panel;
    engine::Ref<ui::Label> openedRef = opened, titleRef = titleLabel;
    // Shared ownership keeps the counter alive in the listener after this function has returned.
    auto clicks = std::make_shared<int>(0);
    // Captures by value, since the locals are gone when a click arrives. The count goes on after
    // the panel is closed, so opening it again shows "Opened 2".
    button->OnClick().Add([panelRef, openedRef, clicks] {
        ++*clicks;
        if (auto* p = panelRef.Get()) p->SetActive(true);
        if (auto* l = openedRef.Get()) l->Text("Opened " + std::to_string(*clicks));
    });
    field->OnSubmit().Add([titleRef](const std::string& text) {
        if (auto* t = titleRef.Get()) t->Text(text);
    });
}

}  // namespace vtest
