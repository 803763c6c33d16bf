// The state of one build of authored objects, as field readers see it.
//
// A custom field reader (Fields<T>::Custom) gets the context to fail at a node's place, to
// learn which object holds the field, and to defer work until every object of the build
// exists (resolving references, for one).
//
//     f.Custom("templates", [](ui::RecyclingListView& list, const YAML::Node& n, assets::LoadContext& ctx) {
//         assets::read::Elements(n, ctx, [&](const YAML::Node& e) {
//             assets::read::ObjectPath(e, ctx, typeid(engine::SceneObject), [&list](engine::SceneObject* o) {
//                 list.AddTemplate(o);
//                 return true;
//             });
//         });
//     });
//
// Threading: main thread only; a context lives for the length of one build.
#pragma once

#include "engine/SceneObject.h"

#include <functional>
#include <string>
#include <vector>

namespace YAML {
class Node;
}

namespace assets {

class LoadContext {
public:
    explicit LoadContext(std::string file) : fileName(std::move(file)) {}
    LoadContext(const LoadContext&) = delete;
    LoadContext& operator=(const LoadContext&) = delete;

    const std::string& FileName() const { return fileName; }
    // The object whose component's field is being read.
    engine::SceneObject* Object() const { return current; }

    // Throws AuthoringError at the node's line and column.
    [[noreturn]] void Fail(const YAML::Node& node, const std::string& problem) const;
    // Runs `work` once every object of the build exists, in the order deferred.
    void Defer(std::function<void()> work) { deferred.push_back(std::move(work)); }

    // The object at `path` seen from `from` (see Registry.h for the forms), or nullptr.
    engine::SceneObject* Resolve(const std::string& path, engine::SceneObject* from) const;

private:
    friend struct Builder;
    std::string fileName;
    engine::SceneObject* current = nullptr;
    std::vector<engine::SceneObject*> roots;  // what root paths start from
    std::vector<std::function<void()>> deferred;
};

}  // namespace assets
