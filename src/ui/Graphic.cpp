/*
 * Turns graphics into draw commands and into the sizes they ask of the layout. Each Draw builds
 * one command from the context's rectangle and alpha and the graphic's own colour and picture;
 * without a picture it becomes a plain coloured rectangle. Changes that can alter the size asked
 * for mark the layout dirty. Finished lists can be compared to tell whether they show the same
 * picture.
 */
#include "ui/Graphic.h"

#include "engine/SceneObject.h"
#include "ui/DrawList.h"
#include "ui/RectTransform.h"
#include "ui/Theme.h"
#include "ui/UiSystem.h"

namespace ui {

namespace {
engine::Color Tinted(engine::Color c, engine::Color tint, float alpha) {
    return {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a * alpha};
}
}  // namespace

// ---------------------------------------------------------------------------------------
// Graphic

RectTransform* Graphic::Rect() const { return RectOf(this); }

// The first rule that applies wins: a theme token, then in dark mode the explicit dark colour,
// then the adapted one, then the plain colour. With a token set, the other three have no effect.
engine::Color Graphic::Color() const {
    if (colorToken >= 0) return Theme::Resolve(colorToken);
    if (darkColor && Theme::Current() == ThemeMode::Dark) return *darkColor;
    if (adapt != ColorAdapt::None && Theme::Current() == ThemeMode::Dark) return Theme::AdaptForDark(color, adapt);
    return color;
}

bool Graphic::HitTest(engine::Vector2 screen) const {
    RectTransform* rt = Rect();
    return rt && rt->WorldRect().Contains(screen);
}

void Graphic::RaycastTarget(bool value) {
    raycastTarget = value;
    detail::Touch();
}

void Graphic::OnEnable() {
    detail::Touch();
    if (RectTransform* rt = Rect()) rt->MarkLayoutDirty();
}

void Graphic::OnDisable() {
    detail::Touch();
    if (RectTransform* rt = Rect()) rt->MarkLayoutDirty();
}

// ---------------------------------------------------------------------------------------
// Image

void Image::Sprite(engine::Sprite* value) {
    // Setting the same sprite again costs no layout work; a different one may ask for another size
    // in GetLayoutValues.
    if (sprite.Get() == value) return;
    sprite = value;
    if (RectTransform* rt = Rect()) rt->MarkLayoutDirty();
}

void Image::Draw(DrawList& list, const DrawContext& context) const {
    DrawCommand cmd;
    cmd.rect = context.worldRect;
    cmd.color = Tinted(Color(), StateTint(), context.alpha);
    cmd.sourceObject = Id();
    engine::Sprite* s = sprite.Get();
    engine::Texture2D* texture = s ? s->Texture() : nullptr;
    if (texture) {
        cmd.kind = DrawCommand::Sprite;
        cmd.texture = texture;
        cmd.source = s->Rect();
        if (preserveAspect && cmd.source.width > 0 && cmd.source.height > 0 && cmd.rect.width > 0 &&
            cmd.rect.height > 0) {
            // Fit the sprite inside the rectangle, centred.
            float aspect = cmd.source.width / cmd.source.height;
            engine::Rect r = cmd.rect;
            // The side that limits keeps its length. A 200 by 100 sprite (aspect 2) in a 300 by
            // 300 rectangle keeps the width, gets height 150 and starts 75 further along y; in 300
            // by 100 it keeps the height, gets width 200 and starts 50 further along x.
            if (r.width / r.height > aspect) {
                float w = r.height * aspect;
                cmd.rect = {r.x + (r.width - w) / 2, r.y, w, r.height};
            } else {
                float h = r.width / aspect;
                cmd.rect = {r.x, r.y + (r.height - h) / 2, r.width, h};
            }
        }
    } else {
        cmd.kind = DrawCommand::Rect;
    }
    list.Add(std::move(cmd));
}

// Sizes are scaled to 100 pixels per unit: 64 pixels at 200 per unit ask for 32. The early return
// also keeps a zero scale out of the division.
LayoutValues Image::GetLayoutValues(Axis axis) const {
    engine::Sprite* s = sprite.Get();
    if (!s || s->PixelsPerUnit() <= 0) return {};
    engine::Rect r = s->Rect();
    float pixels = axis == Axis::Horizontal ? r.width : r.height;
    return {0, pixels * 100 / s->PixelsPerUnit(), 0};
}

// ---------------------------------------------------------------------------------------
// RawImage

void RawImage::Draw(DrawList& list, const DrawContext& context) const {
    DrawCommand cmd;
    cmd.rect = context.worldRect;
    cmd.color = Tinted(Color(), StateTint(), context.alpha);
    cmd.sourceObject = Id();
    if (engine::Texture2D* t = texture.Get()) {
        cmd.kind = DrawCommand::Texture;
        cmd.texture = t;
        cmd.uv = uvRect;
    } else {
        cmd.kind = DrawCommand::Rect;
    }
    list.Add(std::move(cmd));
}

LayoutValues RawImage::GetLayoutValues(Axis axis) const {
    engine::Texture2D* t = texture.Get();
    if (!t) return {};
    // Only the part that uvRect selects counts: a texture 256 pixels wide with a uv width of 0.5
    // asks for 128.
    float size = axis == Axis::Horizontal ? t->Width() * uvRect.width : t->Height() * uvRect.height;
    return {0, size, 0};
}

// ---------------------------------------------------------------------------------------
// Mask

void Mask::OnEnable() { detail::Touch(); }
void Mask::OnDisable() { detail::Touch(); }

// ---------------------------------------------------------------------------------------
// The draw list

void BuildDrawList(DrawList& list) {
    list.Clear();
    detail::WalkCanvases(&list, nullptr);
}

// The sourceObject and the texture pointer are left out, so the same look from another object
// counts as equal. A texture is told by id and version: a new version makes the commands differ
// under the same id.
bool operator==(const DrawCommand& a, const DrawCommand& b) {
    return a.kind == b.kind && a.rect == b.rect && a.color == b.color && a.textureId == b.textureId &&
           a.textureVersion == b.textureVersion && a.source == b.source && a.uv == b.uv && a.text == b.text &&
           a.fontSize == b.fontSize && a.baseline == b.baseline && a.style == b.style;
}

bool SamePicture(const DrawList& a, const DrawList& b) { return a.Commands() == b.Commands(); }

}  // namespace ui
