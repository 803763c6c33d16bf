// What the catalogue-screen benchmarks share: an engine run on a manual clock with the
// shipped widget templates registered, a settings asset pointing at them, a master canvas,
// and the fonts opened (the main menu has text long before a list or a page is shown, so
// opening them is not part of filling a screen).
//
// Frame() advances the clock by one step, runs a frame and builds its draw list (the walk a
// window pays for every frame it draws), and returns the wall time that took.
#pragma once

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/Registration.h"
#include "app/UI/VelButton.h"
#include "app/UI/VelPicture.h"
#include "app/UI/VelTextContent.h"
#include "app/UI/VelVideo.h"
#include "assets/Document.h"
#include "assets/Standard.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "flow/MasterCanvas.h"
#include "ui/Canvas.h"
#include "ui/DrawList.h"
#include "ui/Graphic.h"
#include "ui/Layout.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

#include <chrono>
#include <filesystem>
#include <memory>

namespace bench {

inline std::filesystem::path ShippedResources() {
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "resources";
}

template <class T>
T* Prototype(const char* name) {
    return assets::TemplateLibrary::Prototype(name)->GetComponent<T>();
}

struct ScreenScene {
    engine::ManualClock clock;
    std::unique_ptr<engine::Engine> running;
    engine::SceneObject* canvas = nullptr;
    ui::DrawList drawList;

    ScreenScene() {
        running = std::make_unique<engine::Engine>(engine::EngineOptions{.clock = &clock, .resourcesDirectory = ShippedResources()});
        ui::Screen::SetSize(1080, 1920);
        assets::RegisterStandardComponents();
        Vellor::UI::RegisterWidgetTypes();
        assets::Document::FromResource("Templates/Widgets").Register();

        auto* settings = running->New<AppSettings>();
        settings->prefabAppButton = Prototype<Vellor::UI::VelButton>("VelButton");
        settings->prefabDescription = Prototype<Vellor::UI::VelDescription>("VelDescription");
        settings->prefabNotice = Prototype<Vellor::UI::VelNotice>("VelNotice");
        settings->prefabPicture = Prototype<Vellor::UI::VelPicture>("VelPicture");
        settings->prefabVideo = Prototype<Vellor::UI::VelVideo>("VelVideo");
        AppSettings::UseInstance(settings);

        canvas = ui::CreateUiObject("MasterCanvas");
        canvas->AddComponent<ui::Canvas>();
        canvas->AddComponent<flow::MasterCanvas>();
        ContentWizard::Instance();
        for (ui::FontStyle style : {ui::FontStyle::Normal, ui::FontStyle::Bold, ui::FontStyle::Italic})
            ui::Fonts::Measure("Warm", style, 40);
    }
    ~ScreenScene() {
        running.reset();
        AppSettings::UseInstance(nullptr);
    }

    // A masked scroll view over the canvas (less a bottom band, as the shipped screens leave
    // one) with a content column stacked by a vertical group and sized by a fitter.
    engine::SceneObject* ScrollColumn(float spacing, ui::Padding padding) {
        auto* scroll = ui::CreateUiObject("Scroll", canvas->GetTransform());
        ui::RectOf(scroll)->AnchorMin({0, 0});
        ui::RectOf(scroll)->AnchorMax({1, 1});
        ui::RectOf(scroll)->OffsetMin({0, 200});
        ui::RectOf(scroll)->OffsetMax({0, 0});
        scroll->AddComponent<ui::Image>();
        scroll->AddComponent<ui::Mask>();
        auto* view = scroll->AddComponent<ui::ScrollView>();
        view->Horizontal(false);
        auto* column = ui::CreateUiObject("Content", scroll->GetTransform());
        ui::RectOf(column)->AnchorMin({0, 1});
        ui::RectOf(column)->AnchorMax({1, 1});
        ui::RectOf(column)->Pivot({0.5f, 1});
        ui::RectOf(column)->SizeDelta({0, 0});
        view->Content(ui::RectOf(column));
        auto* layout = column->AddComponent<ui::VerticalLayoutGroup>();
        layout->Padding(padding);
        layout->Spacing(spacing);
        layout->ChildControlHeight(false);
        layout->ChildForceExpandHeight(false);
        column->AddComponent<ui::ContentSizeFitter>()->VerticalFit(ui::FitMode::PreferredSize);
        return column;
    }

    double Frame(engine::Micros step) {
        clock.Advance(step);
        auto start = std::chrono::steady_clock::now();
        running->RunFrame();
        drawList.Clear();
        ui::BuildDrawList(drawList);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

}  // namespace bench
