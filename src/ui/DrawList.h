// The draw list: what the canvases show, as a flat list of commands for a renderer.
//
//     ui::DrawList list;
//     ui::BuildDrawList(list);                 // every active root canvas, bottom to top
//     for (const ui::DrawCommand& c : list.Commands()) switch (c.kind) { ... }
//
// Coordinates are screen pixels with the origin at the lower left (flip y for a renderer
// whose origin is the top left). Colours already carry the alpha of the canvas groups above.
// PushClip / PopClip come in pairs around the commands of a mask's descendants; the clip
// given is already intersected with the enclosing clips. Commands are in drawing order.
//
//   Rect     a filled rectangle of `color`
//   Sprite   `texture`'s pixels `source` (origin at the top left of the texture), stretched
//            over `rect`, tinted by `color`
//   Texture  `texture` part `uv` (fractions, origin at the top left), over `rect`, tinted
//   Text     one run: `text` (logical order) at `fontSize` pixels, its line box's top-left
//            corner at (rect.x, rect.YMax()), `baseline` pixels below that top; rect.width
//            is its advance. Its shaped glyphs are glyphs[firstGlyph, + glyphCount) of
//            `face`, placed in em from the run's left end; without glyphs the renderer
//            lays `text` out itself in the primary face of `style`
//   PushClip / PopClip   start / end clipping to `rect`
// The caret of the focused input field is a Rect over its label, present while it blinks on.
//
// Threading: main thread only. Texture pointers are valid until the end of the frame.
#pragma once

#include "engine/Assets.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "ui/Text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

struct DrawCommand {
    enum Kind { Rect, Sprite, Texture, Text, PushClip, PopClip } kind = Rect;
    engine::Rect rect;
    engine::Color color;
    engine::Texture2D* texture = nullptr;
    engine::Rect source;                 // Sprite: pixels of the texture
    engine::Rect uv{0, 0, 1, 1};         // Texture
    std::string text;                    // Text
    float fontSize = 0;                  // Text, pixels
    float baseline = 0;                  // Text, pixels below the top
    FontStyle style = FontStyle::Normal; // Text
    text::FaceId face = text::NO_FACE;   // Text
    PlacedGlyphs glyphs;                 // Text
    std::uint32_t firstGlyph = 0, glyphCount = 0;
    engine::ObjectId sourceObject;       // the graphic that made it
    // What `texture` showed when the list was built (its pixels change in place, a
    // video's each frame); set by DrawList::Add. Lists are compared by these, never by
    // the pointer, which may be gone by then.
    engine::ObjectId textureId;
    std::uint64_t textureVersion = 0;

    friend bool operator==(const DrawCommand& a, const DrawCommand& b);
};

// What a graphic needs to know to draw itself.
struct DrawContext {
    engine::Rect worldRect;   // its rectangle on screen
    float alpha = 1;          // of the canvas groups above
    float scale = 1;          // screen pixels per local unit (canvas scale × own scales)
};

class DrawList {
public:
    void Clear() { commands.clear(); }
    void Add(DrawCommand command) {
        if (command.texture) {
            command.textureId = command.texture->Id();
            command.textureVersion = command.texture->Version();
        }
        commands.push_back(std::move(command));
    }
    const std::vector<DrawCommand>& Commands() const { return commands; }

private:
    std::vector<DrawCommand> commands;
};

// Fills `list` with the active root canvases, drawn bottom to top.
void BuildDrawList(DrawList& list);

// True when the two lists draw the same picture: the same commands in the same order, the
// same texture contents. A shell draws and presents only when the picture changed.
bool SamePicture(const DrawList& a, const DrawList& b);

}  // namespace ui
