// Reads the settings document and the catalogue files it names into a new AppSettings.
// AppSettings::Load is the way in; this header exists so the loader has a unit of its own.
//
// Settings keys are the field names of AppSettings; `catalogue` names the catalogue files
// (resource names). A catalogue file holds `sections` and `pages`, each item with a unique
// `id`; lists (`fillingItems`, the settings' `rootItems`) refer to items by id, so one item
// may appear in several lists. Every problem throws assets::AuthoringError at its file, line
// and column; a section cycle throws Vellor::Contents::CatalogueCycleError naming it.
//
// Threading: main thread only, with an engine running (it owns what is made).
#pragma once

#include <string>
#include <string_view>

class AppSettings;

namespace Vellor {

class SettingsLoader {
public:
    static AppSettings* Load(std::string_view yamlText, const std::string& fileName);
};

}  // namespace Vellor
