// Font faces: the primary family (DejaVu Sans in four styles) and, for characters it lacks,
// the best installed face that has them, chosen through fontconfig (FcFontSort with the
// character's language, the style's weight and slant, colour for emoji).
//
//     ui::text::FaceId face = ui::text::Faces::For(U'中', ui::FontStyle::Bold);
//     const ui::text::Face& f = ui::text::Faces::Get(face);   // Noto Sans CJK, bold
//
// A face is opened once per process and kept until it ends; FaceIds stay valid that long.
// Metrics are in em (font units / units per em), so one shaping serves every size.
// When no font can be found at all, Faces::Available() is false and text is measured with
// a fixed advance (Shaping.h).
//
// Threading: main thread only (the tables are not locked), except Prepare.
#pragma once

#include <cstdint>
#include <string>

struct hb_font_t;
struct FT_FaceRec_;

namespace ui {

enum class FontStyle { Normal = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

namespace text {

using FaceId = int;
constexpr FaceId NO_FACE = -1;

// How a character that has both forms is to be drawn: as its Unicode default says, or as
// a variation selector after it asks (U+FE0E text, U+FE0F emoji: "❤️" is a colour heart).
enum class Presentation { Default, Text, Emoji };

struct Face {
    std::string path;
    int index = 0;          // in a collection file
    float ascent = 0;       // em, above the baseline
    float descent = 0;      // em, below the baseline, positive
    float lineHeight = 0;   // em, baseline to baseline
    bool color = false;     // colour bitmaps (emoji)
    hb_font_t* shaper = nullptr;  // scaled to units per em
    int unitsPerEm = 1000;
    // FreeType's face, opened on first rasterisation (GlyphCache).
    FT_FaceRec_* Raster() const;
    mutable FT_FaceRec_* raster = nullptr;
};

class Faces {
public:
    // Starts fontconfig and opens the primary faces, from any thread, so that the first text
    // drawn need not wait for them (the tables are made once; a main thread that needs them
    // meanwhile waits for this). Call it before the main thread uses any other function.
    static void Prepare();
    static bool Available();
    // The primary face of a style (NO_FACE when no font is installed).
    static FaceId Primary(FontStyle style);
    // The face to draw `cp` with: the primary one when it has the character, else the
    // first face of the fallback order for its language that has it, else the primary
    // (which draws its missing-glyph box). Emoji look in colour faces first.
    static FaceId For(char32_t cp, FontStyle style, Presentation presentation = Presentation::Default);
    // Whether a face has a glyph for the character.
    static bool Has(FaceId face, char32_t cp);
    static const Face& Get(FaceId face);
    // Faces opened so far.
    static int Count();
};

// True for characters that are drawn as emoji by default (colour faces first).
bool IsEmojiPresentation(char32_t cp);

}  // namespace text
}  // namespace ui
