// The shipped widget templates and picture popup, built from resources/Templates and driven
// through the item view screen as the application does.
#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/Holders/ItemView.h"
#include "app/Registration.h"
#include "app/UI/VelButton.h"
#include "app/UI/VelPopUpPicture.h"
#include "assets/Document.h"
#include "assets/Standard.h"
#include "engine/Device.h"
#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "flow/GameEvents.h"
#include "flow/MasterCanvas.h"
#include "flow/Popup.h"
#include "support/FrameFixture.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Layout.h"
#include "ui/ScrollView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using namespace std::chrono_literals;
using Vellor::Contents::ContentItem;
using namespace Vellor::UI;

// Climbs from this source file through UI, app and tests to the project root, then into resources.
// The four steps match the depth of this file, so moving it to another folder level means changing
// their number.
std::filesystem::path ShippedResources() {
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "resources";
}

// The named template must have been registered before this is called. The pointer leads to the
// component on the prototype itself, so a test that wants to change a widget should instantiate a
// clone.
template <class T>
T* Prototype(const char* name) {
    return assets::TemplateLibrary::Prototype(name)->GetComponent<T>();
}

// Builds the screen by hand: settings that point at the shipped templates, then a canvas, a scroll
// view and a column that the item view fills. The order matters, as component types come before
// the templates that use them, and the settings come before the holder and the wizard.
class ShippedWidgetsTest : public ::testing::Test {
protected:
    ShippedWidgetsTest() : run(engine::EngineOptions{.resourcesDirectory = ShippedResources()}) {
        // Fixes the language, so results do not depend on the machine's own locale.
        engine::Device::OverrideLocale("de_DE");
        ui::Screen::SetSize(1080, 1920);
        assets::RegisterStandardComponents();
        Vellor::UI::RegisterWidgetTypes();
        assets::Document::FromResource("Templates/Widgets").Register();

        settings = engine::Engine::Current().New<AppSettings>();
        settings->prefabAppButton = Prototype<VelButton>("VelButton");
        settings->prefabDescription = Prototype<VelDescription>("VelDescription");
        settings->prefabNotice = Prototype<VelNotice>("VelNotice");
        settings->prefabPicture = Prototype<VelPicture>("VelPicture");
        settings->prefabVideo = Prototype<VelVideo>("VelVideo");
        // No widgets are asked for ahead of time, so the column holds what the tests put there.
        settings->countObjectInInitialPool = 0;
        AppSettings::UseInstance(settings);

        auto* canvas = ui::CreateUiObject("MasterCanvas");
        canvas->AddComponent<ui::Canvas>();
        canvas->AddComponent<flow::MasterCanvas>();
        auto* scroll = ui::CreateUiObject("Scroll", canvas->GetTransform());
        // Anchors at opposite corners with no extra size make the scroll area fill the canvas.
        ui::RectOf(scroll)->AnchorMin({0, 0});
        ui::RectOf(scroll)->AnchorMax({1, 1});
        ui::RectOf(scroll)->SizeDelta({0, 0});
        scroll->AddComponent<ui::ScrollView>();
        column = ui::CreateUiObject("Column", scroll->GetTransform());
        auto* rect = ui::RectOf(column);
        // The column spans the full width and hangs from the top edge. With its pivot at the top,
        // a change of height moves the bottom edge and leaves the first block in place.
        rect->AnchorMin({0, 1});
        rect->AnchorMax({1, 1});
        rect->Pivot({0.5f, 1});
        rect->SizeDelta({0, 1920});
        auto* layout = column->AddComponent<ui::VerticalLayoutGroup>();
        // The padding leaves 1080 - 40 - 40 = 1000 units for the blocks, the width the picture is
        // checked against.
        layout->Padding({40, 40, 40, 40});
        layout->Spacing(30);
        // The layout leaves heights alone, so each widget keeps the height it has fitted to its
        // content.
        layout->ChildControlHeight(false);
        layout->ChildForceExpandHeight(false);
        holder = column->AddComponent<Vellor::Holders::HolderItemView>();
        // Called for its effect: the wizard is created here, once the settings it may need are in
        // place.
        ContentWizard::Instance();
        run.RunFrames(1);
    }
    ~ShippedWidgetsTest() override {
        // The settings instance and the locale override are global and would carry over into the
        // next test. This body runs before the engine member is destroyed, so the settings are
        // detached while their engine still exists.
        AppSettings::UseInstance(nullptr);
        engine::Device::OverrideLocale(std::nullopt);
    }

    // Declared first, so the engine is constructed before the other members and destroyed after
    // them. The raw pointers below refer to objects of this engine and must not be used beyond its
    // life.
    vtest::TestEngine run;
    AppSettings* settings = nullptr;
    engine::SceneObject* column = nullptr;
    Vellor::Holders::HolderItemView* holder = nullptr;
};

TEST_F(ShippedWidgetsTest, APageOfEveryKindOfBlockStacksWithFittedHeights) {
    auto& e = engine::Engine::Current();
    // Twice as wide as high, so a correctly fitted picture is half as high as it is wide.
    auto* texture = e.New<engine::Texture2D>(1000, 500);
    auto* sprite = e.New<engine::Sprite>(texture, engine::Rect{0, 0, 1000, 500});
    auto* page = e.New<ContentItem>();
    // One block of each of the four kinds; the video has no clip, and its widget must still set
    // itself up.
    page->info = {std::make_shared<ContentItem::Description>("A description that runs long enough to wrap onto a "
                                                             "second line of the column, and then a third."),
                  std::make_shared<ContentItem::Notice>("A notice on its card."),
                  std::make_shared<ContentItem::Picture>(sprite), std::make_shared<ContentItem::Video>(nullptr)};
    // The page goes onto the stack before the holder is told to show, so that it is there to be
    // read. OnStartShow is called directly, in place of a screen transition.
    ContentWizard::Instance()->Stack().push(page);
    flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEM_VIEW);
    holder->OnStartShow();
    // Gives the blocks time to be built and the layout time to settle before heights are read.
    run.RunFor(200ms);
    run.RunFrames(2);

    ASSERT_EQ(holder->Descriptions().size(), 1u);
    VelDescription* description = holder->Descriptions()[0].Get();
    const float textHeight = description->TxtTextContent()->TextBounds().size.y;
    EXPECT_GT(textHeight, 100) << "three lines";
    EXPECT_FLOAT_EQ(description->RectTextContent()->Height(), textHeight);

    VelNotice* notice = holder->Notices()[0].Get();
    ASSERT_NE(notice->RectBackgroundTextContent(), nullptr);
    const float cardHeight = notice->RectBackgroundTextContent()->Height();
    // The text's rectangle is as tall as the card. The room around the text comes from the card
    // being more than 60 units taller than the text itself.
    EXPECT_FLOAT_EQ(notice->RectTextContent()->Height(), cardHeight);
    EXPECT_GT(cardHeight, notice->TxtTextContent()->TextBounds().size.y + 60) << "the card's padding";

    VelPicture* picture = holder->Pictures()[0].Get();
    const float width = picture->RectImgPicture()->Width();
    EXPECT_FLOAT_EQ(width, 1000) << "the column's width less its padding";
    // The sprite is 1000 by 500, so at a width of 1000 the height must be 500.
    EXPECT_FLOAT_EQ(picture->RectPicture()->Height(), width / 2);

    VelVideo* video = holder->Videos()[0].Get();
    EXPECT_EQ(video->RawImage()->Texture(), video->RenderTexture());
    EXPECT_TRUE(video->ImgPlay()->Enabled());

    // Stacked from the top in block order without overlaps.
    float previousBottom = 1e9f;
    // The y axis points up, so YMax is a block's top and y its bottom. Each top must lie at or
    // below the bottom of the block before it; the huge starting value lets the first block pass.
    for (engine::Transform* child : column->GetTransform()->Children()) {
        // Inactive children take up no room in the stack, so their rectangles say nothing about
        // overlaps.
        if (!child->Owner()->ActiveSelf()) continue;
        const engine::Rect box = ui::RectOf(child->Owner())->WorldRect();
        EXPECT_LE(box.YMax(), previousBottom + 0.01f) << child->Owner()->Name();
        previousBottom = box.y;
    }

    // A tap on the picture opens the shipped popup at the screen's width.
    engine::InputFeed::Click(ui::RectOf(picture->ImgPicture())->WorldRect().Center());
    run.RunFrames(2);
    // The popup is looked up in the settings after the tap, as it is expected to be registered
    // there once opened.
    VelPopUpPicture* zoom = settings->popUpPicture.Get();
    ASSERT_NE(zoom, nullptr);
    EXPECT_TRUE(zoom->Popup()->WantsVisible());
    EXPECT_EQ(zoom->imgPicture->Sprite(), sprite);
    EXPECT_FLOAT_EQ(zoom->RectPicture()->Width(), 1080);
    // The sprite's proportions are kept: 1080 * 500 / 1000 = 540.
    EXPECT_FLOAT_EQ(zoom->RectPicture()->Height(), 540);

    // Lets the popup finish showing before its button is pressed; the second wait covers the
    // hiding.
    run.RunFor(400ms);
    zoom->Popup()->Data().buttons.at(0)->Press();
    run.RunFor(400ms);
    EXPECT_EQ(zoom->Popup()->State(), flow::Visibility::Hidden);
}

TEST_F(ShippedWidgetsTest, TheItemButtonTemplateShowsItsItem) {
    auto& e = engine::Engine::Current();
    auto* item = e.New<Vellor::Contents::SectionItem>();
    item->Id = "browsing";
    item->Title = "Browsing the guide";
    item->Icon = e.New<engine::Sprite>(e.New<engine::Texture2D>(8, 8), engine::Rect{0, 0, 8, 8});
    // A clone is configured, so the prototype shared through the settings keeps its authored
    // state.
    auto* clone = engine::SceneObject::Instantiate(*settings->prefabAppButton->Owner(), column->GetTransform());
    auto* button = clone->GetComponent<VelButton>();
    button->Configurate(item);
    run.RunFrames(1);
    EXPECT_EQ(clone->Name(), "browsing");
    EXPECT_EQ(button->txtTitle->Text(), "Browsing the guide");
    EXPECT_TRUE(button->imgIcon->Owner()->ActiveInHierarchy());
    EXPECT_FALSE(button->imgImage->Owner()->ActiveSelf()) << "no image";
    std::vector<std::string> clicked;
    // The handler writes to a local list by reference, so no click may arrive after the test body
    // ends. The subscription is tied to the clone and ends with it.
    ContentWizard::Instance()->OnBtnClick.Subscribe([&](const engine::Ref<Vellor::Contents::Item>& i) { clicked.push_back(i->Id); }).AddTo(clone);
    // The click is given as a screen position, so it has to find its way through the title and
    // pictures lying over the button. Calling the button directly would not show whether they
    // block it.
    engine::InputFeed::Click(ui::RectOf(clone)->WorldRect().Center());
    run.RunFrames(1);
    EXPECT_EQ(clicked, std::vector<std::string>{"browsing"}) << "a tap on the title or the picture reaches the button";
}

TEST_F(ShippedWidgetsTest, ALongTitleKeepsToTheButtonAndAShortOneTakesTheImagesRoom) {
    auto& e = engine::Engine::Current();
    const std::string longTitle =
        "A section whose title goes on and on, far longer than any button of the main menu could hold";
    auto* item = e.New<Vellor::Contents::SectionItem>();
    item->Id = "long";
    item->Title = longTitle;
    auto* clone = engine::SceneObject::Instantiate(*settings->prefabAppButton->Owner(), column->GetTransform());
    auto* button = clone->GetComponent<VelButton>();
    button->Configurate(item);
    run.RunFrames(1);
    ui::Label* title = button->txtTitle.Get();
    EXPECT_EQ(title->Text(), longTitle) << "the full title stays (the UI dump shows it)";
    // Drawn inside the title's rectangle, which is inside the button; cut with "…".
    const engine::Bounds text = title->TextBounds();
    // Text bounds and rectangle are compared in the label's own units; the half unit allows for
    // rounding.
    const engine::Rect box = ui::RectOf(title->Owner())->Rect();
    EXPECT_LE(text.size.y, box.height + 0.5f);
    EXPECT_LE(text.size.x, box.width + 0.5f);
    const ui::TextLayout& layout = title->Layout();
    // Stops here if nothing was laid out, since the next line reads the last run.
    ASSERT_FALSE(layout.runs.empty());
    const std::string& last = layout.runs.back().text;
    // The ellipsis takes three bytes in UTF-8, so the last three bytes of the last run are
    // compared.
    EXPECT_EQ(last.substr(last.size() - 3), "\xE2\x80\xA6") << last;

    // No image: the title reaches on to the image's right edge (24 units from the button's).
    engine::Rect buttonRect = ui::RectOf(clone)->WorldRect();
    engine::Rect titleRect = ui::RectOf(title->Owner())->WorldRect();
    // World width divided by local width gives the canvas scale. The distances 24 and 340 are in
    // local units and must be scaled before they are compared with world rectangles.
    const float scale = ui::RectOf(clone)->WorldRect().width / ui::RectOf(clone)->Rect().width;
    EXPECT_NEAR(buttonRect.XMax() - titleRect.XMax(), 24 * scale, 0.5f);
    item->Image = e.New<engine::Sprite>(e.New<engine::Texture2D>(8, 8), engine::Rect{0, 0, 8, 8});
    // The same button is configured again, so the title has to give back the room it took: its
    // right edge moves in by 340 - 24 = 316 units.
    button->Configurate(item);
    run.RunFrames(1);
    // The rectangle read earlier is a copy from the layout without an image, so it is read afresh.
    titleRect = ui::RectOf(title->Owner())->WorldRect();
    EXPECT_NEAR(buttonRect.XMax() - titleRect.XMax(), 340 * scale, 0.5f) << "beside the image, as authored";
}

}  // namespace
