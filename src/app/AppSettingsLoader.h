// Reads the settings document and the catalogue files it names into a new AppSettings.
// AppSettings::Load is the way in; this header exists so the loader has a unit of its own.
//
// Settings keys are the field names of AppSettings; `catalogue` names the catalogue files
// (resource names). A catalogue file holds `sections` and `pages`, each item with a unique
// `id`; lists (`fillingItems`, the settings' `rootItems`) refer to items by id, so one item
// may appear in several lists. Every problem throws assets::AuthoringError at its file, line
// and column; a section cycle throws Vellor::Contents::CatalogueCycleError naming it.
//
// With a LoadReport the load does not stop at the first problem: each field, item, block,
// list entry and catalogue file that fails is recorded and left out, and the load goes on
// (a checker reports them all at once). The report also says where each item is written.
//
// Threading: main thread only, with an engine running (it owns what is made), but for
// SettingsLoad's steps that say otherwise.
#pragma once

#include "assets/AuthoringError.h"
#include "engine/Tasks.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class AppSettings;

namespace engine {
class Object;
}
namespace Vellor::Contents {
class Item;
struct CompiledCatalogue;
}

namespace Vellor {

struct LoadReport {
    struct Place {
        std::string file;
        int line = 0, column = 0;
    };
    std::vector<assets::AuthoringError> problems;  // in the order met
    std::unordered_map<const Contents::Item*, Place> items;  // where each item's id is written
    // Each picture and video a field or block names, with the place of the name.
    struct Media {
        Place place;
        std::string name;  // the resource name as written
        const engine::Object* object;
    };
    std::vector<Media> media;
};

// A load in steps, so that the catalogue files can be read off the main thread:
//
//     SettingsLoad load("AppSettings.yaml", cacheFile);
//     AppSettings* s = load.Begin(text);   // main: the settings' own fields; no items yet
//     load.ReadCatalogue();                // any thread: the files into records (or the cache)
//     load.Finish();                       // main: the items, rootItems, the checks
//     load.WriteCache();                   // any thread, after a clean Finish
//
// Begin throws for problems of the settings' own fields; a plain load would have reported a
// problem of the catalogue first, so a caller after the plain load's message loads plainly
// then. ReadCatalogue and Finish throw what a plain load throws for the catalogue. The
// cache file (empty: none) holds the records of the last clean load; one that does not
// belong to these very files, or is damaged, is not used and is written again.
// After a failure, Abandon destroys what the load made.
class SettingsLoad {
public:
    SettingsLoad(const std::string& fileName, std::filesystem::path cacheFile);
    ~SettingsLoad();
    AppSettings* Begin(std::string_view yamlText);
    // Stops with std::runtime_error soon after `cancel` is cancelled (the engine's stop).
    void ReadCatalogue(engine::CancellationToken cancel = {});
    AppSettings* Finish();
    void WriteCache();
    void Abandon();
    // After ReadCatalogue: the records came from the cache file.
    bool CatalogueFromCache() const;
    // Between ReadCatalogue and Finish: the records (on the thread that read them), and the
    // ids that rootItems names (nullptr / empty when the settings name no catalogue).
    const Contents::CompiledCatalogue* Records() const;
    std::vector<std::string> RootIds() const;

private:
    struct Steps;
    std::unique_ptr<Steps> steps;
};

class SettingsLoader {
public:
    static AppSettings* Load(std::string_view yamlText, const std::string& fileName);
    // Records every problem in `report` instead of throwing (see above).
    static AppSettings* Load(std::string_view yamlText, const std::string& fileName, LoadReport& report);
};

}  // namespace Vellor
