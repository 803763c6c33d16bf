/*
 * Turns the compiled records into one string of bytes and back, and tracks the files and folders
 * they came from. EncodeCatalogue writes a head (tag, record sizes, settings hash, inputs,
 * checksum) followed by a body of arrays; DecodeCatalogue reads the same fields in the same order,
 * so the two must change together. Decoding goes from cheap to dear: the head, the checksum, the
 * inputs read again from disk, then the records. A mismatch there gives nullopt, while Read and
 * List throw. Numbers are copied as they lie in memory, in the machine's own byte order.
 */
#include "app/Contents/CompiledCatalogue.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <type_traits>

namespace Vellor::Contents {

namespace {

using Catalogue = CompiledCatalogue;

// The layout of the file: bump it with any change to the records or the order below. The
// record sizes are part of it, so a build that lays them out otherwise never reads them.
constexpr char MAGIC[8] = {'V', 'L', 'C', 'A', 'T', '0', '0', '3'};
// Item size in the upper half, block size in the lower: with sizes of 112 and 24 bytes this is
// 0x00700018.
constexpr std::uint32_t RECORD_SIZES = (sizeof(Catalogue::ItemRecord) << 16) | sizeof(Catalogue::BlockRecord);
// Arrays of these records are written and read as raw memory, which is valid only for trivially
// copyable types.
static_assert(std::is_trivially_copyable_v<Catalogue::ItemRecord> && std::is_trivially_copyable_v<Catalogue::BlockRecord>);

// Limits of a sound file: far above any guide, low enough that a damaged count cannot ask
// for absurd memory before the bytes run out.
constexpr std::uint64_t MAX_COUNT = std::uint64_t{1} << 32;

class Writer {
public:
    template <class T>
    void Put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    // An eight-byte length, then the bytes without a terminator: "abc" takes 11 bytes.
    void Bytes(std::string_view bytes) {
        Put(static_cast<std::uint64_t>(bytes.size()));
        out.append(bytes);
    }
    template <class T>
    void Array(const std::vector<T>& values) {
        Put(static_cast<std::uint64_t>(values.size()));
        if (!values.empty()) out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
    std::string out;
};

// Reads from a byte range; every read is checked against what is left, and a failed read
// leaves the reader failed for good.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest(bytes) {}
    bool Ok() const { return ok; }
    bool AtEnd() const { return ok && rest.empty(); }

    template <class T>
    T Get() {
        // Starts at zero, so a failed read yields 0 and a count read past the end asks for
        // nothing.
        T value{};
        if (!Need(sizeof value)) return value;
        std::memcpy(&value, rest.data(), sizeof value);
        rest.remove_prefix(sizeof value);
        return value;
    }
    std::string_view Bytes() {
        std::uint64_t size = Get<std::uint64_t>();
        if (!Need(size)) return {};
        std::string_view bytes = rest.substr(0, size);
        rest.remove_prefix(size);
        return bytes;
    }
    template <class T>
    std::vector<T> Array() {
        std::uint64_t count = Get<std::uint64_t>();
        // The count is tested first: below 2^32, its product with a record size cannot wrap in 64
        // bits. Need then compares that product with the bytes left, before the vector is
        // allocated.
        if (count >= MAX_COUNT || !Need(count * sizeof(T))) return {};
        std::vector<T> values(count);
        if (count) std::memcpy(values.data(), rest.data(), count * sizeof(T));
        rest.remove_prefix(count * sizeof(T));
        return values;
    }

private:
    // Emptying `rest` and clearing `ok` makes every later read fail too, even one of zero bytes.
    // Callers can therefore read several fields and test once at the end.
    bool Need(std::uint64_t size) {
        if (ok && size <= rest.size()) return true;
        ok = false;
        rest = {};
        return false;
    }
    std::string_view rest;
    bool ok = true;
};

bool Fits(const Catalogue& c, Catalogue::Str s) {
    // Added in 64 bits: offset 4294967295 with size 2 would wrap to 1 in 32 bits and pass.
    return std::uint64_t{s.offset} + s.size <= c.arena.size();
}
bool Fits(const Catalogue& c, const Catalogue::Place& p) { return p.file < c.files.size(); }
bool Run(std::uint32_t first, std::uint32_t count, std::size_t size) { return std::uint64_t{first} + count <= size; }

// Every slice inside the arena, every place naming a file, every run and child index inside
// its array, every kind a known one.
bool Sound(const Catalogue& c) {
    for (const Catalogue::ItemRecord& item : c.items) {
        if (!Fits(c, item.id) || !Fits(c, item.title) || !Fits(c, item.icon) || !Fits(c, item.image)) return false;
        // Places are checked even when the item has no icon or image; a default place names file
        // 0, so a catalogue with items needs at least one file.
        if (!Fits(c, item.idPlace) || !Fits(c, item.iconPlace) || !Fits(c, item.imagePlace)) return false;
        // The kind decides which array `first` and `count` refer to, so the run is measured
        // against that array alone.
        if (item.kind == Catalogue::Kind::Section) {
            if (!Run(item.first, item.count, c.children.size())) return false;
        } else if (item.kind == Catalogue::Kind::Page) {
            if (!Run(item.first, item.count, c.blocks.size())) return false;
        } else {
            return false;
        }
    }
    for (std::uint32_t child : c.children)
        if (child >= c.items.size()) return false;
    for (const Catalogue::BlockRecord& block : c.blocks) {
        // The byte was copied straight from the file and may hold a value outside the enum, hence
        // the comparison as a number. Media must stay the last kind for this bound to hold.
        if (static_cast<std::uint8_t>(block.kind) > static_cast<std::uint8_t>(Catalogue::BlockKind::Media)) return false;
        if (block.direction > 2 || !Fits(c, block.text) || !Fits(c, block.place)) return false;
    }
    return true;
}

std::uint64_t ListingHash(const std::vector<std::string>& names) {
    std::string joined;
    // The zero byte ends each name, so that "ab", "c" and "a", "bc" do not join to the same text.
    for (const std::string& name : names) joined.append(name).push_back('\0');
    return ContentHash(joined);
}

}  // namespace

// ---- Records -------------------------------------------------------------------------------

Catalogue::Str CompiledCatalogue::Intern(std::string_view text) {
    if (text.empty()) return {};
    // Offsets and sizes are 32-bit, so the arena must not grow past what they can address.
    if (arena.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("the catalogue's texts exceed 4 GB");
    const std::uint64_t hash = ContentHash(text);
    auto [it, fresh] = interned.try_emplace(hash);
    // A matching hash is not enough: the stored text is compared as well. On a collision the new
    // text is appended and returned, while the map keeps the first one. Interning "Home" into a
    // 10-byte arena gives {10, 4}, and a second call gives the same slice.
    if (!fresh && View(it->second) == text) return it->second;
    Str made{static_cast<std::uint32_t>(arena.size()), static_cast<std::uint32_t>(text.size())};
    arena.append(text);
    if (fresh) it->second = made;
    return made;
}

std::uint32_t CompiledCatalogue::FileIndex(const std::string& shownName) {
    // DecodeCatalogue fills `files` directly and leaves this map empty; the differing sizes reveal
    // that, and the map is rebuilt before use.
    if (fileIndex.size() != files.size()) {
        fileIndex.clear();
        for (std::size_t i = 0; i < files.size(); ++i) fileIndex.emplace(files[i], static_cast<std::uint32_t>(i));
    }
    // The current size is the index a new name will get; for a known name emplace changes nothing
    // and the old index is returned.
    auto [it, added] = fileIndex.emplace(shownName, static_cast<std::uint32_t>(files.size()));
    if (added) files.push_back(shownName);
    return it->second;
}

// ---- Inputs --------------------------------------------------------------------------------

std::uint64_t ContentHash(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// The text is kept under the path as spelled, so a repeated read neither touches the disk nor adds
// a record. The reference stays valid while more files are read, until Release clears the texts.
const std::string& CatalogueInputs::Read(const std::filesystem::path& file) {
    const std::string key = file.string();
    if (auto it = texts.find(key); it != texts.end()) return it->second;
    std::optional<std::string> bytes = ReadCatalogueFile(file);
    if (!bytes) throw std::runtime_error("cannot read " + key);
    recorded.push_back({false, key, ContentHash(*bytes)});
    return texts.emplace(key, std::move(*bytes)).first->second;
}

std::vector<std::string> CatalogueInputs::List(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // An error ends the loop as the end of the folder does, so it has to be tested afterwards; a
    // partial listing is never recorded.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error) throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());
    // Directory order is unspecified; sorting keeps the hash the same for the same set of names.
    std::sort(names.begin(), names.end());
    recorded.push_back({true, folder.string(), ListingHash(names)});
    return names;
}

bool CatalogueInputs::Unchanged(const std::vector<Input>& inputs) {
    for (const Input& input : inputs) {
        try {
            if (input.folder) {
                List(input.path);
                // List adds a record on each successful call, so the last one belongs to this
                // folder.
                if (recorded.back().hash != input.hash) return false;
            } else {
                Read(input.path);
                // Read adds no record for a text it already holds, so the file's record may sit
                // anywhere in the list and is searched for.
                auto it = std::find_if(recorded.begin(), recorded.end(),
                                       [&](const Input& r) { return !r.folder && r.path == input.path; });
                if (it->hash != input.hash) return false;
            }
        } catch (const std::exception&) {
            return false;  // gone or unreadable: changed
        }
    }
    return true;
}

// ---- The file ------------------------------------------------------------------------------

std::string EncodeCatalogue(const CompiledCatalogue& compiled, std::uint64_t paramsHash,
                            const std::vector<CatalogueInputs::Input>& inputs) {
    // The body is built first because the head carries its checksum and length. `childPlaces` is
    // not written.
    Writer body;
    body.Put(static_cast<std::uint64_t>(compiled.files.size()));
    for (const std::string& file : compiled.files) body.Bytes(file);
    body.Bytes(compiled.arena);
    body.Array(compiled.items);
    body.Array(compiled.children);
    body.Array(compiled.blocks);

    Writer head;
    head.out.append(MAGIC, sizeof MAGIC);
    head.Put(RECORD_SIZES);
    head.Put(paramsHash);
    head.Put(static_cast<std::uint64_t>(inputs.size()));
    for (const CatalogueInputs::Input& input : inputs) {
        head.Put(static_cast<std::uint8_t>(input.folder));
        head.Bytes(input.path);
        head.Put(input.hash);
    }
    head.Put(ContentHash(body.out));
    head.Bytes(body.out);
    return std::move(head.out);
}

std::optional<CompiledCatalogue> DecodeCatalogue(std::string_view bytes, std::uint64_t paramsHash, CatalogueInputs& inputs) {
    if (bytes.size() < sizeof MAGIC || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) return std::nullopt;
    Reader head(bytes.substr(sizeof MAGIC));
    if (head.Get<std::uint32_t>() != RECORD_SIZES || head.Get<std::uint64_t>() != paramsHash) return std::nullopt;
    std::uint64_t inputCount = head.Get<std::uint64_t>();
    if (!head.Ok() || inputCount >= MAX_COUNT) return std::nullopt;
    std::vector<CatalogueInputs::Input> recorded;
    // Testing Ok on each round ends the loop as soon as the bytes run out, however large a damaged
    // count is.
    for (std::uint64_t i = 0; i < inputCount && head.Ok(); ++i) {
        CatalogueInputs::Input input;
        input.folder = head.Get<std::uint8_t>() != 0;
        input.path = std::string(head.Bytes());
        input.hash = head.Get<std::uint64_t>();
        recorded.push_back(std::move(input));
    }
    std::uint64_t checksum = head.Get<std::uint64_t>();
    std::string_view payload = head.Bytes();
    // The payload must be the last thing in the file: trailing bytes are refused as well as
    // missing ones.
    if (!head.AtEnd() || ContentHash(payload) != checksum) return std::nullopt;
    // Left until the head has passed, since it reads the listed files and folders from disk.
    if (!inputs.Unchanged(recorded)) return std::nullopt;

    CompiledCatalogue c;
    Reader body(payload);
    std::uint64_t fileCount = body.Get<std::uint64_t>();
    if (!body.Ok() || fileCount >= MAX_COUNT) return std::nullopt;
    for (std::uint64_t i = 0; i < fileCount && body.Ok(); ++i) c.files.emplace_back(body.Bytes());
    // The arena is copied, as `payload` is merely a view of the caller's bytes.
    c.arena = std::string(body.Bytes());
    c.items = body.Array<CompiledCatalogue::ItemRecord>();
    c.children = body.Array<std::uint32_t>();
    c.blocks = body.Array<CompiledCatalogue::BlockRecord>();
    if (!body.AtEnd() || !Sound(c)) return std::nullopt;
    return c;
}

std::optional<std::string> ReadCatalogueFile(const std::filesystem::path& file) {
    // Opened at the end, so that tellg gives the size; seekg goes back before reading. An empty
    // file gives an empty string, not nullopt.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (size > 0 && !in.read(bytes.data(), size)) return std::nullopt;
    return bytes;
}

bool WriteCatalogueFile(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::filesystem::path temporary = file;
    // The process id keeps two processes writing the same file from sharing a temporary.
    temporary += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a write that fails late, such as on a full disk, shows in
        // the test below.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

}  // namespace Vellor::Contents
