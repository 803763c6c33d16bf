// The catalogue as plain records: what reading the catalogue files yields before any engine
// object exists, and what the catalogue cache keeps between runs.
//
//     CatalogueInputs inputs;
//     const std::string& text = inputs.Read(path);           // recorded with its content hash
//     CompiledCatalogue compiled = ...;                      // the loader fills it
//     std::string bytes = EncodeCatalogue(compiled, paramsHash, inputs.Recorded());
//     auto again = DecodeCatalogue(bytes, paramsHash, inputs); // nullopt: stale or damaged
//
// Items are fixed-size records; their strings live in one text arena (`Str` is a slice of it,
// equal strings stored once). A section's children and a page's blocks are runs of the
// `children` and `blocks` arrays. Places (file, line, column, from 1) are kept for item ids
// and media names, the only problems a load can still meet once the files have been read.
//
// The cache file is checked before it is trusted: its layout tag, the settings it was made
// under (paramsHash), the content of every file and folder it was made from, a checksum of
// the rest, and every count, slice and index against the bytes it has. Anything that does
// not fit makes DecodeCatalogue return nothing; the caller then reads the files again.
//
// Threading: any; one object per thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Vellor::Contents {

struct CompiledCatalogue {
    struct Str {
        std::uint32_t offset = 0, size = 0;
    };
    struct Place {
        std::uint32_t file = 0;  // index into `files`
        std::int32_t line = 0, column = 0;
    };
    enum class Kind : std::uint8_t { Section = 0, Page = 1 };
    enum Flags : std::uint8_t {
        HIDE_ICON = 1,
        HIDE_IMAGE = 2,
        HAS_LIST = 4,   // a section with an authored fillingItems list
        HAS_ICON = 8,
        HAS_IMAGE = 16,
        HAS_COLOR_DARK = 32,  // the author gave the button's tint for the dark theme
    };
    struct ItemRecord {
        Kind kind = Kind::Section;
        std::uint8_t flags = 0;
        std::uint16_t unused = 0;
        Str id, title, icon, image;
        float color[4] = {1, 1, 1, 1};
        float colorDark[4] = {0, 0, 0, 1};
        Place idPlace, iconPlace, imagePlace;
        std::uint32_t first = 0, count = 0;  // children of a section, blocks of a page
    };
    // Media: a picture or a video, by the file that the name leads to (a Markdown image).
    enum class BlockKind : std::uint8_t { Description = 0, Notice = 1, Picture = 2, Video = 3, Media = 4 };
    struct BlockRecord {
        BlockKind kind = BlockKind::Description;
        std::uint8_t direction = 0;  // ui::text::Direction of a text block
        std::uint8_t hasMedia = 0;   // a picture or video block naming its file
        std::uint8_t unused = 0;
        Str text;                    // the text, or the media's resource name
        Place place;                 // of the media name (of a Markdown block: of the block)
    };

    std::vector<std::string> files;  // how messages name the files, by Place::file
    std::string arena;
    std::vector<ItemRecord> items;
    std::vector<std::uint32_t> children;  // item indices
    std::vector<BlockRecord> blocks;
    // Where each child is listed, beside `children`; only when read from the files (a cache
    // is written after a clean load, so it has no problem left to place).
    std::vector<Place> childPlaces;

    std::string_view View(Str s) const { return std::string_view(arena).substr(s.offset, s.size); }
    // Adds `text` to the arena, once per distinct text.
    Str Intern(std::string_view text);
    std::uint32_t FileIndex(const std::string& shownName);

private:
    // By the text's hash; a second text of the same hash is simply stored again.
    std::unordered_map<std::uint64_t, Str> interned;
    // `files` by name (a guide of Markdown pages has a file per item); made again when
    // `files` was filled without it.
    std::unordered_map<std::string, std::uint32_t> fileIndex;
};

// The files and folders one compile read, each with a hash of its content, so that a cache
// made from them can tell whether they changed.
class CatalogueInputs {
public:
    struct Input {
        bool folder = false;
        std::string path;
        std::uint64_t hash = 0;
    };

    // The bytes of `file` (read once per object). Throws std::runtime_error when it cannot be read.
    const std::string& Read(const std::filesystem::path& file);
    // The names of the entries of `folder`, sorted. Throws std::runtime_error when it cannot be listed.
    std::vector<std::string> List(const std::filesystem::path& folder);

    const std::vector<Input>& Recorded() const { return recorded; }
    // True when every input of `inputs` still has the content it had (reading them here, so
    // that a compile after this one finds them read).
    bool Unchanged(const std::vector<Input>& inputs);
    // Frees the texts read (the record of what was read stays).
    void Release() { texts.clear(); }

private:
    std::vector<Input> recorded;
    std::unordered_map<std::string, std::string> texts;
};

std::uint64_t ContentHash(std::string_view bytes);

// The cache file's bytes for `compiled`, made under `paramsHash` from `inputs`.
std::string EncodeCatalogue(const CompiledCatalogue& compiled, std::uint64_t paramsHash,
                            const std::vector<CatalogueInputs::Input>& inputs);
// The records of a cache file, when it was made under `paramsHash` from inputs that have not
// changed since (checked through `inputs`) and every part of it is sound; else nothing.
std::optional<CompiledCatalogue> DecodeCatalogue(std::string_view bytes, std::uint64_t paramsHash, CatalogueInputs& inputs);

// The file's bytes, or nothing when it cannot be read. WriteCatalogueFile writes through a
// temporary beside the file and renames it, so a reader never sees half a file; false when
// it could not.
std::optional<std::string> ReadCatalogueFile(const std::filesystem::path& file);
bool WriteCatalogueFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace Vellor::Contents
