/*
 * Answers questions about the live UI scene: what stands at a path or carries a text, what a click
 * at a point would reach, where focus is, and what the canvases hold. Path and text lookups walk
 * the scene tree afresh on each call, skipping objects waiting for destruction along with their
 * children. Describe turns an object into a UiNode, and both Resolve and Dump build on it. Screen
 * rectangles and points have y running down from the top, so ToScreen flips world values on the
 * way out and ClickReceiverAt flips its point on the way in.
 */
#include "shell/CanvasStage.h"

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "ui/Button.h"
#include "ui/Focus.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/Layout.h"
#include "ui/Pointer.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

#include <algorithm>
#include <functional>

namespace shell {

namespace {

using engine::SceneObject;

// Without a running engine the list is empty, so lookups find nothing instead of failing.
std::vector<SceneObject*> Roots() {
    std::vector<SceneObject*> roots;
    if (auto* engine = engine::Engine::TryCurrent())
        for (auto& o : engine->SceneObjects())
            if (!o->IsDestroyRequested() && o->GetTransform()->Parent() == nullptr) roots.push_back(o.get());
    return roots;
}

std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // The `<=` gives an empty rest its own turn, so there is at least one name: an empty path
    // gives one empty name, and "A/" gives "A" and an empty one. FindAll relies on this when it
    // reads names[0].
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

// Every object at `path`, in hierarchy order.
std::vector<SceneObject*> FindAll(const std::string& path) {
    std::vector<SceneObject*> found;
    auto names = SplitPath(path);
    std::function<void(SceneObject*, std::size_t)> walk = [&](SceneObject* o, std::size_t depth) {
        // Same-named siblings are each followed, so one path can give several objects. `depth`
        // stays below names.size() because a match on the last name returns before its children
        // are visited.
        if (o->Name() != names[depth] || o->IsDestroyRequested()) return;
        if (depth + 1 == names.size()) {
            found.push_back(o);
            return;
        }
        for (engine::Transform* child : o->GetTransform()->Children()) walk(child->Owner(), depth + 1);
    };
    for (SceneObject* root : Roots()) walk(root, 0);
    return found;
}

// Prefers an active object when several share the path; failing that it still returns an inactive
// one, so Resolve can tell why it is hidden.
SceneObject* FindOne(const std::string& path) {
    auto all = FindAll(path);
    for (SceneObject* o : all)
        if (o->ActiveInHierarchy()) return o;
    return all.empty() ? nullptr : all.front();
}

// Every scene object depth first in child order, inactive ones included.
void WalkAll(const std::function<void(SceneObject&)>& visit) {
    std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
        if (o.IsDestroyRequested()) return;
        visit(o);
        for (engine::Transform* child : o.GetTransform()->Children()) walk(*child->Owner());
    };
    for (SceneObject* root : Roots()) walk(*root);
}

std::string PlainText(const std::string& markup) {
    std::string plain;
    for (const ui::TextSpan& span : ui::ParseRichText(markup, ui::TextSpan{})) plain += span.text;
    return plain;
}

// The nearest root canvas, starting at the object itself, decides alone; nested canvases on the
// way up are passed over.
bool UnderRootCanvas(const SceneObject& o) {
    for (const engine::Transform* t = o.GetTransform(); t; t = t->Parent())
        if (auto* canvas = t->Owner()->GetComponent<ui::Canvas>(); canvas && canvas->IsRootCanvas())
            return canvas->IsActiveAndEnabled();
    return false;
}

bool IsClickable(const SceneObject& o) {
    for (auto& c : o.Components()) {
        auto* handler = dynamic_cast<ui::PointerHandler*>(c.get());
        if (handler && c->IsActiveAndEnabled() && (handler->PointerKinds() & ui::PointerHandler::CLICK)) return true;
    }
    return false;
}

// World y grows upwards, so the upper edge becomes the screen y: on a screen 1080 high, a box with
// y 100 and height 50 gets 1080 - 150 = 930.
ScreenRect ToScreen(const engine::Rect& world) {
    return {world.x, static_cast<float>(ui::Screen::Height()) - world.YMax(), world.width, world.height};
}

// A box in the local coordinates of `rect` (origin at its pivot), on screen.
ScreenRect LocalToScreen(const ui::RectTransform& rect, float x0, float y0, float x1, float y1) {
    engine::Rect local = rect.Rect();
    engine::Rect world = rect.WorldRect();
    // Scale from local to world units, 1 for a zero side to avoid dividing by zero. With local x
    // -50, width 100 and world x 200, width 200, sx is 2, and x0 = -25 lands at 200 + 25 × 2 =
    // 250.
    float sx = local.width != 0 ? world.width / local.width : 1;
    float sy = local.height != 0 ? world.height / local.height : 1;
    engine::Rect box{world.x + (x0 - local.x) * sx, world.y + (y0 - local.y) * sy, (x1 - x0) * sx, (y1 - y0) * sy};
    return ToScreen(box);
}

// Where the laid-out text of a label stands on screen.
std::optional<ScreenRect> TextRectOf(const ui::Label& label, const ui::RectTransform& rect) {
    if (label.Text().empty()) return std::nullopt;
    engine::Bounds b = label.TextBounds();
    return LocalToScreen(rect, b.Min().x, b.Min().y, b.Max().x, b.Max().y);
}

// The column a reading-column group keeps its children in (its rectangle without the
// padding in effect).
std::optional<ScreenRect> ColumnRectOf(const SceneObject& o, const ui::RectTransform& rect) {
    for (auto& c : o.Components()) {
        auto* group = dynamic_cast<ui::LayoutGroup*>(c.get());
        if (!group || !group->IsActiveAndEnabled() || !group->ReadingColumn()) continue;
        ui::Padding p = group->EffectivePadding();
        engine::Rect local = rect.Rect();
        // Only the left and right padding are taken off; the column spans the full height.
        return LocalToScreen(rect, local.x + p.left, local.y, local.XMax() - p.right, local.YMax());
    }
    return std::nullopt;
}

// What a person sees of an object; `why` tells why it is hidden.
UiNode Describe(const SceneObject& o, std::string* why) {
    UiNode n;
    n.path = o.Path();
    auto hidden = [&](std::string reason) {
        n.visible = false;
        if (why && why->empty()) *why = std::move(reason);
        return n;
    };
    ui::RectTransform* rect = ui::RectOf(&o);
    if (rect) {
        n.rect = n.clip = ToScreen(rect->WorldRect());
        n.columnRect = ColumnRectOf(o, *rect);
    }
    if (auto* label = o.GetComponent<ui::Label>()) {
        n.hasText = true;
        n.text = label->Text();
        if (rect) n.textRect = TextRectOf(*label, *rect);
        engine::Color c = label->Color(), tint = label->StateTint();
        n.textColor = engine::Color{c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a};
    } else if (auto* field = o.GetComponent<ui::InputField>()) {
        n.hasText = true;
        n.text = field->Text();
    }
    float graphicAlpha = 1;
    if (auto* image = o.GetComponent<ui::Image>()) {
        if (auto* sprite = image->Sprite()) n.image = sprite->Name();
    } else if (auto* raw = o.GetComponent<ui::RawImage>()) {
        if (auto* texture = raw->Texture()) n.image = texture->Name();
    }
    auto* graphic = o.GetComponent<ui::Graphic>();
    if (graphic && graphic->Enabled()) graphicAlpha = graphic->Color().a;
    // The factors multiply: a group alpha of 0.5 and a graphic alpha of 0.4 give 0.2. A disabled
    // graphic counts as 1 here and is hidden by its own check below.
    n.alpha = ui::CanvasGroup::EffectiveAlpha(o) * graphicAlpha;
    if (auto* selectable = o.GetComponent<ui::Selectable>()) {
        n.interactable = selectable->IsInteractable();
        n.control = true;
    } else n.interactable = IsClickable(o) && ui::CanvasGroup::AllowsInteraction(o);

    // The first check that fails gives the reason, so an inactive object off the screen is
    // reported as inactive. Text, image and rectangle are filled in by now, so a hidden object
    // still carries them.
    n.visible = true;
    if (!o.ActiveInHierarchy()) return hidden("inactive");
    if (!rect || !UnderRootCanvas(o)) return hidden("not on a canvas");
    if (n.rect.width <= 0 || n.rect.height <= 0) return hidden("zero size");
    float sw = static_cast<float>(ui::Screen::Width()), sh = static_cast<float>(ui::Screen::Height());
    // Merely touching an edge counts as outside: at width 1920, an object with x = 1920 shows
    // nothing.
    if (n.rect.x >= sw || n.rect.y >= sh || n.rect.x + n.rect.width <= 0 || n.rect.y + n.rect.height <= 0)
        return hidden("outside the screen");
    // Masks above clip it (a mask on the object itself clips only its descendants).
    for (const engine::Transform* t = o.GetTransform()->Parent(); t; t = t->Parent()) {
        auto* mask = t->Owner()->GetComponent<ui::Mask>();
        auto* maskRect = ui::RectOf(t->Owner());
        if (!mask || !mask->IsActiveAndEnabled() || !maskRect) continue;
        ScreenRect m = ToScreen(maskRect->WorldRect());
        // Each mask narrows n.clip while n.rect keeps the full rectangle, so a partly covered
        // object can stay visible with a smaller clip.
        n.clip = n.clip.Intersect(m);
        if (n.rect.x >= m.x + m.width || n.rect.y >= m.y + m.height || n.rect.x + n.rect.width <= m.x ||
            n.rect.y + n.rect.height <= m.y) {
            return hidden("clipped away by the mask of @" + t->Owner()->Path());
        }
    }
    // A switched-off graphic draws nothing (a play icon while the video plays).
    if (graphic && !graphic->Enabled()) return hidden("graphic disabled");
    if (n.alpha <= 0) return hidden("alpha 0");
    return n;
}

Resolution Resolved(SceneObject& o) {
    Resolution r;
    r.found = true;
    r.node = Describe(o, &r.hiddenWhy);
    return r;
}

}  // namespace

Resolution CanvasStage::Resolve(const Target& target, ForClick forClick) {
    if (target.kind == Target::Kind::Path) {
        SceneObject* o = FindOne(target.value);
        if (!o) {
            Resolution r;
            r.why = "no object at that path";
            return r;
        }
        return Resolved(*o);
    }
    // The first visible label with that text, else the first one at all.
    SceneObject* first = nullptr;
    SceneObject* visible = nullptr;
    WalkAll([&](SceneObject& o) {
        // The walk has no early exit, so after a visible match the remaining visits do nothing.
        if (visible) return;
        auto* label = o.GetComponent<ui::Label>();
        if (!label || (label->Text() != target.value && PlainText(label->Text()) != target.value)) return;
        if (!first) first = &o;
        if (Describe(o, nullptr).visible) visible = &o;
    });
    SceneObject* label = visible ? visible : first;
    if (!label) {
        Resolution r;
        r.why = "no label with that text";
        return r;
    }
    if (forClick == ForClick::Yes) {
        // Climbs from the label itself to the nearest object that handles clicks, such as a button
        // around it, and describes that one. If there is none, the label is the answer.
        for (const engine::Transform* t = label->GetTransform(); t; t = t->Parent())
            if (IsClickable(*t->Owner())) return Resolved(*t->Owner());
    }
    return Resolved(*label);
}

std::optional<std::string> CanvasStage::ClickReceiverAt(engine::Vector2 point) {
    // Undoes the flip in ToScreen: at height 1080, y 930 becomes 150.
    engine::Vector2 p{point.x, static_cast<float>(ui::Screen::Height()) - point.y};
    ui::Graphic* hit = ui::EventSystem::HitTest(p);
    if (!hit) return std::nullopt;
    // What handles the click, else the graphic that swallows it.
    if (auto* handler = ui::EventSystem::FindHandlerObject(hit->Owner(), ui::PointerHandler::CLICK))
        return handler->Path();
    if (auto* handler = ui::EventSystem::FindHandlerObject(hit->Owner(), ui::PointerHandler::DOWN))
        return handler->Path();
    return hit->Owner()->Path();
}

std::optional<std::string> CanvasStage::TextAt(const std::string& path) {
    SceneObject* o = FindOne(path);
    if (!o) return std::nullopt;
    // An input field wins over a label on the same object, and a label's text keeps its markup.
    if (auto* field = o->GetComponent<ui::InputField>()) return field->Text();
    if (auto* label = o->GetComponent<ui::Label>()) return label->Text();
    return std::nullopt;
}

bool CanvasStage::HasFocusedTextField() {
    SceneObject* selected = ui::EventSystem::Selected();
    if (!selected) return false;
    auto* field = selected->GetComponent<ui::InputField>();
    // Being selected is not enough: the field must also be focused and interactable.
    return field && field->IsFocused() && field->IsInteractable();
}

std::optional<std::string> CanvasStage::FocusPath() {
    SceneObject* focused = ui::Focus::CurrentObject();
    if (!focused) return std::nullopt;
    return focused->Path();
}

std::vector<UiNode> CanvasStage::Dump() {
    std::vector<UiNode> nodes;
    std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
        // Returning here drops the whole subtree. Objects without a rectangle are not listed, but
        // their children are still walked. Listed nodes can be marked not visible, for example
        // when off the screen.
        if (o.IsDestroyRequested() || !o.ActiveInHierarchy() || o.HiddenInHierarchy()) return;
        if (ui::RectOf(&o)) nodes.push_back(Describe(o, nullptr));
        for (engine::Transform* child : o.GetTransform()->Children()) walk(*child->Owner());
    };
    for (SceneObject* root : Roots()) walk(*root);
    return nodes;
}

}  // namespace shell
