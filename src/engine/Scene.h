// Scenes and their loading.
//
// A scene is a set of root scene objects. Loading a scene (LoadSceneMode::Single) destroys
// every object of the loaded scenes that is not persistent, raises the unloaded event for
// each of them, builds the new scene with the builder registered under its name, and raises
// the loaded event. Persistent objects live in a scene of their own that is never unloaded.
//
// Threading: main thread only.
#pragma once

#include "engine/Event.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

struct Scene {
    int handle = 0;  // 0: no scene
    std::string name;
    friend bool operator==(const Scene& a, const Scene& b) { return a.handle == b.handle; }
    bool IsValid() const { return handle != 0; }
};

enum class LoadSceneMode { Single, Additive };

class SceneManager {
public:
    using Builder = std::function<void(const Scene&)>;

    // Makes an empty loaded scene; the first one made becomes the active scene.
    static Scene CreateScene(std::string name);
    static Scene ActiveScene();
    static void SetActiveScene(const Scene& scene);
    static std::vector<Scene> LoadedScenes();  // the persistent scene not included

    // Registers what builds the scene `name` when it is loaded.
    static void RegisterBuilder(std::string name, Builder builder);
    // Loads `name` (fails with a runtime error naming it when no builder is registered).
    // The destruction of the replaced scenes' objects runs at once, hooks included.
    static Scene LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);

    static Event<const Scene&, LoadSceneMode>& SceneLoaded();
    static Event<const Scene&>& SceneUnloaded();
};

}  // namespace engine
