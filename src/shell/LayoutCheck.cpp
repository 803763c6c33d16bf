#include "shell/LayoutCheck.h"

#include "shell/Png.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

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

std::string ParentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Which controls a click may reach instead of an object that still counts as on top.
enum class Covers {
    None,      // only the object, something inside it or an ancestor of it
    Siblings,  // also a control beside it or beside one of its ancestors (a transparent
               // button over a label on the same layer; not a popup's button over a screen)
    Any,       // also any control
};

// On top at a point: the click there reaches the object, something inside it, one of its
// ancestors (a background behind it on the same layer) or a control that `covers` allows.
bool OnTopAt(const UiNode& n, engine::Vector2 at, const std::vector<const UiNode*>& controls,
             const ClickReceiver& receiverAt, Covers covers) {
    auto receiver = receiverAt(at);
    if (!receiver) return true;
    if (PathIsWithin(*receiver, n.path) || PathIsWithin(n.path, *receiver)) return true;
    if (covers == Covers::None) return false;
    for (const UiNode* c : controls)
        if (PathIsWithin(*receiver, c->path) &&
            (covers == Covers::Any || PathIsWithin(ParentOf(n.path), ParentOf(c->path))))
            return true;
    return false;
}

// On top somewhere in `area`: at its centre or at one of four points between the centre and
// the corners. A button half under another one still shows (the overlap rules judge it);
// one whose every point lies under a popup's panel or shade does not.
bool OnTopIn(const UiNode& n, const ScreenRect& area, const std::vector<const UiNode*>& controls,
             const ClickReceiver& receiverAt, Covers covers) {
    constexpr float POINTS[5][2] = {{0.5f, 0.5f}, {0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}};
    for (const auto& f : POINTS)
        if (OnTopAt(n, {area.x + area.width * f[0], area.y + area.height * f[1]}, controls, receiverAt, covers))
            return true;
    return false;
}

engine::Color ColorOf(Rgba p) { return {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, 1}; }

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

    std::vector<const UiNode*> topControls, topLabels;
    for (const UiNode* c : controls)
        if (OnTopIn(*c, c->clip, controls, receiverAt, Covers::None)) topControls.push_back(c);
    for (const UiNode* l : labels)
        if (OnTopIn(*l, l->textRect->Intersect(l->clip), controls, receiverAt, Covers::Siblings)) topLabels.push_back(l);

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

std::vector<std::string> CheckReadable(const std::vector<UiNode>& nodes, const Pixels& picture,
                                       const ClickReceiver& receiverAt, double minimum) {
    std::vector<std::string> problems;
    const ScreenRect window{0, 0, static_cast<float>(picture.width), static_cast<float>(picture.height)};
    std::vector<const UiNode*> controls;
    for (const UiNode& n : nodes)
        if (n.visible && n.control) controls.push_back(&n);
    for (const UiNode& n : nodes) {
        if (!n.visible || !n.textColor || !n.textRect || n.alpha <= 0.05f) continue;
        if (n.text.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        const ScreenRect area = n.textRect->Intersect(n.clip).Intersect(window);
        if (area.width < 2 || area.height < 2 || !OnTopAt(n, area.Center(), controls, receiverAt, Covers::Any)) continue;
        // The background: the colour most of the text's area shows (the glyphs cover less).
        std::unordered_map<std::uint32_t, int> counts;
        const int left = static_cast<int>(area.x), top = static_cast<int>(area.y);
        const int right = std::min(picture.width, static_cast<int>(std::ceil(area.Right())));
        const int bottom = std::min(picture.height, static_cast<int>(std::ceil(area.Bottom())));
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                Rgba p = picture.At(x, y);
                ++counts[(std::uint32_t{p.r} << 16) | (std::uint32_t{p.g} << 8) | p.b];
            }
        if (counts.empty()) continue;
        const auto most = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        const engine::Color background = ColorOf({static_cast<std::uint8_t>(most->first >> 16),
                                                  static_cast<std::uint8_t>(most->first >> 8),
                                                  static_cast<std::uint8_t>(most->first), 255});
        engine::Color ink = *n.textColor;
        ink.a *= n.alpha;
        const engine::Color shown = ui::Over(ink, background);
        const double ratio = ui::ContrastRatio(shown, background);
        if (ratio >= minimum) continue;
        // One line of it, cut between characters.
        std::size_t cut = std::min<std::size_t>(n.text.size(), 40);
        while (cut < n.text.size() && cut > 0 && (static_cast<unsigned char>(n.text[cut]) & 0xC0) == 0x80) --cut;
        std::string text = n.text.substr(0, cut) + (cut < n.text.size() ? "…" : "");
        std::replace(text.begin(), text.end(), '\n', ' ');
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.1f:1", ratio);
        problems.push_back("the text of @" + n.path + " \"" + text + "\" is " + figure + " (" + ui::Hex(shown) +
                           " on " + ui::Hex(background) + ")");
    }
    return problems;
}

}  // namespace shell
