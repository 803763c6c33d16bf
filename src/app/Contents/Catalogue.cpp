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
#include <unordered_set>

namespace Vellor::Contents {

namespace {

SectionItem* AsSection(const engine::Ref<Item>& ref) { return dynamic_cast<SectionItem*>(ref.Get()); }
ContentItem* AsPage(const engine::Ref<Item>& ref) { return dynamic_cast<ContentItem*>(ref.Get()); }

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
    std::unordered_set<const SectionItem*> seen;
    for (const auto& ref : rootItems)
        if (SectionItem* s = AsSection(ref); s && seen.insert(s).second) found.push_back(s);
    for (std::size_t i = 0; i < found.size(); ++i)
        for (const auto& ref : found[i]->FillingItems())
            if (SectionItem* s = AsSection(ref); s && seen.insert(s).second) found.push_back(s);
    SortById(found);
    return found;
}

std::vector<ContentItem*> Catalogue::Pages(const Items& rootItems, const std::vector<SectionItem*>& sections) {
    std::vector<ContentItem*> found;
    std::unordered_set<const ContentItem*> seen;
    auto take = [&](const engine::Ref<Item>& ref) {
        if (ContentItem* p = AsPage(ref); p && seen.insert(p).second) found.push_back(p);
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
    // One sort key per item, then byte comparisons: n collations instead of n log n.
    std::vector<std::string> keys(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(*ids[i]);
        int32_t size = collator->getSortKey(text, nullptr, 0);
        keys[i].resize(static_cast<std::size_t>(size));
        collator->getSortKey(text, reinterpret_cast<uint8_t*>(keys[i].data()), size);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

}  // namespace Vellor::Contents
