// A running engine with a master canvas, the navigation controller and a record of the game
// events broadcast, for the tests of the wizard and the screens.
#pragma once

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/Contents/Item.h"
#include "engine/Engine.h"
#include "flow/GameEvents.h"
#include "flow/MasterCanvas.h"
#include "support/FrameFixture.h"
#include "ui/Canvas.h"
#include "ui/RectTransform.h"

#include <string>
#include <vector>

namespace vtest {

class NavigationFixture : public FrameFixture {
protected:
    NavigationFixture() {
        canvas = ui::CreateUiObject("MasterCanvas");
        canvas->AddComponent<ui::Canvas>();
        canvas->AddComponent<flow::MasterCanvas>();
        flow::GameEvents::AddListener([this](const flow::GameEventMessage& m) { events.push_back(m.EventName()); });
        // The controller reads nothing else of the settings; a bare asset with a chat host
        // (the chat buttons show only then) stands in for the file.
        settings = engine::Engine::Current().New<AppSettings>();
        settings->chatHostName = "127.0.0.1";
        AppSettings::UseInstance(settings);
        wizard = ContentWizard::Instance();
    }

    AppSettings* settings = nullptr;

    template <class T>
    T* NewItem(const std::string& id, const std::string& title = "") {
        T* item = engine::Engine::Current().New<T>();
        item->Id = id;
        item->Title = title;
        return item;
    }

    // The main menu's first finished show: the controller's set-up runs and it unlocks.
    void Unlock() { wizard->OnFinishShow.Execute(); }
    void Click(Vellor::Contents::Item* item) { wizard->OnBtnClick.Execute(engine::Ref<Vellor::Contents::Item>(item)); }
    // The events broadcast since the last call, without those the test sent itself.
    std::vector<std::string> TakeEvents() {
        std::vector<std::string> taken;
        for (auto& e : events)
            if (e != AppSettings::EVENT_GO_BACK && e != AppSettings::EVENT_OPEN_CHAT) taken.push_back(e);
        events.clear();
        return taken;
    }

    engine::SceneObject* canvas = nullptr;
    ContentWizard* wizard = nullptr;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

}  // namespace vtest
