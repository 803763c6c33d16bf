#include "ui/Text.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "ui/DrawList.h"
#include "ui/RectTransform.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>

namespace ui {

// ---------------------------------------------------------------------------------------
// UTF-8

namespace {
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::size_t Utf8Prev(std::string_view s, std::size_t at) {
    if (at == 0) return 0;
    at = std::min(at, s.size());
    do --at;
    while (at > 0 && IsContinuation(static_cast<unsigned char>(s[at])));
    return at;
}

std::size_t Utf8Next(std::string_view s, std::size_t at) {
    if (at >= s.size()) return s.size();
    do ++at;
    while (at < s.size() && IsContinuation(static_cast<unsigned char>(s[at])));
    return at;
}

std::size_t Utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += !IsContinuation(c);
    return n;
}

// ---------------------------------------------------------------------------------------
// Fonts

namespace {

constexpr float FALLBACK_ADVANCE = 0.6f;  // em per code point when no font opens
constexpr int MAX_PIXEL_SIZE = 512;       // sizes above are measured at this one and scaled

struct FontLibrary {
    bool initialised = false;
    bool available = false;
    bool usedFontconfig = false;
    std::string paths[4];
    std::map<std::pair<int, int>, TTF_Font*> open;  // (style, pixel size)

    FontLibrary() {
        if (TTF_WasInit() == 0 && TTF_Init() != 0) {
            engine::LogWarning(std::string("ui: fonts cannot be used: ") + TTF_GetError());
            return;
        }
        initialised = true;
        if (FcInit()) {
            usedFontconfig = true;
            const char* names[4] = {"DejaVu Sans:style=Book", "DejaVu Sans:style=Bold", "DejaVu Sans:style=Oblique",
                                    "DejaVu Sans:style=Bold Oblique"};
            for (int i = 0; i < 4; ++i) paths[i] = Find(names[i]);
        }
        available = !paths[0].empty();
        if (!available) engine::LogWarning("ui: no DejaVu Sans font found; text is measured approximately");
        for (auto& p : paths)
            if (p.empty()) p = paths[0];
    }
    ~FontLibrary() {
        for (auto& [key, font] : open) TTF_CloseFont(font);
        // The process ends: hand back fontconfig's caches (nothing else here uses them).
        if (usedFontconfig) FcFini();
    }

    static std::string Find(const char* fontName) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(fontName));
        if (!pattern) return {};
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        std::string path;
        FcChar8* file = nullptr;
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
        return path;
    }

    // The font for a style at a whole pixel size, and the factor from it to `size`.
    TTF_Font* Get(FontStyle style, float size, float& scale) {
        if (!available) return nullptr;
        int px = std::clamp(static_cast<int>(std::lround(size)), 1, MAX_PIXEL_SIZE);
        scale = size / static_cast<float>(px);
        auto key = std::make_pair(static_cast<int>(style), px);
        auto it = open.find(key);
        if (it != open.end()) return it->second;
        TTF_Font* font = TTF_OpenFont(paths[static_cast<int>(style)].c_str(), px);
        if (!font) {
            engine::LogWarning(std::string("ui: cannot open font ") + paths[static_cast<int>(style)] + ": " +
                               TTF_GetError());
            available = false;
            return nullptr;
        }
        open.emplace(key, font);
        return font;
    }
};

FontLibrary& Library() {
    static FontLibrary library;
    return library;
}

}  // namespace

const std::string& Fonts::FilePath(FontStyle style) { return Library().paths[static_cast<int>(style)]; }

bool Fonts::Available() { return Library().available; }

float Fonts::Measure(std::string_view utf8, FontStyle style, float size) {
    if (utf8.empty() || size <= 0) return 0;
    float scale = 1;
    TTF_Font* font = Library().Get(style, size, scale);
    if (!font) return static_cast<float>(Utf8Length(utf8)) * size * FALLBACK_ADVANCE;
    std::string text(utf8);
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return static_cast<float>(Utf8Length(utf8)) * size * FALLBACK_ADVANCE;
    return static_cast<float>(w) * scale;
}

FontMetrics Fonts::Metrics(FontStyle style, float size) {
    if (size <= 0) return {};
    float scale = 1;
    TTF_Font* font = Library().Get(style, size, scale);
    if (!font) return {size * 0.8f, size * 0.2f, size * 1.15f};
    return {static_cast<float>(TTF_FontAscent(font)) * scale, static_cast<float>(-TTF_FontDescent(font)) * scale,
            static_cast<float>(TTF_FontLineSkip(font)) * scale};
}

// ---------------------------------------------------------------------------------------
// Markup

namespace {

enum class TagKind { Bold, Italic, Color, Size };

struct OpenTag {
    TagKind kind;
    TextSpan before;  // the look to return to when it closes
};

bool ParseHexColor(std::string_view hex, engine::Color& out) {
    if (hex.size() != 6 && hex.size() != 8) return false;
    unsigned v[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        auto [ptr, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, v[i], 16);
        if (ec != std::errc() || ptr != hex.data() + 2 * i + 2) return false;
    }
    out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, hex.size() == 8 ? v[3] / 255.0f : out.a};
    return true;
}

FontStyle WithBold(FontStyle s) { return s == FontStyle::Italic || s == FontStyle::BoldItalic ? FontStyle::BoldItalic : FontStyle::Bold; }
FontStyle WithItalic(FontStyle s) { return s == FontStyle::Bold || s == FontStyle::BoldItalic ? FontStyle::BoldItalic : FontStyle::Italic; }

}  // namespace

std::vector<TextSpan> ParseRichText(std::string_view markup, const TextSpan& base, bool rich) {
    std::vector<TextSpan> spans;
    TextSpan current = base;
    current.text.clear();
    auto flush = [&] {
        if (!current.text.empty()) spans.push_back(current);
        current.text.clear();
    };
    if (!rich) {
        current.text = std::string(markup);
        flush();
        return spans;
    }
    std::vector<OpenTag> open;
    std::size_t i = 0;
    while (i < markup.size()) {
        char ch = markup[i];
        std::size_t close = ch == '<' ? markup.find('>', i + 1) : std::string_view::npos;
        if (close == std::string_view::npos) {
            current.text += ch;
            ++i;
            continue;
        }
        std::string_view tag = markup.substr(i + 1, close - i - 1);
        bool handled = false;
        TextSpan next = current;
        if (!tag.empty() && tag[0] == '/') {
            std::string_view name = tag.substr(1);
            TagKind kind{};
            bool known = true;
            if (name == "b") kind = TagKind::Bold;
            else if (name == "i") kind = TagKind::Italic;
            else if (name == "color") kind = TagKind::Color;
            else if (name == "size") kind = TagKind::Size;
            else known = false;
            // Only the innermost open tag of that kind may close.
            if (known) {
                for (std::size_t k = open.size(); k-- > 0;) {
                    if (open[k].kind != kind) continue;
                    if (k == open.size() - 1) {
                        TextSpan restored = open[k].before;
                        open.pop_back();
                        flush();
                        current.style = restored.style, current.size = restored.size, current.color = restored.color;
                        handled = true;
                    }
                    break;
                }
            }
        } else if (tag == "b") {
            next.style = WithBold(current.style), handled = true;
            open.push_back({TagKind::Bold, current});
        } else if (tag == "i") {
            next.style = WithItalic(current.style), handled = true;
            open.push_back({TagKind::Italic, current});
        } else if (tag.starts_with("color=#")) {
            engine::Color c = current.color;
            if (ParseHexColor(tag.substr(7), c)) {
                next.color = c, handled = true;
                open.push_back({TagKind::Color, current});
            }
        } else if (tag.starts_with("size=")) {
            std::string_view num = tag.substr(5);
            float size = 0;
            auto [ptr, ec] = std::from_chars(num.data(), num.data() + num.size(), size);
            if (ec == std::errc() && ptr == num.data() + num.size() && size > 0) {
                next.size = size, handled = true;
                open.push_back({TagKind::Size, current});
            }
        }
        if (!handled) {
            current.text += ch;
            ++i;
            continue;
        }
        if (!(tag[0] == '/')) {
            flush();
            current.style = next.style, current.size = next.size, current.color = next.color;
        }
        i = close + 1;
    }
    flush();
    return spans;
}

// ---------------------------------------------------------------------------------------
// Line layout

namespace {

struct LineBuilder {
    const TextSettings& settings;
    TextLayout& out;
    float x = 0;
    float top = 0;
    std::size_t lineStart = 0;
    float emptyLineHeight = 0;  // of the look in force, for a line without runs
    float emptyAscent = 0;
    bool afterWrap = false;  // the current line began at a wrap point

    void Append(const TextSpan& span, std::string_view piece, float width) {
        if (!out.runs.empty() && out.runs.size() > lineStart) {
            TextRun& last = out.runs.back();
            if (last.style == span.style && last.size == span.size && last.color == span.color &&
                std::fabs(last.x + last.width - x) < 1e-3f) {
                last.text.append(piece);
                last.width += width;
                x += width;
                return;
            }
        }
        TextRun run;
        run.text = std::string(piece);
        run.style = span.style;
        run.size = span.size;
        run.color = span.color;
        run.x = x;
        run.width = width;
        out.runs.push_back(std::move(run));
        x += width;
    }

    // Drops spaces at the end of the line (a wrap point).
    void TrimTrailingSpaces() {
        while (out.runs.size() > lineStart) {
            TextRun& last = out.runs.back();
            std::size_t keep = last.text.find_last_not_of(' ');
            if (keep == std::string::npos) {
                x = last.x;
                out.runs.pop_back();
                continue;
            }
            if (keep + 1 < last.text.size()) {
                last.text.resize(keep + 1);
                last.width = Fonts::Measure(last.text, last.style, last.size);
                x = last.x + last.width;
            }
            break;
        }
    }

    void EndLine() {
        TextLine line;
        line.firstRun = lineStart;
        line.runCount = out.runs.size() - lineStart;
        line.top = top;
        float ascent = 0, height = 0;
        for (std::size_t r = lineStart; r < out.runs.size(); ++r) {
            FontMetrics m = Fonts::Metrics(out.runs[r].style, out.runs[r].size);
            ascent = std::max(ascent, m.ascent);
            height = std::max(height, m.lineHeight);
        }
        if (line.runCount == 0) ascent = emptyAscent, height = emptyLineHeight;
        line.height = height * settings.lineSpacing;
        line.width = x;
        for (std::size_t r = lineStart; r < out.runs.size(); ++r) out.runs[r].baseline = top + ascent;
        out.lines.push_back(line);
        out.width = std::max(out.width, line.width);
        top += line.height;
        x = 0;
        lineStart = out.runs.size();
        afterWrap = false;
    }
};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

TextLayout LayoutText(const std::vector<TextSpan>& spans, const TextSettings& settings) {
    TextLayout out;
    if (spans.empty()) return out;
    LineBuilder b{settings, out};
    bool wrap = settings.wrapWidth > 0;
    for (const TextSpan& span : spans) {
        FontMetrics m = Fonts::Metrics(span.style, span.size);
        b.emptyLineHeight = m.lineHeight, b.emptyAscent = m.ascent;
        std::string_view text = span.text;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] == '\n') {
                b.EndLine();
                ++i;
                continue;
            }
            if (text[i] == '\r') {
                ++i;
                continue;
            }
            // One token: a run of spaces, or a word.
            bool space = IsSpace(text[i]);
            std::size_t j = i;
            while (j < text.size() && text[j] != '\n' && text[j] != '\r' && IsSpace(text[j]) == space) ++j;
            std::string_view token = text.substr(i, j - i);
            i = j;
            float w = Fonts::Measure(token, span.style, span.size);
            if (!wrap) {
                b.Append(span, token, w);
                continue;
            }
            if (space) {
                // Spaces at the start of a wrapped line are dropped; others stay (and are
                // trimmed if the line wraps right after them).
                if (b.afterWrap && b.out.runs.size() == b.lineStart) continue;
                b.Append(span, token, w);
                continue;
            }
            if (b.x > 0 && b.x + w > settings.wrapWidth) {
                b.TrimTrailingSpaces();
                if (b.x > 0 || b.out.runs.size() > b.lineStart) {
                    b.EndLine();
                    b.afterWrap = true;
                }
            }
            // A word longer than a line is broken between code points.
            while (b.x + w > settings.wrapWidth && token.size() > 1) {
                std::size_t cut = Utf8Next(token, 0);
                float cutWidth = Fonts::Measure(token.substr(0, cut), span.style, span.size);
                while (cut < token.size()) {
                    std::size_t further = Utf8Next(token, cut);
                    float fw = Fonts::Measure(token.substr(0, further), span.style, span.size);
                    if (b.x + fw > settings.wrapWidth) break;
                    cut = further, cutWidth = fw;
                }
                if (cut >= token.size()) break;
                b.Append(span, token.substr(0, cut), cutWidth);
                b.EndLine();
                b.afterWrap = true;
                token = token.substr(cut);
                w = Fonts::Measure(token, span.style, span.size);
            }
            b.Append(span, token, w);
        }
    }
    b.TrimTrailingSpaces();
    b.EndLine();
    out.height = b.top;
    return out;
}

// ---------------------------------------------------------------------------------------
// Label

Label::Label(const Label& other)
    : Cloneable(other),
      text(other.text),
      fontSize(other.fontSize),
      fontStyle(other.fontStyle),
      alignment(other.alignment),
      richText(other.richText),
      wrap(other.wrap),
      lineSpacing(other.lineSpacing) {}

void Label::Changed() {
    cacheValid = false;
    preferredWidth = -1;
    if (RectTransform* rt = Rect()) rt->MarkLayoutDirty();
}

void Label::Text(std::string value) {
    if (value == text) return;
    text = std::move(value);
    Changed();
}
void Label::FontSize(float value) {
    if (value == fontSize) return;
    fontSize = value;
    Changed();
}
void Label::FontStyle(ui::FontStyle value) {
    if (value == fontStyle) return;
    fontStyle = value;
    Changed();
}
void Label::RichText(bool value) {
    if (value == richText) return;
    richText = value;
    Changed();
}
void Label::Wrap(bool value) {
    if (value == wrap) return;
    wrap = value;
    Changed();
}
void Label::LineSpacing(float value) {
    if (value == lineSpacing) return;
    lineSpacing = value;
    Changed();
}

const TextLayout& Label::LayoutAt(float wrapWidth) const {
    if (!cacheValid || cachedWidth != wrapWidth || !(cachedColor == Color())) {
        TextSpan base;
        base.style = fontStyle;
        base.size = fontSize;
        base.color = Color();
        TextSettings settings;
        settings.wrapWidth = wrapWidth;
        settings.lineSpacing = lineSpacing;
        cached = text.empty() ? TextLayout{} : LayoutText(ParseRichText(text, base, richText), settings);
        cachedWidth = wrapWidth;
        cachedColor = Color();
        cacheValid = true;
    }
    return cached;
}

const TextLayout& Label::Layout() const {
    RectTransform* rt = Rect();
    // A rectangle without width yet (before its first layout) does not wrap.
    float width = wrap && rt && rt->Width() > 0 ? rt->Width() : 0;
    return LayoutAt(width);
}

float Label::PreferredWidth() const {
    // Measured without wrapping, apart from the wrapped layout that the cache keeps.
    if (preferredWidth >= 0) return preferredWidth;
    TextSpan base;
    base.style = fontStyle;
    base.size = fontSize;
    base.color = Color();
    TextSettings settings;
    settings.lineSpacing = lineSpacing;
    preferredWidth = text.empty() ? 0 : LayoutText(ParseRichText(text, base, richText), settings).width;
    return preferredWidth;
}

float Label::PreferredHeight() const { return Layout().height; }

namespace {
float HorizontalShare(TextAnchor a) { return static_cast<int>(a) % 3 * 0.5f; }
float VerticalShare(TextAnchor a) { return static_cast<int>(a) / 3 * 0.5f; }
}  // namespace

engine::Vector2 Label::TextOrigin() const {
    RectTransform* rt = Rect();
    engine::Rect r = rt ? rt->Rect() : engine::Rect{};
    const TextLayout& l = Layout();
    return {r.x, r.YMax() - (r.height - l.height) * VerticalShare(alignment)};
}

engine::Bounds Label::TextBounds() const {
    RectTransform* rt = Rect();
    engine::Rect r = rt ? rt->Rect() : engine::Rect{};
    const TextLayout& l = Layout();
    engine::Vector2 origin = TextOrigin();
    if (l.lines.empty()) return {{origin.x + r.width * HorizontalShare(alignment), origin.y, 0}, {}};
    float x0 = 1e30f, x1 = -1e30f;
    for (const TextLine& line : l.lines) {
        float start = origin.x + (r.width - line.width) * HorizontalShare(alignment);
        x0 = std::min(x0, start);
        x1 = std::max(x1, start + line.width);
    }
    float top = origin.y, bottom = origin.y - l.height;
    return {{(x0 + x1) / 2, (top + bottom) / 2, 0}, {x1 - x0, top - bottom, 0}};
}

engine::Rect Label::CaretRect(std::size_t offset) const {
    RectTransform* rt = Rect();
    engine::Rect r = rt ? rt->Rect() : engine::Rect{};
    const TextLayout& l = Layout();
    engine::Vector2 origin = TextOrigin();
    offset = std::min(offset, text.size());
    std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    lineStart = lineStart == std::string::npos || offset == 0 ? 0 : lineStart + 1;
    float before = Fonts::Measure(std::string_view(text).substr(lineStart, offset - lineStart), fontStyle, fontSize);
    float lineWidth = 0, top = 0, height = Fonts::Metrics(fontStyle, fontSize).lineHeight * lineSpacing;
    if (!l.lines.empty()) {
        const TextLine& last = l.lines.back();
        lineWidth = last.width, top = last.top, height = last.height;
        before = std::min(before, lineWidth);
    }
    float x = origin.x + (r.width - lineWidth) * HorizontalShare(alignment) + before;
    float yTop = origin.y - top;
    return {x, yTop - height, std::max(1.0f, fontSize * 0.08f), height};
}

void Label::Draw(DrawList& list, const DrawContext& context) const {
    const TextLayout& l = Layout();
    if (l.runs.empty()) return;
    RectTransform* rt = Rect();
    if (!rt) return;
    engine::Rect r = rt->Rect();
    engine::Vector2 origin = TextOrigin();
    float s = context.scale;
    engine::Color tint = StateTint();
    for (const TextLine& line : l.lines) {
        float start = origin.x + (r.width - line.width) * HorizontalShare(alignment);
        for (std::size_t k = line.firstRun; k < line.firstRun + line.runCount; ++k) {
            const TextRun& run = l.runs[k];
            DrawCommand cmd;
            cmd.kind = DrawCommand::Text;
            float localX = start + run.x;
            float localTop = origin.y - line.top;
            float wx = context.worldRect.x + (localX - r.x) * s;
            float wyTop = context.worldRect.y + (localTop - r.y) * s;
            cmd.rect = {wx, wyTop - line.height * s, run.width * s, line.height * s};
            cmd.text = run.text;
            cmd.fontSize = run.size * s;
            cmd.baseline = (run.baseline - line.top) * s;
            cmd.style = run.style;
            cmd.color = {run.color.r * tint.r, run.color.g * tint.g, run.color.b * tint.b,
                         run.color.a * tint.a * context.alpha};
            cmd.sourceObject = Id();
            list.Add(std::move(cmd));
        }
    }
}

LayoutValues Label::GetLayoutValues(Axis axis) const {
    if (axis == Axis::Horizontal) return {0, PreferredWidth(), 0};
    return {0, PreferredHeight(), 0};
}

}  // namespace ui
