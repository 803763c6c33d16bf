#include "ui/UiSystem.h"

#include "engine/Engine.h"
#include "engine/Time.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Focus.h"
#include "ui/DrawList.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/Layout.h"
#include "ui/Pointer.h"
#include "ui/RectTransform.h"
#include "ui/ScrollView.h"
#include "ui/SelectableText.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui::detail {

namespace {

void RegisterHooks(engine::Engine& engine) {
    // Tab, Enter, Space and the arrows act before anyone else reads them, so that a key the
    // focus used can be taken from the frame.
    engine.AddPhaseHook(engine::FramePhase::Input, [] { Focus::ProcessKeys(); });
    engine.AddPhaseHook(engine::FramePhase::Update, [] {
        // No new snapshot per frame: changes are counted where they happen, so an idle
        // screen keeps its snapshot.
        EventSystem::ProcessInput();
        Tween::UpdateAll();
    });
    // After every component's update, so that keys taken there (focus moves) stay taken.
    engine.AddPhaseHook(engine::FramePhase::LateUpdate, [] { ScrollView::ProcessKeys(); });
    engine.AddPhaseHook(engine::FramePhase::Layout, [] {
        for (Canvas* c : Canvas::RootCanvases()) c->FitToScreen();
        LayoutRebuilder::RunLayoutPhase();
        Focus::AfterLayout();
    });
}

}  // namespace

RunState& Run() {
    static RunState idle;
    static RunState state;
    engine::Engine* engine = engine::Engine::TryCurrent();
    if (!engine) return idle;
    if (state.runId != engine::Engine::RunId()) {
        state = RunState{};
        state.runId = engine::Engine::RunId();
        RegisterHooks(*engine);
    }
    return state;
}

engine::Rect Intersect(const engine::Rect& a, const engine::Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.XMax(), b.XMax()), y1 = std::min(a.YMax(), b.YMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// ---------------------------------------------------------------------------------------
// The walk over the canvases

namespace {

bool Overlaps(const engine::Rect& a, const engine::Rect& b) {
    return a.x <= b.XMax() && a.XMax() >= b.x && a.y <= b.YMax() && a.YMax() >= b.y;
}

// Position and scale of a node's local space in screen space (rotation is not part of the
// canvas).
struct Placement {
    engine::Vector2 origin;
    engine::Vector2 scale{1, 1};
};

struct Walker {
    DrawList* draw;
    std::vector<HitEntry>* hits;
    engine::ObjectId caretLabel;  // the label of the focused input field, while the caret shows
    CaretPlace caretPlace;
    // Labels with selected text (a focused field's, a page's), drawn behind the text.
    struct Highlight {
        engine::ObjectId label;
        text::ByteRange range;
    };
    std::vector<Highlight> highlights;
    engine::ObjectId hoverGraphic;  // the target graphic of the control under the mouse
    engine::Color hoverColor;
    engine::ObjectId ringObject;    // the focused control's object, while the ring shows
    engine::Rect ringRect;
    FocusRingStyle ringStyle;
    // The ring is drawn over everything of its canvas, under the clip its control has.
    struct PendingRing {
        engine::Rect clip;
        bool clipped = false;
        float alpha = 1, scale = 1;
    };
    std::optional<PendingRing> ring;

    void Visit(const engine::Transform& node, Placement parent, float alpha, bool raycasts, bool clipped,
               engine::Rect clip) {
        const engine::SceneObject* object = node.Owner();
        if (!object || !object->ActiveInHierarchy()) return;
        engine::Vector3 lp = node.LocalPosition();
        engine::Vector3 ls = node.LocalScale();
        Placement here{{parent.origin.x + parent.scale.x * lp.x, parent.origin.y + parent.scale.y * lp.y},
                       {parent.scale.x * ls.x, parent.scale.y * ls.y}};
        const RectTransform* rect = RectTransform::AsRect(&node);
        engine::Rect world{here.origin.x, here.origin.y, 0, 0};
        if (rect) {
            engine::Rect r = rect->Rect();
            float x0 = here.origin.x + here.scale.x * r.x, x1 = here.origin.x + here.scale.x * r.XMax();
            float y0 = here.origin.y + here.scale.y * r.y, y1 = here.origin.y + here.scale.y * r.YMax();
            world = {std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
        }

        // Under a mask, an element wholly outside the clip is skipped with everything below it:
        // children are taken to lie within their parent's rectangle, so a long scrolled column
        // costs what its visible part costs. An element without area (a bare container) is
        // always walked, since its children may lie anywhere.
        if (clipped && rect && world.width > 0 && world.height > 0 && !Overlaps(world, clip)) return;

        // Only rect transforms carry canvas parts; a plain transform passes its children on.
        static const RectTransform::Parts none;
        const RectTransform::Parts& parts = rect ? rect->GetParts() : none;
        // Groups first: they act on the graphics of this object too.
        for (const CanvasGroup* group : parts.groups) {
            if (!group->IsActiveAndEnabled()) continue;
            if (group->IgnoreParentGroups()) {
                alpha = group->Alpha(), raycasts = group->BlocksRaycasts();
            } else {
                alpha *= group->Alpha(), raycasts = raycasts && group->BlocksRaycasts();
            }
        }
        const Mask* mask = parts.mask && parts.mask->IsActiveAndEnabled() ? parts.mask : nullptr;
        if (draw && object->Id() == ringObject) ring = PendingRing{clip, clipped, alpha, std::fabs(here.scale.y)};

        // Outside the clip nothing of this object shows or takes the pointer.
        bool visible = !clipped || Overlaps(world, clip);
        if (visible) {
            DrawContext context{world, alpha, std::fabs(here.scale.y)};
            for (const Graphic* graphic : parts.graphics) {
                if (!graphic->IsActiveAndEnabled()) continue;
                if (draw && !(mask && !mask->ShowMaskGraphic())) {
                    for (const Highlight& h : highlights)
                        if (graphic->Id() == h.label) AddSelection(static_cast<const Label&>(*graphic), h.range, context);
                    graphic->Draw(*draw, context);
                    if (graphic->Id() == caretLabel) AddCaret(static_cast<const Label&>(*graphic), context);
                    if (graphic->Id() == hoverGraphic) AddRect(world, hoverColor, alpha, graphic->Id());
                }
                if (hits && raycasts && graphic->RaycastTarget()) hits->push_back({world, clip, clipped, graphic->Id()});
            }
        }

        bool pushed = false;
        if (mask && rect) {
            clip = clipped ? Intersect(clip, world) : world;
            clipped = true;
            if (draw) {
                DrawCommand push;
                push.kind = DrawCommand::PushClip;
                push.rect = clip;
                draw->Add(push);
                pushed = true;
            }
        }
        for (const engine::Transform* child : node.Children()) Visit(*child, here, alpha, raycasts, clipped, clip);
        if (pushed) {
            DrawCommand pop;
            pop.kind = DrawCommand::PopClip;
            draw->Add(pop);
        }
    }

    // Local rectangles of a label to world ones (as Label::Draw places its text).
    static engine::Rect ToWorld(const engine::Rect& local, const engine::Rect& rect, const DrawContext& context) {
        float s = context.scale;
        return {context.worldRect.x + (local.x - rect.x) * s, context.worldRect.y + (local.y - rect.y) * s, local.width * s,
                local.height * s};
    }

    void AddSelection(const Label& label, text::ByteRange selection, const DrawContext& context) {
        const RectTransform* rt = RectOf(&label);
        if (!rt) return;
        engine::Color c = Theme::Resolve(Theme::SELECTION);
        for (const engine::Rect& local : label.SelectionRects(selection.start, selection.end)) {
            DrawCommand box;
            box.kind = DrawCommand::Rect;
            box.rect = ToWorld(local, rt->Rect(), context);
            box.color = {c.r, c.g, c.b, c.a * context.alpha};
            box.sourceObject = label.Id();
            draw->Add(box);
        }
    }

    void AddRect(const engine::Rect& r, engine::Color c, float alpha, engine::ObjectId source) {
        DrawCommand rect;
        rect.kind = DrawCommand::Rect;
        rect.rect = r;
        rect.color = {c.r, c.g, c.b, c.a * alpha};
        rect.sourceObject = source;
        draw->Add(rect);
    }

    // A frame `thickness` wide whose outer edge lies `outset` outside `r`.
    void AddFrame(const engine::Rect& r, float outset, float thickness, engine::Color c, float alpha) {
        const engine::Rect o{r.x - outset, r.y - outset, r.width + 2 * outset, r.height + 2 * outset};
        const float t = std::min({thickness, o.width / 2, o.height / 2});
        AddRect({o.x, o.YMax() - t, o.width, t}, c, alpha, ringObject);
        AddRect({o.x, o.y, o.width, t}, c, alpha, ringObject);
        AddRect({o.x, o.y + t, t, o.height - 2 * t}, c, alpha, ringObject);
        AddRect({o.XMax() - t, o.y + t, t, o.height - 2 * t}, c, alpha, ringObject);
    }

    void AddRing() {
        if (!ring) return;
        if (ring->clipped) {
            DrawCommand push;
            push.kind = DrawCommand::PushClip;
            push.rect = ring->clip;
            draw->Add(push);
        }
        // At least a pixel of halo and two of ring, at any scale.
        const float gap = std::max(1.0f, std::round(ringStyle.gap * ring->scale));
        const float width = std::max(2.0f, std::round(ringStyle.width * ring->scale));
        AddFrame(ringRect, gap, gap, ringStyle.haloColor, ring->alpha);
        AddFrame(ringRect, gap + width, width, ringStyle.color, ring->alpha);
        if (ring->clipped) {
            DrawCommand pop;
            pop.kind = DrawCommand::PopClip;
            draw->Add(pop);
        }
        ring.reset();
    }

    void AddCaret(const Label& label, const DrawContext& context) {
        const RectTransform* rt = RectOf(&label);
        if (!rt) return;
        engine::Rect local = label.CaretRect(caretPlace.offset, caretPlace.affinity);
        engine::Rect r = rt->Rect();
        float s = context.scale;
        DrawCommand caret;
        caret.kind = DrawCommand::Rect;
        caret.rect = {context.worldRect.x + (local.x - r.x) * s, context.worldRect.y + (local.y - r.y) * s,
                      std::max(1.0f, local.width * s), local.height * s};
        engine::Color c = label.Color();
        caret.color = {c.r, c.g, c.b, c.a * context.alpha};
        caret.sourceObject = label.Id();
        draw->Add(caret);
    }
};

}  // namespace

void WalkCanvases(DrawList* draw, std::vector<HitEntry>* hits) {
    Walker walker{draw, hits, {}, 0, {}};
    if (draw) {
        // The caret blinks: shown for half a second, hidden for the next half.
        bool caretOn = engine::Time::UnscaledNow().count() / 500000 % 2 == 0;
        engine::SceneObject* selected = Run().selected.Get();
        InputField* field = selected ? selected->GetComponent<InputField>() : nullptr;
        if (field && field->IsFocused() && field->TextComponent()) {
            // A selection shows instead of the caret.
            if (field->HasSelection()) {
                walker.highlights.push_back({field->TextComponent()->Id(), field->Selection()});
            } else if (caretOn) {
                walker.caretLabel = field->TextComponent()->Id();
                walker.caretPlace = field->Caret();
            }
        }
        if (const SelectableText* page = SelectableText::Current(); page && page->HasSelection() && page->TextLabel())
            walker.highlights.push_back({page->TextLabel()->Id(), page->Selection()});
        if (engine::SceneObject* hovered = EventSystem::Hovered())
            if (auto* control = hovered->GetComponent<Selectable>(); control && control->IsInteractable())
                if (Graphic* g = control->TargetGraphic()) {
                    walker.hoverGraphic = g->Id();
                    walker.hoverColor = Theme::Resolve(Theme::HOVER);
                }
        if (Focusable* focused = Focus::RingVisible() ? Focus::Current() : nullptr) {
            engine::SceneObject* object = Focus::CurrentObject();
            walker.ringObject = object->Id();
            walker.ringRect = focused->FocusPartRect(Focus::CurrentPart());
            walker.ringStyle = FocusRing::StyleFor(object);
        }
    }
    for (Canvas* canvas : Canvas::RootCanvases()) {
        walker.Visit(*canvas->GetTransform(), {}, 1, true, false, {});
        if (draw) walker.AddRing();
    }
}

const std::vector<HitEntry>& Hits() {
    RunState& st = Run();
    const std::uint64_t hierarchy = engine::Transform::HierarchyChanges();
    if (st.snapshotEpoch != st.epoch || st.snapshotHierarchy != hierarchy) {
        st.hits.clear();
        WalkCanvases(nullptr, &st.hits);
        st.snapshotEpoch = st.epoch;
        st.snapshotHierarchy = engine::Transform::HierarchyChanges();
        ++st.snapshotBuilds;
    }
    return st.hits;
}

}  // namespace ui::detail
