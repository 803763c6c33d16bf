// Theme: the named colours that authored graphics take instead of fixed values, in a light
// and a dark palette, and the colour arithmetic readable text needs (WCAG 2.x contrast).
//
//     label->ColorToken(*ui::Theme::Find("text"));   // authored as  color: $text
//     ui::Theme::Use(ui::ThemeMode::Dark);            // every token graphic follows at once
//
// A graphic with a token reads its colour from the palette in use each time it is drawn, so
// switching the mode needs no walk over the scene. Authored colours that are not tokens
// (an item's own colour) can be marked adaptive: in the dark palette they keep their hue on
// a dark surface (AdaptForDark), unless they are dark already. Pictures and videos are
// never tinted: their graphics carry neither.
//
// The palettes start with the built-in values below; the settings asset may redefine any
// token. State is per engine run (a new engine starts light, with the built-in palettes).
//
// Threading: main thread only.
#pragma once

#include "engine/Math.h"

#include <optional>
#include <string>
#include <string_view>

namespace ui {

enum class ThemeMode { Light, Dark };
// What an authored colour that is not a token is for, when the dark palette adapts it: a
// surface (made dark) or text and glyphs (made light); None keeps it as it is.
enum class ColorAdapt { None, Surface, Text };

class Theme {
public:
    // Token ids, in the order of TokenName().
    enum Token : int {
        BACKGROUND,     // behind the screens' content
        SURFACE,        // panels, pages, cards
        SURFACE_ALT,    // secondary buttons, fields, rows that stand out from a surface
        TEXT,           // body text on background and surfaces
        MUTED_TEXT,     // secondary text (hints, placeholders, times)
        ACCENT,         // the header, primary buttons
        ACCENT_SOFT,    // a light wash of the accent (the reader's own chat messages)
        ON_ACCENT,      // text and icons on the accent
        ON_ACCENT_MUTED,  // secondary text on the accent
        NOTICE,         // a notice block's surface
        NOTICE_TEXT,    // text on a notice
        LINK,           // links in text
        FOCUS,          // the keyboard focus ring
        ICON_FRAME,     // behind an item's icon (the icons are dark drawings)
        // Chat nicknames, one colour a nick (picked by a hash): readable on surface, notice
        // and accentSoft.
        NICK_1, NICK_2, NICK_3, NICK_4, NICK_5, NICK_6, NICK_7, NICK_8,
        SELECTION,      // behind selected text (translucent, so the text keeps its colour)
        SCROLLBAR,      // a scrollbar's thumb
        SCROLLBAR_TRACK,  // the track the thumb runs in
        HOVER,          // laid over a button under the mouse
        TOKEN_COUNT
    };
    static constexpr int NICK_COLOR_COUNT = NICK_8 - NICK_1 + 1;

    static const char* TokenName(int token);
    // The token of an authored name ("text", "mutedText", ...), if there is one.
    static std::optional<int> Find(std::string_view name);

    static void Define(ThemeMode mode, int token, engine::Color color);
    static engine::Color Resolve(int token);
    static engine::Color Resolve(ThemeMode mode, int token);

    static void Use(ThemeMode mode);
    static ThemeMode Current();

    // An authored colour for the dark palette, with the same hue: a surface as dark as the
    // palette's surfaces (light text stays readable on it), text as light as its text (it
    // stays readable on them). A colour already on the right side is kept.
    static engine::Color AdaptForDark(engine::Color color, ColorAdapt kind);
};

// ---- Colour arithmetic ---------------------------------------------------------------
// Relative luminance (sRGB), `top` laid over an opaque `below`, WCAG 2.x contrast ratio
// (1 to 21), and "#RRGGBB" / "#RRGGBBAA" text.
double Luminance(engine::Color c);
engine::Color Over(engine::Color top, engine::Color below);
double ContrastRatio(engine::Color a, engine::Color b);
std::string Hex(engine::Color c);

class Label;
// The colour a label is drawn on: the plain images of its ancestors laid over each other,
// from the root down to the nearest (over white when none is opaque). Images that show a
// sprite are left out: what is under the text there is a picture, not a colour.
engine::Color BackgroundOf(const Label& label);

}  // namespace ui
