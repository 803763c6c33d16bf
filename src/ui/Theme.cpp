/*
 * Holds a light and a dark table of colours indexed by token id, and does the colour arithmetic
 * that goes with them. Run() owns the only mutable state, the mode and both palettes; Define, Use,
 * Resolve and Current go through it, so a change shows in the next lookup. The constant palettes
 * are just the values that state starts from. AdaptForDark and the free functions at the end work
 * from their arguments alone and never read the mode.
 */
#include "ui/Theme.h"

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "ui/Graphic.h"
#include "ui/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace ui {

namespace {

// Indexed by token id, so the order must match Theme::Token: entry 11 is "link", as LINK is 11. A
// missing entry would still compile and leave a null pointer at the end, which Find() would then
// compare against.
constexpr std::array<const char*, Theme::TOKEN_COUNT> NAMES = {
    "background", "surface", "surfaceAlt", "text",   "mutedText", "accent", "accentSoft",
    "onAccent",   "onAccentMuted", "notice", "noticeText", "link", "focus", "iconFrame",
    "nick1",      "nick2",  "nick3",  "nick4",  "nick5",  "nick6",  "nick7",  "nick8",
    "selection",
    "scrollbar",  "scrollbarTrack",
    "hover",
};

// Splits 0xRRGGBB into channels from 0 to 1: 0x2D5BE3 gives 45, 91 and 227 over 255, about 0.18,
// 0.36 and 0.89.
constexpr engine::Color Rgb(unsigned rgb, float alpha = 1.0f) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
            static_cast<float>(rgb & 0xFF) / 255.0f, alpha};
}

using Palette = std::array<engine::Color, Theme::TOKEN_COUNT>;

// Every text token keeps at least 4.5:1 on the surfaces it is meant for, in both palettes.
constexpr Palette LIGHT = {
    Rgb(0xF2F4F7), Rgb(0xFFFFFF), Rgb(0xE5E7EB), Rgb(0x1C1C1E), Rgb(0x5F6675), Rgb(0x2D5BE3), Rgb(0xDCE6FF),
    Rgb(0xFFFFFF), Rgb(0xDCE6FF), Rgb(0xFFF3CF), Rgb(0x5A4300), Rgb(0x2149C4), Rgb(0x2D5BE3),
    Rgb(0x000000, 0.125f),
    Rgb(0xBD2828), Rgb(0x8D551E), Rgb(0x656515), Rgb(0x187218), Rgb(0x186F61), Rgb(0x1E698F), Rgb(0x7234EF),
    Rgb(0xAD2596),
    Rgb(0x2D5BE3, 0.3f),
    Rgb(0x000000, 0.4f), Rgb(0x000000, 0.06f),
    Rgb(0x000000, 0.08f),
};
constexpr Palette DARK = {
    Rgb(0x121417), Rgb(0x1E2127), Rgb(0x2C3038), Rgb(0xECEEF2), Rgb(0xA3ABBA), Rgb(0x2A4DB8), Rgb(0x263A73),
    Rgb(0xFFFFFF), Rgb(0xD5DEFA), Rgb(0x3A3113), Rgb(0xFFE7A3), Rgb(0x8FB4FF), Rgb(0x8FB4FF),
    Rgb(0xDDE3EE, 0.9f),
    Rgb(0xE99898), Rgb(0xF09942), Rgb(0xB3B30F), Rgb(0x10C810), Rgb(0x10C4A6), Rgb(0x47B8F0), Rgb(0xB9A0EB),
    Rgb(0xE790D9),
    Rgb(0x8FB4FF, 0.35f),
    Rgb(0xFFFFFF, 0.45f), Rgb(0xFFFFFF, 0.08f),
    Rgb(0xFFFFFF, 0.12f),
};

struct State {
    std::uint64_t runId = 0;
    ThemeMode mode = ThemeMode::Light;
    Palette light = LIGHT;
    Palette dark = DARK;
};

// A new run id replaces the whole state, so neither the mode nor colours set by Define() carry
// over from an earlier engine run.
State& Run() {
    static State state;
    if (state.runId != engine::Engine::RunId()) state = State{engine::Engine::RunId()};
    return state;
}

// Undoes the sRGB encoding, which is linear near black and a power curve above. Luminance weights
// are only valid on these linear values.
double Linear(float channel) {
    double c = channel;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

const char* Theme::TokenName(int token) {
    return token >= 0 && token < TOKEN_COUNT ? NAMES[static_cast<std::size_t>(token)] : "";
}

std::optional<int> Theme::Find(std::string_view name) {
    for (int i = 0; i < TOKEN_COUNT; ++i)
        if (name == NAMES[static_cast<std::size_t>(i)]) return i;
    return std::nullopt;
}

void Theme::Define(ThemeMode mode, int token, engine::Color color) {
    if (token < 0 || token >= TOKEN_COUNT) return;
    State& s = Run();
    (mode == ThemeMode::Light ? s.light : s.dark)[static_cast<std::size_t>(token)] = color;
}

engine::Color Theme::Resolve(ThemeMode mode, int token) {
    if (token < 0 || token >= TOKEN_COUNT) return {};
    const State& s = Run();
    return (mode == ThemeMode::Light ? s.light : s.dark)[static_cast<std::size_t>(token)];
}

engine::Color Theme::Resolve(int token) { return Resolve(Run().mode, token); }

void Theme::Use(ThemeMode mode) {
    State& s = Run();
    s.mode = mode;
}

ThemeMode Theme::Current() { return Run().mode; }

// Works in HSL: hue and saturation come from the colour, lightness is fixed by the kind, and alpha
// passes through unchanged.
engine::Color Theme::AdaptForDark(engine::Color c, ColorAdapt kind) {
    if (kind == ColorAdapt::None) return c;
    const bool surface = kind == ColorAdapt::Surface;
    // Already on the readable side: a dark surface, light text.
    if (surface ? Luminance(c) <= 0.05 : Luminance(c) >= 0.45) return c;
    // Keep the hue and some of the saturation; take the lightness of a dark surface.
    const float maxC = std::max({c.r, c.g, c.b}), minC = std::min({c.r, c.g, c.b});
    const float chroma = maxC - minC;
    // Hue is counted in sixths of the circle, from 0 up to but not including 6. Adding 6 before
    // the fmod keeps reds that lean to blue from going negative.
    float hue = 0;
    if (chroma > 0) {
        if (maxC == c.r) hue = std::fmod((c.g - c.b) / chroma + 6.0f, 6.0f);
        else if (maxC == c.g) hue = (c.b - c.r) / chroma + 2.0f;
        else hue = (c.r - c.g) / chroma + 4.0f;
    }
    const float lightness = surface ? 0.17f : 0.82f;
    const float cap = surface ? 0.45f : 0.7f;
    // White has no chroma, so as a surface it becomes plain grey at 0.17. Pure red has saturation
    // 1, is capped to 0.45, and gets k = 0.34 * 0.45 = 0.153, ending near (0.247, 0.094, 0.094).
    const float saturation = chroma > 0 ? std::min(cap, chroma / (1 - std::fabs(maxC + minC - 1) + 1e-6f)) : 0.0f;
    const float k = (1 - std::fabs(2 * lightness - 1)) * saturation;
    const float x = k * (1 - std::fabs(std::fmod(hue, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
    case 0: r = k, g = x; break;
    case 1: r = x, g = k; break;
    case 2: g = k, b = x; break;
    case 3: g = x, b = k; break;
    case 4: r = x, b = k; break;
    default: r = k, b = x; break;
    }
    // Centres the channels on the lightness: the largest is m + k and the smallest m, so their
    // mean is the lightness again.
    const float m = lightness - k / 2;
    return {r + m, g + m, b + m, c.a};
}

double Luminance(engine::Color c) { return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b); }

// The result is always opaque and the alpha of `below` is ignored. Black at 0.08 over white gives
// 0.92 in each channel.
engine::Color Over(engine::Color top, engine::Color below) {
    auto mix = [&](float t, float b) { return t * top.a + b * (1 - top.a); };
    return {mix(top.r, below.r), mix(top.g, below.g), mix(top.b, below.b), 1};
}

// The order of the arguments does not matter. Black and white give 1.05 / 0.05 = 21.
double ContrastRatio(engine::Color a, engine::Color b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Alpha is tested after rounding, so 0.999 counts as opaque and gives the short form. Clamping
// keeps each channel to two digits, so the longest text is nine characters and its terminator.
std::string Hex(engine::Color c) {
    auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    char text[12];
    if (byte(c.a) == 255) std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b));
    else std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    return text;
}

engine::Color BackgroundOf(const Label& label) {
    std::vector<engine::Color> layers;
    for (engine::Transform* t = label.Owner()->GetTransform(); t; t = t->Parent())
        if (const Image* image = t->Owner()->GetComponent<Image>(); image && !image->Sprite() && image->Color().a > 0)
            layers.push_back(image->Color());
    engine::Color colour{1, 1, 1, 1};
    // The walk up collected the nearest image first, so this runs backwards to lay the outermost
    // one down first.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) colour = Over(*it, colour);
    return colour;
}

}  // namespace ui
