// SearchIndex: full-text search over the catalogue's pages and sections, on SQLite FTS5
// (the unicode61 tokenizer with diacritics removed, prefix indexes, bm25 ranking, snippets).
//
//     auto docs = SearchIndex::DocumentsOf(AppSettings::RootItems());   // main thread
//     auto index = SearchIndex::Open(dataDir / "search.sqlite", docs);  // a worker: builds or reuses
//     for (const SearchHit& hit : index->Query("pict zoom")) ...        // best first
//
// Matching is what readers expect: case and accents do not matter ("cafe" finds "Café"),
// every word is a prefix ("pict" finds "pictures"), all words must be there, "quoted words"
// must stand together, and Chinese, Japanese and Korean text is found by its characters
// (each such character is a word of its own). Whatever the reader types is taken as words:
// it never reaches FTS5 as query syntax.
//
// The index file is keyed by a hash of the documents: a second start with the same
// catalogue opens it as it is; a changed catalogue rebuilds it. A file that cannot be
// written (a read-only data directory) gives an index in memory instead.
//
// Threading: DocumentsOf of items on the main thread (it reads the catalogue), of records on
// any thread; Open on any thread;
// an index is used by one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace engine {
template <class T>
class Ref;
}

namespace Vellor::Contents {

class Item;
struct CompiledCatalogue;

struct SearchDocument {
    std::string id;
    std::string title;
    std::string path;  // the titles of the sections above it, "A › B"
    std::string text;  // the page's text blocks, without markup
};

struct SearchHit {
    std::string id;
    std::string title;
    std::string path;
    std::string snippet;  // a piece of the text with the matched words in <b>…</b>
};

class SearchIndex {
public:
    ~SearchIndex();
    SearchIndex(const SearchIndex&) = delete;
    SearchIndex& operator=(const SearchIndex&) = delete;

    // Every section and page reachable from `roots`, once each, with the first path to it.
    static std::vector<SearchDocument> DocumentsOf(const std::vector<engine::Ref<Item>>& roots);
    // The same documents from the catalogue's records, the roots given by id (ids without a
    // record are left out), for a worker that has the records before the items exist.
    static std::vector<SearchDocument> DocumentsOf(const CompiledCatalogue& catalogue, const std::vector<std::string>& rootIds);
    // A hash of the documents (what the index file is keyed by).
    static std::string HashOf(const std::vector<SearchDocument>& documents);

    // The index at `file` for `documents`: reused when it was built for the same documents,
    // else built anew. An empty `file`, or one that cannot be written, keeps it in memory.
    // Throws std::runtime_error when SQLite cannot make even that.
    static std::unique_ptr<SearchIndex> Open(const std::filesystem::path& file, const std::vector<SearchDocument>& documents);

    // Ranking by bm25 costs time for every page that matches (about 2 µs each on a desktop),
    // and a word found in most pages weighs next to nothing in it: a query that matches more
    // pages than this lists those whose title matches first, then the others, each in the
    // catalogue's order (breadth first from the main menu).
    static constexpr int RANKED_AT_MOST = 1000;

    // At most `limit` hits, best first; none for a query without words.
    std::vector<SearchHit> Query(std::string_view text, int limit = 50) const;
    // The bytes SQLite holds for this index now (its page cache, schema and statements).
    std::int64_t MemoryUsed() const;
    // True when Open built the index (false: an existing file was reused).
    bool Built() const { return built; }
    // How long one statement of a query may take before the query goes on without it: a
    // guard, the plan keeps queries well inside it. Tests of the order of many hits give a
    // sanitizer build on a busy machine more.
    static constexpr std::chrono::milliseconds STATEMENT_BUDGET{30};
    void StatementBudget(std::chrono::milliseconds budget) { statementBudget = budget; }

    // The FTS5 query for what a reader typed: each word a quoted prefix term, quoted
    // phrases kept together, all joined by AND; empty when there are no words.
    static std::string MatchExpression(std::string_view text);
    // Text as indexed: markup removed, each CJK character standing alone.
    static std::string IndexedText(std::string_view text);

private:
    explicit SearchIndex(sqlite3* database) : db(database) {}
    sqlite3* db = nullptr;
    bool built = false;
    std::chrono::milliseconds statementBudget = STATEMENT_BUDGET;
};

}  // namespace Vellor::Contents
