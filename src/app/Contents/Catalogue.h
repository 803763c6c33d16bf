// The derived views of the catalogue graph: every section, every content page, and lookups
// by id. The settings asset keeps their results; these functions do the work.
//
//     auto sections = Catalogue::Sections(rootItems);          // sorted by Id
//     auto pages = Catalogue::Pages(rootItems, sections);      // sorted by Id
//
// Sections are found level by level from the roots (each section once, in the order of its
// first appearance), then sorted stably by Id with the culture-aware ordering of the device's
// language (the root ordering when it has none). Pages are the root pages, then the pages listed by each section in that sorted
// order, each once, sorted the same way. Both are O(n log n) in the number of items.
//
// Threading: main thread only.
#pragma once

#include "app/Contents/Item.h"

#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace Vellor::Contents {

// A section that lists itself, directly or through other sections. It knows the list that
// closes the cycle (the section whose list names an item already on the path), so that a
// loader can name that list's place.
class CatalogueCycleError : public std::runtime_error {
public:
    explicit CatalogueCycleError(const std::string& message, const SectionItem* closedBy = nullptr, std::string closingId = {})
        : std::runtime_error(message), closedBy(closedBy), closingId(std::move(closingId)) {}
    const SectionItem* ClosedBy() const { return closedBy; }
    const std::string& ClosingId() const { return closingId; }

private:
    const SectionItem* closedBy;
    std::string closingId;
};

class Catalogue {
public:
    using Items = std::vector<engine::Ref<Item>>;

    // Fails with CatalogueCycleError naming the cycle ("A → B → A", by Id) when the section
    // graph reachable from `rootItems` has one.
    static void CheckForCycles(const Items& rootItems);

    static std::vector<SectionItem*> Sections(const Items& rootItems);
    static std::vector<ContentItem*> Pages(const Items& rootItems, const std::vector<SectionItem*>& sections);

    // Sorts stably by Id, ascending, culture-aware.
    template <class T>
    static void SortById(std::vector<T*>& items);

    // The first item of `sorted` with exactly this Id.
    template <class T>
    class Index {
    public:
        void Build(const std::vector<T*>& sorted) {
            byId.clear();
            byId.reserve(sorted.size());
            for (T* item : sorted) byId.emplace(item->Id, item);  // keeps the first
        }
        T* Find(const std::string& id) const {
            auto it = byId.find(id);
            return it == byId.end() ? nullptr : it->second;
        }

    private:
        std::unordered_map<std::string, T*> byId;
    };

private:
    static std::vector<std::size_t> OrderById(const std::vector<const std::string*>& ids);
};

template <class T>
void Catalogue::SortById(std::vector<T*>& items) {
    std::vector<const std::string*> ids;
    ids.reserve(items.size());
    for (T* item : items) ids.push_back(&item->Id);
    std::vector<std::size_t> order = OrderById(ids);
    std::vector<T*> sorted;
    sorted.reserve(items.size());
    for (std::size_t i : order) sorted.push_back(items[i]);
    items = std::move(sorted);
}

}  // namespace Vellor::Contents
