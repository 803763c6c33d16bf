// Named resources: files under the resources directory (EngineOptions::resourcesDirectory),
// loaded by name without their extension.
//
//     auto* settings = engine::Resources::Load<engine::TextAsset>("AppSettings");   // AppSettings.yaml
//     auto* cat = engine::Resources::Load<engine::Sprite>("Pictures/cat");          // Pictures/cat.png
//
// What each type is made from, the first existing extension winning:
//   TextAsset          name.yaml, name.yml, name.txt, name.json, name.md (the bytes as they are)
//   Texture2D, Sprite  name.png, name.jpg, name.jpeg (decoded into RGBA; the sprite covers
//                      the whole image, pivot at the centre, 100 pixels per unit)
//   VideoClip          name.mp4, name.webm, name.mkv, name.ogv (only checked to exist)
// Lookup order: the resources directory first; then, for a name whose first folder is one
// of EngineOptions::builtInFolders ("Scenes", "Templates"), the built-in resources directory.
// A name may have subfolders ("Pictures/cat"); one that would leave the directory
// (absolute, or with a ".." part) is refused. Loaded objects are cached by name for the
// engine run (a sprite and the texture of the same name share that texture); a cached
// object that was destroyed is loaded again. Every failure throws ResourceError naming
// the resource and the directory.
//
// Threading: main thread only, with an engine running (it owns the loaded objects); but
// Directory, FileOf, FolderOf, TextFileOf and Shown read only the running engine's fixed
// options and the file system, so a worker may call them while the engine runs (it joins
// its workers before it goes).
#pragma once

#include "engine/Assets.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ResourceError : public std::runtime_error {
public:
    ResourceError(std::string name, std::filesystem::path directory, const std::string& reason);
    const std::string& Name() const { return name; }
    const std::filesystem::path& Directory() const { return directory; }

private:
    std::string name;
    std::filesystem::path directory;
};

class Resources {
public:
    // Defined for TextAsset, Texture2D, Sprite and VideoClip.
    template <class T>
    static T* Load(std::string_view name);

    // The resources directory of the running engine (empty when none is set).
    static std::filesystem::path Directory();

    // The file `fileName` (a relative name with its extension, "Scenes/Main.yaml") in the
    // lookup order above; empty when neither directory has it.
    static std::filesystem::path FileOf(std::string_view fileName);
    // The folder `name` ("pages") inside the resources directory (never the built-in one);
    // empty when there is none or the name would leave the directory.
    static std::filesystem::path FolderOf(std::string_view name);
    // The resource names (relative, without extension, '/'-separated) of the files ending in
    // `extension` anywhere under `folder`, from both directories of the lookup order, each
    // name once, sorted.
    static std::vector<std::string> NamesUnder(std::string_view folder, std::string_view extension);
    // The file that Load<TextAsset>(name) reads, without reading it (another thread may);
    // fails as Load does when there is none.
    static std::filesystem::path TextFileOf(std::string_view name);
    // How messages name `file`: relative to the resources directory (or the built-in one)
    // when it is inside it ("Catalogue/Guide.yaml"), as it is otherwise.
    static std::string Shown(const std::filesystem::path& file);
};

template <> TextAsset* Resources::Load<TextAsset>(std::string_view name);
template <> Texture2D* Resources::Load<Texture2D>(std::string_view name);
template <> Sprite* Resources::Load<Sprite>(std::string_view name);
template <> VideoClip* Resources::Load<VideoClip>(std::string_view name);

}  // namespace engine
