/*
 * Brings the application up on a running engine by filling the registry of authored types and then
 * building the main scene from it. LoadApplicationScene runs the whole path in order: theme,
 * component types, templates, settings, scene, each step relying on what the earlier ones
 * registered. RegisterApplicationTypes is its second half of the type step and hands the widget,
 * service, chat, settings and search types to their own functions. PrefetchApplicationScene can
 * run earlier and only warms the parsing of the same files.
 */
#include "app/Registration.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/ReadingTheme.h"
#include "app/ExternalServices/Services.h"
#include "app/UI/AppSettingsChat.h"
#include "app/UI/VelPopUpSearch.h"
#include "app/UI/VelPopUpSettings.h"
#include "app/Holders/GuideHeader.h"
#include "app/Holders/MainMenuView.h"
#include "app/Holders/TopBarView.h"
#include "app/Holders/VelButtonOpenChat.h"
#include "assets/Document.h"
#include "assets/Registry.h"
#include "assets/Standard.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <vector>

namespace Vellor {

void RegisterApplicationTypes() {
    // Authored item references (a main-menu button's item) are catalogue ids.
    assets::SetItemResolver([](const std::string& id) -> engine::Object* { return AppSettings::GetItemByID(id); },
                            [](const std::string& id) -> std::string {
                                // Puts an id into words for an error text and tells two mistakes
                                // apart: an item that the catalogue defines but no section leads
                                // to, and an id that is defined nowhere. The list may hold null
                                // entries, so each is tested before its Id is read.
                                for (const auto& item : AppSettings::Catalogued()->catalogueItems)
                                    if (item && item->Id == id)
                                        return "the catalogue item '" + id +
                                               "' is neither in rootItems nor in a section under them, so the guide cannot "
                                               "show it: add it to rootItems in AppSettings.yaml or to a section's fillingItems";
                                return "no catalogue item with id '" + id + "' (no catalogue file defines it)";
                            });

    assets::RegisterComponent<ContentWizard>("ContentWizard");
    assets::RegisterComponent<Holders::MainMenuView>("MainMenuView", [](assets::Fields<Holders::MainMenuView>& f) {
        f.Field("content", &Holders::MainMenuView::content).Field("buttonsByHand", &Holders::MainMenuView::buttonsByHand);
    });
    assets::RegisterComponent<Holders::GuideHeader>("GuideHeader", [](assets::Fields<Holders::GuideHeader>& f) {
        f.Field("txtTitle", &Holders::GuideHeader::txtTitle)
            .Field("txtSubtitle", &Holders::GuideHeader::txtSubtitle)
            .Field("imgHeader", &Holders::GuideHeader::imgHeader);
    });
    assets::RegisterComponent<Holders::VelButtonOpenChat>("VelButtonOpenChat");
    assets::RegisterComponent<Holders::TopBarView>("TopBarView", [](assets::Fields<Holders::TopBarView>& f) {
        f.Field("txtTitle", &Holders::TopBarView::txtTitle)
            .Field("btnGoBack", &Holders::TopBarView::btnGoBack)
            .Field("btnOpenChat", &Holders::TopBarView::btnOpenChat);
    });

    UI::RegisterWidgetTypes();
    ExternalServices::RegisterServicesTypes();
    UI::RegisterChatTypes();
    UI::RegisterSettingsTypes();
    UI::RegisterSearchTypes();
}

void PrefetchApplicationScene(const std::string& sceneResource) {
    // The same template list that LoadApplicationScene walks, plus the scene itself; a change to
    // one list belongs in the other too.
    std::vector<std::string> names = engine::Resources::NamesUnder("Templates", ".yaml");
    names.push_back(sceneResource);
    std::vector<assets::Document::PrefetchFile> files;
    // The try block sits inside the loop, so a name without a file drops only itself and the
    // others are still prefetched.
    for (const std::string& name : names) {
        try {
            std::filesystem::path file = engine::Resources::TextFileOf(name);
            files.push_back({file, engine::Resources::Shown(file)});
        } catch (const std::exception&) {
            // Missing: the load says so where it needs the file.
        }
    }
    assets::Document::Prefetch(std::move(files));
}

void LoadApplicationScene(const std::string& sceneResource) {
    // Comes first so that the palette is already in force when the scene's graphics are built.
    ApplyReadingTheme();
    assets::RegisterStandardComponents();
    RegisterApplicationTypes();
    // The guide's templates and the built-in ones it lacks (engine::Resources' lookup order).
    std::vector<std::string> names = engine::Resources::NamesUnder("Templates", ".yaml");
    // Templates are registered before the settings and the scene are read, since both can name
    // them.
    for (const std::string& name : names) assets::Document::FromResource(name).Register();
    // The settings' own fields now, with the templates they name: a mistake there ends the
    // start once, instead of failing every screen that reads them.
    if (!engine::Resources::FileOf("AppSettings.yaml").empty()) AppSettings::Instance();
    // LoadScene finds the scene by name, so "Main" has to be bound to its resource first.
    assets::RegisterSceneResource("Main", sceneResource);
    engine::SceneManager::LoadScene("Main");
}

}  // namespace Vellor
