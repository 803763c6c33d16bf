// The canvas: the root of a tree of UI elements, scaled to the screen, and canvas groups.
//
//     auto* root = ui::CreateUiObject("MasterCanvas");
//     root->AddComponent<ui::Canvas>();              // 1080 × 1920 reference, shorter side matched
//     auto* panel = ui::CreateUiObject("Panel", root->GetTransform());
//     panel->AddComponent<ui::CanvasGroup>()->Alpha(0.5f);
//
// A root canvas covers the screen: its scale factor maps canvas units to screen pixels, its
// rectangle is the screen
// size in canvas units, and its lower-left corner is the screen's origin. World units under
// a canvas are therefore screen pixels, y up, origin at the lower left, as pointer input is.
// Canvases draw and take input in `SortingOrder()`, then creation order; later ones on top.
//
// The scale factor: by default the screen's shorter side shows the reference's shorter side
// (1080 units across an upright phone, 1080 units down a wide window), so a layout made for
// an upright phone keeps its sizes in a wide window and gains room beside it instead of
// growing until it no longer fits from top to bottom. `ScreenMatchMode::WidthOrHeight`
// matches the width, the height or a blend of both (`MatchWidthOrHeight`) instead.
// `MaxScaleFactor` (0: none) stops the growth at a size a person reads comfortably at a
// desk: a larger window then shows more canvas units rather than larger ones.
//
// A canvas group acts on its scene object and every descendant: its alpha multiplies theirs,
// `Interactable(false)` disables their buttons and input fields, `BlocksRaycasts(false)`
// makes them transparent to pointer input (clicks go to what lies below).
//
// The screen size is set by the shell once its engine runs; each run starts at the reference
// resolution (the headless default).
//
// Threading: main thread only. Per-run state is reset when a new engine runs.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

#include <vector>

namespace ui {

class Screen {
public:
    static int Width();
    static int Height();
    // Sides below 1 are taken as 1. Canvases follow in the next layout pass.
    static void SetSize(int width, int height);
};

enum class ScreenMatchMode { ShorterSide, WidthOrHeight };

class Canvas : public engine::Cloneable<Canvas> {
public:
    static constexpr engine::Vector2 DEFAULT_REFERENCE_RESOLUTION{1080, 1920};

    Canvas() : Cloneable(engine::FrameUpdates::No) {}

    engine::Vector2 ReferenceResolution() const { return referenceResolution; }
    void ReferenceResolution(engine::Vector2 value);
    ui::ScreenMatchMode ScreenMatchMode() const { return screenMatchMode; }
    void ScreenMatchMode(ui::ScreenMatchMode value);
    // The most screen pixels per canvas unit; 0 (the default) for no limit.
    float MaxScaleFactor() const { return maxScaleFactor; }
    void MaxScaleFactor(float value);  // negative values are taken as 0
    // With ScreenMatchMode::WidthOrHeight: 0 matches the width, 1 the height, in between a
    // logarithmic blend.
    float MatchWidthOrHeight() const { return matchWidthOrHeight; }
    void MatchWidthOrHeight(float value);
    int SortingOrder() const { return sortingOrder; }
    void SortingOrder(int value);

    // Screen pixels per canvas unit.
    float ScaleFactor() const;
    // True for a canvas that is not under another canvas.
    bool IsRootCanvas() const;

    // Places the root canvas over the screen now (the layout pass does it every frame).
    void FitToScreen();

    // The active root canvases in drawing order (lowest first).
    static std::vector<Canvas*> RootCanvases();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Vector2 referenceResolution = DEFAULT_REFERENCE_RESOLUTION;
    ui::ScreenMatchMode screenMatchMode = ui::ScreenMatchMode::ShorterSide;
    float matchWidthOrHeight = 0;
    float maxScaleFactor = 0;
    int sortingOrder = 0;
};

class CanvasGroup : public engine::Cloneable<CanvasGroup> {
public:
    CanvasGroup() : Cloneable(engine::FrameUpdates::No) {}

    float Alpha() const { return alpha; }
    void Alpha(float value);  // clamped to 0..1
    bool Interactable() const { return interactable; }
    void Interactable(bool value) { interactable = value; }
    bool BlocksRaycasts() const { return blocksRaycasts; }
    void BlocksRaycasts(bool value);
    // The groups above this one stop counting for its subtree.
    bool IgnoreParentGroups() const { return ignoreParentGroups; }
    void IgnoreParentGroups(bool value);

    // What the enabled groups on `object` and its ancestors allow for it.
    static float EffectiveAlpha(const engine::SceneObject& object);
    static bool AllowsRaycasts(const engine::SceneObject& object);
    static bool AllowsInteraction(const engine::SceneObject& object);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

}  // namespace ui
