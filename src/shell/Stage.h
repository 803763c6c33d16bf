// What the script runner and the UI dump need to know about the scene on screen: finding a
// target, whether it shows, what takes a click at a point, the text of a label, the
// visible UI tree. The canvas implements it (CanvasStage.h); tests may give their own.
//
// Coordinates here are screen pixels with the origin at the top-left corner and y going
// down, as in a screenshot. (The engine's input uses the bottom-left corner; the runner
// converts.)
//
// Threading: main thread only; the answers are about the scene as the last frame left it.
#pragma once

#include "engine/Math.h"
#include "shell/Script.h"

#include <optional>
#include <string>
#include <vector>

namespace shell {

// A rectangle on screen: top-left corner and size, in pixels.
struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
    engine::Vector2 Center() const { return {x + width / 2, y + height / 2}; }
    bool Contains(engine::Vector2 p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
    float Right() const { return x + width; }
    float Bottom() const { return y + height; }
    // True when `inner` lies within this rectangle, give or take `slack` pixels.
    bool Holds(const ScreenRect& inner, float slack = 0.5f) const {
        return inner.x >= x - slack && inner.y >= y - slack && inner.Right() <= Right() + slack &&
               inner.Bottom() <= Bottom() + slack;
    }
    // The common part (zero size when there is none).
    ScreenRect Intersect(const ScreenRect& other) const;
};

// One object of the UI tree as a person would see it.
struct UiNode {
    std::string path;           // names from the scene root, '/' between them
    ScreenRect rect;            // where it is on screen (before clipping)
    ScreenRect clip;            // the part of `rect` inside every mask above it
    std::optional<ScreenRect> textRect;    // a label's laid-out text (it may run past `rect`)
    std::optional<ScreenRect> columnRect;  // a reading column's: where its children may stand
    std::string text;           // a label's text, else empty
    std::optional<engine::Color> textColor;  // a label's colour as drawn (its state tint in)
    std::string image;          // the sprite or texture name of an image, else empty
    float alpha = 1;            // its own colour alpha times every enclosing group's alpha
    bool interactable = false;  // a clickable control that accepts clicks now
    bool control = false;       // a button or text field, taking clicks now or not
    bool hasText = false;
    bool visible = false;       // active, on screen, not clipped away, alpha above zero
};

// What a target resolves to. `found` is false when no object matches; `node` is then empty
// and `why` says what was looked for.
struct Resolution {
    bool found = false;
    UiNode node;
    std::string why;        // when not found: what was looked for
    std::string hiddenWhy;  // when found but not visible: "inactive", "alpha 0", ...
};

class Stage {
public:
    virtual ~Stage() = default;

    // The object a target names. For "text", the label whose whole text is that (the first
    // visible one, else the first one); with ForClick::Yes, its nearest clickable ancestor
    // (or the label when it has none).
    enum class ForClick { No, Yes };
    virtual Resolution Resolve(const Target& target, ForClick forClick) = 0;

    // The path of the object that would take a click at `point` (the topmost object that
    // blocks pointer input there, raised to its nearest clickable ancestor); none when
    // the click would reach nothing.
    virtual std::optional<std::string> ClickReceiverAt(engine::Vector2 point) = 0;

    // The text of the label at `path`; none when there is no object or no label there.
    virtual std::optional<std::string> TextAt(const std::string& path) = 0;

    // Whether a text field has the keyboard focus (typing needs one).
    virtual bool HasFocusedTextField() = 0;

    // The path of the control that has the keyboard focus (Tab, Enter), if one has it now.
    virtual std::optional<std::string> FocusPath() = 0;

    // Every active object with a rect, in hierarchy order.
    virtual std::vector<UiNode> Dump() = 0;
};

// True when `path` is `ancestor` or lies under it.
bool PathIsWithin(const std::string& path, const std::string& ancestor);

}  // namespace shell
