/*
 * Finds font files through fontconfig, opens them with HarfBuzz and answers which face draws a
 * character. One Library, made on first use by `Lib()`, owns everything: its constructor opens the
 * four primary faces and later lookups add fallback faces, so a FaceId is an index into a list
 * that only grows. A lookup tries the remembered answers, then the primary face, then the
 * fontconfig order for the character's language, and opens a file only when its known coverage
 * includes the character. FreeType faces come later, when `Raster()` first asks for one.
 */
#include "ui/text/Faces.h"

#include "engine/Log.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ui::text {

namespace {

// The fontconfig language that picks the usual face for a script; "" lets the sans-serif
// order decide.
const char* LanguageOf(char32_t cp) {
    // Latin letters, script Common and scripts not listed give "" and so share one fallback order
    // per style. Han gives Chinese whatever the text around it, since only the single character is
    // looked at.
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(static_cast<UChar32>(cp), &status);
    switch (script) {
        case USCRIPT_HAN: return "zh-cn";
        case USCRIPT_HIRAGANA:
        case USCRIPT_KATAKANA: return "ja";
        case USCRIPT_HANGUL: return "ko";
        case USCRIPT_ARABIC: return "ar";
        case USCRIPT_HEBREW: return "he";
        case USCRIPT_DEVANAGARI: return "hi";
        case USCRIPT_BENGALI: return "bn";
        case USCRIPT_TAMIL: return "ta";
        case USCRIPT_TELUGU: return "te";
        case USCRIPT_GUJARATI: return "gu";
        case USCRIPT_GURMUKHI: return "pa";
        case USCRIPT_KANNADA: return "kn";
        case USCRIPT_MALAYALAM: return "ml";
        case USCRIPT_THAI: return "th";
        case USCRIPT_LAO: return "lo";
        case USCRIPT_KHMER: return "km";
        case USCRIPT_MYANMAR: return "my";
        case USCRIPT_GEORGIAN: return "ka";
        case USCRIPT_ARMENIAN: return "hy";
        case USCRIPT_ETHIOPIC: return "am";
        case USCRIPT_GREEK: return "el";
        case USCRIPT_CYRILLIC: return "ru";
        default: return "";
    }
}

struct Candidate {
    std::string path;
    int index = 0;
    FcCharSet* charset = nullptr;  // one reference held
};

// `faces` and `charsets` run in parallel, indexed by FaceId, so an entry must be added to both or
// to neither. Faces sit behind unique_ptr, so a `const Face&` given out stays valid when the
// vector grows.
struct Library {
    bool available = false;
    std::vector<std::unique_ptr<Face>> faces;
    std::map<std::pair<std::string, int>, FaceId> byFile;
    FaceId primary[4] = {NO_FACE, NO_FACE, NO_FACE, NO_FACE};
    std::vector<FcCharSet*> charsets;  // per face
    // Fallback order per (language, style, emoji).
    std::map<std::string, std::vector<Candidate>> orders;
    std::unordered_map<std::uint64_t, FaceId> chosen;  // (cp, style) -> face
    FT_Library freetype = nullptr;

    // Runs inside the initialisation of the static in `Lib()`, so nothing called from here may go
    // through `Lib()` or the Faces functions.
    Library() {
        if (!FcInit()) {
            engine::LogWarning("ui: fontconfig cannot start; text is measured approximately");
            return;
        }
        // The order is that of the FontStyle values 0 to 3, because a style is used directly as an
        // index into `primary`.
        const char* names[4] = {"DejaVu Sans:style=Book", "DejaVu Sans:style=Bold", "DejaVu Sans:style=Oblique",
                                "DejaVu Sans:style=Bold Oblique"};
        // fontconfig answers with its nearest match, so a primary face can come from another
        // family when DejaVu Sans is missing. A style that cannot be opened falls back to the
        // Normal face.
        for (int i = 0; i < 4; ++i) primary[i] = FindPrimary(names[i]);
        for (auto& p : primary)
            if (p == NO_FACE) p = primary[0];
        available = primary[0] != NO_FACE;
        if (!available) engine::LogWarning("ui: no DejaVu Sans font found; text is measured approximately");
    }
    ~Library() {
        // FreeType faces must be closed before their library, which would otherwise free them
        // first, and the character sets released before FcFini.
        for (auto& face : faces) {
            if (face->shaper) hb_font_destroy(face->shaper);
            if (face->raster) FT_Done_Face(face->raster);
        }
        for (FcCharSet* c : charsets)
            if (c) FcCharSetDestroy(c);
        for (auto& [key, list] : orders)
            for (Candidate& c : list) FcCharSetDestroy(c.charset);
        if (freetype) FT_Done_FreeType(freetype);
        // The process ends: hand back fontconfig's caches (nothing else here uses them).
        FcFini();
    }

    FaceId FindPrimary(const char* name) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
        if (!pattern) return NO_FACE;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FaceId id = NO_FACE;
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* charset = nullptr;
        // `file` and `charset` point into `match`, so `Open` has to take its copies before the
        // pattern is destroyed.
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            FcPatternGetCharSet(match, FC_CHARSET, 0, &charset);
            id = Open(reinterpret_cast<const char*>(file), index, charset);
        }
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        return id;
    }

    // The face of a file, opened once. `charset` is borrowed (a reference is taken).
    FaceId Open(const std::string& path, int index, FcCharSet* charset) {
        auto key = std::make_pair(path, index);
        if (auto it = byFile.find(key); it != byFile.end()) return it->second;
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.c_str());
        if (!blob) {
            engine::LogWarning("ui: cannot read font " + path);
            // Failures are remembered too, so an unreadable file is tried and logged once.
            byFile[key] = NO_FACE;
            return NO_FACE;
        }
        // Each HarfBuzz object holds a reference to the one it is made from, so the blob and the
        // face can be released here and still live as long as the font.
        hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
        hb_blob_destroy(blob);
        auto face = std::make_unique<Face>();
        face->path = path;
        face->index = index;
        face->unitsPerEm = static_cast<int>(hb_face_get_upem(hbFace));
        face->shaper = hb_font_create(hbFace);
        hb_face_destroy(hbFace);
        // With the scale equal to the units per em, HarfBuzz answers in font units, and dividing
        // by the em gives metrics for every size. With 2048 units, an ascender of 1901 and a
        // descender of -483 become an ascent of 0.928 and a descent of 0.236, and with no line gap
        // a line height of 1.164.
        hb_font_set_scale(face->shaper, face->unitsPerEm, face->unitsPerEm);
        hb_font_extents_t extents{};
        hb_font_get_h_extents(face->shaper, &extents);
        const float em = static_cast<float>(face->unitsPerEm);
        face->ascent = static_cast<float>(extents.ascender) / em;
        face->descent = static_cast<float>(-extents.descender) / em;
        face->lineHeight = static_cast<float>(extents.ascender - extents.descender + extents.line_gap) / em;
        face->color = hb_ot_color_has_png(hb_font_get_face(face->shaper)) ||
                      hb_ot_color_has_layers(hb_font_get_face(face->shaper));
        FaceId id = static_cast<FaceId>(faces.size());
        faces.push_back(std::move(face));
        // Null means that the coverage is unknown; `HasChar` then asks the font itself.
        charsets.push_back(charset ? FcCharSetCopy(charset) : nullptr);
        byFile[key] = id;
        return id;
    }

    // Builds the fallback list for a language, style and emoji choice once, under a key such as
    // "zh-cn|1|e" for bold Chinese in emoji form. The returned reference stays valid, as map nodes
    // do not move. When fontconfig gives nothing, the empty list is kept as well.
    const std::vector<Candidate>& Order(const char* lang, FontStyle style, bool emoji) {
        std::string key = std::string(lang) + '|' + std::to_string(static_cast<int>(style)) + (emoji ? "|e" : "");
        auto it = orders.find(key);
        if (it != orders.end()) return it->second;
        std::vector<Candidate>& list = orders[key];
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        if (*lang) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
        if (emoji) {
            FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("und-zsye"));
            FcPatternAddBool(pattern, FC_COLOR, FcTrue);
        }
        bool bold = style == FontStyle::Bold || style == FontStyle::BoldItalic;
        bool italic = style == FontStyle::Italic || style == FontStyle::BoldItalic;
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* file = nullptr;
                FcCharSet* charset = nullptr;
                int index = 0;
                if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
                if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch || !charset) continue;
                FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
                list.push_back({reinterpret_cast<const char*>(file), index, FcCharSetCopy(charset)});
            }
            FcFontSetDestroy(set);
        }
        FcPatternDestroy(pattern);
        return list;
    }

    FaceId For(char32_t cp, FontStyle style, Presentation presentation) {
        const int s = static_cast<int>(style);
        // Style and presentation take two bits each below the character: U+4E2D in bold with the
        // default presentation gives 0x4E2D0 | 0 | 1 = 0x4E2D1.
        std::uint64_t key = (static_cast<std::uint64_t>(cp) << 4) | (static_cast<std::uint64_t>(presentation) << 2) |
                            static_cast<std::uint64_t>(s);
        if (auto it = chosen.find(key); it != chosen.end()) return it->second;
        FaceId face = primary[s];
        const bool emoji = presentation == Presentation::Default ? IsEmojiPresentation(cp) : presentation == Presentation::Emoji;
        // An emoji skips the primary face even when that has the character, so that a colour face
        // gets the first chance.
        if (!emoji && HasChar(face, cp)) return chosen[key] = face;
        for (const Candidate& c : Order(LanguageOf(cp), style, emoji)) {
            if (!FcCharSetHasChar(c.charset, static_cast<FcChar32>(cp))) continue;
            FaceId found = Open(c.path, c.index, c.charset);
            if (found != NO_FACE) {
                face = found;
                break;
            }
        }
        // Without a usable candidate the primary face is remembered as the answer, and the search
        // is not repeated.
        return chosen[key] = face;
    }

    bool HasChar(FaceId face, char32_t cp) const {
        if (face < 0 || face >= static_cast<FaceId>(faces.size())) return false;
        if (charsets[face]) return FcCharSetHasChar(charsets[face], static_cast<FcChar32>(cp));
        hb_codepoint_t glyph = 0;
        return hb_font_get_nominal_glyph(faces[face]->shaper, cp, &glyph);
    }
};

Library& Lib() {
    static Library library;
    return library;
}

}  // namespace

bool IsEmojiPresentation(char32_t cp) {
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_EMOJI_PRESENTATION);
}

FT_FaceRec_* Face::Raster() const {
    if (raster) return raster;
    Library& lib = Lib();
    // A failure is not remembered: the next call tries again.
    if (!lib.freetype && FT_Init_FreeType(&lib.freetype) != 0) {
        lib.freetype = nullptr;
        return nullptr;
    }
    FT_Face f = nullptr;
    if (FT_New_Face(lib.freetype, path.c_str(), index, &f) != 0) return nullptr;
    raster = f;
    return raster;
}

void Faces::Prepare() { Lib(); }
bool Faces::Available() { return Lib().available; }
FaceId Faces::Primary(FontStyle style) { return Lib().primary[static_cast<int>(style)]; }
FaceId Faces::For(char32_t cp, FontStyle style, Presentation presentation) {
    Library& lib = Lib();
    return lib.available ? lib.For(cp, style, presentation) : NO_FACE;
}
bool Faces::Has(FaceId face, char32_t cp) { return Lib().HasChar(face, cp); }
// Throws std::out_of_range for NO_FACE, which turns into a huge index, so an id must be checked
// before.
const Face& Faces::Get(FaceId face) { return *Lib().faces.at(static_cast<std::size_t>(face)); }
int Faces::Count() { return static_cast<int>(Lib().faces.size()); }

}  // namespace ui::text
