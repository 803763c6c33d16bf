#include "shell/LayoutCheck.h"

#include <cstdio>

namespace shell {

namespace {

constexpr float SLACK = 1.0f;  // pixels: rounding of placed text and rectangles

std::string Show(const ScreenRect& r) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%.1f, %.1f, %.1f x %.1f)", r.x, r.y, r.width, r.height);
    return buffer;
}

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
    ScreenRect common = a.Intersect(b);
    return common.width > SLACK && common.height > SLACK;
}

bool HasArea(const ScreenRect& r) { return r.width > 0 && r.height > 0; }

bool Related(const UiNode& a, const UiNode& b) { return PathIsWithin(a.path, b.path) || PathIsWithin(b.path, a.path); }

}  // namespace

std::vector<std::string> CheckLayout(const std::vector<UiNode>& nodes, Size screen, const ClickReceiver& receiverAt) {
    std::vector<std::string> problems;
    const ScreenRect window{0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)};
    std::vector<const UiNode*> shown, controls, labels;
    for (const UiNode& n : nodes) {
        if (!n.visible || !HasArea(n.clip)) continue;
        shown.push_back(&n);
        if (n.control) controls.push_back(&n);
        if (n.textRect && HasArea(*n.textRect)) labels.push_back(&n);
    }

    for (const UiNode* n : shown)
        if (!window.Holds(n->clip, SLACK))
            problems.push_back("@" + n->path + " " + Show(n->clip) + " stands outside the window " + Show(window));

    // On top: the click at its centre reaches it, something inside it, one of its ancestors
    // (a background behind it on the same layer) or a control (which the overlap rules judge).
    auto onTop = [&](const UiNode& n, engine::Vector2 at) {
        auto receiver = receiverAt(at);
        if (!receiver) return true;
        if (PathIsWithin(*receiver, n.path) || PathIsWithin(n.path, *receiver)) return true;
        for (const UiNode* c : controls)
            if (PathIsWithin(*receiver, c->path)) return true;
        return false;
    };
    std::vector<const UiNode*> topControls, topLabels;
    for (const UiNode* c : controls)
        if (onTop(*c, c->clip.Center())) topControls.push_back(c);
    for (const UiNode* l : labels)
        if (onTop(*l, l->textRect->Intersect(l->clip).Center())) topLabels.push_back(l);

    for (std::size_t i = 0; i < topControls.size(); ++i)
        for (std::size_t j = i + 1; j < topControls.size(); ++j) {
            const UiNode &a = *topControls[i], &b = *topControls[j];
            if (!Related(a, b) && Overlap(a.clip, b.clip))
                problems.push_back("the controls @" + a.path + " " + Show(a.clip) + " and @" + b.path + " " +
                                   Show(b.clip) + " overlap");
        }

    for (const UiNode* l : topLabels) {
        if (!l->rect.Holds(*l->textRect, SLACK))
            problems.push_back("the text of @" + l->path + " " + Show(*l->textRect) + " runs past its rectangle " +
                               Show(l->rect));
    }
    for (std::size_t i = 0; i < topLabels.size(); ++i)
        for (std::size_t j = i + 1; j < topLabels.size(); ++j) {
            const UiNode &a = *topLabels[i], &b = *topLabels[j];
            ScreenRect ta = a.textRect->Intersect(a.clip), tb = b.textRect->Intersect(b.clip);
            if (!Related(a, b) && Overlap(ta, tb))
                problems.push_back("the texts of @" + a.path + " " + Show(ta) + " and @" + b.path + " " + Show(tb) +
                                   " overlap");
        }

    for (const UiNode* column : shown) {
        if (!column->columnRect) continue;
        const ScreenRect& c = *column->columnRect;
        for (const UiNode* l : labels) {
            if (!PathIsWithin(l->path, column->path)) continue;
            const ScreenRect& t = *l->textRect;
            if (t.x < c.x - SLACK || t.Right() > c.Right() + SLACK)
                problems.push_back("the text of @" + l->path + " " + Show(t) + " leaves the reading column " +
                                   Show(c) + " of @" + column->path);
        }
    }
    return problems;
}

}  // namespace shell
