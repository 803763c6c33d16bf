#include "app/Contents/Catalogue.h"

#include "engine/Device.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/sortkey.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <cstdint>
#include <cstring>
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

// Eight key bytes as a number that compares as the bytes do.
std::uint64_t BigEndian(std::uint64_t bytes) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(bytes);
    return bytes;
}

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
                throw CatalogueCycleError("the catalogue's sections form a cycle: " + cycle + Label(child), top.section,
                                          child->Id);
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
    // keys sit end to end in one buffer; the first sixteen bytes of each, as two big-endian
    // numbers, sit in the sorted record itself, so most comparisons read no key at all.
    struct Record {
        std::uint64_t head0, head1;
        std::uint32_t offset, size;
        std::size_t index;
    };
    std::vector<uint8_t> keys;
    keys.reserve(ids.size() * 24);
    std::vector<Record> records(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(*ids[i]);
        std::size_t offset = keys.size();
        keys.resize(offset + 64);
        int32_t size = collator->getSortKey(text, keys.data() + offset, 64);
        if (size > 64) {
            keys.resize(offset + static_cast<std::size_t>(size));
            collator->getSortKey(text, keys.data() + offset, size);
        }
        keys.resize(offset + static_cast<std::size_t>(size));
        std::uint64_t head[2] = {0, 0};
        std::memcpy(head, keys.data() + offset, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof head));
        records[i] = {BigEndian(head[0]), BigEndian(head[1]), static_cast<std::uint32_t>(offset),
                      static_cast<std::uint32_t>(size), i};
    }
    // Equal keys keep the items' order (the index breaks ties), as a stable sort would.
    std::sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
        if (a.head0 != b.head0) return a.head0 < b.head0;
        if (a.head1 != b.head1) return a.head1 < b.head1;
        if (a.size > 16 || b.size > 16) {
            std::uint32_t common = std::min(a.size, b.size);
            if (common > 16) {
                if (int c = std::memcmp(keys.data() + a.offset + 16, keys.data() + b.offset + 16, common - 16))
                    return c < 0;
            }
            if (a.size != b.size) return a.size < b.size;
        }
        return a.index < b.index;
    });
    for (std::size_t i = 0; i < records.size(); ++i) order[i] = records[i].index;
    return order;
}

}  // namespace Vellor::Contents
