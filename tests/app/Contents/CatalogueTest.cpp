/*
 * Checks how the catalogue is derived from its root items: which sections and pages are found, how
 * they are sorted, how a cycle is reported and how an id is looked up. It also covers the blocks a
 * page shows when extended content is off, and the resolver that decides this from the device
 * locale. Sections are collected from the roots first, and pages are then gathered from the roots
 * and those sections. Tests that override the locale clear it again, because the override is
 * shared.
 */
#include "app/Contents/Catalogue.h"
#include "app/Contents/Item.h"
#include "app/Contents/ResolverShowByLanguageCode.h"
#include "engine/Device.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

using namespace Vellor::Contents;
using ::testing::ElementsAre;

class CatalogueTest : public vtest::FrameFixture {
protected:
    // The list is set only when there are children, so a section made without them still reports
    // that it has no filling list.
    SectionItem* Section(std::string id, std::vector<engine::Ref<Item>> children = {}) {
        auto* s = Run().Engine().New<SectionItem>();
        s->Id = std::move(id);
        if (!children.empty()) s->FillingItems(std::move(children));
        return s;
    }
    ContentItem* Page(std::string id) {
        auto* p = Run().Engine().New<ContentItem>();
        p->Id = std::move(id);
        return p;
    }
    template <class T>
    static std::vector<std::string> Ids(const std::vector<T*>& items) {
        std::vector<std::string> out;
        for (auto* i : items) out.push_back(i->Id);
        return out;
    }
};

// q is reached through a, through b inside a and through b at the root, yet must be listed once. p
// is found although no section holds it.
TEST_F(CatalogueTest, DerivesEachSectionAndPageOnceSortedById) {
    ContentItem* q = Page("q");
    SectionItem* b = Section("b", {q});
    SectionItem* a = Section("a", {b, q});
    ContentItem* p = Page("p");
    Catalogue::Items roots{a, p, b};  // b both at the root and inside a

    auto sections = Catalogue::Sections(roots);
    EXPECT_THAT(Ids(sections), ElementsAre("a", "b"));
    EXPECT_THAT(Ids(Catalogue::Pages(roots, sections)), ElementsAre("p", "q"));
    EXPECT_TRUE(Catalogue::Sections({p}).empty());
    EXPECT_FALSE(Section("empty")->HasFillingList());
    EXPECT_TRUE(Section("empty2")->FillingItems().empty());
}

TEST_F(CatalogueTest, SortsCultureAwareAndStably) {
    // Culture-aware: case and accents do not put "Zebra" before "apple" as code points would.
    std::vector<ContentItem*> pages{Page("Zebra"), Page("apple"), Page("same"), Page("Äpfel"), Page("same")};
    // Remembered before sorting, because the two pages called same can be told apart only by
    // address.
    ContentItem* firstSame = pages[2];
    // Even the C locale must give the linguistic order and not that of the bytes.
    for (const char* locale : {"C", "en_US.UTF-8"}) {
        engine::Device::OverrideLocale(locale);
        std::vector<ContentItem*> sorted = pages;
        Catalogue::SortById(sorted);
        EXPECT_THAT(Ids(sorted), ElementsAre("Äpfel", "apple", "same", "same", "Zebra")) << locale;
        EXPECT_EQ(sorted[2], firstSame) << "stable among equal ids";
    }
    engine::Device::OverrideLocale(std::nullopt);
}

TEST_F(CatalogueTest, LongIdsSortAsTheCollatorComparesThem) {
    // Long shared beginnings push the difference past the first bytes of the sort keys;
    // the order must still be the collator's own, and equal ids keep their order.
    std::unique_ptr<icu::Collator> collator;
    UErrorCode status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    const char* pieces[] = {"a", "B", "é", "-", "10", "2", "Z", ""};
    // The fixed seed gives the same ids in each run. At most three short pieces follow a long
    // beginning, so many ids are equal or differ only near the end.
    std::mt19937 random(5);
    std::vector<ContentItem*> pages;
    for (int i = 0; i < 400; ++i) {
        std::string id = i % 2 ? "guide-authoring-pictures-" : "Guide-authoring-";
        for (int k = 0, n = static_cast<int>(random() % 4); k < n; ++k) id += pieces[random() % std::size(pieces)];
        pages.push_back(Page(id));
    }
    std::vector<ContentItem*> expected = pages;
    std::stable_sort(expected.begin(), expected.end(), [&](ContentItem* a, ContentItem* b) {
        UErrorCode s = U_ZERO_ERROR;
        return collator->compareUTF8(a->Id, b->Id, s) == UCOL_LESS;
    });
    std::vector<ContentItem*> sorted = pages;
    engine::Device::OverrideLocale("C");
    Catalogue::SortById(sorted);
    engine::Device::OverrideLocale(std::nullopt);
    // Compares pointers and not ids, so a swap of two pages with equal ids would fail as well.
    EXPECT_EQ(sorted, expected);
}

TEST_F(CatalogueTest, DiamondsOfSharedSectionsStayLinear) {
    // Every level lists both sections of the next: expanding repeats would double per level.
    std::vector<engine::Ref<Item>> level{Section("leaf-a"), Section("leaf-b")};
    // Two leaves and 40 rounds of two sections make 82. By paths there would be 2^41 ways down to
    // the leaves, so a walk that expands repeats would not finish in reasonable time.
    for (int depth = 0; depth < 40; ++depth) {
        std::string n = std::to_string(depth);
        level = {Section("s" + n + "a", level), Section("s" + n + "b", level)};
    }
    EXPECT_EQ(Catalogue::Sections(level).size(), 82u);
}

// A is made empty and filled last, since the loop can be closed only once C exists. The root leads
// into the loop but is no part of it.
TEST_F(CatalogueTest, ACycleIsNamed) {
    SectionItem* a = Section("A");
    SectionItem* b = Section("B", {a});
    SectionItem* c = Section("C", {b});
    a->FillingItems({c, Page("P")});
    try {
        Catalogue::CheckForCycles({Section("root", {a})});
        FAIL() << "a cycle must be refused";
    } catch (const CatalogueCycleError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("A → C → B → A"));
    }
    EXPECT_NO_THROW(Catalogue::CheckForCycles({Section("x", {Page("y")})}));
}

// Build is given the ids already in order, and of two equal ones the earlier must win. Letter case
// counts in the search.
TEST_F(CatalogueTest, IndexFindsTheFirstOfAnIdExactly) {
    std::vector<SectionItem*> sorted{Section("dup"), Section("dup"), Section("Other")};
    Catalogue::Index<SectionItem> index;
    index.Build(sorted);
    EXPECT_EQ(index.Find("dup"), sorted[0]);
    EXPECT_EQ(index.Find("DUP"), nullptr);
    EXPECT_EQ(index.Find("missing"), nullptr);
}

TEST_F(CatalogueTest, PagesDropPicturesAndVideosWhenExtendedContentIsOff) {
    ContentItem* page = Page("page");
    page->info = {std::make_shared<ContentItem::Description>("d"), std::make_shared<ContentItem::Picture>(),
                  std::make_shared<ContentItem::Notice>("n"), std::make_shared<ContentItem::Video>()};
    EXPECT_EQ(page->Info(true).size(), 4u);
    // Only the description and the notice remain, in their old order. The same vector must come
    // back at the next call, so its address is compared.
    const auto& texts = page->Info(false);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->GetContent<std::string>(), "d");
    EXPECT_EQ(texts[1]->Type(), typeid(ContentItem::Notice));
    EXPECT_EQ(&page->Info(false), &texts) << "cached";

    ContentItem* media = Page("media");
    media->info = {std::make_shared<ContentItem::Picture>()};
    EXPECT_TRUE(media->Info(false).empty());
    // Asking a picture for text throws, while asking for its sprite when none is set gives an
    // empty reference.
    EXPECT_THROW(media->info[0]->GetContent<std::string>(), InvalidConversionError);
    EXPECT_FALSE(media->info[0]->GetContent<engine::Ref<engine::Sprite>>());
}

// The whole locale code decides and not the language alone: en_GB is barred while en_AU is
// allowed. The encoding after the dot makes no difference.
TEST_F(CatalogueTest, ResolverTurnsExtendedContentOffForListedLanguages) {
    struct Case {
        const char* locale;
        bool canShow;
    } cases[] = {{"en_GB.UTF-8", false}, {"en_AU.UTF-8", true}, {"de_DE", true}, {"C", true}};
    for (const Case& c : cases) {
        engine::Device::OverrideLocale(c.locale);
        EXPECT_EQ(ResolverShowByLanguageCode::Instance()->IsCanShow(), c.canShow) << c.locale;
    }
    engine::Device::OverrideLocale("en_GB");
    ResolverShowByLanguageCode* kept = ResolverShowByLanguageCode::Instance();
    // Replacing the list takes effect on the instance already held. First en_gb fails to match
    // en_GB, then the exact code matches from second place in the list.
    kept->LanguagesForOffContents({"en_gb"});
    EXPECT_TRUE(kept->IsCanShow()) << "letter case matters";
    kept->LanguagesForOffContents({"de_DE", "en_GB"});
    EXPECT_FALSE(kept->IsCanShow());
    engine::Device::OverrideLocale(std::nullopt);
}

}  // namespace
