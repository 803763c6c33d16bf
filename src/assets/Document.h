// Authored files: scenes, templates (prefabs) and popups written in YAML.
//
//     auto doc = assets::Document::FromResource("Scenes/Main");     // Scenes/Main.yaml
//     doc.Register();                        // its templates and popups become available
//     auto roots = doc.Build();              // its objects, in the active scene
//
//     const assets::Template& row = assets::TemplateLibrary::Get("TextBlock");
//     engine::SceneObject* block = row.Instantiate(content->GetTransform());
//
//     assets::RegisterSceneResource("Main", "Scenes/Main");   // SceneManager::LoadScene("Main") builds it
//
// A file is a map with up to three lists (the format is in docs/authoring.md):
//   objects     root objects, built by Build (a scene's content)
//   templates   objects built on demand by code, by name (TemplateLibrary)
//   popups      popup templates, registered in the popup database under their names
// Each object has a name and may have `active`, `hidden`, a placement (`rect` for canvas
// elements, `position`/`rotation`/`scale` otherwise), `components` (each with its `type`
// and authored fields, see Registry.h) and `children`; `template: Name` builds that
// template in its place, the rest of the entry then adjusting it (a component of a type
// the template already has is edited, not added again).
//
// Building: every object of one build is made inactive first, its fields are set and its
// references resolved, and only then are the roots given their authored active state, so
// a component's OnCreate sees its authored fields. A failure throws AuthoringError with the
// file, line and column, and destroys what the failed build had made.
//
// Parsing a document checks the YAML and its outline; objects, components and fields are
// checked as they are built (a template at its first instantiation).
//
// A program that knows which files it will build first can have them parsed on a worker
// thread meanwhile (Document::Prefetch, called on the main thread); FromResource then takes
// the parse of a file whose text is still the text that was parsed, once. A file whose
// parse failed is parsed again where it is used, so that its error is thrown there.
//
// Threading: main thread only; building needs a running engine.
#pragma once

#include "engine/SceneObject.h"
#include "engine/Transform.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace assets {

struct Source;

class Template {
public:
    const std::string& Name() const;
    const std::string& FileName() const;
    // A new copy under `parent`. WorldPositionStays::No takes the authored placement as
    // relative to `parent`; Yes takes it as a world placement and keeps it there.
    engine::SceneObject* Instantiate(engine::Transform* parent = nullptr,
                                     engine::WorldPositionStays stays = engine::WorldPositionStays::No) const;

private:
    friend class Document;
    friend struct Builder;
    Template(std::shared_ptr<const Source> source, std::size_t index, bool popup);
    std::shared_ptr<const Source> source;
    std::size_t index;
    bool popup;
    std::string name;
};

class Document {
public:
    // Parses `text`; `fileName` is how errors name it.
    static Document Parse(std::string_view text, std::string fileName);
    // Reads the text resource `name` (engine::Resources; errors name its path).
    static Document FromResource(std::string_view name);
    // Starts parsing `files` (each with how errors name it) on a worker, in this order.
    struct PrefetchFile {
        std::filesystem::path path;
        std::string fileName;
    };
    static void Prefetch(std::vector<PrefetchFile> files);
    // Waits for the prefetch under way and forgets the parses not taken. A program calls it
    // before it returns from main: a worker must not outlive the libraries it uses.
    static void EndPrefetches();

    const std::string& FileName() const;

    // Builds the `objects` under `parent` (the scene root when nullptr); returns the roots.
    std::vector<engine::SceneObject*> Build(engine::Transform* parent = nullptr) const;
    std::vector<Template> Templates() const;
    std::vector<Template> Popups() const;
    // Adds the templates to the TemplateLibrary and the popups to the popup database
    // (both for this engine run; a name registered again replaces the earlier one).
    void Register() const;

private:
    explicit Document(std::shared_ptr<const Source> parsed) : source(std::move(parsed)) {}
    std::shared_ptr<const Source> source;
};

// The templates of the documents registered in this engine run, by name.
class TemplateLibrary {
public:
    static void Add(const Template& t);
    static const Template* Find(std::string_view name);
    // Fails with a runtime error naming the template when there is none.
    static const Template& Get(std::string_view name);
    // An inert copy of the template for code that clones objects itself (pools clone a
    // prefab with engine::SceneObject::Instantiate): built once per engine run under a
    // hidden, inactive, persistent root, so its components are never created; clones
    // placed under an active parent are. Fails as Get does.
    static engine::SceneObject* Prototype(std::string_view name);
    // The same for a registered popup template (Document::Register adds them), so that
    // its authored look can be read without showing it; nullptr when there is none.
    static void AddPopup(const Template& t);
    static engine::SceneObject* PopupPrototype(std::string_view name);
};

// Loading the scene `sceneName` (engine::SceneManager::LoadScene) registers the document's
// templates and popups and builds its objects in the new scene.
void RegisterScene(std::string sceneName, Document document);
// As RegisterScene, reading the resource when the scene is loaded (so edits to the file
// show at the next load).
void RegisterSceneResource(std::string sceneName, std::string resourceName);

}  // namespace assets
