#include "engine/Resources.h"

#include "engine/Engine.h"

#include <SDL.h>
#include <SDL_image.h>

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
    static constexpr std::initializer_list<const char*> text = {".yaml", ".yml", ".txt", ".json"};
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
    std::map<std::pair<Kind, std::string>, ObjectId> loaded;
};
Cache cache;

template <class T>
T* Cached(Kind kind, const std::string& name) {
    if (cache.runId != Engine::RunId()) {
        cache.loaded.clear();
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

template <class T>
T* Remember(Kind kind, const std::string& name, T* object) {
    std::string_view base = name;
    if (std::size_t slash = base.rfind('/'); slash != std::string_view::npos) base = base.substr(slash + 1);
    object->Name(std::string(base));
    cache.loaded[{kind, name}] = object->Id();
    return object;
}

// The file of resource `name`; throws ResourceError when the name is refused or no file exists.
std::filesystem::path Locate(Kind kind, const std::string& name) {
    std::filesystem::path directory = Resources::Directory();
    if (directory.empty())
        throw ResourceError(name, directory, std::string("cannot load the ") + KindName(kind) + ": no resources directory is set");
    std::filesystem::path relative(name);
    bool refused = name.empty() || name.find('\0') != std::string::npos || relative.has_root_path() ||
                   !relative.has_filename();
    for (const auto& part : relative)
        if (part == "..") refused = true;
    if (refused) throw ResourceError(name, directory, "the name does not name a file inside the resources directory");

    std::string tried;
    for (const char* extension : Extensions(kind)) {
        std::filesystem::path file = directory / (name + extension);
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) return file;
        tried += tried.empty() ? name + extension : std::string(", ") + extension;
    }
    throw ResourceError(name, directory, std::string("no ") + KindName(kind) + " of this name (looked for " + tried + ")");
}

void InitImageDecoders() {
    static std::once_flag once;
    std::call_once(once, [] { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); });
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Texture2D* DecodeTexture(const std::string& name, const std::filesystem::path& file) {
    InitImageDecoders();
    Surface decoded(IMG_Load(file.c_str()));
    if (!decoded) throw ResourceError(name, Resources::Directory(), "cannot decode " + file.string() + ": " + IMG_GetError());
    Surface rgba(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) throw ResourceError(name, Resources::Directory(), "cannot convert " + file.string() + ": " + SDL_GetError());
    int width = rgba->w, height = rgba->h;
    if (width < 1 || height < 1 || width > Texture2D::MAX_SIZE || height > Texture2D::MAX_SIZE)
        throw ResourceError(name, Resources::Directory(),
                            file.string() + " is " + std::to_string(width) + "x" + std::to_string(height) +
                                " pixels; at most " + std::to_string(Texture2D::MAX_SIZE) + " per side are supported");

    std::vector<Color32> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (SDL_MUSTLOCK(rgba.get())) SDL_LockSurface(rgba.get());
    const auto* source = static_cast<const std::uint8_t*>(rgba->pixels);
    for (int y = 0; y < height; ++y)
        std::memcpy(&pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)],
                    source + static_cast<std::ptrdiff_t>(y) * rgba->pitch, static_cast<std::size_t>(width) * 4);
    if (SDL_MUSTLOCK(rgba.get())) SDL_UnlockSurface(rgba.get());

    auto* texture = Engine::Current().New<Texture2D>(width, height, std::move(pixels));
    texture->Apply();
    return texture;
}

}  // namespace

ResourceError::ResourceError(std::string resourceName, std::filesystem::path resourcesDirectory, const std::string& reason)
    : std::runtime_error("resource \"" + resourceName + "\": " + reason + " (resources directory: " +
                         (resourcesDirectory.empty() ? std::string("none") : resourcesDirectory.string()) + ")"),
      name(std::move(resourceName)),
      directory(std::move(resourcesDirectory)) {}

std::filesystem::path Resources::Directory() {
    Engine* engine = Engine::TryCurrent();
    return engine ? engine->Options().resourcesDirectory : std::filesystem::path{};
}

template <>
TextAsset* Resources::Load<TextAsset>(std::string_view view) {
    std::string name(view);
    if (auto* found = Cached<TextAsset>(Kind::Text, name)) return found;
    std::filesystem::path file = Locate(Kind::Text, name);
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ResourceError(name, Directory(), "cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return Remember(Kind::Text, name, Engine::Current().New<TextAsset>(std::move(text).str(), file));
}

template <>
Texture2D* Resources::Load<Texture2D>(std::string_view view) {
    std::string name(view);
    if (auto* found = Cached<Texture2D>(Kind::Texture, name)) return found;
    std::filesystem::path file = Locate(Kind::Texture, name);
    return Remember(Kind::Texture, name, DecodeTexture(name, file));
}

template <>
Sprite* Resources::Load<Sprite>(std::string_view view) {
    std::string name(view);
    if (auto* found = Cached<Sprite>(Kind::Sprite, name)) return found;
    Texture2D* texture = Load<Texture2D>(name);
    engine::Rect whole{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    return Remember(Kind::Sprite, name, Engine::Current().New<Sprite>(texture, whole));
}

template <>
VideoClip* Resources::Load<VideoClip>(std::string_view view) {
    std::string name(view);
    if (auto* found = Cached<VideoClip>(Kind::Video, name)) return found;
    std::filesystem::path file = Locate(Kind::Video, name);
    return Remember(Kind::Video, name, Engine::Current().New<VideoClip>(file));
}

}  // namespace engine
