// Graphics: the visible elements of a canvas (images, raw images, labels) and masks.
//
//     auto* img = obj->AddComponent<ui::Image>();
//     img->Sprite(sprite);                 // empty: a plain rectangle of the colour
//     img->Color({1, 0, 0, 1});
//     img->RaycastTarget(false);           // clicks go through it
//
// A graphic fills its rect transform. A graphic that is a raycast target, active and enabled
// takes pointer input (see Pointer.h); the topmost one under the pointer gets a click.
// Drawing order is tree order: a later sibling draws over an earlier one, a child over its
// parent. Each graphic adds its draw commands to a DrawList (see DrawList.h).
//
// A mask clips the graphics of its descendants to its own rectangle, for drawing and for
// pointer input alike.
//
// Threading: main thread only. Sprites and textures are held by Ref: a destroyed one reads
// as none.
#pragma once

#include "engine/Assets.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "ui/Layout.h"
#include "ui/Theme.h"

#include <optional>

namespace ui {

class RectTransform;
class DrawList;
struct DrawContext;

class Graphic : public engine::Component {
public:
    Graphic() : Component(engine::FrameUpdates::No) {}

    // The colour drawn: the theme token's in the palette in use when the graphic has one;
    // otherwise the set colour, adapted for the dark palette when marked adaptive.
    engine::Color Color() const;
    // A set colour replaces the token.
    void Color(engine::Color value) {
        color = value;
        colorToken = -1;
    }
    // A Theme::Token, or -1 for none.
    int ColorToken() const { return colorToken; }
    void ColorToken(int token) { colorToken = token; }
    // How a set colour follows the theme (Theme::AdaptForDark in the dark palette).
    ColorAdapt Adapt() const { return adapt; }
    void Adapt(ColorAdapt value) { adapt = value; }
    // A set colour of the author's own for the dark palette, drawn there as it is (no
    // adapting); empty: the set colour, adapted as above.
    const std::optional<engine::Color>& DarkColor() const { return darkColor; }
    void DarkColor(std::optional<engine::Color> value) { darkColor = value; }
    bool RaycastTarget() const { return raycastTarget; }
    void RaycastTarget(bool value);

    // The tint of a control's state (Button.h), multiplied into the colour when drawn.
    engine::Color StateTint() const { return stateTint; }
    void StateTint(engine::Color value) { stateTint = value; }

    RectTransform* Rect() const;
    // Adds what this graphic draws; `context` carries the group alpha and the clip.
    virtual void Draw(DrawList& list, const DrawContext& context) const = 0;
    // True when a screen point falls on this graphic (its rectangle by default).
    virtual bool HitTest(engine::Vector2 screen) const;

protected:
    Graphic(const Graphic&) = default;

    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Color color;
    engine::Color stateTint;
    int colorToken = -1;
    ColorAdapt adapt = ColorAdapt::None;
    std::optional<engine::Color> darkColor;
    bool raycastTarget = true;
};

// A sprite, or a plain rectangle when it has none. Its preferred size is the sprite's in
// canvas units (pixels × 100 ÷ pixels per unit).
class Image : public engine::Cloneable<Image, Graphic>, public LayoutSource {
public:
    Image() = default;
    engine::Sprite* Sprite() const { return sprite.Get(); }
    void Sprite(engine::Sprite* value);
    bool PreserveAspect() const { return preserveAspect; }
    void PreserveAspect(bool value) { preserveAspect = value; }

    void Draw(DrawList& list, const DrawContext& context) const override;
    LayoutValues GetLayoutValues(Axis axis) const override;

private:
    engine::Ref<engine::Sprite> sprite;
    bool preserveAspect = false;
};

// A texture shown whole, or the part `UvRect()` (fractions of the texture, origin at the
// top left of its pixels).
class RawImage : public engine::Cloneable<RawImage, Graphic>, public LayoutSource {
public:
    RawImage() = default;
    engine::Texture2D* Texture() const { return texture.Get(); }
    void Texture(engine::Texture2D* value) { texture = value; }
    engine::Rect UvRect() const { return uvRect; }
    void UvRect(engine::Rect value) { uvRect = value; }

    void Draw(DrawList& list, const DrawContext& context) const override;
    LayoutValues GetLayoutValues(Axis axis) const override;

private:
    engine::Ref<engine::Texture2D> texture;
    engine::Rect uvRect{0, 0, 1, 1};
};

// Clips descendants to this object's rectangle. With `ShowMaskGraphic(false)` a graphic on
// the mask's own object is not drawn (it still takes pointer input).
class Mask : public engine::Cloneable<Mask> {
public:
    Mask() : Cloneable(engine::FrameUpdates::No) {}
    bool ShowMaskGraphic() const { return showMaskGraphic; }
    void ShowMaskGraphic(bool value) { showMaskGraphic = value; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    bool showMaskGraphic = true;
};

}  // namespace ui
