/*
 * Supplies helpers for walking and changing scene objects and for turning strings and numbers into
 * each other. The scene walks are lazy: an outer lambda sets up the state, and an inner one yields
 * an item per call and nullopt at the end. GetAllRenderers is the base walk, on which
 * GetAllMeshComponents and GetBoundsSize build. The prefs writers and readers are pairs that share
 * the `|` and `:` separators, so a change to one side must be made on the other too.
 */
#include "app/EssentialExtensions.h"

#include "engine/Engine.h"
#include "ui/Graphic.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace EssentialExtensions {

// ============================================================================================
// Enumeration
// ============================================================================================

LazySequence<IndexerPair<engine::Transform*>> ChildsEnumerated(engine::Transform* tr) {
    if (!tr) throw ArgumentError("ChildsEnumerated: the transform is absent");
    // Counted at the call, not when the sequence is walked, so children added later are not
    // listed.
    const std::int32_t count = tr->ChildCount();
    engine::Ref<engine::Transform> parent(tr);
    return LazySequence<IndexerPair<engine::Transform*>>([parent, count] {
        return [parent, count, i = std::int32_t{0}]() mutable -> std::optional<IndexerPair<engine::Transform*>> {
            if (i >= count) return std::nullopt;
            // When the Ref gives null, the remaining pairs still come, each with its index and a
            // null transform, so callers must check the item.
            engine::Transform* t = parent.Get();
            IndexerPair<engine::Transform*> pair{t ? t->GetChild(i) : nullptr, i};
            ++i;
            return pair;
        };
    });
}

// ============================================================================================
// Scene objects
// ============================================================================================

namespace detail {

// A component is cloned by cloning its whole owner and returning the copy at the same place: for
// the third component, `place` is 2 and the result is `copies[2]`.
engine::Object* Instantiate(const engine::Object* original, engine::Transform* parent,
                            engine::WorldPositionStays stays) {
    if (!original) throw ArgumentError("InstantiateMe: the original is absent");
    if (auto* go = dynamic_cast<const engine::SceneObject*>(original))
        return engine::SceneObject::Instantiate(*go, parent, stays);
    auto* component = dynamic_cast<const engine::Component*>(original);
    if (!component || !component->Owner())
        throw ArgumentError("InstantiateMe: the original is neither a scene object nor on one");
    // The clone holds copies of the live components in their order, so the original's place
    // among them names its copy.
    const auto live = component->Owner()->GetComponents<engine::Component>();
    const auto place = std::find(live.begin(), live.end(), component) - live.begin();
    engine::SceneObject* clone = engine::SceneObject::Instantiate(*component->Owner(), parent, stays);
    const auto copies = clone->GetComponents<engine::Component>();
    // A clone with too few components gives null instead of a read past the end; Place accepts
    // that null.
    return place < static_cast<std::ptrdiff_t>(copies.size()) ? copies[static_cast<std::size_t>(place)] : nullptr;
}

// Moves what Instantiate returned, be it a scene object or a component, through its transform.
// Null or another kind of object fails both casts and is left alone.
void Place(engine::Object* clone, engine::Vector3 position, engine::Quaternion rotation) {
    engine::Transform* t = nullptr;
    if (auto* go = dynamic_cast<engine::SceneObject*>(clone)) t = go->GetTransform();
    else if (auto* c = dynamic_cast<engine::Component*>(clone)) t = c->GetTransform();
    if (!t) return;
    t->Position(position);
    t->Rotation(rotation);
}

}  // namespace detail

void CopyTo(engine::Transform* from, engine::Transform* to) {
    if (!from || !to) throw ArgumentError("CopyTo: a transform is absent");
    // The parent is set before its children, because moving it afterwards would carry the placed
    // children along. Scale is not copied.
    to->Position(from->Position());
    to->Rotation(from->Rotation());
    // Children are paired by index, and extra ones on either side are left as they are: with 3
    // against 5, only children 0 to 2 are copied.
    for (int i = 0; i < from->ChildCount() && i < to->ChildCount(); ++i) CopyTo(from->GetChild(i), to->GetChild(i));
}

void ResetLocal(engine::Transform* transform) {
    if (!transform) throw ArgumentError("ResetLocal: the transform is absent");
    transform->LocalPosition(engine::Vector3::Zero());
    transform->LocalRotation(engine::Quaternion::Identity());
    transform->LocalScale(engine::Vector3::One());
}

namespace {
// `what` is the public function's name, so the error tells which call failed. The other colour
// channels are read back and kept.
void SetAlpha(ui::Image* img, float alpha, const char* what) {
    if (!img) throw ArgumentError(std::string(what) + ": the image is absent");
    engine::Color c = img->Color();
    c.a = alpha;
    img->Color(c);
}
}  // namespace

void AlphaZero(ui::Image* img) { SetAlpha(img, 0, "AlphaZero"); }
void AlphaOne(ui::Image* img) { SetAlpha(img, 1, "AlphaOne"); }

// A null `go` gives an empty sequence, not an error.
LazySequence<engine::Renderer*> GetAllRenderers(engine::SceneObject* go) {
    engine::Ref<engine::SceneObject> root(go);
    return LazySequence<engine::Renderer*>([root] {
        // Depth first in child order: the stack holds what is still to visit, next on top.
        std::vector<engine::Ref<engine::Transform>> stack;
        if (engine::SceneObject* r = root.Get()) stack.emplace_back(r->GetTransform());
        return [stack]() mutable -> std::optional<engine::Renderer*> {
            while (!stack.empty()) {
                engine::Transform* t = stack.back().Get();
                stack.pop_back();
                // An entry whose Ref gives null is passed over together with its subtree.
                if (!t) continue;
                const auto& children = t->Children();
                // Pushed last to first, so children A, B, C leave A on top, and A's subtree is
                // finished before B. This must come before the renderer test, whose early return
                // would otherwise lose the children.
                for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it);
                auto* renderer = t->Owner()->GetComponent<engine::Renderer>();
                if (renderer && !dynamic_cast<engine::ParticleSystemRenderer*>(renderer)) return renderer;
            }
            return std::nullopt;
        };
    });
}

// Filters are looked up through the renderers, so a mesh filter on an object without a renderer is
// not listed.
LazySequence<engine::MeshFilter*> GetAllMeshComponents(engine::SceneObject* go) {
    auto renderers = GetAllRenderers(go);
    return LazySequence<engine::MeshFilter*>([renderers] {
        // The shared_ptr lets the lambda be copied even if the iterator cannot be; copies then
        // share one position.
        return [walk = std::make_shared<decltype(renderers.begin())>(renderers.begin()),
                started = false]() mutable -> std::optional<engine::MeshFilter*> {
            for (;;) {
                // begin() already stands on the first renderer, so the first round must not
                // advance or that renderer would be skipped.
                if (started) ++*walk;
                started = true;
                if (*walk == std::default_sentinel) return std::nullopt;
                if (auto* filter = (**walk)->GetComponent<engine::MeshFilter>()) return filter;
            }
        };
    });
}

engine::Vector3 GetBoundsSize(engine::SceneObject* go) {
    std::vector<engine::Bounds> boxes;
    for (engine::Renderer* r : GetAllRenderers(go)) boxes.push_back(r->WorldBounds());
    if (boxes.empty()) return engine::Vector3::Zero();
    engine::Vector3 sum;
    for (const auto& b : boxes) sum = sum + b.center;
    // The union starts as a point at the mean of the centres, which already lies within the final
    // box and so adds nothing to it; starting at the origin could stretch it. Along x, boxes 0 to
    // 2 and 8 to 10 start at 5 and end as 0 to 10, size 10.
    engine::Bounds total{sum / static_cast<float>(boxes.size()), engine::Vector3::Zero()};
    for (const auto& b : boxes) total.Encapsulate(b);
    return total.size;
}

// Each call makes a new texture and sprite and nothing here reuses them, so callers that need the
// same colour often should keep the result.
engine::Sprite* CreateSpriteOneOnOne(engine::Color color) {
    auto* texture = engine::Engine::Current().New<engine::Texture2D>(1, 1);
    texture->SetPixel(0, 0, color);
    texture->Apply();
    const engine::Rect whole{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    return engine::Engine::Current().New<engine::Sprite>(texture, whole, engine::Vector2{0.5f, 0.5f}, 100.0f);
}

// ============================================================================================
// Strings and numbers
// ============================================================================================

namespace {

constexpr std::string_view BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The values must match the order of BASE64_ALPHABET. `=` gives -1 as well, which is how Decode
// refuses misplaced padding.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

[[noreturn]] void FailBase64(const char* why) { throw FormatError(std::string("Decode: not Base64 text: ") + why); }

// Ill-formed sequences become U+FFFD, so the result is always valid UTF-8.
std::string CleanUtf8(std::string_view bytes) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(out);
    return out;
}

// The sign is set aside while padding, so -5 becomes `-05`.
std::string TwoDigits(long long v) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return v < 0 ? "-" + digits : digits;
}

std::int32_t ParseInt(std::string_view text, const char* what) {
    // Optional sign, then decimal digits only: no spaces, no grouping.
    std::string_view digits = text;
    // from_chars reads a minus but not a plus, so the plus is taken off here, and `+-5` has to be
    // refused by hand or it would pass as -5.
    const bool plus = !digits.empty() && digits.front() == '+';
    if (plus) digits.remove_prefix(1);
    std::int32_t value = 0;
    bool ok = !digits.empty() && !(plus && digits.front() == '-');
    if (ok) {
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The end check refuses `12a`; the error check refuses values beyond 32 bits, such as
        // 2147483648.
        ok = error == std::errc() && end == digits.data() + digits.size();
    }
    if (!ok) throw FormatError(std::string(what) + ": not a 32-bit integer: \"" + std::string(text) + "\"");
    return value;
}

// Splits at every `separator`; "a||b" gives three pieces, the middle one empty.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        // The remainder is pushed even when empty: `1|` gives two pieces, and an empty text gives
        // one empty piece, not none.
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

std::string Encode(std::string_view plainText) {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((plainText.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(plainText[k])); };
    for (; i + 3 <= plainText.size(); i += 3) {
        unsigned n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int shift : {18, 12, 6, 0}) out += BASE64_ALPHABET[(n >> shift) & 63];
    }
    // The one or two bytes left over are padded with zero bits. `A` is 0x41, so n = 0x410000, the
    // first two sextets are both 16, and the result is `QQ==`.
    if (std::size_t rest = plainText.size() - i; rest > 0) {
        unsigned n = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
        out += BASE64_ALPHABET[(n >> 18) & 63];
        out += BASE64_ALPHABET[(n >> 12) & 63];
        out += rest == 2 ? BASE64_ALPHABET[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Decode(std::string_view base64EncodedData) {
    const std::string_view in = base64EncodedData;
    if (in.size() % 4 != 0) FailBase64("the length is not a multiple of 4");
    std::string bytes;
    bytes.reserve(in.size() / 4 * 3);
    for (std::size_t i = 0; i < in.size(); i += 4) {
        const bool last = i + 4 == in.size();
        int pad = 0;
        // Padding is recognised only at the end of the last group. Anywhere else, as in `QQ=A`,
        // the `=` goes to Base64Value and fails.
        if (last && in[i + 3] == '=') pad = in[i + 2] == '=' ? 2 : 1;
        std::array<int, 4> v{};
        for (int k = 0; k < 4 - pad; ++k)
            if ((v[k] = Base64Value(in[i + k])) < 0) FailBase64("a character outside the alphabet or misplaced padding");
        unsigned n = static_cast<unsigned>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        // Bits that belong to no output byte must be zero, so the same bytes have only one
        // accepted spelling: `QQ==` gives n = 0x410000 and passes, `QR==` gives 0x411000 and
        // fails.
        if ((pad == 1 && (n & 0xFF) != 0) || (pad == 2 && (n & 0xFFFF) != 0)) FailBase64("unused bits are set");
        bytes += static_cast<char>(n >> 16 & 0xFF);
        if (pad < 2) bytes += static_cast<char>(n >> 8 & 0xFF);
        if (pad < 1) bytes += static_cast<char>(n & 0xFF);
    }
    // Decode is for text: bytes that were not valid UTF-8 when encoded do not come back unchanged.
    return CleanUtf8(bytes);
}

std::string ToShowTime(std::chrono::nanoseconds ts) {
    using namespace std::chrono;
    const long long totalSeconds = duration_cast<seconds>(ts).count();  // cut towards zero
    // Minutes wrap at 60 and hours are not shown: 3725 seconds give `02:05`.
    return TwoDigits(totalSeconds / 60 % 60) + ":" + TwoDigits(totalSeconds % 60);
}

std::string ToShowTime(std::int32_t value) { return ToShowTime(std::chrono::seconds(value)); }

std::string ToShowTime(double value) {
    // Nanoseconds hold about ±292 years; longer durations are refused rather than wrapped.
    constexpr double LIMIT_SECONDS = 9.0e9;
    // 9.0e9 seconds are 9.0e18 nanoseconds, just under the 64-bit maximum of about 9.22e18. NaN
    // needs the isfinite test, as it compares false with the limit.
    if (!std::isfinite(value) || std::fabs(value) > LIMIT_SECONDS)
        throw ArgumentError("ToShowTime: the duration is not finite or too long");
    // Rounded to milliseconds before the seconds are cut, so 59.9996 shows `01:00` while 59.999
    // shows `00:59`.
    const long long millis = std::llround(value * 1000.0);
    return ToShowTime(std::chrono::milliseconds(millis));
}

std::string ToShowTime(double value, double visualAdd) { return ToShowTime(value + visualAdd); }

std::string ParceOnNewLine(std::string_view str) {
    std::string out;
    out.reserve(str.size());
    for (std::size_t i = 0; i < str.size(); ++i) {
        // Turns a written backslash and `n` into one line break. A backslash before any other
        // character, or at the very end, is copied as it is.
        if (str[i] == '\\' && i + 1 < str.size() && str[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += str[i];
        }
    }
    return out;
}

std::string ToLowerFirstUp(std::string_view str) {
    if (str.empty()) return {};
    // Case rules follow ICU's default locale, so the same text can come out differently on another
    // system, for example under Turkish rules for `i`.
    const icu::Locale& locale = icu::Locale::getDefault();
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(str.data(), static_cast<int32_t>(str.size())));
    text.toLower(locale);
    // The first code point may take two UTF-16 units; moving by code point keeps such a pair
    // whole. The replacement may also be longer than what it replaces, as when `ß` becomes `SS`.
    const int32_t firstLength = text.moveIndex32(0, 1);
    icu::UnicodeString first(text, 0, firstLength);
    first.toUpper(locale);
    text.replace(0, firstLength, first);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string ToUrlString(std::string_view str) {
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(str.size());
    for (char ch : str) {
        // Works byte by byte, so a character beyond ASCII gives several escapes: `é` becomes
        // `%C3%A9`. Unsigned, because a negative char would index outside HEX.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
    return out;
}

std::string ToStrMoneyBy3Group(std::int32_t count) {
    const std::string text = std::to_string(count);
    if (text.size() < 4) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A space goes in wherever the characters left are a multiple of three: 1234567 has 6 left
        // at `2` and 3 left at `5`, giving `1 234 567`.
        if (i > 0 && (text.size() - i) % 3 == 0) out += ' ';
        out += text[i];
    }
    return out;
}

std::string ToPrefsString(const std::map<std::int32_t, std::int32_t>& dic) {
    std::string out;
    for (const auto& [key, value] : dic) {
        // A non-empty `out` means a pair was already written, since a pair is at least three
        // characters long. The pairs come in ascending key order, as the map holds them.
        if (!out.empty()) out += '|';
        out += std::to_string(key) + ':' + std::to_string(value);
    }
    return out;
}

std::map<std::int32_t, std::int32_t> ToDictionaryIntFromPrefsString(std::string_view str) {
    std::map<std::int32_t, std::int32_t> map;
    // Tested before Split, whose single empty piece would otherwise be refused as a malformed
    // pair; ToPrefsString writes an empty map this way.
    if (str.empty()) return map;
    for (std::string_view piece : Split(str, '|')) {
        const auto parts = Split(piece, ':');
        // Exactly one colon is required: `5` gives one part and `1:2:3` gives three, and both are
        // refused.
        if (parts.size() != 2)
            throw FormatError("ToDictionaryIntFromPrefsString: not a key:value pair: \"" + std::string(piece) + "\"");
        const std::int32_t key = ParseInt(parts[0], "ToDictionaryIntFromPrefsString");
        const std::int32_t value = ParseInt(parts[1], "ToDictionaryIntFromPrefsString");
        // emplace does not overwrite, so a repeated key is reported instead of one value silently
        // winning.
        if (!map.emplace(key, value).second)
            throw ArgumentError("ToDictionaryIntFromPrefsString: the key " + std::to_string(key) + " comes twice");
    }
    return map;
}

std::string ToPrefsString(std::span<const std::int32_t> collection) {
    std::string out;
    for (std::size_t i = 0; i < collection.size(); ++i) {
        if (i > 0) out += '|';
        out += std::to_string(collection[i]);
    }
    return out;
}

std::vector<std::int32_t> ToListIntFromPrefsString(std::string_view str) {
    std::vector<std::int32_t> list;
    // An empty text is an empty list. An empty piece within a longer text, as in `1||2`, still
    // fails in ParseInt.
    if (str.empty()) return list;
    for (std::string_view piece : Split(str, '|')) list.push_back(ParseInt(piece, "ToListIntFromPrefsString"));
    return list;
}

}  // namespace EssentialExtensions
