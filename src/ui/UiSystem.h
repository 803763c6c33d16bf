// The canvas layer's per-run state, shared by the ui translation units. Not for other layers.
//
// One RunState exists per engine run; the first use in a run resets it and registers the
// layer's two frame hooks (update: pointer input and tweens; layout: canvases and the layout
// pass). `Touch()` marks a change of the canvas's own state (raycast targets, groups,
// sorting); with the engine's count of hierarchy changes it tells when the hit-test snapshot
// must be rebuilt: it is kept, across frames, until either moves.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "ui/Tween.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ui {

class Canvas;
class Graphic;
class RectTransform;
class GestureRecognizer;
class DrawList;
class LayoutGroup;
class ReadingColumnLimit;
class ParentHeightLimit;
class StandBelow;
class SelectableText;

namespace detail {

struct HitEntry {
    engine::Rect world;
    engine::Rect clip;
    bool clipped = false;
    engine::ObjectId graphic;
};

// A root that keeps the keyboard focus inside it (a popup), and where the focus was before.
struct FocusTrap {
    engine::Ref<engine::SceneObject> root;
    engine::Ref<engine::Component> opener;
    int openerPart = 0;
};

struct RunState {
    std::uint64_t runId = 0;
    int screenWidth = 1080, screenHeight = 1920;
    std::vector<engine::Ref<Canvas>> canvases;  // in registration order

    // Layout
    std::vector<engine::Ref<RectTransform>> dirtyLayouts;
    bool inLayoutPass = false;
    RectTransform* rebuilding = nullptr;
    float readingColumnWidth = 1400;                      // LayoutGroup::ReadingColumnWidth
    std::vector<engine::Ref<LayoutGroup>> readingColumns;  // groups that were made reading columns
    std::vector<engine::Ref<ReadingColumnLimit>> columnLimits;  // enabled ones, applied each layout phase
    std::vector<engine::Ref<ParentHeightLimit>> heightLimits;   // the same
    std::vector<engine::Ref<StandBelow>> standBelow;            // enabled ones
    float textScale = 1;                                   // Label::TextScale

    // What changed since the snapshot
    std::uint64_t epoch = 1;
    std::uint64_t snapshotEpoch = 0;
    std::uint64_t snapshotHierarchy = 0;  // engine::Transform::HierarchyChanges() then
    std::uint64_t snapshotBuilds = 0;
    std::vector<HitEntry> hits;  // raycast targets, bottom to top

    // Pointer
    bool held = false;
    bool dragging = false;
    engine::Vector2 pressPosition, lastPosition;
    engine::Ref<engine::SceneObject> pressObject, clickObject, dragObject, selected;
    int clickCount = 0;  // presses in a row (PointerEventData::clickCount)
    engine::Micros lastPressTime{0};
    engine::Ref<engine::SceneObject> lastPressed;  // what the last press went to
    engine::Ref<SelectableText> textSelection;     // whose selected text shows

    // Keyboard focus (Focus.h)
    engine::Ref<engine::Component> focus;  // a Focusable
    int focusPart = 0;
    bool ringVisible = false;   // after keyboard use, until the pointer is pressed
    bool focusUnseen = false;   // code put the focus somewhere while the ring was hidden
    bool revealFocus = false;   // the scroll views above the focus bring it into view
    std::vector<FocusTrap> traps;  // oldest first

    // Hover: what takes a click under the mouse (only a mouse that moved without a button)
    bool pointerPresent = false;
    engine::Ref<engine::SceneObject> hovered;
    std::uint64_t hoverSnapshot = 0;  // snapshotBuilds when `hovered` was found

    std::vector<std::shared_ptr<Tween::State>> tweens;
    engine::Ref<GestureRecognizer> recognizer;
};

// The state of the running engine's run (an idle one without hooks when none runs).
RunState& Run();
inline void Touch() { ++Run().epoch; }

// The hit-test snapshot, rebuilt when something changed (counted in snapshotBuilds).
const std::vector<HitEntry>& Hits();

// Walks the active root canvases in drawing order for drawing (`draw` not null) or to
// collect hit entries (`hits` not null).
void WalkCanvases(DrawList* draw, std::vector<HitEntry>* hits);

// Interpolation helpers.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
engine::Rect Intersect(const engine::Rect& a, const engine::Rect& b);

}  // namespace detail
}  // namespace ui
