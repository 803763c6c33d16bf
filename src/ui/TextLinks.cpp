/*
 * Lays child objects over the links of a label so that each line a link stands on can be hovered,
 * pressed and clicked. On a late update where the rectangle, the text scale or the dirty flag
 * calls for it, the label's link boxes are read and a pool of pieces is matched to them, one per
 * box. A click on a piece is turned back into its link number and sent out through `linkClicked`.
 * The pool only grows: entries below `used` are current, later ones are hidden and may hold old
 * link numbers, so lookups stop at `used`.
 */
#include "ui/TextLinks.h"

#include "engine/SceneObject.h"
#include "ui/Button.h"
#include "ui/DrawList.h"
#include "ui/Focus.h"
#include "ui/Pointer.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

#include <string>

namespace ui {

namespace {
constexpr float PRESSED_WASH_ALPHA = 0.18f;
}  // namespace

namespace {

// Whether the pointer is over another piece of the link `area` stands for. The piece under
// the pointer gets its tint from the canvas when it is the link's button (Button.h); the
// others, and a further line under the pointer, tint themselves.
bool HoveredElsewhereOnLink(const HitArea& area) {
    const engine::SceneObject* hovered = EventSystem::Hovered();
    const engine::Transform* parent = area.GetTransform()->Parent();
    if (!hovered || !parent || hovered->GetTransform()->Parent() != parent) return false;
    const auto* links = parent->Owner()->GetComponent<TextLinks>();
    // -1 means the area is no current piece; without the test below, two unknown objects would
    // count as the same link.
    const int link = links ? links->LinkOf(area.Owner()) : -1;
    if (link < 0 || links->LinkOf(hovered) != link) return false;
    if (hovered != area.Owner()) return true;
    const auto* button = hovered->GetComponent<Button>();
    return !(button && button->IsInteractable());
}

}  // namespace

void HitArea::Draw(DrawList& list, const DrawContext& context) const {
    engine::Color color;
    // A press wins over hover. The state tint only tells that there is one: the wash takes the
    // link colour's RGB with its own alpha.
    if (StateTint() != engine::Color{}) {
        const engine::Color link = Theme::Resolve(Theme::LINK);
        color = {link.r, link.g, link.b, PRESSED_WASH_ALPHA};
    } else if (HoveredElsewhereOnLink(*this)) {
        color = Theme::Resolve(Theme::HOVER);
    } else {
        return;
    }
    DrawCommand wash;
    wash.kind = DrawCommand::Rect;
    wash.rect = context.worldRect;
    wash.color = {color.r, color.g, color.b, color.a * context.alpha};
    wash.sourceObject = Id();
    list.Add(std::move(wash));
}

// The copied entries are marked unwired because the handlers made by `PieceAt` hold a reference to
// the source component; the copy needs handlers that report to itself.
TextLinks::TextLinks(const TextLinks& other) : Cloneable(other), pieces(other.pieces), used(other.used) {
    for (Piece& piece : pieces) piece.wired = false;
}

void TextLinks::RemapReferences(const engine::CloneContext& context) {
    for (Piece& piece : pieces) piece.object = context.Map(piece.object);
}

engine::SceneObject* TextLinks::LinkObject(int link) const {
    for (std::size_t i = 0; i < used; ++i)
        if (pieces[i].link == link && pieces[i].line == 0) return pieces[i].object.Get();
    return nullptr;
}

int TextLinks::LinkOf(const engine::SceneObject* piece) const {
    for (std::size_t i = 0; i < used; ++i)
        if (pieces[i].object.Get() == piece) return pieces[i].link;
    return -1;
}

void TextLinks::OnLateUpdate() {
    const Label* label = GetComponent<Label>();
    const RectTransform* rt = label ? RectOf(label) : nullptr;
    if (!rt) return;
    const engine::Rect rect = rt->Rect();
    const bool moved = !(rect.x == placedFor.x && rect.y == placedFor.y && rect.width == placedFor.width &&
                         rect.height == placedFor.height);
    // The text scale is compared too, since it can move the links while the rectangle stays the
    // same.
    if (!dirty && !moved && placedScale == Label::TextScale()) return;
    placedFor = rect;
    placedScale = Label::TextScale();
    dirty = false;
    Place();
}

engine::SceneObject* TextLinks::PieceAt(std::size_t index) {
    if (index >= pieces.size()) pieces.resize(index + 1);
    Piece& piece = pieces[index];
    engine::SceneObject* object = piece.object.Get();
    // Covers a new entry as well as one whose object has since been destroyed; either way the new
    // object has no handlers yet.
    if (!object) {
        object = CreateUiObject("Link", GetTransform());
        object->AddComponent<HitArea>();
        object->AddComponent<Button>();
        object->AddComponent<PointerClickTrigger>();
        object->AddComponent<FocusRing>();
        piece.object = object;
        piece.wired = false;
    }
    if (!piece.wired) {
        piece.wired = true;
        engine::Ref<TextLinks> self(this);
        // Captures the index, not the link number, because a piece can change links: with link 0
        // on two lines, piece 1 belongs to it, but once link 0 fits on one line, piece 1 serves
        // link 1.
        auto clicked = [self, index] {
            TextLinks* links = self.Get();
            if (!links || index >= links->used) return;
            links->linkClicked.Invoke(links->pieces[index].link);
        };
        if (auto* button = object->GetComponent<Button>()) button->OnClick().Add(clicked);
        if (auto* trigger = object->GetComponent<PointerClickTrigger>())
            trigger->Clicks().Add([clicked](const PointerEventData&) { clicked(); });
    }
    return object;
}

void TextLinks::Place() {
    const Label* label = GetComponent<Label>();
    // The ring of the controls around, drawn closer: its colours, a thinner band.
    const FocusRing* around = nullptr;
    for (const engine::Transform* t = GetTransform(); t && !around; t = t->Parent())
        if (const auto* ring = t->Owner()->GetComponent<FocusRing>(); ring && ring->IsActiveAndEnabled()) around = ring;
    // Runs on across links: link 0 on two lines and link 1 on one take pieces 0, 1 and 2, named
    // Link1, Link1.2 and Link2.
    std::size_t next = 0;
    const int count = label ? label->LinkCount() : 0;
    for (int link = 0; link < count; ++link) {
        const std::vector<engine::Rect> rects = label->LinkRects(link);
        for (std::size_t line = 0; line < rects.size(); ++line) {
            engine::SceneObject* object = PieceAt(next);
            // Taken after `PieceAt`, which may resize the vector and invalidate earlier
            // references.
            Piece& piece = pieces[next++];
            piece.link = link;
            piece.line = static_cast<int>(line);
            object->Name("Link" + std::to_string(link + 1) + (line ? "." + std::to_string(line + 1) : std::string()));
            // Only a link's first piece is a button (a stop of the keyboard's focus); the
            // pieces on its further lines take clicks all the same.
            if (auto* button = object->GetComponent<Button>()) button->Enabled(line == 0);
            if (auto* trigger = object->GetComponent<PointerClickTrigger>()) trigger->Enabled(line != 0);
            if (auto* ring = object->GetComponent<FocusRing>()) {
                if (around) {
                    ring->colorToken = around->colorToken, ring->color = around->color;
                    ring->haloToken = around->haloToken, ring->haloColor = around->haloColor;
                }
                ring->width = LINK_RING_WIDTH;
                ring->gap = LINK_RING_GAP;
            }
            if (RectTransform* rt = RectOf(object)) {
                // Link boxes are measured from the label's pivot, so both anchors go there. With
                // the anchors together, the size delta is the full size.
                const engine::Vector2 origin = RectOf(this)->Pivot();
                rt->AnchorMin(origin);
                rt->AnchorMax(origin);
                rt->Pivot({0, 0});
                rt->AnchoredPosition({rects[line].x, rects[line].y});
                rt->SizeDelta({rects[line].width, rects[line].height});
            }
            object->SetActive(true);
        }
    }
    used = next;
    // Surplus pieces are hidden and kept for reuse when the text needs more boxes again.
    for (std::size_t i = next; i < pieces.size(); ++i)
        if (engine::SceneObject* object = pieces[i].object.Get()) object->SetActive(false);
}

}  // namespace ui
