/*
 * Builds a full-text index of the catalogue with SQLite FTS5 and answers typed queries from it.
 * DocumentsOf flattens items or compiled records into one document per item; Open hashes these and
 * reuses a file that carries the same hash, or builds a new index, in memory if the file cannot be
 * used. Query turns the typed text into a MATCH expression and runs it under time budgets. Stored
 * text and query terms must both pass through IndexedText, which sets CJK characters apart with
 * spaces, and Unspaced takes those spaces out of the hits again.
 */
#include "app/Contents/SearchIndex.h"

#include "app/Contents/TextLinks.h"

#include "app/Contents/CompiledCatalogue.h"
#include "app/Contents/Item.h"
#include "engine/Object.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace Vellor::Contents {

namespace {

// Goes into the indexed paths and through them into the hash, so changing it also rebuilds files
// that hold nested items.
constexpr const char* PATH_SEPARATOR = " › ";
// Bump when the schema or what is indexed changes: old files are then rebuilt.
constexpr const char* FORMAT = "search-2";

// ---- UTF-8 and scripts --------------------------------------------------------------------

// The code point at `i` (advancing `i`); malformed bytes count as one U+FFFD each.
char32_t Next(std::string_view s, std::size_t& i) {
    // Needs `i` to be inside `s`; the loops that call it check this first.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    // The high bits of the lead byte give the length: 110 means two bytes, 1110 three, 11110 four.
    // A stray continuation byte gives 0 and is treated as malformed.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > s.size()) {
        ++i;
        return U'\uFFFD';
    }
    // The mask keeps the payload bits of the lead. For E4 B8 AD the length is 3 and the mask 0x0F,
    // so c goes 0x4, 0x138, 0x4E2D.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Steps over the lead byte alone, so a valid character that begins right after it is
            // still read.
            ++i;
            return U'\uFFFD';
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    return c;
}

// Scripts written without spaces between words: each character is searched on its own.
bool IsCjk(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Takes what stands between the angle brackets. "b", "/color" and "size=20" are tags; "bold" is
// not, because the name must end there or be followed by '='.
bool IsMarkupTag(std::string_view tag) {
    if (!tag.empty() && tag[0] == '/') tag.remove_prefix(1);
    for (std::string_view name : {"b", "i", "color", "size"})
        if (tag == name || (tag.size() > name.size() && tag.substr(0, name.size()) == name && tag[name.size()] == '='))
            return true;
    return false;
}

// ---- SQLite ----------------------------------------------------------------------------

// How many SQLite steps pass between two looks at the clock.
constexpr int PROGRESS_STEPS = 2000;

// A progress handler for SQLite: a nonzero result stops the running statement with
// SQLITE_INTERRUPT. SQLite holds only the address, so the object must live as long as the handler
// is installed.
struct Deadline {
    std::chrono::steady_clock::time_point at;
    static int Passed(void* self) { return std::chrono::steady_clock::now() >= static_cast<Deadline*>(self)->at ? 1 : 0; }
};

// Owns one prepared statement and turns SQLite errors into exceptions. Bound text is copied, so
// temporaries may be passed. A failed prepare leaves `stmt` null, so nothing leaks when the
// constructor throws.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("search index: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& Bind(int index, std::string_view text) {
        sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int index, int value) {
        sqlite3_bind_int(stmt, index, value);
        return *this;
    }
    // True while there is a row to read, false at the end. An interrupt by the deadline arrives as
    // an exception like other errors.
    bool Step() {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("search index: ") + sqlite3_errmsg(sqlite3_db_handle(stmt)));
    }
    // Resetting alone would keep the old values bound, so they are cleared as well.
    void Reset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    int Int(int column) const { return sqlite3_column_int(stmt, column); }
    // The byte count is asked for after the text, when it refers to the UTF-8 form; NULL reads as
    // an empty string.
    std::string Text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
    }

private:
    sqlite3_stmt* stmt = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before the free, since the exception needs the text afterwards.
        std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw std::runtime_error("search index: " + text);
    }
}

// An empty result cannot equal a HashOf value, which has 16 digits, so a file without a readable
// hash is rebuilt.
std::string StoredHash(sqlite3* db) {
    try {
        Statement query(db, "SELECT value FROM meta WHERE key = 'hash'");
        return query.Step() ? query.Text(0) : std::string();
    } catch (const std::runtime_error&) {
        return {};  // no table: not an index of ours yet
    }
}

// Replaces the whole index in one transaction: a failure part way rolls back to what the file held
// before, and the exception goes on to the caller.
void Build(sqlite3* db, const std::vector<SearchDocument>& documents, const std::string& hash) {
    Exec(db, "BEGIN");
    try {
        // The id is stored but not searched, so its weight is 0.0; the weights follow the order of
        // the columns. The prefix indexes serve words still being typed, for prefixes of one to
        // four characters.
        Exec(db, "DROP TABLE IF EXISTS meta; DROP TABLE IF EXISTS search;"
                 "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
                 "CREATE VIRTUAL TABLE search USING fts5(id UNINDEXED, title, path, text,"
                 " tokenize = 'unicode61 remove_diacritics 2', prefix = '1 2 3 4');"
                 // Title matches weigh most, then the section path, then the text.
                 "INSERT INTO search(search, rank) VALUES ('rank', 'bm25(0.0, 8.0, 2.0, 1.0)');");
        Statement insert(db, "INSERT INTO search(id, title, path, text) VALUES (?, ?, ?, ?)");
        // Insertion order becomes rowid order, which Query relies on when it lists pages without
        // ranking.
        for (const SearchDocument& d : documents) {
            insert.Bind(1, d.id)
                .Bind(2, SearchIndex::IndexedText(d.title))
                .Bind(3, SearchIndex::IndexedText(d.path))
                .Bind(4, SearchIndex::IndexedText(d.text));
            insert.Step();
            insert.Reset();
        }
        // The hash is committed together with the rows, so a matching hash vouches for a complete
        // index.
        Statement meta(db, "INSERT INTO meta(key, value) VALUES ('hash', ?)");
        meta.Bind(1, hash).Step();
        Exec(db, "COMMIT");
    } catch (...) {
        // Called directly rather than through Exec, which could throw and hide the first error.
        // The statements above are already finalised here, as they belong to the try block.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// A snippet of indexed text back as it was written: no space around CJK characters.
std::string Unspaced(const std::string& text) {
    auto cjkAt = [&](std::size_t i) {
        std::size_t k = i;
        return k < text.size() && IsCjk(Next(text, k));
    };
    auto cjkBefore = [&](std::size_t end) {
        // The code point that ends at `end`, skipping a marker just before it.
        for (std::string_view marker : {"<b>", "</b>"})
            if (end >= marker.size() && text.compare(end - marker.size(), marker.size(), marker) == 0) end -= marker.size();
        // Walks back over continuation bytes to the lead byte of the character.
        std::size_t start = end;
        while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
        if (start == 0) return false;
        --start;
        return cjkAt(start);
    };
    auto cjkAfter = [&](std::size_t begin) {
        // The highlight markers can stand between a space and its character, so they are looked
        // past. `begin` may equal the text's size, which compare accepts.
        for (std::string_view marker : {"<b>", "</b>"})
            if (text.compare(begin, marker.size(), marker) == 0) begin += marker.size();
        return cjkAt(begin);
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && (cjkBefore(i) || cjkAfter(i + 1))) continue;
        out += text[i];
    }
    return out;
}

}  // namespace

// Statements live only inside functions, so none is still open when the connection closes.
SearchIndex::~SearchIndex() { sqlite3_close(db); }

std::int64_t SearchIndex::MemoryUsed() const {
    std::int64_t total = 0;
    // Sums page cache, schema and prepared statements; a figure SQLite does not give counts as 0.
    for (int what : {SQLITE_DBSTATUS_CACHE_USED, SQLITE_DBSTATUS_SCHEMA_USED, SQLITE_DBSTATUS_STMT_USED}) {
        int current = 0, highest = 0;
        if (sqlite3_db_status(db, what, &current, &highest, 0) == SQLITE_OK) total += current;
    }
    return total;
}

// Removes the markup tags and puts a space on both sides of each CJK character, so that the
// tokenizer sees it as a word: "<b>看图</b> zoom" becomes " 看  图  zoom".
std::string SearchIndex::IndexedText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (std::size_t i = 0; i < text.size();) {
        // A '<' that opens no known tag is kept as ordinary text.
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i);
            if (close != std::string_view::npos && IsMarkupTag(text.substr(i + 1, close - i - 1))) {
                i = close + 1;
                continue;
            }
        }
        const std::size_t start = i;
        const char32_t c = Next(text, i);
        if (IsCjk(c)) {
            out += ' ';
            out.append(text.substr(start, i - start));
            out += ' ';
        } else {
            out.append(text.substr(start, i - start));
        }
    }
    return out;
}

// Joins the terms with AND, so a page must match them all: zoom "two fingers" becomes "zoom"* AND
// "two fingers". The result is empty when nothing typed can be searched.
std::string SearchIndex::MatchExpression(std::string_view text) {
    // Phrases between double quotes stay together; everything else is words. Every term is
    // quoted (a quote inside doubled), so nothing typed is read as FTS5 syntax.
    std::vector<std::pair<std::string, bool>> terms;  // text, is a phrase
    std::string current;
    bool inPhrase = false;
    auto flush = [&](bool phrase) {
        if (!current.empty()) terms.emplace_back(current, phrase);
        current.clear();
    };
    for (char c : text) {
        if (c == '"') {
            flush(inPhrase);
            inPhrase = !inPhrase;
        } else if (!inPhrase && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            flush(false);
        } else {
            current += c;
        }
    }
    // A quote that was never closed makes a phrase of the rest, which suits text still being
    // typed.
    flush(inPhrase);

    std::string out;
    for (const auto& [term, phrase] : terms) {
        std::string indexed = IndexedText(term);
        // A term of punctuation only has no tokens: FTS5 would refuse it.
        bool hasWord = false;
        for (std::size_t i = 0; i < indexed.size();) {
            const char32_t c = Next(indexed, i);
            if (c == U'\uFFFD') continue;
            if (c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) hasWord = true;
        }
        if (!hasWord) continue;
        std::string quoted;
        for (char c : indexed) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        // Words were split at spaces, so a space in a single word can only come from the CJK
        // padding. Phrases may contain spaces of their own, but the test below excludes them
        // first.
        bool cjk = indexed.find(' ') != std::string::npos && indexed != term;
        if (!out.empty()) out += " AND ";
        out += '"' + quoted + '"';
        // A word is a prefix as it is typed; a phrase, or a run of CJK characters, is not.
        if (!phrase && !cjk) out += '*';
    }
    return out;
}

namespace {

// Breadth first from the roots, so that each item's path is the shortest way to it from the
// main menu. `Catalogue` is a view of items or of records: Node, Valid, Key, Id, Title,
// Children (a section's) and Texts (a page's text blocks; pictures and videos have no words
// and are what the language rule hides).
template <class Catalogue>
std::vector<SearchDocument> DocumentsFrom(const Catalogue& catalogue, const std::vector<typename Catalogue::Node>& roots) {
    using Node = typename Catalogue::Node;
    std::vector<SearchDocument> out;
    // Checked when an item leaves the queue. An item listed in two sections keeps the path that
    // was queued first, and a section that contains itself further down does not loop for ever.
    std::unordered_set<typename Catalogue::Key> seen;
    std::deque<std::pair<Node, std::string>> queue;
    for (const Node& root : roots)
        if (catalogue.Valid(root)) queue.emplace_back(root, std::string());
    while (!queue.empty()) {
        // Copies, because pop_front destroys the entry they come from.
        auto [node, path] = queue.front();
        queue.pop_front();
        if (!seen.insert(catalogue.KeyOf(node)).second) continue;
        SearchDocument doc{std::string(catalogue.Id(node)), std::string(catalogue.Title(node)), path, {}};
        if (catalogue.IsSection(node)) {
            // A root has an empty path, its child has "Guide", and a grandchild "Guide ›
            // Pictures"; an item's own title is not in its path.
            const std::string below = path.empty() ? doc.title : path + PATH_SEPARATOR + doc.title;
            catalogue.Children(node, [&](const Node& child) { queue.emplace_back(child, below); });
        } else {
            catalogue.Texts(node, [&](std::string_view text) {
                if (!doc.text.empty()) doc.text += '\n';
                // What the reader sees: a link's text, not where it leads.
                doc.text += WithoutLinkTargets(text);
            });
        }
        out.push_back(std::move(doc));
    }
    return out;
}

// Items are told apart by address, so two objects with the same Id both give a document; Query
// later lists such an id once.
struct ItemsView {
    using Node = const Item*;
    using Key = const Item*;
    bool Valid(Node item) const { return item != nullptr; }
    Key KeyOf(Node item) const { return item; }
    std::string_view Id(Node item) const { return item->Id; }
    std::string_view Title(Node item) const { return item->Title; }
    bool IsSection(Node item) const { return dynamic_cast<const SectionItem*>(item) != nullptr; }
    template <class F>
    void Children(Node item, F&& each) const {
        // Empty references are dropped here, since the traversal tests only the roots for
        // validity.
        for (const auto& child : static_cast<const SectionItem*>(item)->FillingItems())
            if (const Item* c = child.Get()) each(c);
    }
    template <class F>
    void Texts(Node item, F&& each) const {
        const auto* page = dynamic_cast<const ContentItem*>(item);
        if (!page) return;
        // Reads `info` and not Info(), so the index does not depend on the language rule.
        for (const auto& block : page->info) {
            if (const auto* d = dynamic_cast<const ContentItem::Description*>(block.get())) each(d->text);
            else if (const auto* n = dynamic_cast<const ContentItem::Notice*>(block.get())) each(n->text);
        }
    }
};

// The same view over compiled records, where an index into `items` is both node and key. It holds
// a reference, so the catalogue must outlive it.
struct RecordsView {
    using Node = std::uint32_t;
    using Key = std::uint32_t;
    const CompiledCatalogue& c;
    bool Valid(Node index) const { return index < c.items.size(); }
    Key KeyOf(Node index) const { return index; }
    std::string_view Id(Node index) const { return c.View(c.items[index].id); }
    std::string_view Title(Node index) const { return c.View(c.items[index].title); }
    bool IsSection(Node index) const { return c.items[index].kind == CompiledCatalogue::Kind::Section; }
    template <class F>
    void Children(Node index, F&& each) const {
        // `first` and `count` mark a range in `children` for a section and in `blocks` for a page,
        // so the kind must be known before either is read. Child indices are used as they stand
        // and must be valid.
        const auto& item = c.items[index];
        for (std::uint32_t i = 0; i < item.count; ++i) each(c.children[item.first + i]);
    }
    template <class F>
    void Texts(Node index, F&& each) const {
        const auto& item = c.items[index];
        for (std::uint32_t i = 0; i < item.count; ++i) {
            const auto& block = c.blocks[item.first + i];
            if (block.kind == CompiledCatalogue::BlockKind::Description || block.kind == CompiledCatalogue::BlockKind::Notice)
                each(c.View(block.text));
        }
    }
};

}  // namespace

std::vector<SearchDocument> SearchIndex::DocumentsOf(const std::vector<engine::Ref<Item>>& roots) {
    std::vector<const Item*> nodes;
    for (const auto& root : roots) nodes.push_back(root.Get());
    return DocumentsFrom(ItemsView{}, nodes);
}

std::vector<SearchDocument> SearchIndex::DocumentsOf(const CompiledCatalogue& catalogue, const std::vector<std::string>& rootIds) {
    // The keys are views into the catalogue's own text. When two records share an id, emplace
    // keeps the first.
    std::unordered_map<std::string_view, std::uint32_t> byId;
    byId.reserve(catalogue.items.size());
    for (std::uint32_t i = 0; i < catalogue.items.size(); ++i) byId.emplace(catalogue.View(catalogue.items[i].id), i);
    std::vector<std::uint32_t> roots;
    for (const std::string& id : rootIds)
        if (auto it = byId.find(id); it != byId.end()) roots.push_back(it->second);
    return DocumentsFrom(RecordsView{catalogue}, roots);
}

std::string SearchIndex::HashOf(const std::vector<SearchDocument>& documents) {
    // FNV-1a over every field with separators: a cache key, not a security measure.
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        // Ends each field, so that "ab", "c" and "a", "bc" do not feed the same bytes into the
        // hash.
        h = (h ^ 0x1F) * 1099511628211ull;
    };
    mix(FORMAT);
    for (const SearchDocument& d : documents) {
        mix(d.id);
        mix(d.title);
        mix(d.path);
        mix(d.text);
    }
    // Sixteen hexadecimal digits and the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::unique_ptr<SearchIndex> SearchIndex::Open(const std::filesystem::path& file, const std::vector<SearchDocument>& documents) {
    const std::string hash = HashOf(documents);
    auto openAt = [](const std::string& name) -> sqlite3* {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            // SQLite can return a handle even when opening fails, and it has to be closed too.
            sqlite3_close(db);
            return nullptr;
        }
        sqlite3_busy_timeout(db, 2000);
        return db;
    };
    // An empty path skips the file and goes straight to an index in memory.
    if (!file.empty()) {
        if (sqlite3* db = openAt(file.string())) {
            // Takes over the connection at once, so that each way out below closes it.
            std::unique_ptr<SearchIndex> index(new SearchIndex(db));
            // Reuse leaves `built` untouched; it is set only after a successful Build.
            if (StoredHash(db) == hash) return index;
            try {
                Build(db, documents, hash);
                index->built = true;
                return index;
            } catch (const std::runtime_error&) {
                // A damaged or unwritable cache: start it over, else fall back to memory.
            }
            // The connection is closed before its file is removed, since some platforms refuse to
            // delete an open file.
            index.reset();
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
            if (sqlite3* fresh = openAt(file.string())) {
                index.reset(new SearchIndex(fresh));
                try {
                    Build(fresh, documents, hash);
                    index->built = true;
                    return index;
                } catch (const std::runtime_error&) {
                }
            }
        }
    }
    sqlite3* memory = openAt(":memory:");
    if (!memory) throw std::runtime_error("search index: SQLite cannot open a database in memory");
    std::unique_ptr<SearchIndex> index(new SearchIndex(memory));
    // The last resort: an exception from here reaches the caller.
    Build(memory, documents, hash);
    index->built = true;
    return index;
}

std::vector<SearchHit> SearchIndex::Query(std::string_view text, int limit) const {
    std::vector<SearchHit> hits;
    const std::string match = MatchExpression(text);
    // FTS5 rejects an empty expression, so text of punctuation alone ends here without hits.
    if (match.empty() || limit <= 0) return hits;
    // The parentheses apply the column filter to the whole expression and not just to its first
    // term.
    const std::string titles = "{title} : (" + match + ")";
    // With -1 FTS5 picks the column the snippet is cut from; 12 is its greatest length in tokens.
    constexpr const char* SELECT = "SELECT id, title, path, snippet(search, -1, '<b>', '</b>', '…', 12) FROM search";

    // Runs one statement under a time budget, adding the rows whose ids are not listed yet;
    // false when the budget ran out (the rows so far are kept).
    std::unordered_set<std::string> listed;
    auto run = [&](const std::string& sql, const std::string& expression, int rows, std::chrono::milliseconds budget,
                   auto&& row) {
        // Lives on this stack frame, so the handler is removed on both ways out before the lambda
        // returns.
        Deadline deadline{std::chrono::steady_clock::now() + budget};
        sqlite3_progress_handler(db, PROGRESS_STEPS, &Deadline::Passed, &deadline);
        try {
            Statement query(db, sql.c_str());
            query.Bind(1, expression).Bind(2, rows);
            while (query.Step()) row(query);
        } catch (const std::runtime_error&) {
            const bool interrupted = sqlite3_errcode(db) == SQLITE_INTERRUPT;
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
            // Only running out of time is expected here; other errors go on to the caller.
            if (!interrupted) throw;
            return false;
        }
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        return true;
    };
    auto add = [&](const Statement& query) {
        // Later statements can return more rows than there are places left.
        if (static_cast<int>(hits.size()) >= limit) return;
        std::string id = query.Text(0);
        if (!listed.insert(id).second) return;
        hits.push_back({std::move(id), Unspaced(query.Text(1)), Unspaced(query.Text(2)), Unspaced(query.Text(3))});
    };

    // How many pages match, counted no further than ranking is worth.
    int matches = 0;
    // The inner LIMIT stops counting one past the threshold, which is enough to know that there
    // are too many. Running out of time is taken to mean the same.
    if (!run("SELECT count(*) FROM (SELECT rowid FROM search WHERE search MATCH ?1 LIMIT ?2)", match, RANKED_AT_MOST + 1,
             statementBudget, [&](const Statement& query) { matches = query.Int(0); }))
        matches = RANKED_AT_MOST + 1;
    if (matches == 0) return hits;
    if (matches <= RANKED_AT_MOST &&
        run(std::string(SELECT) + " WHERE search MATCH ?1 ORDER BY rank LIMIT ?2", match, limit, statementBudget, add))
        return hits;

    // Too many to rank (or ranking ran out of time): the pages whose title matches, then the
    // others, in the catalogue's order, which lists a page nearer the main menu first.
    hits.clear(), listed.clear();
    // Without ORDER BY the rows come in rowid order, so the search can stop as soon as it has
    // enough of them.
    run(std::string(SELECT) + " WHERE search MATCH ?1 LIMIT ?2", titles, limit, statementBudget, add);
    const int fromTitles = static_cast<int>(hits.size());
    // Asks for extra rows because the title hits may come up again and are then dropped. With a
    // limit of 20 and 5 title hits it reads up to 25, of which at most 5 repeat, leaving enough
    // for the 15 free places.
    if (fromTitles < limit)
        run(std::string(SELECT) + " WHERE search MATCH ?1 LIMIT ?2", match, limit + fromTitles, statementBudget, add);
    return hits;
}

}  // namespace Vellor::Contents
