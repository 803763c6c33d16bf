// The application's component types, registered with the authored-data registry so that the
// scene, the templates and the popups can use them by name.
//
//     Vellor::RegisterApplicationTypes();     // once per process, before any file is loaded
//     Vellor::LoadApplicationScene();         // or all of it: types, templates, the main scene
//
// Also installs the catalogue lookup for authored item references (an item id in a field
// reads as AppSettings::GetItemByID of it). Registering again replaces the entries.
//
// Threading: main thread only.
#pragma once

#include <string>

namespace Vellor {

void RegisterApplicationTypes();

// Starts the application on the running engine: registers the standard and the application
// types, the templates and popups of every file under the resources' Templates/ folder (in
// name order; with the built-in files the guide lacks, see engine::Resources), reads the
// settings when there are any (their own fields; the catalogue may go on on a worker), then
// loads the scene resource `sceneResource` as the scene "Main". Errors in the authored data
// throw (assets::AuthoringError and the like), naming file and line: a mistake of the
// settings before any screen is built on them.
void LoadApplicationScene(const std::string& sceneResource = "Scenes/Main");
// Starts parsing the files LoadApplicationScene builds from on a worker, so that a start can
// open its window meanwhile.
void PrefetchApplicationScene(const std::string& sceneResource = "Scenes/Main");

namespace UI {
// The widget and popup types (their own list).
void RegisterWidgetTypes();
}  // namespace UI

}  // namespace Vellor
