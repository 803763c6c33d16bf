/*
 * Holds the run's screen size, fits root canvases to it and works out what canvas groups allow for
 * an object. Setters that affect the scale refit the canvas at once through FitToScreen, which
 * takes its factor from ScaleFactor. Enabled canvases enter a per-run list that RootCanvases
 * prunes, filters and sorts on each call. The group queries share one walk from the object up
 * through its ancestors and cache nothing.
 */
#include "ui/Canvas.h"

#include "engine/SceneObject.h"
#include "ui/RectTransform.h"
#include "ui/UiSystem.h"

#include <algorithm>
#include <cmath>

namespace ui {

// ---------------------------------------------------------------------------------------
// Screen

int Screen::Width() { return detail::Run().screenWidth; }
int Screen::Height() { return detail::Run().screenHeight; }

void Screen::SetSize(int width, int height) {
    auto& st = detail::Run();
    // At least 1, because a zero side would give ScaleFactor a scale of 0, by which FitToScreen
    // then divides.
    st.screenWidth = std::max(1, width);
    st.screenHeight = std::max(1, height);
}

// ---------------------------------------------------------------------------------------
// Canvas

void Canvas::ReferenceResolution(engine::Vector2 value) {
    referenceResolution = {std::max(1.0f, value.x), std::max(1.0f, value.y)};
    FitToScreen();
}

void Canvas::ScreenMatchMode(ui::ScreenMatchMode value) {
    screenMatchMode = value;
    FitToScreen();
}

void Canvas::MatchWidthOrHeight(float value) {
    matchWidthOrHeight = detail::Clamp01(value);
    FitToScreen();
}

void Canvas::MaxScaleFactor(float value) {
    maxScaleFactor = std::max(0.0f, value);
    FitToScreen();
}

float Canvas::ScaleFactor() const {
    float scale;
    if (screenMatchMode == ui::ScreenMatchMode::ShorterSide) {
        float shorterScreen = static_cast<float>(std::min(Screen::Width(), Screen::Height()));
        scale = shorterScreen / std::min(referenceResolution.x, referenceResolution.y);
    } else {
        // A logarithmic blend, so that matching halfway between a wide and a tall screen
        // scales by the geometric mean.
        float logWidth = std::log2(static_cast<float>(Screen::Width()) / referenceResolution.x);
        float logHeight = std::log2(static_cast<float>(Screen::Height()) / referenceResolution.y);
        // A 1920 × 1080 screen against the 1080 × 1920 reference has ratios 1.78 and 0.5625; their
        // logarithms are about 0.83 and -0.83, so a match of 0.5 gives scale 1.
        scale = std::exp2(detail::Lerp(logWidth, logHeight, matchWidthOrHeight));
    }
    // With a cap of 1.5, a shorter side of 2160 pixels against 1080 units scales by 1.5 instead of
    // 2 and shows 1440 units.
    return maxScaleFactor > 0 ? std::min(scale, maxScaleFactor) : scale;
}

bool Canvas::IsRootCanvas() const {
    // Starts at the parent, so that the canvas does not find itself.
    for (const engine::Transform* t = GetTransform() ? GetTransform()->Parent() : nullptr; t; t = t->Parent())
        if (t->Owner() && t->Owner()->GetComponent<Canvas>()) return false;
    return true;
}

void Canvas::FitToScreen() {
    RectTransform* rt = RectOf(this);
    if (!rt || !IsRootCanvas()) return;
    float scale = ScaleFactor();
    float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
    engine::Vector3 wantScale{scale, scale, 1};
    if (!(rt->LocalScale() == wantScale)) rt->LocalScale(wantScale);
    rt->AnchorMin({0.5f, 0.5f});
    rt->AnchorMax({0.5f, 0.5f});
    rt->Pivot({0.5f, 0.5f});
    // Dividing by the scale cancels the local scale set above: 1920 pixels at scale 0.5 are 3840
    // units, which again cover 1920 pixels.
    rt->SizeDelta({w / scale, h / scale});
    rt->AnchoredPosition({w / 2, h / 2});
}

void Canvas::OnEnable() {
    auto& st = detail::Run();
    // Disabling leaves the entry in the list, so enabling again must not add a second one; the
    // canvas also keeps its place among equals.
    bool known = std::any_of(st.canvases.begin(), st.canvases.end(), [&](auto& r) { return r.Get() == this; });
    if (!known) st.canvases.emplace_back(this);
    FitToScreen();
    detail::Touch();
}

std::vector<Canvas*> Canvas::RootCanvases() {
    auto& st = detail::Run();
    // Dead references go first, since the loop below dereferences each entry unchecked.
    std::erase_if(st.canvases, [](const engine::Ref<Canvas>& r) { return !r; });
    std::vector<Canvas*> out;
    for (auto& r : st.canvases) {
        Canvas* c = r.Get();
        if (c->IsActiveAndEnabled() && c->IsRootCanvas()) out.push_back(c);
    }
    // Stable, so canvases with equal sorting order stay in list order.
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->SortingOrder() < b->SortingOrder(); });
    return out;
}

// ---------------------------------------------------------------------------------------
// CanvasGroup

void Canvas::OnDisable() { detail::Touch(); }

void Canvas::SortingOrder(int value) {
    sortingOrder = value;
    detail::Touch();
}

void CanvasGroup::Alpha(float value) { alpha = detail::Clamp01(value); }

void CanvasGroup::BlocksRaycasts(bool value) {
    blocksRaycasts = value;
    detail::Touch();
}

void CanvasGroup::IgnoreParentGroups(bool value) {
    ignoreParentGroups = value;
    detail::Touch();
}

void CanvasGroup::OnEnable() { detail::Touch(); }
void CanvasGroup::OnDisable() { detail::Touch(); }

namespace {
template <class F>
void ForEachGroup(const engine::SceneObject& object, F&& f) {
    for (const engine::Transform* t = object.GetTransform(); t; t = t->Parent()) {
        bool stop = false;
        for (CanvasGroup* g : t->Owner()->GetComponents<CanvasGroup>()) {
            if (!g->IsActiveAndEnabled()) continue;
            f(*g);
            // Stopping waits until the whole object is done: the group that ignores its parents
            // still counts, as do others beside it.
            stop = stop || g->IgnoreParentGroups();
        }
        if (stop) return;
    }
}
}  // namespace

float CanvasGroup::EffectiveAlpha(const engine::SceneObject& object) {
    float a = 1;
    // Two nested groups at 0.5 give 0.25; if the inner one ignores its parents, 0.5. Without
    // groups the result stays 1.
    ForEachGroup(object, [&](const CanvasGroup& g) { a *= g.Alpha(); });
    return a;
}

bool CanvasGroup::AllowsRaycasts(const engine::SceneObject& object) {
    bool ok = true;
    // A single blocking group decides for the whole subtree, whatever the groups nearer the object
    // say, unless one of those ends the walk first.
    ForEachGroup(object, [&](const CanvasGroup& g) { ok = ok && g.BlocksRaycasts(); });
    return ok;
}

bool CanvasGroup::AllowsInteraction(const engine::SceneObject& object) {
    bool ok = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { ok = ok && g.Interactable(); });
    return ok;
}

}  // namespace ui
