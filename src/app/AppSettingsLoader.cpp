#include "app/AppSettingsLoader.h"

#include "app/AppSettings.h"
#include "app/Contents/Catalogue.h"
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

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <unordered_map>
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

std::string JoinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The report of a load that goes on after a problem (LoadReport), or none.
LoadReport* collecting = nullptr;

// Runs one part of the load; while collecting, the part's problem is recorded and the load
// goes on with the next part.
template <class F>
void Part(F&& read) {
    if (!collecting) {
        read();
        return;
    }
    try {
        read();
    } catch (const assets::AuthoringError& e) {
        collecting->problems.push_back(e);
    }
}

LoadReport::Place PlaceOf(const LoadContext& ctx, const YAML::Node& node) {
    return {ctx.FileName(), node.Mark().line + 1, node.Mark().column + 1};
}

// A picture or video named by `node`, remembered with its place while collecting.
engine::Object* Media(const YAML::Node& node, LoadContext& ctx, assets::read::ResourceKind kind) {
    engine::Object* made = assets::read::Resource(node, ctx, kind);
    if (collecting && made) collecting->media.push_back({PlaceOf(ctx, node), node.Scalar(), made});
    return made;
}

// Reads a map by keys; an unknown key fails the load and lists the known ones.
using KeyReader = std::function<void(const YAML::Node&)>;
void ReadKeys(const YAML::Node& map, LoadContext& ctx, const std::vector<std::pair<std::string, KeyReader>>& readers,
              const char* what) {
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

long long IntegerIn(const YAML::Node& node, LoadContext& ctx, const std::string& field, long long min, long long max) {
    long long value = read::Integer(node, ctx, LLONG_MIN, LLONG_MAX);
    if (value < min || value > max)
        ctx.Fail(node, field + " must be from " + std::to_string(min) + " to " + std::to_string(max) + ", found " +
                           std::to_string(value));
    return value;
}

float NumberIn(const YAML::Node& node, LoadContext& ctx, const std::string& field, float min, float max) {
    double value = read::Number(node, ctx);
    if (!(value >= min && value <= max))
        ctx.Fail(node, field + " must be from " + std::to_string(min) + " to " + std::to_string(max) + ", found " +
                           node.Scalar());
    return static_cast<float>(value);
}

std::string Text(const YAML::Node& node, LoadContext& ctx) { return read::IsNull(node) ? std::string() : read::String(node, ctx); }

// A named value of a small enumeration, or its number.
int Choice(const YAML::Node& node, LoadContext& ctx, const std::vector<std::string>& names) {
    std::string s = read::String(node, ctx);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == s) return static_cast<int>(i);
    try {
        int v = node.as<int>();
        if (v >= 0 && static_cast<std::size_t>(v) < names.size()) return v;
    } catch (const YAML::Exception&) {
    }
    ctx.Fail(node, "unknown value '" + s + "' (known: " + JoinNames(names) + ")");
}

template <class U>
void AssignPrototype(engine::Ref<U>& field, const YAML::Node& node, LoadContext& ctx) {
    engine::SceneObject* proto = read::Prototype(node, ctx);
    U* found = proto ? proto->GetComponent<U>() : nullptr;
    if (proto && !found) ctx.Fail(node, "the template '" + node.Scalar() + "' has no " + read::TypeName(typeid(U)));
    field = found;
}

// ---- Readable system messages ------------------------------------------------------------

// Text whose contrast with its background is below this ratio is hard to read for many
// people (WCAG 2.x asks at least 3:1 even of large text).
constexpr double MIN_TEXT_CONTRAST = 3.0;

using ui::ContrastRatio;
using ui::Hex;
using ui::Over;

using ui::BackgroundOf;

class Build {
public:
    explicit Build(const std::string& fileName) : settingsContext(fileName) {}

    AppSettings* Run(std::string_view text) {
        try {
            Read(text);
        } catch (...) {
            for (auto& made : objects) engine::Destroy(made.Get());
            throw;
        }
        return settings;
    }

private:
    struct Defined {
        Item* item;
        std::string place;
    };
    struct PendingList {
        SectionItem* section;
        LoadContext* ctx;
        YAML::Node list;
    };
    // Links to items in block texts, checked once every file is read (a link may name an
    // item defined later). `source` is the file's text, for the link's own line and column.
    struct PendingLinks {
        const LoadContext* ctx;
        const std::string* source;
        YAML::Mark mark;
        std::vector<std::string> targets;
    };

    template <class T>
    T* Make() {
        T* made = engine::Engine::Current().New<T>();
        objects.emplace_back(made);
        return made;
    }

    void Read(std::string_view text) {
        LoadContext& ctx = settingsContext;
        YAML::Node root = ParseYaml(text, ctx.FileName());
        settings = Make<AppSettings>();
        settings->Name("AppSettings");
        if (read::IsNull(root)) return;
        if (!root.IsMap()) ctx.Fail(root, "expected a map of the fields of AppSettings");

        // The limit of text blocks before the catalogue files whose blocks it limits.
        if (YAML::Node limit = root["maxTextBlockCharacters"])
            settings->maxTextBlockCharacters = IntegerIn(limit, ctx, "maxTextBlockCharacters", 1, AppSettings::MAX_TEXT_BLOCK_CHARACTERS_MAX);
        // The catalogue first, so that rootItems can refer to its items wherever it is written.
        if (YAML::Node files = root["catalogue"]; files.IsDefined() && !files.IsNull()) {
            if (files.IsScalar()) Part([&] { ReadCatalogueEntry(files, ctx); });
            else read::Elements(files, ctx, [&](const YAML::Node& f) { Part([&] { ReadCatalogueEntry(f, ctx); }); });
        }
        for (const PendingList& pending : lists) {
            std::vector<engine::Ref<Item>> children;
            read::Elements(pending.list, *pending.ctx,
                           [&](const YAML::Node& id) { Part([&] { children.emplace_back(Find(id, *pending.ctx)); }); });
            pending.section->FillingItems(std::move(children));
        }
        CheckMarkdownLinks();
        for (const PendingLinks& pending : links) CheckLinks(pending);
        ReadKeys(root, ctx, SettingsFields(*settings, ctx), "AppSettings");
        WarnAboutUnreadableMessages();

        // Every cycle is an error, also one that the roots do not reach: an authored
        // reference (a main-menu button) may still lead into it.
        std::vector<engine::Ref<Item>> allSections(sections.begin(), sections.end());
        try {
            Contents::Catalogue::CheckForCycles(allSections);
        } catch (const Contents::CatalogueCycleError& e) {
            std::optional<assets::AuthoringError> place = PlaceOfCycle(e);
            if (!collecting)
                throw Contents::CatalogueCycleError(place ? std::string(place->what()) : e.what(), e.ClosedBy(), e.ClosingId());
            collecting->problems.push_back(place ? *place : assets::AuthoringError(ctx.FileName(), 0, 0, e.what()));
        }
    }

    // The cycle's message at the entry in the list that closes it ("file:line:col: ...").
    std::optional<assets::AuthoringError> PlaceOfCycle(const Contents::CatalogueCycleError& e) const {
        for (const PendingList& pending : lists) {
            if (pending.section != e.ClosedBy()) continue;
            for (const YAML::Node& entry : pending.list) {
                if (!entry.IsScalar() || entry.Scalar() != e.ClosingId()) continue;
                YAML::Mark mark = entry.Mark();
                return assets::AuthoringError(pending.ctx->FileName(), mark.line + 1, mark.column + 1, e.what());
            }
        }
        return std::nullopt;
    }

    Item* Find(const YAML::Node& node, LoadContext& ctx) {
        std::string id = read::String(node, ctx);
        auto it = byId.find(id);
        if (it == byId.end()) ctx.Fail(node, "no catalogue item with id '" + id + "'");
        return it->second.item;
    }

    // A catalogue entry names a YAML file, a Markdown page or a folder of Markdown pages.
    void ReadCatalogueEntry(const YAML::Node& nameNode, LoadContext& from) {
        std::string name = read::String(nameNode, from);
        engine::TextAsset* asset = nullptr;
        try {
            asset = engine::Resources::Load<engine::TextAsset>(name);
        } catch (const std::exception& e) {
            if (std::filesystem::path folder = engine::Resources::FolderOf(name); !folder.empty()) {
                ReadFolder(folder, 0);
                return;
            }
            from.Fail(nameNode, std::string(e.what()) + "; nor is it a folder of Markdown pages");
        }
        if (asset->SourcePath().extension() == ".md") {
            std::filesystem::path file = asset->SourcePath();
            ReadMarkdownItem(asset->Text(), engine::Resources::Shown(file), file.stem().string(), false, nullptr);
            return;
        }
        ReadCatalogueFile(name, asset);
    }

    void ReadCatalogueFile(const std::string& name, engine::TextAsset* asset) {
        std::string fileName = name + ".yaml";
        if (!asset->SourcePath().empty())
            fileName = engine::Resources::Shown(asset->SourcePath());
        contexts.push_back(std::make_unique<LoadContext>(fileName));
        LoadContext& ctx = *contexts.back();
        sources[&ctx] = &asset->Text();
        YAML::Node root = ParseYaml(asset->Text(), fileName);
        roots.push_back(root);
        if (read::IsNull(root)) return;
        ReadKeys(root, ctx,
                 {{"sections", [&](const YAML::Node& n) { read::Elements(n, ctx, [&](const YAML::Node& e) { Part([&] { ReadItem(e, ctx, true); }); }); }},
                  {"pages", [&](const YAML::Node& n) { read::Elements(n, ctx, [&](const YAML::Node& e) { Part([&] { ReadItem(e, ctx, false); }); }); }}},
                 "a catalogue file");
    }

    void ReadItem(const YAML::Node& node, LoadContext& ctx, bool isSection) {
        if (!node.IsMap()) ctx.Fail(node, isSection ? "expected a section (a map with an id)" : "expected a page (a map with an id)");
        YAML::Node idNode = node["id"];
        if (read::IsNull(idNode)) ctx.Fail(node, "an item needs an id");
        std::string id = read::String(idNode, ctx);
        if (id.empty()) ctx.Fail(idNode, "an item needs an id");
        Item* item = Define(id, isSection, PlaceOf(ctx, idNode), [&](const std::string& m) { ctx.Fail(idNode, m); });
        auto* section = dynamic_cast<SectionItem*>(item);
        auto* page = dynamic_cast<ContentItem*>(item);
        std::vector<std::pair<std::string, KeyReader>> fields = ItemFields(*item, ctx);
        if (section) {
            fields.emplace_back("fillingItems", FillingItems(*section, ctx));
        } else {
            fields.emplace_back("info", [&, page](const YAML::Node& n) {
                read::Elements(n, ctx, [&](const YAML::Node& block) { Part([&] { page->info.push_back(ReadBlock(block, ctx)); }); });
            });
        }
        ReadKeys(node, ctx, fields, isSection ? "a section" : "a page");
    }

    // Resolved once every file is read, so a list may name items defined later.
    KeyReader FillingItems(SectionItem& section, LoadContext& ctx) {
        return [this, &section, &ctx](const YAML::Node& n) {
            if (read::IsNull(n)) return;  // no list: as an empty one
            if (!n.IsSequence()) ctx.Fail(n, "expected a list of item ids");
            lists.push_back({&section, &ctx, n});
        };
    }

    // ---- Markdown pages ----------------------------------------------------------------------

    // A folder of Markdown pages. Each page (NAME.md) is an item, and so is each subfolder,
    // as a section; a section lists its folder's pages and subfolders by file name, unless
    // its index file (index.md, front matter only) lists them (fillingItems). The folder
    // that a catalogue entry names is a section only when it has an index file.
    // Returns the folder's section, or nullptr.
    SectionItem* ReadFolder(const std::filesystem::path& folder, int depth) {
        if (depth > MAX_FOLDER_DEPTH)
            throw assets::AuthoringError(engine::Resources::Shown(folder), 0, 0,
                                         "folders nested deeper than " + std::to_string(MAX_FOLDER_DEPTH) + " levels");
        std::vector<std::filesystem::directory_entry> entries;
        std::error_code error;
        for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator();
             it.increment(error))
            entries.push_back(*it);
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

        SectionItem* section = nullptr;
        bool listed = false;
        std::filesystem::path index = folder / INDEX_FILE;
        if (depth > 0 || std::filesystem::is_regular_file(index, error)) {
            std::string text;
            if (std::filesystem::is_regular_file(index, error)) text = ReadGuideFile(index);
            Item* made = ReadMarkdownItem(text, engine::Resources::Shown(index), folder.filename().string(), true, &listed);
            section = static_cast<SectionItem*>(made);
            if (section->Title.empty()) section->Title = folder.filename().string();
        }
        std::vector<engine::Ref<Item>> children;
        for (const auto& entry : entries) {
            const std::filesystem::path& path = entry.path();
            Part([&] {
                if (entry.is_symlink(error) && entry.is_directory(error))
                    throw assets::AuthoringError(engine::Resources::Shown(path), 0, 0,
                                                 "a link to a folder is not followed; move the folder into the guide");
                Item* child = nullptr;
                if (entry.is_directory(error)) child = ReadFolder(path, depth + 1);
                else if (path.extension() == ".md" && path.filename() != INDEX_FILE)
                    child = ReadMarkdownItem(ReadGuideFile(path), engine::Resources::Shown(path), path.stem().string(), false, nullptr);
                if (child) children.emplace_back(child);
            });
        }
        if (section && !listed) section->FillingItems(std::move(children));
        return section;
    }

    // The bytes of a file of the guide; one that leads out of the guide's folder is refused.
    std::string ReadGuideFile(const std::filesystem::path& file) {
        std::error_code error;
        std::filesystem::path guide = std::filesystem::weakly_canonical(engine::Resources::Directory(), error);
        std::filesystem::path real = std::filesystem::weakly_canonical(file, error);
        std::filesystem::path inside = real.lexically_relative(guide);
        if (error || inside.empty() || *inside.begin() == "..")
            throw assets::AuthoringError(engine::Resources::Shown(file), 0, 0, "the file is a link to a place outside the guide");
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) throw assets::AuthoringError(engine::Resources::Shown(file), 0, 0, "the file cannot be read");
        return std::move(text).str();
    }

    // One Markdown file: a page, or a section's index. Its id is the front matter's `id`, else
    // `defaultId` (the file's or the folder's name). `listed` says whether an index lists
    // its section's children.
    Item* ReadMarkdownItem(const std::string& text, const std::string& fileName, const std::string& defaultId, bool isSection,
                           bool* listed) {
        assets::markdown::Page page = assets::markdown::Read(text, fileName);
        contexts.push_back(std::make_unique<LoadContext>(fileName));
        LoadContext& ctx = *contexts.back();
        YAML::Node front = page.hasFrontMatter ? ParseYaml(page.frontMatter, fileName) : YAML::Node();
        roots.push_back(front);
        bool hasFields = !read::IsNull(front);
        if (hasFields && !front.IsMap()) ctx.Fail(front, "a front matter is a map of fields (id: ..., title: ...)");

        YAML::Node idNode = hasFields ? front["id"] : YAML::Node();
        std::string id = read::IsNull(idNode) ? defaultId : read::String(idNode, ctx);
        LoadReport::Place place = read::IsNull(idNode) ? LoadReport::Place{fileName, 1, 1} : PlaceOf(ctx, idNode);
        auto fail = [&](const std::string& m) { throw assets::AuthoringError(place.file, place.line, place.column, m); };
        if (id.empty()) fail("an item needs an id");
        Item* item = Define(id, isSection, place, fail);

        std::vector<std::pair<std::string, KeyReader>> fields = ItemFields(*item, ctx);
        if (isSection) {
            KeyReader list = FillingItems(static_cast<SectionItem&>(*item), ctx);
            fields.emplace_back("fillingItems", [list, listed](const YAML::Node& n) {
                list(n);
                *listed = true;
            });
        }
        if (hasFields) ReadKeys(front, ctx, fields, isSection ? "a section's index" : "a Markdown page");

        if (isSection && !page.blocks.empty()) {
            const auto& first = page.blocks.front().place;
            throw assets::AuthoringError(fileName, first.line, first.column,
                                         "a section's index holds only its front matter; its text would not be shown");
        }
        auto* content = dynamic_cast<ContentItem*>(item);
        for (const assets::markdown::Block& block : page.blocks)
            Part([&] { content->info.push_back(MarkdownBlock(block, fileName)); });
        return item;
    }

    std::shared_ptr<ContentItem::BaseType> MarkdownBlock(const assets::markdown::Block& block, const std::string& fileName) {
        auto fail = [&](const std::string& m) {
            throw assets::AuthoringError(fileName, block.place.line, block.place.column, m);
        };
        using Kind = assets::markdown::Block::Kind;
        if (block.kind != Kind::Media) {
            if (std::string problem = TooLong(block.text); !problem.empty()) fail(problem);
            for (const assets::markdown::Link& link : block.links) markdownLinks.push_back({fileName, link});
            if (block.kind == Kind::Notice) return std::make_shared<ContentItem::Notice>(block.text);
            return std::make_shared<ContentItem::Description>(block.text);
        }
        // A picture or a video, by the file that the name leads to; an extension may be written.
        std::string name = block.text;
        static const char* const PICTURES[] = {".png", ".jpg", ".jpeg"};
        static const char* const VIDEOS[] = {".mp4", ".webm", ".mkv", ".ogv"};
        std::string extension = std::filesystem::path(name).extension().string();
        bool isPicture = false, isVideo = false;
        for (const char* e : PICTURES) isPicture |= extension == e;
        for (const char* e : VIDEOS) isVideo |= extension == e;
        if (isPicture || isVideo) {
            name.resize(name.size() - extension.size());
        } else {
            for (const char* e : PICTURES) isPicture |= !engine::Resources::FileOf(name + e).empty();
            if (!isPicture)
                for (const char* e : VIDEOS) isVideo |= !engine::Resources::FileOf(name + e).empty();
        }
        if (!isPicture && !isVideo)
            fail("no picture or video named '" + block.text + "' in the guide (looked for " + name +
                 ".png, .jpg, .jpeg, .mp4, .webm, .mkv, .ogv)");
        engine::Object* made = nullptr;
        try {
            if (isPicture) made = engine::Resources::Load<engine::Sprite>(name);
            else made = engine::Resources::Load<engine::VideoClip>(name);
        } catch (const std::exception& e) {
            fail(e.what());
        }
        if (collecting) collecting->media.push_back({{fileName, block.place.line, block.place.column}, name, made});
        if (isPicture) return std::make_shared<ContentItem::Picture>(static_cast<engine::Sprite*>(made));
        return std::make_shared<ContentItem::Video>(static_cast<engine::VideoClip*>(made));
    }

    // A link of a Markdown page leads to an item or to a web address.
    void CheckMarkdownLinks() {
        for (const auto& [file, link] : markdownLinks) {
            Part([&] {
                const std::string& target = link.target;
                if (target.starts_with("http://") || target.starts_with("https://") || byId.count(target)) return;
                throw assets::AuthoringError(file, link.place.line, link.place.column,
                                             "no catalogue item with id '" + target +
                                                 "' (a link leads to an item's id or to an http:// or https:// address)");
            });
        }
    }

    // A new item with a unique id; `fail` reports a duplicate at the id's place.
    template <class Fail>
    Item* Define(const std::string& id, bool isSection, const LoadReport::Place& place, Fail&& fail) {
        if (auto it = byId.find(id); it != byId.end()) fail("the id '" + id + "' is already used at " + it->second.place);
        Item* item;
        if (isSection) {
            auto* section = Make<SectionItem>();
            sections.push_back(section);
            item = section;
        } else {
            item = Make<ContentItem>();
        }
        item->Id = id;
        item->Name(id);
        byId.emplace(id, Defined{item, place.file + ":" + std::to_string(place.line)});
        if (collecting) collecting->items[item] = place;
        settings->catalogueItems.emplace_back(item);
        return item;
    }

    // The fields that sections and pages share, in YAML and in a Markdown front matter.
    std::vector<std::pair<std::string, KeyReader>> ItemFields(Item& item, LoadContext& ctx) {
        return {
            {"id", [](const YAML::Node&) {}},
            {"title", [&](const YAML::Node& n) { item.Title = Text(n, ctx); }},
            {"color", [&](const YAML::Node& n) { item.Color = read::Color(n, ctx); }},
            {"icon", [&](const YAML::Node& n) { item.Icon = static_cast<engine::Sprite*>(Media(n, ctx, read::ResourceKind::Sprite)); }},
            {"image", [&](const YAML::Node& n) { item.Image = static_cast<engine::Sprite*>(Media(n, ctx, read::ResourceKind::Sprite)); }},
            {"hideIconForModer", [&](const YAML::Node& n) { item.HideIconForModer = read::Bool(n, ctx); }},
            {"hideImageForModer", [&](const YAML::Node& n) { item.HideImageForModer = read::Bool(n, ctx); }},
        };
    }

    std::shared_ptr<ContentItem::BaseType> ReadBlock(const YAML::Node& node, LoadContext& ctx) {
        static const char* KINDS = "description, notice, picture or video";
        if (!node.IsMap() || node.size() != 1)
            ctx.Fail(node, std::string("a block is a map with one key: ") + KINDS);
        // Copies: the iterator's pair is a temporary.
        YAML::Node key = node.begin()->first;
        YAML::Node value = node.begin()->second;
        std::string kind = key.Scalar();
        if (kind == "description" || kind == "notice") {
            // A text, or a map of its text and its direction.
            std::string text;
            ui::text::Direction direction = ui::text::Direction::Auto;
            if (value.IsMap()) {
                ReadKeys(value, ctx,
                         {{"text", [&](const YAML::Node& n) { text = BlockText(n, ctx); }},
                          {"direction", [&](const YAML::Node& n) {
                               direction = static_cast<ui::text::Direction>(Choice(n, ctx, {"auto", "ltr", "rtl"}));
                           }}},
                         "a text block");
            } else {
                text = BlockText(value, ctx);
            }
            if (kind == "notice") return std::make_shared<ContentItem::Notice>(std::move(text), direction);
            return std::make_shared<ContentItem::Description>(std::move(text), direction);
        }
        if (kind == "picture")
            return std::make_shared<ContentItem::Picture>(
                static_cast<engine::Sprite*>(Media(value, ctx, read::ResourceKind::Sprite)));
        if (kind == "video")
            return std::make_shared<ContentItem::Video>(
                static_cast<engine::VideoClip*>(Media(value, ctx, read::ResourceKind::VideoClip)));
        ctx.Fail(key, "unknown block '" + kind + "' (known: " + KINDS + ")");
    }

    // Each link to an item must find it. The place is the link's target in the file (found
    // after the text's start, link after link), else the text's start.
    void CheckLinks(const PendingLinks& pending) {
        const std::string_view source = pending.source ? std::string_view(*pending.source) : std::string_view();
        std::size_t from = std::min<std::size_t>(pending.mark.pos < 0 ? 0 : static_cast<std::size_t>(pending.mark.pos), source.size());
        int fromLine = pending.mark.line + 1;  // the line `from` is on
        for (const std::string& target : pending.targets) {
            int line = pending.mark.line + 1, column = pending.mark.column + 1;
            if (const std::size_t found = source.find("](" + target + ")", from); found != std::string_view::npos) {
                const std::size_t at = found + 2;
                fromLine += static_cast<int>(std::count(source.begin() + from, source.begin() + at, '\n'));
                from = at;
                const std::size_t lineStart = source.rfind('\n', at);
                line = fromLine;
                column = static_cast<int>(at - (lineStart == std::string_view::npos ? 0 : lineStart + 1)) + 1;
            }
            if (byId.count(target)) continue;
            Part([&] {
                throw assets::AuthoringError(pending.ctx->FileName(), line, column,
                                             "a link to '" + target + "': no catalogue item with that id");
            });
        }
    }

    // A block's text, within the settings' limit: a text of millions of characters would
    // make every layout of its page slow for no reader's benefit.
    std::string BlockText(const YAML::Node& node, LoadContext& ctx) {
        std::string text = Text(node, ctx);
        std::vector<std::string> targets;
        for (const Contents::TextLink& link : Contents::FindLinks(text))
            if (link.kind == Contents::TextLink::Kind::Item) targets.push_back(link.target);
        if (!targets.empty()) {
            auto source = sources.find(&ctx);
            links.push_back({&ctx, source == sources.end() ? nullptr : source->second, node.Mark(), std::move(targets)});
        }
        if (std::string problem = TooLong(text); !problem.empty()) ctx.Fail(node, problem);
        return text;
    }

    // Why a text block is over the settings' limit; empty when it is not.
    std::string TooLong(const std::string& text) const {
        long long characters = 0;
        for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
        if (characters <= settings->maxTextBlockCharacters) return {};
        return "a text block of " + std::to_string(characters) + " characters; at most " +
               std::to_string(settings->maxTextBlockCharacters) + " are allowed (maxTextBlockCharacters)";
    }

    std::vector<std::pair<std::string, KeyReader>> SettingsFields(AppSettings& s, LoadContext& ctx) {
        auto text = [&ctx](std::string& field) { return [&](const YAML::Node& n) { field = Text(n, ctx); }; };
        auto flag = [&ctx](bool& field) { return [&](const YAML::Node& n) { field = read::Bool(n, ctx); }; };
        auto whole = [&ctx](auto& field, const char* name, long long min, long long max) {
            return [&field, &ctx, name, min, max](const YAML::Node& n) {
                field = static_cast<std::remove_reference_t<decltype(field)>>(IntegerIn(n, ctx, name, min, max));
            };
        };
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
            {"chatHostPort", whole(s.chatHostPort, "chatHostPort", 0, AppSettings::PORT_MAX)},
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
            {"guideHeaderColor", [&](const YAML::Node& n) { s.guideHeaderColor = read::Color(n, ctx); }},
            {"guideTitleColor", [&](const YAML::Node& n) { s.guideTitleColor = read::Color(n, ctx); }},
            {"guideSubtitleColor", [&](const YAML::Node& n) { s.guideSubtitleColor = read::Color(n, ctx); }},
        };
    }

    // A palette of theme colours: token name → colour; tokens not named keep their values.
    static void ReadPalette(ui::ThemeMode mode, const YAML::Node& n, LoadContext& ctx) {
        if (!n.IsMap()) ctx.Fail(n, "a map of theme colours (background: \"#F2F4F7\", text: ...)");
        for (const auto& entry : n) {
            const std::string name = entry.first.Scalar();
            std::optional<int> token = ui::Theme::Find(name);
            if (!token) ctx.Fail(entry.first, "no theme colour named '" + name + "'");
            ui::Theme::Define(mode, *token, assets::read::Color(entry.second, ctx));
        }
    }

    static void ReadMessageColors(AppSettings& s, const YAML::Node& n, LoadContext& ctx) {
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
            auto type = static_cast<AppSettings::SystemMessageInfo::SystemMessageType>(Choice(kv.first, ctx, {"ChatConnecting", "PreferencesNotSaved", "ChatLongMessage"}));
            AppSettings::SystemMessageInfo info;
            ReadKeys(kv.second, ctx,
                     {{"icon", [&](const YAML::Node& v) { info.icon = static_cast<engine::Sprite*>(read::Resource(v, ctx, read::ResourceKind::Sprite)); }},
                      {"color", [&](const YAML::Node& v) {
                           info.color = read::Color(v, ctx);
                           messageColours.push_back({kv.first.Scalar(), info.color, PlaceWithColumn(ctx, v)});
                       }},
                      {"title", [&](const YAML::Node& v) { info.title = Text(v, ctx); }},
                      {"message", [&](const YAML::Node& v) { info.message = Text(v, ctx); }}},
                     "SystemMessageInfo");
            s.systemMessageInfos[type] = info;
        }
    }

    static std::string PlaceWithColumn(const LoadContext& ctx, const YAML::Node& node) {
        return ctx.FileName() + ":" + std::to_string(node.Mark().line + 1) + ":" + std::to_string(node.Mark().column + 1);
    }

    // A system message's colour is its texts' colour on the system-message popup's panel:
    // one that can hardly be read there is worth a warning at its place in the settings.
    void WarnAboutUnreadableMessages() const {
        if (messageColours.empty()) return;
        engine::SceneObject* popup = assets::TemplateLibrary::PopupPrototype(AppSettings::NamePopup::SYSTEM_MESSAGE);
        auto* message = popup ? popup->GetComponent<UI::VelPopUpSystemMessage>() : nullptr;
        if (!message) return;
        const ui::Label* label = message->txtMessage ? message->txtMessage.Get() : message->txtTitle.Get();
        if (!label) return;
        // The authored colours are for the light theme; the dark one shows them adapted.
        const ui::ThemeMode inUse = ui::Theme::Current();
        ui::Theme::Use(ui::ThemeMode::Light);
        const engine::Color panel = BackgroundOf(*label);
        ui::Theme::Use(inUse);
        for (const MessageColour& entry : messageColours) {
            double ratio = ContrastRatio(Over(entry.color, panel), panel);
            if (ratio >= MIN_TEXT_CONTRAST) continue;
            char figure[16];
            std::snprintf(figure, sizeof figure, "%.1f:1", ratio);
            engine::LogWarning(entry.place + ": the text colour " + Hex(entry.color) + " of the system message " + entry.type +
                               " can hardly be read on its panel " + Hex(panel) + " (contrast " + figure + ", at least 3:1 is needed)");
        }
    }

    struct MessageColour {
        std::string type;
        engine::Color color;
        std::string place;
    };
    std::vector<MessageColour> messageColours;

    LoadContext settingsContext;
    AppSettings* settings = nullptr;
    std::vector<engine::Ref<engine::Object>> objects;  // what this load made
    std::vector<std::unique_ptr<LoadContext>> contexts;
    std::vector<YAML::Node> roots;
    std::unordered_map<std::string, Defined> byId;
    std::vector<SectionItem*> sections;
    std::vector<PendingList> lists;
    std::vector<std::pair<std::string, assets::markdown::Link>> markdownLinks;  // with their files
    std::vector<PendingLinks> links;
    std::unordered_map<const LoadContext*, const std::string*> sources;
};

}  // namespace

AppSettings* SettingsLoader::Load(std::string_view yamlText, const std::string& fileName, LoadReport& report) {
    struct Collect {
        explicit Collect(LoadReport& r) { collecting = &r; }
        ~Collect() { collecting = nullptr; }
    } collect(report);
    Build build(fileName);
    try {
        return build.Run(yamlText);
    } catch (const assets::AuthoringError& e) {
        // What no part could contain: the settings file itself does not parse.
        report.problems.push_back(e);
        return nullptr;
    }
}

AppSettings* SettingsLoader::Load(std::string_view yamlText, const std::string& fileName) {
    Build build(fileName);
    return build.Run(yamlText);
}

}  // namespace Vellor
