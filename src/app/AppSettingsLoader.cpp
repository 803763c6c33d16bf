/*
 * Turns a guide's YAML settings text, and the catalogue files it names, into an AppSettings object
 * with its sections and pages. Build holds the state of one load and runs it in a fixed order:
 * Begin reads the settings text, ReadCatalogue gets flat records from CatalogueCompiler or the
 * cache, Finish makes the items from those records, and WriteCache may follow. The middle step
 * stays off the engine, so it can run on another thread. SettingsLoader::Load runs the steps in
 * one call, while SettingsLoad hands them out one by one. A LoadReport makes Part record problems
 * and carry on, where a plain load ends at the first one.
 */
#include "app/AppSettingsLoader.h"

#include "app/AppSettings.h"
#include "app/Contents/Catalogue.h"
#include "app/Contents/CompiledCatalogue.h"
#include "app/Contents/TextLinks.h"
#include "app/UI/VelButton.h"
#include "app/UI/VelPicture.h"
#include "app/UI/VelPopUpSystemMessage.h"
#include "app/UI/VelTextContent.h"
#include "app/UI/VelVideo.h"
#include "assets/AuthoringError.h"
#include "assets/Document.h"
#include "assets/LoadContext.h"
#include "assets/Markdown.h"
#include "assets/Registry.h"
#include "assets/Yaml.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "ui/Graphic.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <yaml-cpp/yaml.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Vellor {

namespace {

using assets::LoadContext;
using Contents::ContentItem;
using Contents::Item;
using Contents::SectionItem;
namespace read = assets::read;

// Deeper folders of pages than any guide needs stop the load instead of the stack.
constexpr int MAX_FOLDER_DEPTH = 32;
constexpr const char* INDEX_FILE = "index.md";

YAML::Node ParseYaml(std::string_view text, const std::string& fileName) { return assets::ParseAuthoredYaml(text, fileName); }

// {"sections", "pages"} gives "sections, pages", the form in which the messages list the known
// names; an empty list gives an empty string.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The report of a load that goes on after a problem (LoadReport), or none.
thread_local LoadReport* collecting = nullptr;

// Runs one part of the load; while collecting, the part's problem is recorded and the load
// goes on with the next part.
template <class F>
void Part(F&& read) {
    // Without a report nothing is caught here, so the first problem passes out through the
    // enclosing parts and ends the load.
    if (!collecting) {
        read();
        return;
    }
    // Only an AuthoringError is contained. Another exception, such as the runtime_error of a
    // cancelled reading, still ends the load while collecting. What a part did before it failed
    // stays done, which is why callers put the step that can fail before the one that stores its
    // result, as in blocks.push_back(ReadBlock(...)).
    try {
        read();
    } catch (const assets::AuthoringError& e) {
        collecting->problems.push_back(e);
    }
}

// Reads a map by keys; an unknown key fails the load and lists the known ones.
using KeyReader = std::function<void(const YAML::Node&)>;
// Fields are handled in the order the document writes them, not in the order of `readers`. A field
// that others depend on therefore has to be read before this call and be listed here with a reader
// that does nothing. Each field is a part of its own, so a report can list several bad fields of
// one map.
void ReadKeys(const YAML::Node& map, LoadContext& ctx, const std::vector<std::pair<std::string, KeyReader>>& readers,
              const char* what) {
    // This check stands outside the parts below: a node that is no map has no fields to go on
    // with, so the failure belongs to the caller's part.
    if (!map.IsMap()) ctx.Fail(map, std::string("expected a map of the fields of ") + what);
    for (const auto& kv : map) {
        Part([&] {
            std::string key = kv.first.Scalar();
            const KeyReader* reader = nullptr;
            for (const auto& [name, r] : readers)
                if (name == key) reader = &r;
            if (!reader) {
                std::vector<std::string> names;
                for (const auto& [name, r] : readers) names.push_back(name);
                ctx.Fail(kv.first, "unknown field '" + key + "' of " + what + " (known: " + JoinNames(names) + ")");
            }
            (*reader)(kv.second);
        });
    }
}

// Reads with the full range of long long first, so that a number outside min..max gets the message
// below, which names the field. For chatHistoryLimit, from 1 to 1000000, a written 0 ends in
// "chatHistoryLimit must be from 1 to 1000000, found 0".
long long IntegerIn(const YAML::Node& node, LoadContext& ctx, const std::string& field, long long min, long long max) {
    long long value = read::Integer(node, ctx, LLONG_MIN, LLONG_MAX);
    if (value < min || value > max)
        ctx.Fail(node, field + " must be from " + std::to_string(min) + " to " + std::to_string(max) + ", found " +
                           std::to_string(value));
    return value;
}

float NumberIn(const YAML::Node& node, LoadContext& ctx, const std::string& field, float min, float max) {
    double value = read::Number(node, ctx);
    // Asked as "not inside" on purpose: NaN compares false with both ends, so this form refuses
    // it, while "value < min || value > max" would let it through.
    if (!(value >= min && value <= max))
        ctx.Fail(node, field + " must be from " + std::to_string(min) + " to " + std::to_string(max) + ", found " +
                           node.Scalar());
    return static_cast<float>(value);
}

// A key written without a value ("title:") counts as an empty text instead of failing as a node
// that is no string.
std::string Text(const YAML::Node& node, LoadContext& ctx) { return read::IsNull(node) ? std::string() : read::String(node, ctx); }

// A named value of a small enumeration, or its number.
int Choice(const YAML::Node& node, LoadContext& ctx, const std::vector<std::string>& names) {
    // Names are compared first, then the text is tried as an index into them. With {"auto", "ltr",
    // "rtl"}, "ltr" gives 1 and "2" gives 2, while "3" is outside the list and fails.
    std::string s = read::String(node, ctx);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == s) return static_cast<int>(i);
    // A text that is no number makes as<int> throw. That is swallowed so that both cases, no
    // number and a number out of range, reach the one message with the known names.
    try {
        int v = node.as<int>();
        if (v >= 0 && static_cast<std::size_t>(v) < names.size()) return v;
    } catch (const YAML::Exception&) {
    }
    ctx.Fail(node, "unknown value '" + s + "' (known: " + JoinNames(names) + ")");
}

// The field takes the component U of the template's object, not the object itself. No prototype
// clears the field; a prototype without a U fails at the node, since the pages built from it would
// lack their widget.
template <class U>
void AssignPrototype(engine::Ref<U>& field, const YAML::Node& node, LoadContext& ctx) {
    engine::SceneObject* proto = read::Prototype(node, ctx);
    U* found = proto ? proto->GetComponent<U>() : nullptr;
    if (proto && !found) ctx.Fail(node, "the template '" + node.Scalar() + "' has no " + read::TypeName(typeid(U)));
    field = found;
}

// A prefab field the settings leave out takes the template of that name, when one is
// registered and carries the widget (a guide's own Templates may have none).
template <class U>
void DefaultPrototype(engine::Ref<U>& field, std::string_view name) {
    // With no template of that name the field keeps its value. With one, the field is overwritten,
    // and becomes null if the template lacks the widget; unlike in AssignPrototype this is no
    // failure, because nobody wrote the name in the settings.
    if (!assets::TemplateLibrary::Find(name)) return;
    engine::SceneObject* proto = assets::TemplateLibrary::Prototype(name);
    field = proto ? proto->GetComponent<U>() : nullptr;
}

// ---- Readable system messages ------------------------------------------------------------

// Text whose contrast with its background is below this ratio is hard to read for many
// people (WCAG 2.x asks at least 3:1 even of large text).
constexpr double MIN_TEXT_CONTRAST = 3.0;

using ui::ContrastRatio;
using ui::Hex;
using ui::Over;

using ui::BackgroundOf;


// The catalogue files a settings document names, as the reading of them needs them.
struct CatalogueRequest {
    // Yaml also serves as the default: RequestFile changes it for a file with the extension .md
    // and for a folder, so a file with another extension is read as YAML.
    enum class Kind { Yaml, Markdown, Folder };
    struct File {
        std::string name;
        Kind kind = Kind::Yaml;
        std::filesystem::path path;
        std::string shown;  // how messages name it
        std::optional<assets::AuthoringError> missing;  // why it cannot be read, at its name
    };
    // Kept in the order the settings name the files. The items get their record indexes in this
    // order, and of two equal ids the later one is reported as the duplicate.
    std::vector<File> files;
    long long maxTextBlockCharacters = AppSettings::MAX_TEXT_BLOCK_CHARACTERS_DEFAULT;
};

// ---- The catalogue files into records ------------------------------------------------------
//
// Runs on any thread: it reads YAML and files only, never the engine. Every problem fails at
// its place, exactly as reading the files into items used to; what needs the engine (pictures
// and videos, the items themselves) is left for the main thread, with its place.

using Compiled = Contents::CompiledCatalogue;

Compiled::Place RecordPlace(Compiled& out, const LoadContext& ctx, const YAML::Node& node) {
    return {out.FileIndex(ctx.FileName()), node.Mark().line + 1, node.Mark().column + 1};
}

// Works in two phases. Reading the files fills `out` with item and block records, and sets aside
// what refers to other items; once the last file is read and `byId` is complete, the lists and
// links are resolved against it. An object serves one Run, which moves the result out.
class CatalogueCompiler {
public:
    CatalogueCompiler(const CatalogueRequest& files, Contents::CatalogueInputs& read, engine::CancellationToken token)
        : request(files), inputs(read), cancel(std::move(token)) {}

    Compiled Run() {
        // A part per file, so that while collecting a file that does not parse leaves the others
        // to be read. The three steps after this loop depend on it being finished, because they
        // look ids up in `byId`.
        for (const CatalogueRequest::File& file : request.files) Part([&] { ReadFile(file); });
        ResolveLists();
        CheckMarkdownLinks();
        for (const PendingLinks& pending : links) CheckLinks(pending);
        return std::move(out);
    }

private:
    // A fillingItems list waiting for ResolveLists. The context pointer stays good because
    // `contexts` holds its objects by unique_ptr, and the node is a handle that shares the parsed
    // tree.
    struct PendingList {
        std::uint32_t section;
        LoadContext* ctx;
        YAML::Node list;
    };
    // Links to items in block texts, checked once every file is read (a link may name an
    // item defined later). `source` is the file's text, for the link's own line and column.
    struct PendingLinks {
        const LoadContext* ctx;
        // May be null, when the text's context has no entry in `sources`; CheckLinks then has
        // nothing to search and reports the start of the text.
        const std::string* source;
        YAML::Mark mark;
        std::vector<std::string> targets;
    };

    void ReadFile(const CatalogueRequest::File& file) {
        // RequestFile found the problem earlier but only stored it. Thrown here, it comes up in
        // the files' own order and inside this file's part.
        if (file.missing) throw *file.missing;
        if (file.kind == CatalogueRequest::Kind::Folder) {
            ReadFolder(file.path, 0);
            return;
        }
        // A reference, and `sources` keeps its address for CheckLinks. The text must therefore
        // stay where it is until Run is over; Build calls inputs.Release only after that.
        const std::string& text = inputs.Read(file.path);
        if (file.kind == CatalogueRequest::Kind::Markdown) {
            // A file named directly is a page whose default id is its name without the extension:
            // rose.md gives "rose". Being no section, it has no list to report, hence the null for
            // `listed`.
            ReadMarkdownItem(text, file.shown, file.path.stem().string(), false, nullptr);
            return;
        }
        contexts.push_back(std::make_unique<LoadContext>(file.shown));
        LoadContext& ctx = *contexts.back();
        // Registered before the items are read, as BlockText looks the source up by context when
        // it meets a link.
        sources[&ctx] = &text;
        YAML::Node root = ParseYaml(text, file.shown);
        roots.push_back(root);
        // An empty file is a valid catalogue file without items.
        if (read::IsNull(root)) return;
        ReadKeys(root, ctx,
                 {{"sections", [&](const YAML::Node& n) { read::Elements(n, ctx, [&](const YAML::Node& e) { Part([&] { ReadItem(e, ctx, true); }); }); }},
                  {"pages", [&](const YAML::Node& n) { read::Elements(n, ctx, [&](const YAML::Node& e) { Part([&] { ReadItem(e, ctx, false); }); }); }}},
                 "a catalogue file");
    }

    // Every item checks: a large catalogue is read for seconds, and a quit should not wait.
    void StopWhenCancelled() const {
        // A plain runtime_error, which Part does not catch, so a cancelled reading ends at once
        // even while collecting and yields no half-filled result.
        if (cancel.IsCancellationRequested()) throw std::runtime_error("the catalogue's reading was cancelled");
    }

    // The id is read ahead of the other fields, because they write into a record that Define makes
    // only once the id is known to be present and unique.
    void ReadItem(const YAML::Node& node, LoadContext& ctx, bool isSection) {
        StopWhenCancelled();
        if (!node.IsMap()) ctx.Fail(node, isSection ? "expected a section (a map with an id)" : "expected a page (a map with an id)");
        YAML::Node idNode = node["id"];
        if (read::IsNull(idNode)) ctx.Fail(node, "an item needs an id");
        std::string id = read::String(idNode, ctx);
        if (id.empty()) ctx.Fail(idNode, "an item needs an id");
        const std::uint32_t index =
            Define(std::move(id), isSection, RecordPlace(out, ctx, idNode), [&](const std::string& m) { ctx.Fail(idNode, m); });
        std::vector<std::pair<std::string, KeyReader>> fields = ItemFields(index, ctx);
        if (isSection) {
            fields.emplace_back("fillingItems", FillingItems(index, ctx));
        } else {
            fields.emplace_back("info", [&, index](const YAML::Node& n) {
                // Blocks are gathered here and added in one go, since a page's record describes
                // them as one unbroken run in out.blocks. A block that fails while collecting is
                // left out, and the rest close up.
                std::vector<Compiled::BlockRecord> blocks;
                read::Elements(n, ctx, [&](const YAML::Node& block) { Part([&] { blocks.push_back(ReadBlock(block, ctx)); }); });
                AddBlocks(index, blocks);
            });
        }
        ReadKeys(node, ctx, fields, isSection ? "a section" : "a page");
    }

    // A new item record with a unique id; `fail` reports a duplicate at the id's place.
    template <class Fail>
    std::uint32_t Define(std::string id, bool isSection, const Compiled::Place& place, Fail&& fail) {
        // `fail` has to throw. If it returned, the code below would add a second record for the
        // same id, while `byId` would still lead to the first.
        if (auto it = byId.find(id); it != byId.end()) {
            const Compiled::Place& first = out.items[it->second].idPlace;
            fail("the id '" + id + "' is already used at " + out.files[first.file] + ":" + std::to_string(first.line));
        }
        const auto index = static_cast<std::uint32_t>(out.items.size());
        Compiled::ItemRecord& item = out.items.emplace_back();
        item.kind = isSection ? Compiled::Kind::Section : Compiled::Kind::Page;
        item.id = out.Intern(id);
        item.idPlace = place;
        // The id is moved into the map last; the record took its own interned copy above.
        byId.emplace(std::move(id), index);
        return index;
    }

    // The fields that sections and pages share, in YAML and in a Markdown front matter. The
    // record is taken by index each time: more items may be added meanwhile.
    std::vector<std::pair<std::string, KeyReader>> ItemFields(std::uint32_t index, LoadContext& ctx) {
        // Serves both icon and image through member pointers. The records keep the name and its
        // place; loading the picture is left to Build::Media, which needs the place to report a
        // file that cannot be loaded. A null value leaves the flag unset, so no loading is tried.
        auto media = [this, index, &ctx](const YAML::Node& n, Compiled::Str Compiled::ItemRecord::*name,
                                         Compiled::Place Compiled::ItemRecord::*place, Compiled::Flags has) {
            if (read::IsNull(n)) return;
            Compiled::Str named = out.Intern(read::String(n, ctx));
            Compiled::ItemRecord& item = out.items[index];
            item.*name = named;
            item.*place = RecordPlace(out, ctx, n);
            item.flags |= has;
        };
        // An explicit false clears the bit instead of being ignored. The complement is cast back
        // because ~ widens its operand to int.
        auto flag = [this, index, &ctx](const YAML::Node& n, Compiled::Flags f) {
            if (read::Bool(n, ctx)) out.items[index].flags |= f;
            else out.items[index].flags &= static_cast<std::uint8_t>(~f);
        };
        // "id" has a reader that does nothing: the item was defined with it already, and without
        // the entry ReadKeys would refuse it as an unknown field. The readers hold `ctx` by
        // reference and `this`, so they must be used while this compiler lives.
        return {
            {"id", [](const YAML::Node&) {}},
            {"title", [this, index, &ctx](const YAML::Node& n) { out.items[index].title = out.Intern(Text(n, ctx)); }},
            {"color", [this, index, &ctx](const YAML::Node& n) {
                 engine::Color c = read::Color(n, ctx);
                 float* to = out.items[index].color;
                 to[0] = c.r, to[1] = c.g, to[2] = c.b, to[3] = c.a;
             }},
            {"colorDark", [this, index, &ctx](const YAML::Node& n) {
                 // Null means no dark colour of its own. The flag tells that apart from a colour
                 // whose four numbers happen to be the record's defaults; MakeItems sets ColorDark
                 // only when it is there.
                 if (read::IsNull(n)) {
                     out.items[index].flags &= static_cast<std::uint8_t>(~Compiled::HAS_COLOR_DARK);
                     return;
                 }
                 engine::Color c = read::Color(n, ctx);
                 float* to = out.items[index].colorDark;
                 to[0] = c.r, to[1] = c.g, to[2] = c.b, to[3] = c.a;
                 out.items[index].flags |= Compiled::HAS_COLOR_DARK;
             }},
            {"icon", [media](const YAML::Node& n) {
                 media(n, &Compiled::ItemRecord::icon, &Compiled::ItemRecord::iconPlace, Compiled::HAS_ICON);
             }},
            {"image", [media](const YAML::Node& n) {
                 media(n, &Compiled::ItemRecord::image, &Compiled::ItemRecord::imagePlace, Compiled::HAS_IMAGE);
             }},
            {"hideIconForModer", [flag](const YAML::Node& n) { flag(n, Compiled::HIDE_ICON); }},
            {"hideImageForModer", [flag](const YAML::Node& n) { flag(n, Compiled::HIDE_IMAGE); }},
        };
    }

    // Resolved once every file is read, so a list may name items defined later.
    KeyReader FillingItems(std::uint32_t section, LoadContext& ctx) {
        return [this, section, &ctx](const YAML::Node& n) {
            if (read::IsNull(n)) return;  // no list: as an empty one
            if (!n.IsSequence()) ctx.Fail(n, "expected a list of item ids");
            // Stores the node unread. Its entries are looked at by ResolveLists, so a wrong id in
            // it is reported after the problems met while the files were read.
            lists.push_back({section, &ctx, n});
        };
    }

    // A page's blocks are one run; blocks given twice keep the last list.
    void AddBlocks(std::uint32_t page, const std::vector<Compiled::BlockRecord>& blocks) {
        // The run starts where the pool ends now: with 7 blocks in the pool and 3 to add, first is
        // 7 and count 3, covering 7 to 9. `first` must be taken before the insertion.
        out.items[page].first = static_cast<std::uint32_t>(out.blocks.size());
        out.items[page].count = static_cast<std::uint32_t>(blocks.size());
        out.blocks.insert(out.blocks.end(), blocks.begin(), blocks.end());
    }

    // A section's children given as items (a folder's), not as ids to resolve; they have no
    // place of their own to name.
    void SetChildren(std::uint32_t section, const std::vector<std::uint32_t>& children) {
        Compiled::ItemRecord& record = out.items[section];
        record.flags |= Compiled::HAS_LIST;
        record.first = static_cast<std::uint32_t>(out.children.size());
        record.count = static_cast<std::uint32_t>(children.size());
        out.children.insert(out.children.end(), children.begin(), children.end());
        out.childPlaces.insert(out.childPlaces.end(), children.size(), Compiled::Place{});
    }

    // ---- Markdown pages ----------------------------------------------------------------------

    // A folder of Markdown pages. Each page (NAME.md) is an item, and so is each subfolder,
    // as a section; a section lists its folder's pages and subfolders by file name, unless
    // its index file (index.md, front matter only) lists them (fillingItems). The folder
    // that a catalogue entry names is a section only when it has an index file.
    // Returns the folder's section, if any.
    std::optional<std::uint32_t> ReadFolder(const std::filesystem::path& folder, int depth) {
        // The folder a catalogue entry names has depth 0, so depth 32 is still read and 33 fails.
        // The path is the place of the problem, without line or column.
        if (depth > MAX_FOLDER_DEPTH)
            throw assets::AuthoringError(engine::Resources::Shown(folder), 0, 0,
                                         "folders nested deeper than " + std::to_string(MAX_FOLDER_DEPTH) + " levels");
        std::vector<std::string> names;
        try {
            names = inputs.List(folder);
        } catch (const std::runtime_error&) {
            // Not listable: a folder without pages.
        }

        std::optional<std::uint32_t> section;
        // Set by ReadMarkdownItem when the index has the field fillingItems; it decides at the end
        // whether the folder's own listing is used.
        bool listed = false;
        std::error_code error;
        std::filesystem::path index = folder / INDEX_FILE;
        // A subfolder becomes a section even without an index; the top folder needs one. For a
        // subfolder "plants" without index.md the text stays empty, and ReadMarkdownItem then
        // makes a section with the id "plants" from it.
        if (depth > 0 || std::filesystem::is_regular_file(index, error)) {
            std::string text;
            if (std::filesystem::is_regular_file(index, error)) text = ReadGuideFile(index);
            section = ReadMarkdownItem(text, engine::Resources::Shown(index), folder.filename().string(), true, &listed);
            // ReadMarkdownItem gives a title of its own to pages only, so a section without one is
            // named after its folder here. The folder's name is used even when the index sets a
            // different id.
            if (out.items[*section].title.size == 0) out.items[*section].title = out.Intern(folder.filename().string());
        }
        std::vector<std::uint32_t> children;
        for (const std::string& name : names) {
            const std::filesystem::path path = folder / name;
            // A part per entry: while collecting, a page that fails is missing from `children`,
            // and its neighbours are still read.
            Part([&] {
                const bool isFolder = std::filesystem::is_directory(path, error);
                // is_directory follows links, so a linked folder looks like a real one until this
                // test. Following it could lead out of the guide, or back to a parent folder and
                // round in a circle.
                if (isFolder && std::filesystem::is_symlink(path, error))
                    throw assets::AuthoringError(engine::Resources::Shown(path), 0, 0,
                                                 "a link to a folder is not followed; move the folder into the guide");
                std::optional<std::uint32_t> child;
                // A subfolder contributes its section as one child; its pages belong to that
                // section. Files that are neither folders nor .md, and the index itself, give no
                // child.
                if (isFolder) child = ReadFolder(path, depth + 1);
                else if (path.extension() == ".md" && path.filename() != INDEX_FILE)
                    child = ReadMarkdownItem(ReadGuideFile(path), engine::Resources::Shown(path), path.stem().string(), false, nullptr);
                if (child) children.push_back(*child);
            });
        }
        // Without a section (a top folder with no index) the pages are still items that can be
        // named by id, but no list holds them. With `listed`, ResolveLists fills the section from
        // the index instead.
        if (section && !listed) SetChildren(*section, children);
        return section;
    }

    // The bytes of a file of the guide; one that leads out of the guide's folder is refused.
    const std::string& ReadGuideFile(const std::filesystem::path& file) {
        // Both paths have their links resolved before they are compared. With the guide at /g,
        // /g/a/b.md is a/b.md relative to it and passes, while a link that ends at /x/b.md becomes
        // ../x/b.md, whose first part ".." refuses it. An empty result means that no relative path
        // exists.
        std::error_code error;
        std::filesystem::path guide = std::filesystem::weakly_canonical(engine::Resources::Directory(), error);
        std::filesystem::path real = std::filesystem::weakly_canonical(file, error);
        std::filesystem::path inside = real.lexically_relative(guide);
        if (error || inside.empty() || *inside.begin() == "..")
            throw assets::AuthoringError(engine::Resources::Shown(file), 0, 0, "the file is a link to a place outside the guide");
        // The general read error is turned into an AuthoringError with the file's name, so that
        // Part can record it and the load can go on with the next page.
        try {
            return inputs.Read(file);
        } catch (const std::runtime_error&) {
            throw assets::AuthoringError(engine::Resources::Shown(file), 0, 0, "the file cannot be read");
        }
    }

    // One Markdown file: a page, or a section's index. Its id is the front matter's `id`, else
    // `defaultId` (the file's or the folder's name). `listed` says whether an index lists
    // its section's children.
    std::uint32_t ReadMarkdownItem(const std::string& text, const std::string& fileName, const std::string& defaultId,
                                   bool isSection, bool* listed) {
        StopWhenCancelled();
        assets::markdown::Page page = assets::markdown::Read(text, fileName);
        // Made by unique_ptr because the readers and the pending lists keep a pointer or reference
        // to the context after this method has returned.
        contexts.push_back(std::make_unique<LoadContext>(fileName));
        LoadContext& ctx = *contexts.back();
        // A page without front matter gets a null node, which the code below treats like an empty
        // one: default id, no fields.
        YAML::Node front = page.hasFrontMatter ? ParseYaml(page.frontMatter, fileName) : YAML::Node();
        roots.push_back(front);
        bool hasFields = !read::IsNull(front);
        if (hasFields && !front.IsMap()) ctx.Fail(front, "a front matter is a map of fields (id: ..., title: ...)");

        YAML::Node idNode = hasFields ? front["id"] : YAML::Node();
        // The id may be left out here, unlike in a YAML catalogue file, because the file's or
        // folder's name stands in. It must be unique like the others: two folders that both hold a
        // rose.md without an id clash in Define.
        std::string id = read::IsNull(idNode) ? defaultId : read::String(idNode, ctx);
        // An id taken from the name has no place in the text, so a problem with it is reported at
        // the file's first line and column.
        Compiled::Place place = read::IsNull(idNode) ? Compiled::Place{out.FileIndex(fileName), 1, 1} : RecordPlace(out, ctx, idNode);
        auto fail = [&](const std::string& m) { throw assets::AuthoringError(fileName, place.line, place.column, m); };
        if (id.empty()) fail("an item needs an id");
        const std::uint32_t item = Define(std::move(id), isSection, place, fail);

        std::vector<std::pair<std::string, KeyReader>> fields = ItemFields(item, ctx);
        if (isSection) {
            // Wraps the common reader to note that the field is there. The note is made even for
            // an empty value, for which the inner reader stores no list: an index with a bare
            // "fillingItems:" thus gives a section without children, not one with the folder's
            // pages.
            KeyReader list = FillingItems(item, ctx);
            fields.emplace_back("fillingItems", [list, listed](const YAML::Node& n) {
                list(n);
                *listed = true;
            });
        }
        if (hasFields) ReadKeys(front, ctx, fields, isSection ? "a section's index" : "a Markdown page");
        // A page without a title is called by its first heading, as a reader would name it,
        // else by its id (as a folder's section by its name): never a button without words.
        if (!isSection && out.items[item].title.size == 0)
            out.items[item].title = out.Intern(page.heading.empty() ? std::string(out.View(out.items[item].id)) : page.heading);

        // Checked on the parsed blocks, after the fields, so the message can point at the first
        // line of text that has to go.
        if (isSection && !page.blocks.empty()) {
            const auto& first = page.blocks.front().place;
            throw assets::AuthoringError(fileName, first.line, first.column,
                                         "a section's index holds only its front matter; its text would not be shown");
        }
        if (!isSection) {
            std::vector<Compiled::BlockRecord> blocks;
            // As for YAML pages, a block that fails while collecting is left out and the page
            // keeps the others.
            for (const assets::markdown::Block& block : page.blocks) Part([&] { blocks.push_back(MarkdownBlock(block, fileName)); });
            AddBlocks(item, blocks);
        }
        return item;
    }

    Compiled::BlockRecord MarkdownBlock(const assets::markdown::Block& block, const std::string& fileName) {
        using Kind = assets::markdown::Block::Kind;
        // For a media block `text` holds the name of the file as written, not words to show;
        // BlockKind tells MakeBlocks which of the two it is. The place is filled for text blocks
        // too.
        Compiled::BlockRecord record;
        record.text = out.Intern(block.text);
        record.place = {out.FileIndex(fileName), block.place.line, block.place.column};
        if (block.kind == Kind::Media) {
            // Which file the name leads to is looked up with the engine, on the main thread.
            record.kind = Compiled::BlockKind::Media;
            record.hasMedia = 1;
            return record;
        }
        if (std::string problem = TooLong(block.text); !problem.empty())
            throw assets::AuthoringError(fileName, block.place.line, block.place.column, problem);
        // Copied with the file's name, since the page they come from is gone by the time
        // CheckMarkdownLinks runs. They wait because the target may be an item of a later file.
        for (const assets::markdown::Link& link : block.links) markdownLinks.push_back({fileName, link});
        record.kind = block.kind == Kind::Notice ? Compiled::BlockKind::Notice : Compiled::BlockKind::Description;
        return record;
    }

    // A link of a Markdown page leads to an item or to a web address.
    void CheckMarkdownLinks() {
        for (const auto& [file, link] : markdownLinks) {
            Part([&] {
                const std::string& target = link.target;
                // The id is looked up exactly as written. Web addresses are accepted by their
                // form; whether something answers there is not asked.
                if (Contents::IsWebAddress(target) || byId.count(target)) return;
                // The same words as for a link in a YAML text; a target that is no id at all
                // (mailto:, a file name with spaces) would show as plain text there.
                bool couldBeId = !target.empty() && target.find_first_of(": \t") == std::string::npos;
                throw assets::AuthoringError(file, link.place.line, link.place.column,
                                             couldBeId ? "a link to '" + target + "': no catalogue item with that id"
                                                       : "a link to '" + target +
                                                             "' leads nowhere: a link leads to an item's id or to an http:// or https:// address");
            });
        }
    }

    // Gives the record of one block. For texts it goes through BlockText, which also notes links;
    // for pictures and videos it stores the name and its place, to be loaded by Build::Media on
    // the main thread.
    Compiled::BlockRecord ReadBlock(const YAML::Node& node, LoadContext& ctx) {
        static const char* KINDS = "description, notice, picture or video";
        // The single key is the block's kind. With two keys in one map it would be unclear which
        // comes first on the page, so that is refused instead of being read in some order.
        if (!node.IsMap() || node.size() != 1)
            ctx.Fail(node, std::string("a block is a map with one key: ") + KINDS);
        // Copies: the iterator's pair is a temporary.
        YAML::Node key = node.begin()->first;
        YAML::Node value = node.begin()->second;
        std::string kind = key.Scalar();
        Compiled::BlockRecord block;
        if (kind == "description" || kind == "notice") {
            // A text, or a map of its text and its direction.
            std::string text;
            ui::text::Direction direction = ui::text::Direction::Auto;
            if (value.IsMap()) {
                ReadKeys(value, ctx,
                         {{"text", [&](const YAML::Node& n) { text = BlockText(n, ctx); }},
                          {"direction", [&](const YAML::Node& n) {
                               // Choice gives the position in this list, so the order of the names
                               // must stay that of the numbers of Direction.
                               direction = static_cast<ui::text::Direction>(Choice(n, ctx, {"auto", "ltr", "rtl"}));
                           }}},
                         "a text block");
            } else {
                text = BlockText(value, ctx);
            }
            block.kind = kind == "notice" ? Compiled::BlockKind::Notice : Compiled::BlockKind::Description;
            block.direction = static_cast<std::uint8_t>(direction);
            block.text = out.Intern(text);
            return block;
        }
        if (kind == "picture" || kind == "video") {
            block.kind = kind == "picture" ? Compiled::BlockKind::Picture : Compiled::BlockKind::Video;
            // A picture or video without a name is allowed: hasMedia stays unset, and MakeBlocks
            // makes the block with a null picture or clip.
            if (!read::IsNull(value)) {
                block.text = out.Intern(read::String(value, ctx));
                block.place = RecordPlace(out, ctx, value);
                block.hasMedia = 1;
            }
            return block;
        }
        ctx.Fail(key, "unknown block '" + kind + "' (known: " + KINDS + ")");
    }

    // A block's text, within the settings' limit: a text of millions of characters would
    // make every layout of its page slow for no reader's benefit.
    std::string BlockText(const YAML::Node& node, LoadContext& ctx) {
        // Both forms of a text block, the plain text and the map with a direction, come through
        // here, so the length limit and the link check hold for both.
        std::string text = Text(node, ctx);
        std::vector<std::string> targets;
        // Item links alone are kept for checking; links of another kind, such as web addresses,
        // need no lookup in the catalogue.
        for (const Contents::TextLink& link : Contents::FindLinks(text))
            if (link.kind == Contents::TextLink::Kind::Item) targets.push_back(link.target);
        if (!targets.empty()) {
            // The source is needed because the parsed text no longer says on which line of the
            // file a link stands: YAML may have folded its lines.
            auto source = sources.find(&ctx);
            links.push_back({&ctx, source == sources.end() ? nullptr : source->second, node.Mark(), std::move(targets)});
        }
        if (std::string problem = TooLong(text); !problem.empty()) ctx.Fail(node, problem);
        return text;
    }

    // Each link to an item must find it. The place is the link's target in the file (found
    // after the text's start, link after link), else the text's start.
    void CheckLinks(const PendingLinks& pending) {
        const std::string_view source = pending.source ? std::string_view(*pending.source) : std::string_view();
        // The mark's position is where the text begins in the file. It is clamped to 0..size,
        // since starting a count or a search outside the source would be an error.
        std::size_t from = std::min<std::size_t>(pending.mark.pos < 0 ? 0 : static_cast<std::size_t>(pending.mark.pos), source.size());
        int fromLine = pending.mark.line + 1;  // the line `from` is on
        for (const std::string& target : pending.targets) {
            int line = pending.mark.line + 1, column = pending.mark.column + 1;
            if (const std::size_t found = source.find("](" + target + ")", from); found != std::string_view::npos) {
                const std::size_t at = found + 2;
                fromLine += static_cast<int>(std::count(source.begin() + from, source.begin() + at, '\n'));
                // Moving on makes a second link to the same target find its own occurrence. Line
                // breaks are counted from the last stop, so the source is walked once per text and
                // not once per link.
                from = at;
                const std::size_t lineStart = source.rfind('\n', at);
                line = fromLine;
                column = static_cast<int>(at - (lineStart == std::string_view::npos ? 0 : lineStart + 1)) + 1;
            }
            // Comes after the search on purpose: a good link must move `from` too, or a later bad
            // one could be placed too early.
            if (byId.count(target)) continue;
            // A part per link, so a report can name more than one broken link of a text.
            Part([&] {
                throw assets::AuthoringError(pending.ctx->FileName(), line, column,
                                             "a link to '" + target + "': no catalogue item with that id");
            });
        }
    }

    // Why a text block is over the settings' limit; empty when it is not.
    std::string TooLong(const std::string& text) const {
        long long characters = 0;
        // Counts characters of UTF-8, not bytes: continuation bytes have the form 10xxxxxx and are
        // skipped. "é" is the two bytes C3 A9, of which only C3 counts, so it is one character.
        for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
        if (characters <= request.maxTextBlockCharacters) return {};
        return "a text block of " + std::to_string(characters) + " characters; at most " +
               std::to_string(request.maxTextBlockCharacters) + " are allowed (maxTextBlockCharacters)";
    }

    void ResolveLists() {
        // Turns the ids of each list into record indexes. An id is found wherever its item was
        // defined, and the same id may be listed by more than one section.
        for (const PendingList& pending : lists) {
            std::vector<std::uint32_t> children;
            std::vector<Compiled::Place> places;
            // A part per entry: while collecting, a wrong id costs the section that one child.
            // Both vectors are filled after the lookup, so they stay equally long.
            read::Elements(pending.list, *pending.ctx, [&](const YAML::Node& entry) {
                Part([&] {
                    std::string id = read::String(entry, *pending.ctx);
                    auto it = byId.find(id);
                    if (it == byId.end()) pending.ctx->Fail(entry, "no catalogue item with id '" + id + "'");
                    children.push_back(it->second);
                    places.push_back(RecordPlace(out, *pending.ctx, entry));
                });
            });
            // If the list belongs to a folder's index, ReadFolder has left this record without
            // children. The run is laid out as in SetChildren, but here with real places, so that
            // a cycle can be reported at the entry that closes it.
            Compiled::ItemRecord& section = out.items[pending.section];
            section.flags |= Compiled::HAS_LIST;
            section.first = static_cast<std::uint32_t>(out.children.size());
            section.count = static_cast<std::uint32_t>(children.size());
            out.children.insert(out.children.end(), children.begin(), children.end());
            out.childPlaces.insert(out.childPlaces.end(), places.begin(), places.end());
        }
    }

    // References to the caller's objects: both must outlive Run. What the compiler opens goes
    // through `inputs`, whose record of it is stored with the cache later.
    const CatalogueRequest& request;
    Contents::CatalogueInputs& inputs;
    engine::CancellationToken cancel;
    Compiled out;
    // One for each file read. They are held by pointer because their addresses are kept by
    // `lists`, `links` and `sources` and must survive the vector's growth.
    std::vector<std::unique_ptr<LoadContext>> contexts;
    std::vector<YAML::Node> roots;
    // Id to record index, across sections and pages alike and across the files, so an id is unique
    // in the whole catalogue.
    std::unordered_map<std::string, std::uint32_t> byId;
    std::vector<PendingList> lists;
    std::vector<std::pair<std::string, assets::markdown::Link>> markdownLinks;  // with their files
    std::vector<PendingLinks> links;
    std::unordered_map<const LoadContext*, const std::string*> sources;
};

// Covers what the settings contribute to the records: the text limit, and the files with their
// order, kind and shown names. A change to one of these gives another hash, and records cached
// under the old one are not meant for it. The files' contents are not part of it.
std::uint64_t ParamsHash(const CatalogueRequest& request) {
    std::string key = "maxTextBlockCharacters=" + std::to_string(request.maxTextBlockCharacters);
    // The zero bytes keep neighbouring fields apart: without them "ab" + "c" and "a" + "bc" would
    // make the same key. "\0missing" is given its length, 8, because a string made from the bare
    // literal would end at the zero at once.
    for (const CatalogueRequest::File& file : request.files)
        key += '\0' + file.path.string() + '\0' + file.shown + '\0' + std::to_string(static_cast<int>(file.kind)) +
               (file.missing ? std::string("\0missing", 8) : std::string());
    return Contents::ContentHash(key);
}

// ---- The whole load --------------------------------------------------------------------------

class Build {
public:
    explicit Build(const std::string& fileName) : settingsContext(fileName) {}

    // Everything in the order of a plain load: the catalogue before the settings' fields.
    AppSettings* Run(std::string_view text, const std::filesystem::path& cacheFile = {}) {
        // Abandon sits here alone: Finish(false) leaves it out, so a failure of any step is
        // cleaned up once, and then passed on unchanged.
        try {
            if (Begin(text)) {
                ReadCatalogue(cacheFile);
                Finish(false);
            }
        } catch (...) {
            Abandon();
            throw;
        }
        return settings;
    }

    // Main thread: the settings text and the catalogue files it names; false when it names
    // nothing more to read. Made objects stay made until Finish or Abandon.
    bool Begin(std::string_view text) {
        LoadContext& ctx = settingsContext;
        root = ParseYaml(text, ctx.FileName());
        // Made before the document is looked at, so an empty document still yields an AppSettings,
        // with the values it is constructed with.
        settings = Make<AppSettings>();
        settings->Name("AppSettings");
        if (read::IsNull(root)) return false;
        if (!root.IsMap()) ctx.Fail(root, "expected a map of the fields of AppSettings");

        // The limit of text blocks before the catalogue files whose blocks it limits.
        if (YAML::Node limit = root["maxTextBlockCharacters"])
            settings->maxTextBlockCharacters = IntegerIn(limit, ctx, "maxTextBlockCharacters", 1, AppSettings::MAX_TEXT_BLOCK_CHARACTERS_MAX);
        // Copied into the request because the compiler may run on another thread and gets the
        // request instead of the settings object.
        request.maxTextBlockCharacters = settings->maxTextBlockCharacters;
        // Collects ids without judging them: entries that are no scalars are passed over here and
        // are left to the reading of rootItems, which can report them.
        if (YAML::Node roots = root["rootItems"]; roots.IsSequence())
            for (const YAML::Node& id : roots)
                if (id.IsScalar()) rootIds.push_back(id.Scalar());
        // The catalogue first, so that rootItems can refer to its items wherever it is written.
        if (YAML::Node files = root["catalogue"]; files.IsDefined() && !files.IsNull()) {
            // One name may be written without a list. The files are only noted, not read; a
            // missing one does not stop Begin.
            if (files.IsScalar()) Part([&] { RequestFile(files, ctx); });
            else read::Elements(files, ctx, [&](const YAML::Node& f) { Part([&] { RequestFile(f, ctx); }); });
        }
        return true;
    }

    // Main thread, after Begin: the settings' own fields, rootItems waiting for Finish.
    void ReadFieldsFirst() {
        // Must be set before ReadFields, whose reader for rootItems looks at it: at this point
        // there are no items yet, and each id would count as unknown.
        rootsLater = true;
        ReadFields();
    }

    // Any thread: the records, from the cache when it was made from these very files.
    void ReadCatalogue(const std::filesystem::path& cacheFile, engine::CancellationToken cancel = {}) {
        const std::uint64_t params = ParamsHash(request);
        // While collecting, the cache is neither read nor written: a report is about the files as
        // they stand, with the places of their problems, and those come from reading them.
        if (!cacheFile.empty() && !collecting) {
            if (std::optional<std::string> bytes = Contents::ReadCatalogueFile(cacheFile)) {
                // Decoding gets the hash and `inputs`, so that records made from other settings or
                // files are turned down. Then, as with a missing cache file, the files are simply
                // read.
                if (auto cached = Contents::DecodeCatalogue(*bytes, params, inputs)) {
                    compiled = std::move(*cached);
                    inputs.Release();
                    fromCache = true;
                    return;
                }
            }
        }
        // The compiler is a temporary, destroyed with its contexts and YAML trees when this
        // statement ends; that is why the memory can be given back below. If it throws, cacheTo
        // stays empty and nothing can be cached.
        compiled = CatalogueCompiler(request, inputs, std::move(cancel)).Run();
        inputs.Release();
        if (!cacheFile.empty() && !collecting) {
            // Written only after the whole load is clean (WriteCache).
            cacheTo = cacheFile;
            cacheParams = params;
        }
        // The YAML trees are gone: give their memory back to the system now.
        ::malloc_trim(0);
    }

    // Main thread: the items, the lists, the fields (unless read first) and the checks.
    AppSettings* Finish(bool rethrowAbandons = true) {
        // The order matters: items must exist before rootItems and the fields refer to them, and
        // the cycle check needs the sections' lists filled in by MakeItems.
        try {
            MakeItems();
            if (rootsLater) ReadRoots();
            else ReadFields();
            CheckCycles();
        } catch (...) {
            if (rethrowAbandons) Abandon();
            throw;
        }
        // The records are kept aside only if they came from the files. cacheTo is empty after a
        // cache hit, so a cache that served is not written again.
        if (!cacheTo.empty()) pendingCache = std::move(compiled);
        // The items have their own data now, so the records are dropped. From here on Records()
        // shows an empty catalogue.
        compiled = {};
        return settings;
    }

    // Any thread, after a clean Finish: writes the records read from the files to the cache.
    void WriteCache() {
        // Does nothing after a cache hit, without a cache file, or before a successful Finish.
        // Resetting the records at the end makes a second call harmless and frees them.
        if (cacheTo.empty() || !pendingCache) return;
        Contents::WriteCatalogueFile(cacheTo, Contents::EncodeCatalogue(*pendingCache, cacheParams, inputs.Recorded()));
        pendingCache.reset();
    }

    void Abandon() {
        // Destroys what Make made, the AppSettings included, so pointers handed out earlier must
        // not be used afterwards. It also works after a successful Finish, as `objects` is not
        // cleared there.
        for (auto& made : objects) engine::Destroy(made.Get());
        objects.clear();
        settings = nullptr;
    }

    AppSettings* Settings() const { return settings; }
    bool FromCache() const { return fromCache; }
    // Has content from ReadCatalogue until Finish, which moves or clears the records; a reader on
    // another thread must be done by then.
    const Compiled& Records() const { return compiled; }
    // The ids rootItems names, as written (read by Begin, so that another thread never
    // touches the settings' nodes).
    const std::vector<std::string>& RootIds() const { return rootIds; }

private:
    // The one way this class makes engine objects. Going through it puts them in `objects`; one
    // made otherwise would be left behind by Abandon.
    template <class T>
    T* Make() {
        T* made = engine::Engine::Current().New<T>();
        objects.emplace_back(made);
        return made;
    }

    void ReadFields() {
        using Names = AppSettings::DefaultTemplate;
        // Before ReadKeys, so that a template named in the settings replaces the default and a
        // field left out keeps it.
        DefaultPrototype(settings->prefabAppButton, Names::BUTTON);
        DefaultPrototype(settings->prefabDescription, Names::DESCRIPTION);
        DefaultPrototype(settings->prefabNotice, Names::NOTICE);
        DefaultPrototype(settings->prefabPicture, Names::PICTURE);
        DefaultPrototype(settings->prefabVideo, Names::VIDEO);
        ReadKeys(root, settingsContext, SettingsFields(*settings, settingsContext), "AppSettings");
        // The two checks come last because they compare colours with the theme, and themeLight may
        // stand anywhere in the document. They log warnings and do not fail the load.
        WarnAboutUnreadableMessages();
        WarnAboutUnreadableHeader();
    }

    // The delayed counterpart of the rootItems reader in SettingsFields, for a load whose fields
    // were read before the items existed. A document without the key keeps the roots the settings
    // have.
    void ReadRoots() {
        YAML::Node roots = root["rootItems"];
        if (!roots.IsDefined()) return;
        Part([&] {
            settings->rootItems.clear();
            read::Elements(roots, settingsContext,
                           [&](const YAML::Node& id) { Part([&] { settings->rootItems.emplace_back(Find(id, settingsContext)); }); });
        });
    }

    // Finds out what kind of file a name leads to without reading it. A text file wins over a
    // folder of the same name, because the folder is tried only after the lookup of the file has
    // thrown.
    void RequestFile(const YAML::Node& nameNode, LoadContext& from) {
        CatalogueRequest::File file;
        file.name = read::String(nameNode, from);
        // A YAML file, a Markdown page or a folder of Markdown pages.
        try {
            file.path = engine::Resources::TextFileOf(file.name);
            file.shown = engine::Resources::Shown(file.path);
            if (file.path.extension() == ".md") file.kind = CatalogueRequest::Kind::Markdown;
        } catch (const std::exception& e) {
            // FolderOf answers with an empty path when there is no such folder; that case leads to
            // the stored error.
            if (std::filesystem::path folder = engine::Resources::FolderOf(file.name); !folder.empty()) {
                file.kind = CatalogueRequest::Kind::Folder;
                file.path = folder;
                file.shown = engine::Resources::Shown(folder);
            } else {
                // The error is built now, while the node with its line and column is at hand: the
                // compiler sees the request and not the settings' nodes.
                const YAML::Mark mark = nameNode.Mark();
                file.missing = assets::AuthoringError(from.FileName(), mark.line + 1, mark.column + 1,
                                                      std::string(e.what()) + "; nor is it a folder of Markdown pages");
            }
        }
        request.files.push_back(std::move(file));
    }

    // A picture or video named in the records, failing at its place as the authored name would.
    engine::Object* Media(Compiled::Str name, const Compiled::Place& at, read::ResourceKind kind) {
        // Loads by the name stored in the records. The engine's own message is kept, but placed at
        // the line where the name was written, which is why the records carry places for pictures.
        const std::string resource(compiled.View(name));
        engine::Object* made = nullptr;
        try {
            if (kind == read::ResourceKind::Sprite) made = engine::Resources::Load<engine::Sprite>(resource);
            else made = engine::Resources::Load<engine::VideoClip>(resource);
        } catch (const std::exception& e) {
            throw assets::AuthoringError(compiled.files[at.file], at.line, at.column, e.what());
        }
        // The report gets the loaded object with its name and place; a failed load has left
        // through the throw above and is not listed.
        if (collecting && made) collecting->media.push_back({ReportPlace(at), resource, made});
        return made;
    }

    LoadReport::Place ReportPlace(const Compiled::Place& at) const { return {compiled.files[at.file], at.line, at.column}; }

    void MakeItems() {
        // Two passes: first all the items, then the sections' lists. A section may list an item
        // with a higher index, which has no object yet during the first pass.
        const std::size_t count = compiled.items.size();
        items.assign(count, nullptr);
        settings->catalogueItems.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const Compiled::ItemRecord& record = compiled.items[i];
            Item* item;
            if (record.kind == Compiled::Kind::Section) sections.push_back(static_cast<SectionItem*>(item = Make<SectionItem>()));
            else item = Make<ContentItem>();
            // `items` is parallel to compiled.items, so an index stored in a child list leads
            // straight to its object.
            items[i] = item;
            item->Id = compiled.View(record.id);
            item->Name(item->Id);
            item->Title = compiled.View(record.title);
            item->Color = {record.color[0], record.color[1], record.color[2], record.color[3]};
            if (record.flags & Compiled::HAS_COLOR_DARK) {
                item->ColorDark = engine::Color{record.colorDark[0], record.colorDark[1], record.colorDark[2], record.colorDark[3]};
            }
            item->HideIconForModer = record.flags & Compiled::HIDE_ICON;
            item->HideImageForModer = record.flags & Compiled::HIDE_IMAGE;
            if (collecting) collecting->items[item] = ReportPlace(record.idPlace);
            settings->catalogueItems.emplace_back(item);
            // Each picture is a part: while collecting, an icon that cannot be loaded leaves the
            // item without it, and its image and blocks are still read.
            if (record.flags & Compiled::HAS_ICON)
                Part([&] { item->Icon = static_cast<engine::Sprite*>(Media(record.icon, record.iconPlace, read::ResourceKind::Sprite)); });
            if (record.flags & Compiled::HAS_IMAGE)
                Part([&] { item->Image = static_cast<engine::Sprite*>(Media(record.image, record.imagePlace, read::ResourceKind::Sprite)); });
            if (record.kind == Compiled::Kind::Page) MakeBlocks(*static_cast<ContentItem*>(item), record);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const Compiled::ItemRecord& record = compiled.items[i];
            // Without HAS_LIST the section never had a list and is not given one. A list whose
            // entries all failed does have the flag, and is set as an empty one.
            if (record.kind != Compiled::Kind::Section || !(record.flags & Compiled::HAS_LIST)) continue;
            std::vector<engine::Ref<Item>> children;
            children.reserve(record.count);
            // Children are shared: two sections that list the same item get references to one
            // object, and the order is that of the list.
            for (std::uint32_t c = 0; c < record.count; ++c) children.emplace_back(items[compiled.children[record.first + c]]);
            static_cast<SectionItem*>(items[i])->FillingItems(std::move(children));
        }
    }

    // Reads the run of blocks that AddBlocks laid down. Texts cannot fail here, as their length
    // and links were checked by the compiler; pictures and videos can, so they are parts, and a
    // failed one is missing from the page.
    void MakeBlocks(ContentItem& page, const Compiled::ItemRecord& record) {
        page.info.reserve(record.count);
        for (std::uint32_t b = 0; b < record.count; ++b) {
            const Compiled::BlockRecord& block = compiled.blocks[record.first + b];
            const auto direction = static_cast<ui::text::Direction>(block.direction);
            switch (block.kind) {
                case Compiled::BlockKind::Description:
                    page.info.push_back(std::make_shared<ContentItem::Description>(std::string(compiled.View(block.text)), direction));
                    break;
                case Compiled::BlockKind::Notice:
                    page.info.push_back(std::make_shared<ContentItem::Notice>(std::string(compiled.View(block.text)), direction));
                    break;
                case Compiled::BlockKind::Media:
                    Part([&] { page.info.push_back(MarkdownMedia(block)); });
                    break;
                case Compiled::BlockKind::Picture:
                case Compiled::BlockKind::Video: {
                    const bool picture = block.kind == Compiled::BlockKind::Picture;
                    Part([&] {
                        // The kind is settled by the YAML key here, so the name goes to Media as
                        // it is. A Markdown block does not say which kind it is and needs
                        // MarkdownMedia to find out.
                        engine::Object* media = block.hasMedia ? Media(block.text, block.place, picture ? read::ResourceKind::Sprite
                                                                                                      : read::ResourceKind::VideoClip)
                                                               : nullptr;
                        if (picture) page.info.push_back(std::make_shared<ContentItem::Picture>(static_cast<engine::Sprite*>(media)));
                        else page.info.push_back(std::make_shared<ContentItem::Video>(static_cast<engine::VideoClip*>(media)));
                    });
                    break;
                }
            }
        }
    }

    // A picture or a video, by the file that the name leads to; an extension may be written.
    std::shared_ptr<ContentItem::BaseType> MarkdownMedia(const Compiled::BlockRecord& block) {
        const std::string written(compiled.View(block.text));
        const std::string& fileName = compiled.files[block.place.file];
        auto fail = [&](const std::string& m) { throw assets::AuthoringError(fileName, block.place.line, block.place.column, m); };
        std::string name = written;
        static const char* const PICTURES[] = {".png", ".jpg", ".jpeg"};
        static const char* const VIDEOS[] = {".mp4", ".webm", ".mkv", ".ogv"};
        // "photo.png" has the extension ".png". "map.v2" has ".v2", which is in neither list, so
        // it is taken as part of the name and the files map.v2.png and so on are looked for.
        std::string extension = std::filesystem::path(name).extension().string();
        bool isPicture = false, isVideo = false;
        for (const char* e : PICTURES) isPicture |= extension == e;
        for (const char* e : VIDEOS) isVideo |= extension == e;
        // A known extension settles the kind by itself, and the name goes on without it,
        // "photo.png" as "photo", because Load is given names without an extension. That the file
        // exists is not asked here; if it does not, Load is what fails.
        if (isPicture || isVideo) {
            name.resize(name.size() - extension.size());
        } else {
            // Without an extension the existing files decide. Pictures are asked first, and videos
            // only if there is none, so a picture wins over a video of the same name.
            for (const char* e : PICTURES) isPicture |= !engine::Resources::FileOf(name + e).empty();
            if (!isPicture)
                for (const char* e : VIDEOS) isVideo |= !engine::Resources::FileOf(name + e).empty();
        }
        if (!isPicture && !isVideo)
            fail("no picture or video named '" + written + "' in the guide (looked for " + name +
                 ".png, .jpg, .jpeg, .mp4, .webm, .mkv, .ogv)");
        engine::Object* made = nullptr;
        try {
            // Only one of the two flags is set by now, so the kind loaded here is also the type
            // the pointer is cast back to at the end.
            if (isPicture) made = engine::Resources::Load<engine::Sprite>(name);
            else made = engine::Resources::Load<engine::VideoClip>(name);
        } catch (const std::exception& e) {
            fail(e.what());
        }
        if (collecting) collecting->media.push_back({ReportPlace(block.place), name, made});
        if (isPicture) return std::make_shared<ContentItem::Picture>(static_cast<engine::Sprite*>(made));
        return std::make_shared<ContentItem::Video>(static_cast<engine::VideoClip*>(made));
    }

    // Looks up an item for rootItems. It must not be called before MakeItems, since the first call
    // builds the index from `items` and later calls do not build it again.
    Item* Find(const YAML::Node& node, LoadContext& ctx) {
        std::string id = read::String(node, ctx);
        if (!indexed) {
            // Only the ids rootItems names: a map of every item would cost more than the lookups.
            indexed = true;
            // Views into rootIds, which does not change after Begin. The ids come from the same
            // nodes that are looked up here, so an item that rootItems may ask for is in the map,
            // if it exists at all.
            std::unordered_set<std::string_view> wanted(rootIds.begin(), rootIds.end());
            for (Item* item : items)
                if (wanted.count(item->Id)) byId.emplace(item->Id, item);
        }
        auto it = byId.find(id);
        if (it == byId.end()) ctx.Fail(node, "no catalogue item with id '" + id + "'");
        return it->second;
    }

    // Every cycle is an error, also one that the roots do not reach: an authored reference
    // (a main-menu button) may still lead into it.
    void CheckCycles() {
        // Starts from every section instead of from rootItems, which is what brings unreached
        // cycles to light.
        std::vector<engine::Ref<Item>> allSections(sections.begin(), sections.end());
        try {
            Contents::Catalogue::CheckForCycles(allSections);
        } catch (const Contents::CatalogueCycleError& e) {
            std::optional<assets::AuthoringError> place = PlaceOfCycle(e);
            // A plain load throws the same type again, with the place put into its message, so
            // that a caller can still tell a cycle from other errors. A report takes an
            // AuthoringError, at the settings file without a line when no place is known.
            if (!collecting)
                throw Contents::CatalogueCycleError(place ? std::string(place->what()) : e.what(), e.ClosedBy(), e.ClosingId());
            collecting->problems.push_back(place ? *place : assets::AuthoringError(settingsContext.FileName(), 0, 0, e.what()));
        }
    }

    // The cycle's message at the entry in the list that closes it ("file:line:col: ...").
    std::optional<assets::AuthoringError> PlaceOfCycle(const Contents::CatalogueCycleError& e) const {
        // Cached records carry no places for the children. Without this test the index below would
        // run past the end of childPlaces.
        if (compiled.childPlaces.size() != compiled.children.size()) return std::nullopt;  // records from the cache
        for (std::size_t i = 0; i < items.size(); ++i) {
            // ClosedBy is the section whose list leads back into the cycle, and ClosingId the
            // entry that does it. If the section lists that id twice, the first entry is reported.
            if (items[i] != e.ClosedBy()) continue;
            const Compiled::ItemRecord& record = compiled.items[i];
            for (std::uint32_t c = 0; c < record.count; ++c) {
                if (items[compiled.children[record.first + c]]->Id != e.ClosingId()) continue;
                const Compiled::Place& at = compiled.childPlaces[record.first + c];
                if (at.line == 0) return std::nullopt;  // a folder's listing
                return assets::AuthoringError(compiled.files[at.file], at.line, at.column, e.what());
            }
        }
        return std::nullopt;
    }

    // The table of the known keys of the settings. The readers hold references to `s`, `ctx` and
    // this object, so it is meant to be used at once. A key missing here fails the load as
    // unknown, even one that is of no use at run time.
    std::vector<std::pair<std::string, KeyReader>> SettingsFields(AppSettings& s, LoadContext& ctx) {
        auto text = [&ctx](std::string& field) { return [&](const YAML::Node& n) { field = Text(n, ctx); }; };
        auto flag = [&ctx](bool& field) { return [&](const YAML::Node& n) { field = read::Bool(n, ctx); }; };
        // For whole numbers of different types. The cast comes after the range check, so it loses
        // nothing as long as min..max fits the type of the field; keep that in mind when adding an
        // entry.
        auto whole = [&ctx](auto& field, const char* name, long long min, long long max) {
            return [&field, &ctx, name, min, max](const YAML::Node& n) {
                field = static_cast<std::remove_reference_t<decltype(field)>>(IntegerIn(n, ctx, name, min, max));
            };
        };
        // Settings give these in seconds from 1 up, and the field holds milliseconds: a written 5
        // is stored as 5000 ms.
        auto seconds = [&ctx](std::chrono::milliseconds& field, const char* name, long long max) {
            return [&field, &ctx, name, max](const YAML::Node& n) {
                field = std::chrono::seconds(IntegerIn(n, ctx, name, 1, max));
            };
        };
        auto& chat = s.chatLimits;
        auto pacing = [&](int& field, const char* name) { return whole(field, name, AppSettings::ADS_PACING_MIN, AppSettings::ADS_PACING_MAX); };
        return {
            {"catalogue", [](const YAML::Node&) {}},  // read first, above
            {"maxTextBlockCharacters", [](const YAML::Node&) {}},  // read before the catalogue
            {"rootItems", [&](const YAML::Node& n) {
                 if (rootsLater) return;  // read by Finish, once the items exist
                 s.rootItems.clear();
                 read::Elements(n, ctx, [&](const YAML::Node& id) { Part([&] { s.rootItems.emplace_back(Find(id, ctx)); }); });
             }},
            {"prefabAppButton", [&](const YAML::Node& n) { AssignPrototype(s.prefabAppButton, n, ctx); }},
            {"prefabDescription", [&](const YAML::Node& n) { AssignPrototype(s.prefabDescription, n, ctx); }},
            {"prefabNotice", [&](const YAML::Node& n) { AssignPrototype(s.prefabNotice, n, ctx); }},
            {"prefabPicture", [&](const YAML::Node& n) { AssignPrototype(s.prefabPicture, n, ctx); }},
            {"prefabVideo", [&](const YAML::Node& n) { AssignPrototype(s.prefabVideo, n, ctx); }},
            {"countObjectInInitialPool", whole(s.countObjectInInitialPool, "countObjectInInitialPool", 0, AppSettings::COUNT_OBJECT_IN_INITIAL_POOL_MAX)},
            {"delayInstantiateContentPrefabsInMS", whole(s.delayInstantiateContentPrefabsInMS, "delayInstantiateContentPrefabsInMS", 0, AppSettings::DELAY_INSTANTIATE_MAX_MS)},
            {"chatChannelName", text(s.chatChannelName)},
            {"chatIsEnableSocks5", flag(s.chatIsEnableSocks5)},
            {"chatHostName", text(s.chatHostName)},
            {"chatIsEnableTls", flag(s.chatIsEnableTls)},
            {"chatHostPort", [&, read = whole(s.chatHostPort, "chatHostPort", 0, AppSettings::PORT_MAX)](const YAML::Node& n) {
                 // The flag is set after the reading, so a port that fails does not count as
                 // given. It lets a port written in the settings be told apart from the default,
                 // even when the two are equal.
                 read(n);
                 s.chatHostPortGiven = true;
             }},
            {"chatSocks5HostName", text(s.chatSocks5HostName)},
            {"chatSocks5HostPort", whole(s.chatSocks5HostPort, "chatSocks5HostPort", 0, AppSettings::PORT_MAX)},
            {"chatWindowNickMessageDefault", text(s.chatWindowNickMessageDefault)},
            {"chatWindowNickMessageAlreadyInUse", text(s.chatWindowNickMessageAlreadyInUse)},
            {"chatPrefixUserCount", text(s.chatPrefixUserCount)},
            {"chatHistoryLimit", whole(chat.historyLimit, "chatHistoryLimit", 1, 1000000)},
            {"chatConnectTimeoutSec", seconds(chat.connectTimeout, "chatConnectTimeoutSec", 600)},
            {"chatRegistrationTimeoutSec", seconds(chat.registrationTimeout, "chatRegistrationTimeoutSec", 600)},
            {"chatPingAfterSec", seconds(chat.pingAfterSilence, "chatPingAfterSec", 3600)},
            {"chatPingTimeoutSec", seconds(chat.pingReplyTimeout, "chatPingTimeoutSec", 3600)},
            {"chatSendBurst", whole(chat.sendBurst, "chatSendBurst", 1, 100)},
            {"chatSendIntervalMs", [&](const YAML::Node& n) {
                 chat.sendInterval = std::chrono::milliseconds(IntegerIn(n, ctx, "chatSendIntervalMs", 0, 60000));
             }},
            {"chatMaxInputBytes", whole(chat.maxInputBytes, "chatMaxInputBytes", 1, 10000000)},
            {"messagesColors", [&](const YAML::Node& n) { ReadMessageColors(s, n, ctx); }},
            {"yandexIsNeedLog", flag(s.yandexIsNeedLog)},
            {"yandexApiKey", text(s.yandexApiKey)},
            {"yandexSessionTimeoutSec", whole(s.yandexSessionTimeoutSec, "yandexSessionTimeoutSec", 0, UINT_MAX)},
            {"yandexLocationTracking", flag(s.yandexLocationTracking)},
            {"promoEndpointBaseAddress", text(s.promoEndpointBaseAddress)},
            {"promoFetchTimeLimitSec", [&](const YAML::Node& n) {
                 s.promoFetchTimeLimitSec = NumberIn(n, ctx, "promoFetchTimeLimitSec", 0.001, 3600.0);
             }},
            {"adsBannerHeight", [&](const YAML::Node& n) {
                 s.adsBannerHeight = NumberIn(n, ctx, "adsBannerHeight", AppSettings::ADS_BANNER_HEIGHT_MIN, AppSettings::ADS_BANNER_HEIGHT_MAX);
             }},
            {"readingColumnWidth", [&](const YAML::Node& n) {
                 s.readingColumnWidth = NumberIn(n, ctx, "readingColumnWidth", AppSettings::READING_COLUMN_WIDTH_MIN, AppSettings::READING_COLUMN_WIDTH_MAX);
             }},
            {"resumeReading", flag(s.resumeReading)},
            {"isAutoSetTestMode", flag(s.isAutoSetTestMode)},
            {"isTestMode", flag(s.isTestMode)},
            {"adsCountTransitionForShowInterstitial", pacing(s.adsCountTransitionForShowInterstitial, "adsCountTransitionForShowInterstitial")},
            {"adsDelaySecBetwenShowInterstitial", pacing(s.adsDelaySecBetwenShowInterstitial, "adsDelaySecBetwenShowInterstitial")},
            {"adsAppodealAndroidKey", text(s.adsAppodealAndroidKey)},
            {"adsAppodealIOSKey", text(s.adsAppodealIOSKey)},
            {"adsAppodealPrivacyPolicyURL", text(s.adsAppodealPrivacyPolicyURL)},
            {"adsAppodealLogLevel", [&](const YAML::Node& n) {
                 s.adsAppodealLogLevel = static_cast<AppodealLogLevel>(Choice(n, ctx, {"none", "debug", "verbose"}));
             }},
            {"adsSecondNetworkAndroidKey", text(s.adsSecondNetworkAndroidKey)},
            {"adsSecondNetworkIOSKey", text(s.adsSecondNetworkIOSKey)},
            {"systemMessageInfos", [&](const YAML::Node& n) { ReadSystemMessages(s, n, ctx); }},
            {"themeLight", [&](const YAML::Node& n) { ReadPalette(ui::ThemeMode::Light, n, ctx); }},
            {"themeDark", [&](const YAML::Node& n) { ReadPalette(ui::ThemeMode::Dark, n, ctx); }},
            // Authoring only: the main-menu authoring step of the editor; not read at run time.
            {"rootForItemsMainMenu", [&](const YAML::Node& n) { Text(n, ctx); }},
            {"prefabMenuAppButton", [&](const YAML::Node& n) { AssignPrototype(s.prefabMenuAppButton, n, ctx); }},
            {"guideTitle", [&](const YAML::Node& n) { s.guideTitle = Text(n, ctx); }},
            {"guideSubtitle", [&](const YAML::Node& n) { s.guideSubtitle = Text(n, ctx); }},
            {"guideHeaderColor", [&](const YAML::Node& n) {
                 s.guideHeaderColor = read::Color(n, ctx);
                 // The place is also the sign, for WarnAboutUnreadableHeader, that the settings
                 // gave this colour: the string stays empty otherwise.
                 headerPlaces[0] = PlaceWithColumn(ctx, n);
             }},
            {"guideTitleColor", [&](const YAML::Node& n) {
                 s.guideTitleColor = read::Color(n, ctx);
                 headerPlaces[1] = PlaceWithColumn(ctx, n);
             }},
            {"guideSubtitleColor", [&](const YAML::Node& n) {
                 s.guideSubtitleColor = read::Color(n, ctx);
                 headerPlaces[2] = PlaceWithColumn(ctx, n);
             }},
        };
    }

    // A palette of theme colours: token name → colour; tokens not named keep their values.
    static void ReadPalette(ui::ThemeMode mode, const YAML::Node& n, LoadContext& ctx) {
        // The colours go to ui::Theme and not into the AppSettings object. There are no parts in
        // this map, so while collecting the first bad entry ends it, with the entries before it
        // already defined.
        if (!n.IsMap()) ctx.Fail(n, "a map of theme colours (background: \"#F2F4F7\", text: ...)");
        for (const auto& entry : n) {
            const std::string name = entry.first.Scalar();
            std::optional<int> token = ui::Theme::Find(name);
            if (!token) ctx.Fail(entry.first, "no theme colour named '" + name + "'");
            ui::Theme::Define(mode, *token, assets::read::Color(entry.second, ctx));
        }
    }

    static void ReadMessageColors(AppSettings& s, const YAML::Node& n, LoadContext& ctx) {
        // Built on the side and moved in at the end, so the defaults are replaced as a whole and a
        // list that fails leaves them in place.
        std::vector<AppSettings::MessageColor> colors;
        read::Elements(n, ctx, [&](const YAML::Node& e) {
            AppSettings::MessageColor entry;
            ReadKeys(e, ctx,
                     {{"messageType", [&](const YAML::Node& v) { entry.messageType = Choice(v, ctx, {"System", "My", "Other"}); }},
                      {"color", [&](const YAML::Node& v) { entry.color = read::Color(v, ctx); }}},
                     "MessageColor");
            colors.push_back(entry);
        });
        s.messagesColors = std::move(colors);
    }

    void ReadSystemMessages(AppSettings& s, const YAML::Node& n, LoadContext& ctx) {
        if (!n.IsMap()) ctx.Fail(n, "expected a map from system message type to its texts");
        for (const auto& kv : n) {
            // The names stand in the order of the enumeration's numbers, as Choice returns the
            // position. A type that is not mentioned keeps the info it had.
            auto type = static_cast<AppSettings::SystemMessageInfo::SystemMessageType>(Choice(kv.first, ctx, {"ChatConnecting", "PreferencesNotSaved", "ChatLongMessage"}));
            AppSettings::SystemMessageInfo info;
            ReadKeys(kv.second, ctx,
                     {{"icon", [&](const YAML::Node& v) { info.icon = static_cast<engine::Sprite*>(read::Resource(v, ctx, read::ResourceKind::Sprite)); }},
                      {"color", [&](const YAML::Node& v) {
                           info.color = read::Color(v, ctx);
                           // Noted with its place, because whether the colour can be read is
                           // judged later, once the document's theme colours are in force.
                           messageColours.push_back({kv.first.Scalar(), info.color, PlaceWithColumn(ctx, v)});
                       }},
                      {"title", [&](const YAML::Node& v) { info.title = Text(v, ctx); }},
                      {"message", [&](const YAML::Node& v) { info.message = Text(v, ctx); }}},
                     "SystemMessageInfo");
            // The whole info is replaced: a text left out of the entry becomes the empty default
            // and does not keep the earlier one.
            s.systemMessageInfos[type] = info;
        }
    }

    static std::string PlaceWithColumn(const LoadContext& ctx, const YAML::Node& node) {
        return ctx.FileName() + ":" + std::to_string(node.Mark().line + 1) + ":" + std::to_string(node.Mark().column + 1);
    }

    // A system message's colour is its texts' colour on the system-message popup's panel:
    // one that can hardly be read there is worth a warning at its place in the settings.
    void WarnAboutUnreadableMessages() const {
        // Each of the early returns means there is nothing to compare: no colour was given, or the
        // popup, its component or a label is not there. None of them is an error.
        if (messageColours.empty()) return;
        engine::SceneObject* popup = assets::TemplateLibrary::PopupPrototype(AppSettings::NamePopup::SYSTEM_MESSAGE);
        auto* message = popup ? popup->GetComponent<UI::VelPopUpSystemMessage>() : nullptr;
        if (!message) return;
        // The label is wanted for what lies behind it. The message is preferred, and the title
        // serves if the popup has no message label.
        const ui::Label* label = message->txtMessage ? message->txtMessage.Get() : message->txtTitle.Get();
        if (!label) return;
        // The authored colours are for the light theme; the dark one shows them adapted.
        const ui::ThemeMode inUse = ui::Theme::Current();
        // BackgroundOf is asked while the light theme is in use, and the former theme is restored
        // right after, so a load in dark mode gives the same warnings and leaves the theme as it
        // was.
        ui::Theme::Use(ui::ThemeMode::Light);
        const engine::Color panel = BackgroundOf(*label);
        ui::Theme::Use(inUse);
        for (const MessageColour& entry : messageColours) {
            // A translucent colour is first laid over the panel, since what is read is the mixture
            // and not the colour as written.
            double ratio = ContrastRatio(Over(entry.color, panel), panel);
            if (ratio >= MIN_TEXT_CONTRAST) continue;
            // Large enough: the contrast ratio runs from 1 to 21, so the longest text is "21.0:1"
            // with its ending zero.
            char figure[16];
            std::snprintf(figure, sizeof figure, "%.1f:1", ratio);
            engine::LogWarning(entry.place + ": the text colour " + Hex(entry.color) + " of the system message " + entry.type +
                               " can hardly be read on its panel " + Hex(panel) + " (contrast " + figure + ", at least 3:1 is needed)");
        }
    }

    // The guide's title and subtitle on its header, where the settings give one of their
    // colours; the others are the shipped scene's (the light theme's accent colours).
    void WarnAboutUnreadableHeader() const {
        const AppSettings& s = *settings;
        // With none of the three colours given, the header looks as shipped and is not for the
        // guide's author to mend.
        if (!s.guideHeaderColor && !s.guideTitleColor && !s.guideSubtitleColor) return;
        using ui::Theme;
        // A colour that the settings leave out is taken from the light theme, which by now
        // includes the guide's own themeLight.
        const engine::Color header = s.guideHeaderColor.value_or(Theme::Resolve(ui::ThemeMode::Light, Theme::ACCENT));
        const std::tuple<const char*, engine::Color, const std::string&> texts[] = {
            {"title", s.guideTitleColor.value_or(Theme::Resolve(ui::ThemeMode::Light, Theme::ON_ACCENT)), headerPlaces[1]},
            {"subtitle", s.guideSubtitleColor.value_or(Theme::Resolve(ui::ThemeMode::Light, Theme::ON_ACCENT_MUTED)), headerPlaces[2]},
        };
        for (const auto& [what, colour, given] : texts) {
            // A text is checked if its own colour or the header's was given. With guideTitleColor
            // alone the title is checked and the subtitle is not; with guideHeaderColor alone both
            // are, as both now stand on a new ground.
            if (given.empty() && headerPlaces[0].empty()) continue;
            // The header's colour may be translucent as well, so it is laid over the page's
            // background first, and the text over the result.
            const engine::Color below = Over(header, Theme::Resolve(ui::ThemeMode::Light, Theme::BACKGROUND));
            double ratio = ContrastRatio(Over(colour, below), below);
            if (ratio >= MIN_TEXT_CONTRAST) continue;
            char figure[16];
            std::snprintf(figure, sizeof figure, "%.1f:1", ratio);
            // The warning points at the text's own colour if there is one, else at the header's,
            // the line the author can change.
            engine::LogWarning((given.empty() ? headerPlaces[0] : given) + ": the guide's " + what + " in " + Hex(colour) +
                               " can hardly be read on its header " + Hex(below) + " (contrast " + figure + ", at least 3:1 is needed)");
        }
    }
    std::string headerPlaces[3];  // of guideHeaderColor, guideTitleColor, guideSubtitleColor

    struct MessageColour {
        std::string type;
        engine::Color color;
        std::string place;
    };
    std::vector<MessageColour> messageColours;

    LoadContext settingsContext;
    // Kept after Begin because ReadRoots takes rootItems from it in Finish. It stays with the main
    // thread: ReadCatalogue works from `request` alone.
    YAML::Node root;
    AppSettings* settings = nullptr;
    std::vector<engine::Ref<engine::Object>> objects;  // what this load made
    bool rootsLater = false;
    CatalogueRequest request;
    Contents::CatalogueInputs inputs;
    Compiled compiled;
    std::filesystem::path cacheTo;  // set when the records came from the files
    std::uint64_t cacheParams = 0;
    // Separate from `compiled`, so that Finish can drop the records when they are not wanted and
    // WriteCache can tell whether it has something to do.
    std::optional<Compiled> pendingCache;
    bool fromCache = false;
    std::vector<std::string> rootIds;
    std::vector<Item*> items;  // by record index
    std::unordered_map<std::string_view, Item*> byId;  // views of the items' own ids, those rootItems names
    bool indexed = false;
    std::vector<SectionItem*> sections;
};

}  // namespace

// Build lives in the unnamed namespace of this source file, so the public class reaches it through
// this derived type, adding what has to be remembered between its calls.
struct SettingsLoad::Steps : Build {
    using Build::Build;
    std::filesystem::path cacheFile;
    // The answer of Begin: the settings document is not empty. It is true for a document without
    // the key "catalogue" too, whose fields still need Finish.
    bool hasCatalogue = false;
};

SettingsLoad::SettingsLoad(const std::string& fileName, std::filesystem::path cacheFile) : steps(std::make_unique<Steps>(fileName)) {
    steps->cacheFile = std::move(cacheFile);
}
// Defined here, where Steps is complete, as the unique_ptr needs for deleting it. It does not call
// Abandon, so the objects of a finished load stay with the caller.
SettingsLoad::~SettingsLoad() = default;

// The fields are read right away, so the settings can be used while the catalogue is still being
// read; rootItems and the items come with Finish. If this throws, what was made so far stays until
// Abandon is called.
AppSettings* SettingsLoad::Begin(std::string_view yamlText) {
    steps->hasCatalogue = steps->Begin(yamlText);
    if (steps->hasCatalogue) steps->ReadFieldsFirst();
    return steps->Settings();
}

// The step that may run on another thread, between Begin and Finish. A cancelled reading leaves it
// as an exception, and like Begin it cleans up nothing itself.
void SettingsLoad::ReadCatalogue(engine::CancellationToken cancel) {
    if (steps->hasCatalogue) steps->ReadCatalogue(steps->cacheFile, std::move(cancel));
}

AppSettings* SettingsLoad::Finish() {
    // Uses the default of Build::Finish, which abandons the load before it throws on: there is no
    // enclosing Run to do it here.
    if (steps->hasCatalogue) steps->Finish();
    return steps->Settings();
}

void SettingsLoad::WriteCache() { steps->WriteCache(); }
void SettingsLoad::Abandon() { steps->Abandon(); }
bool SettingsLoad::CatalogueFromCache() const { return steps->FromCache(); }
// Null stands for an empty settings document, not for an empty catalogue. The pointer leads into
// this object, and the records behind it are gone after Finish.
const Contents::CompiledCatalogue* SettingsLoad::Records() const { return steps->hasCatalogue ? &steps->Records() : nullptr; }
std::vector<std::string> SettingsLoad::RootIds() const { return steps->RootIds(); }

AppSettings* SettingsLoader::Load(std::string_view yamlText, const std::string& fileName, LoadReport& report) {
    // Resets the pointer on every way out, exceptions included. Left set, it would make the next
    // plain load of this thread write into a report that may no longer exist.
    struct Collect {
        explicit Collect(LoadReport& r) { collecting = &r; }
        ~Collect() { collecting = nullptr; }
    } collect(report);
    Build build(fileName);
    try {
        // May return settings even though the report lists problems: they hold what could be read.
        // Run has abandoned the load before an error arrives below, so the null there leaves no
        // objects behind.
        return build.Run(yamlText);
    } catch (const assets::AuthoringError& e) {
        // What no part could contain: the settings file itself does not parse.
        report.problems.push_back(e);
        return nullptr;
    }
}

// Without a report: the first problem is thrown to the caller, after Run has destroyed what was
// made. No cache file is given, so the catalogue is read from its files.
AppSettings* SettingsLoader::Load(std::string_view yamlText, const std::string& fileName) {
    Build build(fileName);
    return build.Run(yamlText);
}

}  // namespace Vellor
