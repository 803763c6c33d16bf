#include "app/Contents/Catalogue.h"

#include "engine/Device.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/sortkey.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <cstdint>
#include <typeinfo>

namespace Vellor::Contents {

namespace {

// Both item classes are final, so an exact type test is enough (and cheaper than a cast search).
SectionItem* AsSection(const engine::Ref<Item>& ref) {
    Item* item = ref.Get();
    return item && typeid(*item) == typeid(SectionItem) ? static_cast<SectionItem*>(item) : nullptr;
}
ContentItem* AsPage(const engine::Ref<Item>& ref) {
    Item* item = ref.Get();
    return item && typeid(*item) == typeid(ContentItem) ? static_cast<ContentItem*>(item) : nullptr;
}

// "Seen" marks by the object's slot in the object table: a flat array instead of a hash set.
class SeenSet {
public:
    bool Insert(const engine::Object* object) {
        std::size_t slot = object->Id().slot;
        if (slot >= marks.size()) marks.resize(std::max(slot + 1, marks.size() * 2), 0);
        if (marks[slot]) return false;
        marks[slot] = 1;
        return true;
    }

private:
    std::vector<std::uint8_t> marks;
};

std::string Label(const Item* item) { return item->Id.empty() ? "(no id)" : item->Id; }

}  // namespace

void Catalogue::CheckForCycles(const Items& rootItems) {
    // Depth-first with an explicit stack, so a deep catalogue cannot overflow the call stack.
    enum class Mark { OnPath, Done };
    std::unordered_map<const SectionItem*, Mark> marks;
    struct Frame {
        const SectionItem* section;
        std::size_t next = 0;
    };
    for (const auto& root : rootItems) {
        const SectionItem* start = AsSection(root);
        if (!start || marks.count(start)) continue;
        std::vector<Frame> path{{start}};
        marks[start] = Mark::OnPath;
        while (!path.empty()) {
            Frame& top = path.back();
            const auto& children = top.section->FillingItems();
            if (top.next == children.size()) {
                marks[top.section] = Mark::Done;
                path.pop_back();
                continue;
            }
            const SectionItem* child = AsSection(children[top.next++]);
            if (!child) continue;
            auto it = marks.find(child);
            if (it == marks.end()) {
                marks[child] = Mark::OnPath;
                path.push_back({child});
            } else if (it->second == Mark::OnPath) {
                std::string cycle;
                bool in = false;
                for (const Frame& f : path) {
                    in = in || f.section == child;
                    if (in) cycle += Label(f.section) + " → ";
                }
                throw CatalogueCycleError("the catalogue's sections form a cycle: " + cycle + Label(child));
            }
        }
    }
}

std::vector<SectionItem*> Catalogue::Sections(const Items& rootItems) {
    // Level by level; a section seen before adds nothing new (its children came with its
    // first appearance, earlier in the order), so it is neither listed nor expanded again.
    std::vector<SectionItem*> found;
    SeenSet seen;
    for (const auto& ref : rootItems)
        if (SectionItem* s = AsSection(ref); s && seen.Insert(s)) found.push_back(s);
    for (std::size_t i = 0; i < found.size(); ++i)
        for (const auto& ref : found[i]->FillingItems())
            if (SectionItem* s = AsSection(ref); s && seen.Insert(s)) found.push_back(s);
    SortById(found);
    return found;
}

std::vector<ContentItem*> Catalogue::Pages(const Items& rootItems, const std::vector<SectionItem*>& sections) {
    std::vector<ContentItem*> found;
    SeenSet seen;
    auto take = [&](const engine::Ref<Item>& ref) {
        if (ContentItem* p = AsPage(ref); p && seen.Insert(p)) found.push_back(p);
    };
    for (const auto& ref : rootItems) take(ref);
    for (SectionItem* s : sections)
        for (const auto& ref : s->FillingItems()) take(ref);
    SortById(found);
    return found;
}

std::vector<std::size_t> Catalogue::OrderById(const std::vector<const std::string*>& ids) {
    std::vector<std::size_t> order(ids.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    UErrorCode status = U_ZERO_ERROR;
    // The device's language decides the ordering; without one (the C locale) the root
    // collation still orders culture-aware, where the POSIX one would sort by code point.
    std::optional<std::string> language = engine::Device::LanguageId();
    icu::Locale locale = language ? icu::Locale(language->c_str()) : icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator) {
        // Without a collator, code point order still gives a stable, total order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return *ids[a] < *ids[b]; });
        return order;
    }
    // One sort key per item, then byte comparisons: n collations instead of n log n. The
    // first eight bytes of each key, as a big-endian number, settle most comparisons.
    std::vector<std::string> keys(ids.size());
    std::vector<std::uint64_t> prefixes(ids.size());
    uint8_t buffer[256];
    for (std::size_t i = 0; i < ids.size(); ++i) {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(*ids[i]);
        int32_t size = collator->getSortKey(text, buffer, sizeof buffer);
        if (size <= static_cast<int32_t>(sizeof buffer)) {
            keys[i].assign(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
        } else {
            keys[i].resize(static_cast<std::size_t>(size));
            collator->getSortKey(text, reinterpret_cast<uint8_t*>(keys[i].data()), size);
        }
        std::uint64_t prefix = 0;
        for (std::size_t b = 0; b < 8; ++b)
            prefix = (prefix << 8) | (b < keys[i].size() ? static_cast<unsigned char>(keys[i][b]) : 0u);
        prefixes[i] = prefix;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (prefixes[a] != prefixes[b]) return prefixes[a] < prefixes[b];
        return keys[a] < keys[b];
    });
    return order;
}

}  // namespace Vellor::Contents
