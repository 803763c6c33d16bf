// A sequence that produces its elements on demand and starts again from its source on
// every walk.
//
//     LazySequence<int> evens([source] {
//         return [source, i = std::size_t{0}]() mutable -> std::optional<int> {
//             while (i < source->size())
//                 if (int v = (*source)[i++]; v % 2 == 0) return v;
//             return std::nullopt;
//         };
//     });
//     for (int v : evens) ...   // nothing is read from `source` before this line
//
// The sequence holds a factory of walks. begin() makes a fresh walk (a generator that yields
// the next element, or nothing at the end), so two loops over one sequence both see every
// element, and changes to the source between walks are seen by the next walk. A walk cannot
// be rewound; call begin() again for a new one. The walk's state (the source's
// iterator included) is released when the last iterator of that walk goes away, whether the
// walk ended or was abandoned.
//
// It is a C++20 input range: range-for, std::ranges algorithms and the utilities' Each work
// on it. Elements are read by const reference and stay valid until the iterator advances.
//
// Threading: as the source; the application's sequences are walked on the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

template <class T>
class LazySequence {
public:
    using Generator = std::function<std::optional<T>()>;
    using Factory = std::function<Generator()>;

    class Iterator {
    public:
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using iterator_concept = std::input_iterator_tag;

        Iterator() = default;

        const T& operator*() const { return *current; }
        const T* operator->() const { return &*current; }
        Iterator& operator++() {
            Pull();
            return *this;
        }
        void operator++(int) { Pull(); }

        friend bool operator==(const Iterator& it, std::default_sentinel_t) { return !it.current.has_value(); }

    private:
        friend class LazySequence;
        explicit Iterator(Generator generator) : next(std::make_shared<Generator>(std::move(generator))) { Pull(); }
        void Pull() {
            current.reset();
            if (next && *next) current = (*next)();
        }

        std::shared_ptr<Generator> next;
        std::optional<T> current;
    };

    LazySequence() = default;  // an empty sequence
    explicit LazySequence(Factory walks) : factory(std::move(walks)) {}

    Iterator begin() const { return factory ? Iterator(factory()) : Iterator(); }
    std::default_sentinel_t end() const { return {}; }

private:
    Factory factory;
};
