// "Absent" values of the utilities: the empty slots that the collection helpers skip or
// treat as "nothing" (a null pointer, an empty optional, an engine Ref whose object is gone).
//
//     IsAbsent(static_cast<Widget*>(nullptr))  // true
//     IsAbsent(std::optional<int>{})          // true
//     IsAbsent(42)                             // false: plain values are always present
//
// Threading: pure; reading a Ref is main-thread only, as Refs are.
#pragma once

#include "engine/Object.h"

#include <cstddef>
#include <memory>
#include <optional>

template <class T>
constexpr bool IsAbsent(const T&) {
    return false;
}
template <class T>
constexpr bool IsAbsent(T* value) {
    return value == nullptr;
}
constexpr bool IsAbsent(std::nullptr_t) {
    return true;
}
template <class T>
constexpr bool IsAbsent(const std::optional<T>& value) {
    return !value.has_value();
}
template <class T>
bool IsAbsent(const std::shared_ptr<T>& value) {
    return value == nullptr;
}
template <class T>
bool IsAbsent(const engine::Ref<T>& value) {
    return !value;
}
