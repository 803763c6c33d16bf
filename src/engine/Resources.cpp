/*
 * Turns resource names into engine objects and finds the files behind them. A load first asks the
 * cache of the current engine run; on a miss it locates a file, builds the object and records its
 * id under kind and full name. Files are sought in the main resources directory first, then, for
 * certain top folders, in the built-in one. Pictures are created from their header alone, with a
 * callback that decodes the pixels later. Sprites are built on the texture load and share its
 * cache entry.
 */
#include "engine/Resources.h"

#include "engine/Engine.h"

#include "engine/ImageDecode.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <utility>

namespace engine {

static_assert(sizeof(Color32) == 4, "Color32 must match the RGBA32 byte layout");

namespace {

enum class Kind { Text, Texture, Sprite, Video };

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Text: return "text";
        case Kind::Texture: return "texture";
        case Kind::Sprite: return "sprite";
        case Kind::Video: return "video clip";
    }
    return "resource";
}

std::initializer_list<const char*> Extensions(Kind kind) {
    static constexpr std::initializer_list<const char*> text = {".yaml", ".yml", ".txt", ".json", ".md"};
    static constexpr std::initializer_list<const char*> image = {".png", ".jpg", ".jpeg"};
    static constexpr std::initializer_list<const char*> video = {".mp4", ".webm", ".mkv", ".ogv"};
    switch (kind) {
        case Kind::Text: return text;
        case Kind::Texture:
        case Kind::Sprite: return image;
        case Kind::Video: return video;
    }
    return {};
}

// The cache of one engine run.
struct Cache {
    std::uint64_t runId = 0;
    // Ids are held instead of pointers, so an object destroyed elsewhere is noticed at lookup and
    // not left dangling. Kind is part of the key because a texture and a sprite can share a name.
    std::map<std::pair<Kind, std::string>, ObjectId> loaded;
    std::map<std::string, float> pixelsPerUnit;  // of each texture decoded scaled down, by name
};
Cache cache;

// Entries from an earlier engine run are dropped here and nowhere else, so a load has to call this
// before it reads or writes the cache. An object already marked for destruction counts as missing,
// and the caller then builds a new one. The cast relies on each Kind being used with a single T.
template <class T>
T* Cached(Kind kind, const std::string& name) {
    if (cache.runId != Engine::RunId()) {
        cache.loaded.clear();
        cache.pixelsPerUnit.clear();
        cache.runId = Engine::RunId();
    }
    auto it = cache.loaded.find({kind, name});
    if (it == cache.loaded.end()) return nullptr;
    Object* object = ObjectDB::Find(it->second);
    if (!object || object->IsDestroyRequested()) {
        cache.loaded.erase(it);
        return nullptr;
    }
    return static_cast<T*>(object);
}

// The object is named after the last part only, while the cache keeps the whole name:
// "ui/icons/star" yields an object called "star".
template <class T>
T* Remember(Kind kind, const std::string& name, T* object) {
    std::string_view base = name;
    if (std::size_t slash = base.rfind('/'); slash != std::string_view::npos) base = base.substr(slash + 1);
    object->Name(std::string(base));
    cache.loaded[{kind, name}] = object->Id();
    return object;
}

// A name that would leave the resources directory (absolute, or with a ".." part).
bool Refused(const std::string& name) {
    std::filesystem::path relative(name);
    // A name such as "ui/" has no filename and is refused. So is one with an embedded NUL, where a
    // system call would stop reading the path early.
    bool refused = name.empty() || name.find('\0') != std::string::npos || relative.has_root_path() ||
                   !relative.has_filename();
    // Compared part by part, so "a/../b" is refused while "a..b" passes.
    for (const auto& part : relative)
        if (part == "..") refused = true;
    return refused;
}

// The file of resource `name`; throws ResourceError when the name is refused or no file exists.
std::filesystem::path Locate(Kind kind, const std::string& name) {
    std::filesystem::path directory = Resources::Directory();
    // The main directory is required even when the file would come from the built-in one.
    if (directory.empty())
        throw ResourceError(name, directory, std::string("cannot load the ") + KindName(kind) + ": no resources directory is set");
    if (Refused(name)) throw ResourceError(name, directory, "the name does not name a file inside the resources directory");

    std::string tried;
    for (const char* extension : Extensions(kind)) {
        if (std::filesystem::path file = Resources::FileOf(name + extension); !file.empty()) return file;
        // Only the first entry carries the name, so the message lists "star.png, .jpg, .jpeg".
        tried += tried.empty() ? name + extension : std::string(", ") + extension;
    }
    throw ResourceError(name, directory, std::string("no ") + KindName(kind) + " of this name (looked for " + tried + ")");
}

struct Decoded {
    Texture2D* texture;
    float pixelsPerUnit;  // keeps the picture's size in units when it was decoded scaled down
};

// The picture's size is read from its header now; its pixels are decoded when it is first
// drawn, so that a guide's pictures cost nothing until a page shows them.
Decoded DecodeTexture(const std::string& name, const std::filesystem::path& file) {
    const std::string shown = Resources::Shown(file);
    std::optional<ImageHeader> header = ReadImageHeader(file);
    DecodedSize size;
    try {
        // Thrown only to reach the handler below, so that an unreadable header and a failure in
        // SizeWhenDecoded end in the same kind of ResourceError.
        if (!header) throw std::runtime_error("not a PNG or JPEG picture");
        size = SizeWhenDecoded(*header);
    } catch (const std::exception& e) {
        throw ResourceError(name, Resources::Directory(), "cannot decode " + shown + ": " + e.what());
    }
    // A picture 4000 wide decoded at 2000 gets 100 * 2000 / 4000 = 50 pixels per unit, and 2000 /
    // 50 is the same 40 units as 4000 / 100.
    float pixelsPerUnit = 100.0f * static_cast<float>(size.width) / static_cast<float>(header->width);
    // The callback outlives this function, so it captures copies. Its failures surface when the
    // pixels are needed, not from Load.
    auto* texture = Engine::Current().New<Texture2D>(size.width, size.height, [file, shown, size] {
        DecodedImage image;
        try {
            image = DecodeImage(file);
        } catch (const std::exception& e) {
            throw std::runtime_error("cannot decode " + shown + ": " + e.what());
        }
        // The texture was created with the size from the header; if the file was replaced in
        // between, its pixels would no longer fit.
        if (image.width != size.width || image.height != size.height)
            throw std::runtime_error("cannot decode " + shown + ": it changed since it was loaded");
        return std::move(image.pixels);
    });
    texture->Apply();
    return {texture, pixelsPerUnit};
}

}  // namespace

// The base class is initialised first, so the message is built from both parameters before the
// members move them away.
ResourceError::ResourceError(std::string resourceName, std::filesystem::path resourcesDirectory, const std::string& reason)
    : std::runtime_error("resource \"" + resourceName + "\": " + reason + " (resources directory: " +
                         (resourcesDirectory.empty() ? std::string("none") : resourcesDirectory.string()) + ")"),
      name(std::move(resourceName)),
      directory(std::move(resourcesDirectory)) {}

std::string Resources::Shown(const std::filesystem::path& file) {
    Engine* engine = Engine::TryCurrent();
    std::filesystem::path builtIn = engine ? engine->Options().builtInResourcesDirectory : std::filesystem::path{};
    for (const std::filesystem::path& directory : {Directory(), builtIn}) {
        if (directory.empty()) continue;
        // Purely textual, without touching the disk. A result starting with ".." lies outside this
        // directory, so the next is tried; a file under neither is shown with its path as given.
        std::filesystem::path relative = file.lexically_relative(directory);
        if (!relative.empty() && *relative.begin() != "..") return relative.string();
    }
    return file.string();
}

std::filesystem::path Resources::Directory() {
    Engine* engine = Engine::TryCurrent();
    return engine ? engine->Options().resourcesDirectory : std::filesystem::path{};
}

namespace {

// The built-in directory, when `relative` starts with one of the built-in folders.
std::filesystem::path BuiltInFor(const std::filesystem::path& relative) {
    Engine* engine = Engine::TryCurrent();
    // An empty path has no first part to dereference below, hence the check.
    if (!engine || engine->Options().builtInResourcesDirectory.empty() || relative.empty()) return {};
    std::string first = relative.begin()->string();
    for (const std::string& folder : engine->Options().builtInFolders)
        if (folder == first) return engine->Options().builtInResourcesDirectory;
    return {};
}

}  // namespace

std::filesystem::path Resources::FileOf(std::string_view fileName) {
    std::filesystem::path relative(fileName);
    std::error_code error;
    // The main directory comes first, so a file there takes the place of a built-in one of the
    // same name.
    for (const std::filesystem::path& directory : {Directory(), BuiltInFor(relative)}) {
        if (directory.empty()) continue;
        std::filesystem::path file = directory / relative;
        if (std::filesystem::is_regular_file(file, error)) return file;
    }
    return {};
}

std::filesystem::path Resources::FolderOf(std::string_view name) {
    // Trailing slashes go first because Refused rejects a name without a filename: "ui/" becomes
    // "ui". A lone "/" is kept and then refused as a root. Built-in folders are not consulted
    // here.
    std::string wanted(name);
    while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
    std::filesystem::path directory = Directory();
    if (directory.empty() || Refused(wanted)) return {};
    std::error_code error;
    std::filesystem::path folder = directory / wanted;
    return std::filesystem::is_directory(folder, error) ? folder : std::filesystem::path{};
}

std::vector<std::string> Resources::NamesUnder(std::string_view folder, std::string_view extension) {
    std::vector<std::string> names;
    std::error_code error;
    for (const std::filesystem::path& directory : {Directory(), BuiltInFor(std::filesystem::path(folder))}) {
        if (directory.empty() || !std::filesystem::is_directory(directory / folder, error)) continue;
        // An error ends the walk of this directory without throwing; names gathered so far are
        // kept.
        for (auto it = std::filesystem::recursive_directory_iterator(directory / folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file(error) && it->path().extension() == extension)
                names.push_back(it->path().lexically_relative(directory).replace_extension().generic_string());
        }
    }
    // Directory order is unspecified, and unique drops only neighbours, so sorting must come
    // first. A name present in both directories is then listed once.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::filesystem::path Resources::TextFileOf(std::string_view name) { return Locate(Kind::Text, std::string(name)); }

template <>
TextAsset* Resources::Load<TextAsset>(std::string_view view) {
    std::string name(view);
    if (auto* found = Cached<TextAsset>(Kind::Text, name)) return found;
    std::filesystem::path file = Locate(Kind::Text, name);
    // Binary mode keeps the bytes as they are, line endings included.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ResourceError(name, Directory(), "cannot read " + Shown(file));
    std::ostringstream text;
    text << in.rdbuf();
    return Remember(Kind::Text, name, Engine::Current().New<TextAsset>(std::move(text).str(), file));
}

template <>
Texture2D* Resources::Load<Texture2D>(std::string_view view) {
    std::string name(view);
    if (auto* found = Cached<Texture2D>(Kind::Texture, name)) return found;
    std::filesystem::path file = Locate(Kind::Texture, name);
    Decoded decoded = DecodeTexture(name, file);
    cache.pixelsPerUnit[name] = decoded.pixelsPerUnit;
    return Remember(Kind::Texture, name, decoded.texture);
}

template <>
Sprite* Resources::Load<Sprite>(std::string_view view) {
    std::string name(view);
    if (auto* found = Cached<Sprite>(Kind::Sprite, name)) return found;
    // This must precede the lookup below, since loading the texture is what records its pixels per
    // unit. A missing picture is therefore reported as a missing texture, not a sprite.
    Texture2D* texture = Load<Texture2D>(name);
    // Measured in decoded pixels, not those of the file, which is why the matching scaled pixels
    // per unit has to go with it.
    engine::Rect whole{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    auto scaled = cache.pixelsPerUnit.find(name);
    float pixelsPerUnit = scaled == cache.pixelsPerUnit.end() ? 100.0f : scaled->second;
    return Remember(Kind::Sprite, name, Engine::Current().New<Sprite>(texture, whole, Vector2{0.5f, 0.5f}, pixelsPerUnit));
}

template <>
VideoClip* Resources::Load<VideoClip>(std::string_view view) {
    std::string name(view);
    if (auto* found = Cached<VideoClip>(Kind::Video, name)) return found;
    std::filesystem::path file = Locate(Kind::Video, name);
    // The clip is handed just the path; unlike for text, no content is read here.
    return Remember(Kind::Video, name, Engine::Current().New<VideoClip>(file));
}

}  // namespace engine
