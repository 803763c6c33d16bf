// TextLinks: the links of a label (its <link=N> runs, Text.h) as things a pointer and the
// keyboard reach. It keeps one child object per link and line the link stands on, laid over
// that piece of text: the first piece of a link is a Button (focus, Enter and Space reach it
// as they reach any button), the pieces of its further lines pass their clicks on to it.
//
//     auto* links = label->Owner()->AddComponent<ui::TextLinks>();
//     auto handle = links->OnLinkClicked().Add([](int link) { ... });   // N of <link=N>
//     label->Text("See <link=0>the map</link>.");
//     links->Refresh();                 // the pieces follow in this frame's late update
//
// Under the mouse every piece of the link shows the hover tint, whichever line the pointer is
// on. The focus ring of a link keeps close to its text (LINK_RING_WIDTH, LINK_RING_GAP), in
// the colours of the FocusRing above the label, so that it covers no more of the lines above
// and below than it must.
//
// The pieces follow the label's rectangle and the text size by themselves (checked each late
// update, so a new width shows them in place one frame later); a new text needs Refresh().
// They are named "Link1", "Link2", ... after the link, counting from 1, and "Link1.2" for the
// second line of a wrapped link. A click is a press and a release without a drag (Pointer.h):
// a drag that starts on a link goes on to whatever handles drags above it.
//
// Threading: main thread only. Lifetime: the pieces are children of the label's object and go
// with it; listeners of OnLinkClicked are the owner's to remove.
#pragma once

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "ui/Graphic.h"

#include <vector>

namespace ui {

class Label;
class DrawList;
struct DrawContext;

// A graphic that takes the pointer over its rectangle and draws nothing, but a light wash
// of the theme's link colour while its control is pressed (its state tint is not white), and
// the hover tint while the pointer is over another piece of the same link.
class HitArea final : public engine::Cloneable<HitArea, Graphic> {
public:
    HitArea() = default;
    void Draw(DrawList& list, const DrawContext& context) const override;
};

class TextLinks final : public engine::Cloneable<TextLinks> {
public:
    TextLinks() = default;
    // A clone starts without listeners of its own and takes over the clones of the pieces.
    TextLinks(const TextLinks& other);

    static constexpr float LINK_RING_WIDTH = 4;
    static constexpr float LINK_RING_GAP = 2;

    engine::Event<int>& OnLinkClicked() { return linkClicked; }
    // The label's text changed: the pieces are made again in the next late update.
    void Refresh() { dirty = true; }
    // The first piece of link N (its button), or nullptr.
    engine::SceneObject* LinkObject(int link) const;
    // The link a piece of this label stands for (N of <link=N>), or -1.
    int LinkOf(const engine::SceneObject* piece) const;

    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnLateUpdate() override;

private:
    struct Piece {
        engine::Ref<engine::SceneObject> object;
        int link = -1;
        int line = 0;  // 0 for a link's first line
        bool wired = false;  // its clicks reach this component
    };
    void Place();
    engine::SceneObject* PieceAt(std::size_t index);

    engine::Event<int> linkClicked;
    std::vector<Piece> pieces;  // made ones, reused; those past `used` are inactive
    std::size_t used = 0;
    bool dirty = true;
    engine::Rect placedFor{};
    float placedScale = 0;
};

}  // namespace ui
