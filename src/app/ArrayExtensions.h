// ArrayExtensions: helpers for arrays (std::vector here): the children of a transform as an
// array, random draws on the engine's shared random generator, and a membership test that
// skips absent elements.
//
//     auto picks = ArrayExtensions::RandomArray(tips, 2);   // two distinct tips
//     if (ArrayExtensions::Contains(seen, widget)) ...
//
// Threading: Childs and the random functions are main-thread only (scene objects, the
// engine's generator); Contains is pure.
#pragma once

#include "app/Absent.h"
#include "app/Failures.h"
#include "engine/Random.h"
#include "engine/Transform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>


namespace ArrayExtensions {

// The direct children of `transform` in child order. Raises ArgumentError for nullptr.
std::vector<engine::Transform*> Childs(engine::Transform* transform);

// True when a present element of `array` equals `obj`; absent elements never match, so
// looking for an absent value gives false.
template <class T>
bool Contains(const std::vector<T>& array, const T& obj) {
    if (IsAbsent(obj)) return false;
    for (const T& element : array)
        if (!IsAbsent(element) && element == obj) return true;
    return false;
}

// The element at a uniformly drawn index. Raises ArgumentError for an empty array.
template <class T>
T RandomItem(const std::vector<T>& array) {
    if (array.empty()) throw ArgumentError("RandomItem: the array is empty");
    return array[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(array.size())))];
}

// `count` draws of RandomItem(array). When `count` is below the array's length and
// `canRepeat` is false, a draw equal to one already taken is drawn again, so the result
// holds distinct elements (absent elements may repeat: they never compare equal). From
// the array's length on, draws may repeat whatever `canRepeat` says.
//
// Raises ArgumentError for a negative count, for draws from an empty array, and when
// distinct draws are asked for but the array holds fewer than `count` distinct values
// (the redraws could never end).
template <class T>
std::vector<T> RandomArray(const std::vector<T>& array, std::int32_t count, bool canRepeat) {
    if (count < 0) throw ArgumentError("RandomArray: the count is negative");
    const bool distinct = static_cast<std::size_t>(count) < array.size() && !canRepeat;
    if (distinct) {
        std::vector<T> values;
        bool anyAbsent = false;
        for (const T& element : array) {
            if (IsAbsent(element)) anyAbsent = true;
            else if (!Contains(values, element)) values.push_back(element);
        }
        if (!anyAbsent && values.size() < static_cast<std::size_t>(count))
            throw ArgumentError("RandomArray: the array holds " + std::to_string(values.size()) +
                                " distinct values, fewer than " + std::to_string(count));
    }
    // Only the slots filled so far are compared: an empty slot is no element, even where
    // T{} equals a value of the array (0 in an array of numbers).
    std::vector<T> result;
    result.reserve(static_cast<std::size_t>(count));
    while (result.size() < static_cast<std::size_t>(count)) {
        T draw = RandomItem(array);
        while (distinct && Contains(result, draw)) draw = RandomItem(array);
        result.push_back(std::move(draw));
    }
    return result;
}

// RandomArray(array, count, false).
template <class T>
std::vector<T> RandomArray(const std::vector<T>& array, std::int32_t count) {
    return RandomArray(array, count, false);
}

}  // namespace ArrayExtensions
