// EssentialExtensions: the application's helpers for sequences, lists, strings, numbers,
// scene objects and their transforms. Stateless: each function works on its arguments only
// (the random ones also on the engine's shared random generator).
//
//     EssentialExtensions::Each(buttons, [](Button* b) { b->Interactable(true); });
//     for (const auto& [item, index] : EssentialExtensions::Enumerated(names)) ...
//     std::string stored = EssentialExtensions::Encode("Zoë");   // "Wm/Dqw=="
//     EssentialExtensions::ToShowTime(65);                         // "01:05"
//
// Index
//   1. Enumeration      GetIndexes, Enumerated, Each, EachWithId, ChildsEnumerated
//   2. Collections      SafeAddItem, SafeAddOrderItem, NextOf, PrevOf, GetRandom
//   3. Scene objects    GetOrAddComponent, InstantiateMe, CopyTo, ResetLocal,
//                       AlphaZero, AlphaOne, GetAllRenderers, GetAllMeshComponents, GetBoundsSize,
//                       CreateSpriteOneOnOne
//   4. Strings/numbers  Encode, Decode, ToShowTime, ParceOnNewLine, ToLowerFirstUp,
//                       ToUrlString, ToStrMoneyBy3Group, preference texts
//
// Lazy sequences (GetIndexes, Enumerated, ChildsEnumerated, SafeAddOrderItem,
// GetAllRenderers, GetAllMeshComponents) read nothing before a walk begins, and every walk
// starts again from the source; see LazySequence.h. A sequence built from an lvalue refers
// to it (the source must outlive the sequence); one built from an rvalue owns it.
//
// Failures: none of the functions catches failures except NextOf and PrevOf. Bad Base64 and
// numbers that do not parse raise FormatError; absent scene objects, duplicate keys and
// other unusable arguments raise ArgumentError (Failures.h). Failures of an action given to
// Each or EachWithId pass to the caller unchanged, after the walk's state is released.
//
// Threading: the functions that touch scene objects, components, textures, sprites or the
// random generator are main-thread only; the text and collection functions keep no shared
// state and may run anywhere.
#pragma once

#include "app/Absent.h"
#include "app/Failures.h"
#include "app/LazySequence.h"
#include "engine/Assets.h"
#include "engine/Math.h"
#include "engine/Random.h"
#include "engine/Rendering.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace ui {
class Image;
}

namespace EssentialExtensions {

// An element of a walk together with its position in it, counted from 0.
template <class T>
struct IndexerPair {
    T item;
    std::int32_t index = 0;
};

// ============================================================================================
// 1. Enumeration
// ============================================================================================

namespace detail {
// Keeps the source of a lazy sequence: a reference for lvalues, the object for rvalues.
template <std::ranges::input_range R>
auto HoldSource(R&& source) {
    using View = std::views::all_t<R>;
    return std::make_shared<View>(std::views::all(std::forward<R>(source)));
}
}  // namespace detail

// 0, 1, 2, ... one number per element of `source`.
template <std::ranges::input_range R>
LazySequence<std::int32_t> GetIndexes(R&& source) {
    auto held = detail::HoldSource(std::forward<R>(source));
    return LazySequence<std::int32_t>([held] {
        // The source is advanced only when the next number is asked for.
        return [held, it = std::optional<std::ranges::iterator_t<decltype(*held)>>(),
                index = std::int32_t{0}]() mutable -> std::optional<std::int32_t> {
            if (!it) it = std::ranges::begin(*held);
            else ++*it;
            if (*it == std::ranges::end(*held)) return std::nullopt;
            return index++;
        };
    });
}

// Each element of `source` with its index from 0, in the source's order.
template <std::ranges::input_range R>
LazySequence<IndexerPair<std::ranges::range_value_t<R>>> Enumerated(R&& source) {
    using T = std::ranges::range_value_t<R>;
    auto held = detail::HoldSource(std::forward<R>(source));
    return LazySequence<IndexerPair<T>>([held] {
        return [held, it = std::optional<std::ranges::iterator_t<decltype(*held)>>(),
                index = std::int32_t{0}]() mutable -> std::optional<IndexerPair<T>> {
            if (!it) it = std::ranges::begin(*held);
            else ++*it;
            if (*it == std::ranges::end(*held)) return std::nullopt;
            return IndexerPair<T>{T(**it), index++};
        };
    });
}

// Calls `action` with every element of `source`, in order. An empty action still walks
// the whole sequence (its elements may be produced lazily) and calls nothing.
template <std::ranges::input_range R>
void Each(R&& source, const std::function<void(std::ranges::range_reference_t<R>)>& action) {
    for (auto it = std::ranges::begin(source); it != std::ranges::end(source); ++it)
        if (action) action(*it);
}

// Calls `action` with every element of `source` and its index from 0.
template <std::ranges::input_range R>
void EachWithId(R&& source, const std::function<void(const std::ranges::range_value_t<R>&, std::int32_t)>& action) {
    for (const auto& pair : Enumerated(std::forward<R>(source)))
        if (action) action(pair.item, pair.index);
}

// The direct children of `tr` with their child indexes. The child count is taken now; each
// child is fetched by its index during the walk, and one that is no longer there (or a
// transform that is gone) reads as nullptr. Raises ArgumentError when `tr` is nullptr.
LazySequence<IndexerPair<engine::Transform*>> ChildsEnumerated(engine::Transform* tr);

// As above, with each child's first component of type T (nullptr where it has none).
template <class T>
LazySequence<IndexerPair<T*>> ChildsEnumerated(engine::Transform* tr) {
    auto children = ChildsEnumerated(tr);
    return LazySequence<IndexerPair<T*>>([children] {
        return [walk = std::make_shared<decltype(children.begin())>(children.begin()),
                started = false]() mutable -> std::optional<IndexerPair<T*>> {
            if (started) ++*walk;
            started = true;
            if (*walk == std::default_sentinel) return std::nullopt;
            engine::Transform* child = (**walk).item;
            return IndexerPair<T*>{child ? child->Owner()->GetComponent<T>() : nullptr, (**walk).index};
        };
    });
}

// ============================================================================================
// 2. Collections
// ============================================================================================

// A new list: `collection` with `item` appended, unless an element equal to it is there.
template <std::ranges::input_range R>
std::vector<std::ranges::range_value_t<R>> SafeAddItem(R&& collection, const std::ranges::range_value_t<R>& item) {
    std::vector<std::ranges::range_value_t<R>> list;
    for (auto&& element : collection) list.push_back(element);
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
    return list;
}

// SafeAddItem(collection, item), made now, walked in ascending order (stable, by the
// elements' operator<); the sort runs when a walk begins.
template <std::ranges::input_range R>
LazySequence<std::ranges::range_value_t<R>> SafeAddOrderItem(R&& collection,
                                                             const std::ranges::range_value_t<R>& item) {
    using T = std::ranges::range_value_t<R>;
    auto list = std::make_shared<const std::vector<T>>(SafeAddItem(std::forward<R>(collection), item));
    return LazySequence<T>([list] {
        auto sorted = std::make_shared<std::vector<T>>(*list);
        std::stable_sort(sorted->begin(), sorted->end());
        return [sorted, i = std::size_t{0}]() mutable -> std::optional<T> {
            if (i >= sorted->size()) return std::nullopt;
            return (*sorted)[i++];
        };
    });
}

namespace detail {
enum class Step { Next, Prev };
template <class T>
T Neighbour(const std::vector<T>* list, const T& current, Step step) {
    if (!list || IsAbsent(current)) return T{};
    const std::vector<T>& l = *list;
    try {
        if (l.size() > 1) {
            auto found = std::find(l.begin(), l.end(), current);
            if (found != l.end()) {
                std::size_t i = static_cast<std::size_t>(found - l.begin());
                std::size_t j = step == Step::Next ? (i + 1) % l.size() : (i == 0 ? l.size() - 1 : i - 1);
                return IsAbsent(l[j]) ? l.front() : l[j];
            }
        }
    } catch (...) {
        // A throwing comparison gives the first element, as any other miss does.
        return l.front();
    }
    return l.empty() ? T{} : l.front();
}
}  // namespace detail

// The element after `current`, cyclically. `current` not in the list, or a list of one,
// gives the first element; an absent list or `current` gives T{} (nothing), as does an
// empty list. An absent element in the taken slot gives the first element.
template <class T>
T NextOf(const std::vector<T>* list, const T& current) {
    return detail::Neighbour(list, current, detail::Step::Next);
}
template <class T>
T NextOf(const std::vector<T>& list, const T& current) {
    return detail::Neighbour(&list, current, detail::Step::Next);
}

// The element before `current`, cyclically; otherwise as NextOf.
template <class T>
T PrevOf(const std::vector<T>* list, const T& current) {
    return detail::Neighbour(list, current, detail::Step::Prev);
}
template <class T>
T PrevOf(const std::vector<T>& list, const T& current) {
    return detail::Neighbour(&list, current, detail::Step::Prev);
}

// A random element: each element draws a key from the engine's random generator (uniform
// in 0..1) and the one with the smallest key wins, the earlier one on a tie; an empty
// sequence gives T{}. Draws one number per element.
template <std::ranges::input_range R>
std::ranges::range_value_t<R> GetRandom(R&& collection) {
    using T = std::ranges::range_value_t<R>;
    std::optional<T> best;
    float bestKey = 0;
    for (auto&& element : collection) {
        float key = engine::Random::Value();
        if (!best || key < bestKey) {
            best = element;
            bestKey = key;
        }
    }
    return best ? *best : T{};
}

// ============================================================================================
// 3. Scene objects
// ============================================================================================

// The first component of type T on the scene object of `comp`, or a new one added to it.
// Raises ArgumentError when `comp` is nullptr or not on a scene object.
template <class T>
T* GetOrAddComponent(engine::Component* comp) {
    static_assert(std::is_base_of_v<engine::Component, T>, "GetOrAddComponent makes components");
    if (!comp || !comp->Owner()) throw ArgumentError("GetOrAddComponent: the component is absent");
    if (T* found = comp->Owner()->GetComponent<T>()) return found;
    return comp->Owner()->AddComponent<T>();
}

namespace detail {
// The clone of a scene object, or of a component's scene object (then the clone's
// matching component). Raises ArgumentError when `original` is nullptr.
engine::Object* Instantiate(const engine::Object* original, engine::Transform* parent,
                            engine::WorldPositionStays stays);
void Place(engine::Object* clone, engine::Vector3 position, engine::Quaternion rotation);
template <class T>
constexpr void CheckInstantiable() {
    static_assert(std::is_same_v<T, engine::SceneObject> || std::is_base_of_v<engine::Component, T>,
                  "InstantiateMe clones scene objects and components");
}
}  // namespace detail

// The engine's clone of `original` (a scene object, or a component: then its whole scene
// object is cloned and the clone's matching component returned), with no parent.
template <class T>
T* InstantiateMe(const T* original) {
    detail::CheckInstantiable<T>();
    return dynamic_cast<T*>(detail::Instantiate(original, nullptr, engine::WorldPositionStays::No));
}
// The clone under `parent`, its local placement relative to `parent` equal to the
// original's own.
template <class T>
T* InstantiateMe(const T* original, engine::Transform* parent) {
    detail::CheckInstantiable<T>();
    return dynamic_cast<T*>(detail::Instantiate(original, parent, engine::WorldPositionStays::No));
}
// The clone under `parent`; Yes keeps the original's world placement, No its local one.
template <class T>
T* InstantiateMe(const T* original, engine::Transform* parent, engine::WorldPositionStays worldPositionStays) {
    detail::CheckInstantiable<T>();
    return dynamic_cast<T*>(detail::Instantiate(original, parent, worldPositionStays));
}
// The clone at a world position and rotation, with no parent.
template <class T>
T* InstantiateMe(const T* original, engine::Vector3 position, engine::Quaternion rotation) {
    detail::CheckInstantiable<T>();
    engine::Object* clone = detail::Instantiate(original, nullptr, engine::WorldPositionStays::No);
    detail::Place(clone, position, rotation);
    return dynamic_cast<T*>(clone);
}
// The clone under `parent` at a world position and rotation.
template <class T>
T* InstantiateMe(const T* original, engine::Vector3 position, engine::Quaternion rotation,
                 engine::Transform* parent) {
    detail::CheckInstantiable<T>();
    engine::Object* clone = detail::Instantiate(original, parent, engine::WorldPositionStays::No);
    detail::Place(clone, position, rotation);
    return dynamic_cast<T*>(clone);
}

// Copies the world position, then the world rotation, of `from` to `to`, then does the same
// for each pair of children at equal indexes while both have one. Scale is not copied.
void CopyTo(engine::Transform* from, engine::Transform* to);

// Local position zero, local rotation the identity, local scale one, in this order.
void ResetLocal(engine::Transform* transform);

// The image's colour alpha set to 0 (AlphaZero) or 1 (AlphaOne); red, green and blue stay.
// An absent image raises ArgumentError.
void AlphaZero(ui::Image* img);
void AlphaOne(ui::Image* img);

// The renderer of `go` and of each of its descendants (inactive ones included), `go` first
// and then depth first in child order, particle-system renderers left out. An absent `go`
// (or one destroyed before the walk) gives an empty sequence.
LazySequence<engine::Renderer*> GetAllRenderers(engine::SceneObject* go);

// For each renderer of GetAllRenderers(go), in that order, the mesh filter on the
// renderer's scene object, where there is one.
LazySequence<engine::MeshFilter*> GetAllMeshComponents(engine::SceneObject* go);

// The full size of the world box around every renderer of GetAllRenderers(go); zero
// without renderers.
engine::Vector3 GetBoundsSize(engine::SceneObject* go);

// A new sprite over a new, uploaded 1×1 texture of `color`: the whole texture, pivot at
// the centre, 100 pixels per unit. The engine owns both; engine::Destroy ends them.
engine::Sprite* CreateSpriteOneOnOne(engine::Color color);

// ============================================================================================
// 4. Strings and numbers
// ============================================================================================

// The Base64 text (standard alphabet, "=" padding) of the UTF-8 bytes of `plainText`.
std::string Encode(std::string_view plainText);
// The text whose UTF-8 bytes `base64EncodedData` holds; ill-formed UTF-8 becomes U+FFFD.
// Raises FormatError unless the text is canonical Base64: standard alphabet, a length
// that is a multiple of 4, padding only at the end, no whitespace, unused bits zero.
std::string Decode(std::string_view base64EncodedData);

// "MM:SS": the minutes within the hour and the whole seconds, each with at least two
// digits (65 s → "01:05", 3725 s → "02:05", 5.9 s → "00:05"). A negative duration gives
// each component its own minus sign ("-01:-05").
std::string ToShowTime(std::int32_t value);
// Seconds taken to the nearest millisecond. Raises ArgumentError for values that are not
// finite or too large for a duration.
std::string ToShowTime(double value);
std::string ToShowTime(double value, double visualAdd);
std::string ToShowTime(std::chrono::nanoseconds ts);

// Every backslash followed by "n" becomes a line feed.
std::string ParceOnNewLine(std::string_view str);

// The text in lower case with its first character (code point) then in upper case, both by
// the current ICU locale. Empty text comes back empty.
std::string ToLowerFirstUp(std::string_view str);

// The URL escape of the UTF-8 text with spaces written as "%20": unreserved characters
// (letters, digits, "-", ".", "_", "~") stay, every other byte becomes "%XX" (upper case).
std::string ToUrlString(std::string_view str);

// Decimal text of `count` with one space between groups of three characters, counted from
// the right: 1234567 → "1 234 567", 999 → "999". The minus sign counts as a character, so
// -123456 gives "- 123 456".
std::string ToStrMoneyBy3Group(std::int32_t count);

// Preference texts: a map as "1:10|2:20" (in key order), a list as "1|2|3"; empty ones as
// "". Reading raises FormatError for a piece that is not an integer (an empty piece
// included) or not a key:value pair, and ArgumentError for a key that comes twice.
std::string ToPrefsString(const std::map<std::int32_t, std::int32_t>& dic);
std::map<std::int32_t, std::int32_t> ToDictionaryIntFromPrefsString(std::string_view str);
std::string ToPrefsString(std::span<const std::int32_t> collection);
std::vector<std::int32_t> ToListIntFromPrefsString(std::string_view str);

}  // namespace EssentialExtensions
