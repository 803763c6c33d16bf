#include "app/Contents/SearchIndex.h"

#include "app/Contents/Item.h"
#include "engine/Engine.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

using Vellor::Contents::SearchDocument;
using Vellor::Contents::SearchHit;
using Vellor::Contents::SearchIndex;
using ::testing::HasSubstr;

std::vector<SearchDocument> Guide() {
    return {
        {"cafe", "Café culture", "Places", "Where to drink coffee. <b>Espresso</b> first."},
        {"pictures", "Pictures", "", "Tap a picture to open it full screen, then zoom."},
        {"zoom", "Zooming", "Pictures", "Pinch with two fingers to zoom in and out."},
        {"chinese", "中文", "Languages", "中文：你好，世界。"},
        {"japanese", "日本語", "Languages", "日本語：こんにちは。"},
        {"coffee-page", "Opening hours", "Places", "The café opens at eight."},
    };
}

std::vector<std::string> Ids(const std::vector<SearchHit>& hits) {
    std::vector<std::string> ids;
    for (const SearchHit& hit : hits) ids.push_back(hit.id);
    return ids;
}

class SearchIndexTest : public ::testing::Test {
protected:
    std::unique_ptr<SearchIndex> index = SearchIndex::Open({}, Guide());
};

TEST_F(SearchIndexTest, MatchesAsReadersExpect) {
    struct Case {
        const char* query;
        std::vector<std::string> ids;  // in rank order where it matters
    } cases[] = {
        {"cafe", {"cafe", "coffee-page"}},        // accents and case do not matter; title first
        {"CAFÉ", {"cafe", "coffee-page"}},
        {"pict", {"pictures", "zoom"}},           // a prefix of a word
        {"zoom fingers", {"zoom"}},               // every word must be there
        {"zoom bananas", {}},
        {"\"open it full\"", {"pictures"}},       // a phrase stands together
        {"\"full it open\"", {}},
        {"你好", {"chinese"}},                      // CJK by its characters
        {"世界", {"chinese"}},
        {"こんにちは", {"japanese"}},
        {"espresso", {"cafe"}},                   // markup is not a word: the text inside is
        {"b", {}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(Ids(index->Query(c.query)), c.ids);
    }
}

TEST_F(SearchIndexTest, WhatIsTypedIsNeverQuerySyntax) {
    for (const char* hostile : {"\"", "\"\"", "zoom\" OR \"cafe", "*", "NEAR(zoom cafe)", "-zoom", "^zoom", "zoom:",
                                "title:zoom", ")(", "AND", "OR NOT", "'; DROP TABLE search; --", "{id}: zoom"}) {
        SCOPED_TRACE(hostile);
        EXPECT_NO_THROW(index->Query(hostile));
    }
    // Operators are words like any other: nothing here says "or".
    EXPECT_EQ(Ids(index->Query("zoom OR cafe")), std::vector<std::string>{});
}

TEST_F(SearchIndexTest, SnippetsMarkTheMatchedWordsAndKeepCjkTextAsWritten) {
    auto hits = index->Query("fingers");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_THAT(hits[0].snippet, HasSubstr("<b>fingers</b>"));
    EXPECT_EQ(hits[0].path, "Pictures");
    hits = index->Query("世界");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_THAT(hits[0].snippet, HasSubstr("你好，<b>世界</b>。"));
    EXPECT_EQ(hits[0].title, "中文");
}

TEST(SearchIndexBroadQuery, TitlesFirstThenTheRestInCatalogueOrderOnceEach) {
    // More pages with the word than are ranked; three have it in their title, late in the
    // catalogue. A rarer word in the same guide is still ranked.
    std::vector<SearchDocument> docs;
    const int count = SearchIndex::RANKED_AT_MOST + 50;
    for (int i = 0; i < count; ++i) {
        SearchDocument d{"p" + std::to_string(i), "Page " + std::to_string(i), "Section", "the common word here"};
        if (i % 400 == 399) d.title = "Common " + std::to_string(i);
        if (i == 700) d.text += " rare rare";
        if (i == 10) d.text += " rare";
        docs.push_back(std::move(d));
    }
    auto index = SearchIndex::Open({}, docs);
    // The order is what is tested here, not the time: a guard cut short would list fewer.
    index->StatementBudget(std::chrono::seconds(20));
    const std::vector<std::string> ids = Ids(index->Query("comm", 10));
    EXPECT_EQ(ids, (std::vector<std::string>{"p399", "p799", "p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}));
    EXPECT_EQ(Ids(index->Query("comm", 2)), (std::vector<std::string>{"p399", "p799"}));
    const auto all = Ids(index->Query("comm", count + 10));
    EXPECT_EQ(all.size(), static_cast<std::size_t>(count)) << "every page once";
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    // The broad listing still marks the words in its snippets.
    EXPECT_THAT(index->Query("comm", 3)[2].snippet, HasSubstr("<b>common</b>"));
    // Two pages have "rare": ranked, the one with it twice first.
    EXPECT_EQ(Ids(index->Query("rare")), (std::vector<std::string>{"p700", "p10"}));
}

TEST(SearchDocuments, APageIsFoundByTheTextOfItsLinksNotByWhereTheyLead) {
    vtest::TestEngine run;
    auto* page = engine::Engine::Current().New<Vellor::Contents::ContentItem>();
    page->Id = "links";
    page->Title = "Links";
    page->info.push_back(std::make_shared<Vellor::Contents::ContentItem::Description>(
        "Read [Zooming](pictures-zoom) or [the site](https://example.org/manual)."));
    auto index = SearchIndex::Open({}, SearchIndex::DocumentsOf({engine::Ref<Vellor::Contents::Item>(page)}));
    EXPECT_EQ(Ids(index->Query("zooming site")), std::vector<std::string>{"links"});
    for (const char* target : {"pictures", "example", "manual", "https"}) EXPECT_TRUE(index->Query(target).empty()) << target;
    auto hits = index->Query("zooming");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_THAT(hits[0].snippet, HasSubstr("Read <b>Zooming</b> or the site."));
}

TEST(SearchIndexCache, ASecondOpenReusesTheFileAndAChangedGuideRebuildsIt) {
    const auto dir = std::filesystem::temp_directory_path() / ("vellor-search-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "search.sqlite";
    EXPECT_TRUE(SearchIndex::Open(file, Guide())->Built());
    auto reused = SearchIndex::Open(file, Guide());
    EXPECT_FALSE(reused->Built());
    EXPECT_EQ(Ids(reused->Query("zoom fingers")), std::vector<std::string>{"zoom"});
    reused.reset();

    auto changed = Guide();
    changed[2].text = "Spread two fingers apart.";
    auto rebuilt = SearchIndex::Open(file, changed);
    EXPECT_TRUE(rebuilt->Built());
    EXPECT_EQ(Ids(rebuilt->Query("spread")), std::vector<std::string>{"zoom"});
    rebuilt.reset();

    // A damaged cache is built again, not an error.
    { std::ofstream(file, std::ios::trunc) << "not a database"; }
    auto repaired = SearchIndex::Open(file, Guide());
    EXPECT_TRUE(repaired->Built());
    EXPECT_EQ(Ids(repaired->Query("espresso")), std::vector<std::string>{"cafe"});
    repaired.reset();

    // Where nothing can be written, the index lives in memory.
    auto inMemory = SearchIndex::Open(dir / "no-such-folder" / "search.sqlite", Guide());
    EXPECT_EQ(Ids(inMemory->Query("espresso")), std::vector<std::string>{"cafe"});
    std::filesystem::remove_all(dir);
}

}  // namespace
