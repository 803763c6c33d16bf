#include "app/Registration.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/ReadingTheme.h"
#include "app/ExternalServices/Services.h"
#include "app/UI/AppSettingsChat.h"
#include "app/UI/VelPopUpSettings.h"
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

#include <algorithm>
#include <filesystem>
#include <vector>

namespace Vellor {

void RegisterApplicationTypes() {
    // Authored item references (a main-menu button's item) are catalogue ids.
    assets::SetItemResolver([](const std::string& id) -> engine::Object* { return AppSettings::GetItemByID(id); },
                            [](const std::string& id) -> std::string {
                                for (const auto& item : AppSettings::Instance()->catalogueItems)
                                    if (item && item->Id == id)
                                        return "the catalogue item '" + id +
                                               "' is neither in rootItems nor in a section under them, so the guide cannot "
                                               "show it: add it to rootItems in AppSettings.yaml or to a section's fillingItems";
                                return "no catalogue item with id '" + id + "' (no catalogue file defines it)";
                            });

    assets::RegisterComponent<ContentWizard>("ContentWizard");
    assets::RegisterComponent<Holders::MainMenuView>("MainMenuView");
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
}

void LoadApplicationScene(const std::string& sceneResource) {
    ApplyReadingTheme();
    assets::RegisterStandardComponents();
    RegisterApplicationTypes();
    std::filesystem::path templates = engine::Resources::Directory() / "Templates";
    std::vector<std::string> names;
    if (std::filesystem::is_directory(templates))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(templates))
            if (entry.is_regular_file() && entry.path().extension() == ".yaml")
                names.push_back(entry.path().lexically_relative(engine::Resources::Directory()).replace_extension().generic_string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) assets::Document::FromResource(name).Register();
    assets::RegisterSceneResource("Main", sceneResource);
    engine::SceneManager::LoadScene("Main");
}

}  // namespace Vellor
