/*
 * Builds main menus from small scene documents and checks the buttons and the header they end up
 * with. The fixture registers the component types and a button template and fills the settings
 * with two root items; a test then changes the settings it is about and calls Menu, which builds
 * the scene and runs one frame. That order matters, because the menu takes the settings as they
 * are while it is being created. Problems are read from the engine's log messages, and the end of
 * a transition from the wizard.
 */
#include "app/Holders/MainMenuView.h"

#include "app/Holders/NavigationFixture.h"
#include "app/Registration.h"
#include "app/UI/MissingReferenceError.h"
#include "app/UI/VelButton.h"
#include "assets/Document.h"
#include "assets/Standard.h"
#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "ui/Graphic.h"
#include "ui/Text.h"

#include <gmock/gmock.h>

namespace vtest {
namespace {

using Vellor::Contents::ContentItem;
using Vellor::Contents::Item;
using Vellor::Contents::SectionItem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class MainMenuViewTest : public NavigationFixture {
protected:
    MainMenuViewTest() {
        // Documents refer to components by type name, so the types have to be registered before
        // one is built.
        assets::RegisterStandardComponents();
        Vellor::RegisterApplicationTypes();
        // The height of 100 returns in the test of the layout group, where two buttons have to be
        // 110 apart.
        assets::Document::Parse(R"(templates:
  - name: MenuButton
    rect: {height: 100}
    components:
      - {type: Image}
      - {type: Button}
      - {type: VelButton, txtTitle: ./Title}
    children:
      - name: Title
        rect: {stretch: ~}
        components: [{type: Label}]
)", "Buttons.yaml").Register();
        settings = AppSettings::Instance();
        // A section and a page, so that a tap on `second` leads to the item view and not to a
        // list.
        settings->rootItems = {NewItem<SectionItem>("first", "First"), NewItem<ContentItem>("second", "Second")};
        // The prototype can be looked up because the template document was registered just before.
        settings->prefabMenuAppButton =
            assets::TemplateLibrary::Prototype("MenuButton")->GetComponent<Vellor::UI::VelButton>();
    }

    // A main menu with the given component fields and children of its Content.
    engine::SceneObject* Menu(const std::string& fields, const std::string& buttons = "") {
        // `fields` is pasted inside the braces of the MainMenuView entry and so has to start with
        // a comma. `buttons` becomes the children of Content and needs an indentation of ten
        // spaces. When it is empty the `children:` key is left out altogether.
        std::string text = "objects:\n"
                           "  - name: Menu\n"
                           "    rect: {stretch: ~}\n"
                           "    components: [{type: MainMenuView" + fields + "}]\n"
                           "    children:\n"
                           "      - name: Header\n"
                           "        components:\n"
                           "          - {type: Image, color: \"#000000\"}\n"
                           "          - {type: GuideHeader, txtTitle: ./Title, txtSubtitle: ./Subtitle, imgHeader: .}\n"
                           "        children:\n"
                           "          - {name: Title, components: [{type: Label, text: Scene title, color: \"#FFFFFF\"}]}\n"
                           "          - {name: Subtitle, components: [{type: Label, text: Scene subtitle, color: \"#FFFFFF\"}]}\n"
                           "      - name: Content\n"
                           "        rect: {anchorMin: [0, 1], anchorMax: [1, 1], pivot: [0.5, 1], sizeDelta: [0, 0]}\n"
                           "        components: [{type: VerticalLayoutGroup, spacing: 10, childControlHeight: false}]\n" +
                           (buttons.empty() ? "" : "        children:\n" + buttons);
        auto roots = assets::Document::Parse(text, "Menu.yaml").Build(canvas->GetTransform());
        // The frame lets the new components start and the layout group place its children before a
        // test looks at them.
        RunFrames(1);
        return roots.front();
    }

    // Lists the children of Content whether active or not, so a hidden leftover button would be
    // found too.
    std::vector<std::string> Column(engine::SceneObject* menu) {
        std::vector<std::string> names;
        for (engine::Transform* child : menu->GetTransform()->Find("Content")->Children()) names.push_back(child->Owner()->Name());
        return names;
    }
    std::string LabelAt(engine::SceneObject* menu, const std::string& path) {
        return menu->GetTransform()->Find(path)->Owner()->GetComponent<ui::Label>()->Text();
    }

    AppSettings* settings = nullptr;
};

TEST_F(MainMenuViewTest, EveryFinishedShowEndsTheTransition) {
    // A bare menu without content or buttons is enough here, since only the end of its show is
    // looked at.
    auto* menu = ui::CreateUiObject("MainMenu", canvas->GetTransform())->AddComponent<Vellor::Holders::MainMenuView>();
    ASSERT_TRUE(wizard->TransitionState());
    menu->OnFinishShow();  // the first show: the controller's set-up runs
    EXPECT_FALSE(wizard->TransitionState());

    // A trip to a section and back. The section's finished show is reported by hand, as no list
    // view exists here, and Back then starts the transition that the menu has to end.
    wizard->OnBtnClick.Execute(NewItem<Vellor::Contents::SectionItem>("S"));
    Advance(std::chrono::milliseconds(300));
    wizard->OnFinishShow.Execute();
    flow::GameEvents::Send(AppSettings::EVENT_GO_BACK);
    ASSERT_TRUE(wizard->TransitionState());
    menu->OnFinishShow();  // back at the main menu
    EXPECT_FALSE(wizard->TransitionState());
}

TEST_F(MainMenuViewTest, MakesOneButtonPerRootItemInOrderForTheLayoutGroupToPlace) {
    engine::SceneObject* menu = Menu(", content: ./Content");
    EXPECT_THAT(Column(menu), ElementsAre("first", "second"));
    EXPECT_EQ(LabelAt(menu, "Content/first/Title"), "First");
    EXPECT_EQ(LabelAt(menu, "Content/second/Title"), "Second");
    // Stacked by the group: the second button below the first.
    auto* first = ui::RectOf(menu->GetTransform()->Find("Content/first")->Owner());
    auto* second = ui::RectOf(menu->GetTransform()->Find("Content/second")->Owner());
    // Height 100 plus spacing 10. World and anchored y grow upwards, so the first button has the
    // larger value.
    EXPECT_FLOAT_EQ(first->AnchoredPosition().y - second->AnchoredPosition().y, 110.0f);

    // A tap on a made button opens its item.
    Unlock();
    // Calls the button's click handler directly, without a pointer. `second` is a page, hence
    // exactly one event, the one for the item view.
    menu->GetTransform()->Find("Content/second")->Owner()->GetComponent<Vellor::UI::VelButton>()->OnClickEvent();
    EXPECT_THAT(TakeEvents(), ElementsAre(AppSettings::EVENT_GO_TO_ITEM_VIEW));
}

// The engine reports what a component's creation throws; the menu stays, without buttons.
TEST_F(MainMenuViewTest, WithoutContentOrTemplateTheMenuSaysWhatIsMissing) {
    std::vector<std::string> reported;
    auto handle = engine::Application::LogMessageReceived().Add(
        [&](const std::string& message, const std::string&, engine::LogType) { reported.push_back(message); });
    // The template is still set at this point, so the missing `content` is the one thing reported.
    Menu("");
    // Both have to be cleared, since either of them can serve as the button template.
    settings->prefabMenuAppButton = nullptr;
    settings->prefabAppButton = nullptr;
    engine::SceneObject* second = Menu(", content: ./Content");
    // The handler holds a reference to a local vector, so it is removed before the test returns.
    // Doing it here also keeps later messages out of the list.
    engine::Application::LogMessageReceived().Remove(handle);
    EXPECT_TRUE(Column(second).empty());
    EXPECT_THAT(reported, ElementsAre(HasSubstr("MainMenuView needs `content`"),
                                      HasSubstr("no button template (prefabMenuAppButton or prefabAppButton)")));
}

TEST_F(MainMenuViewTest, ButtonsPlacedByHandAreFilledAndCheckedAgainstTheRootItems) {
    std::vector<std::string> warnings;
    auto handle = engine::Application::LogMessageReceived().Add(
        [&](const std::string& message, const std::string&, engine::LogType type) {
            // Other kinds of message are ignored, so that the exact comparison below depends on
            // warnings alone.
            if (type == engine::LogType::Warning) warnings.push_back(message);
        });
    // The authored button is for `second`, while the root items also list `first`. The menu makes
    // no button for the missing one; it fills in the authored one and warns about the gap.
    engine::SceneObject* menu =
        Menu(", buttonsByHand: true", "          - {template: MenuButton, name: hand, components: [{type: VelButton, itemSettings: second}]}\n");
    engine::Application::LogMessageReceived().Remove(handle);
    EXPECT_THAT(Column(menu), ElementsAre("second"));  // none made, the authored one named after its item
    EXPECT_EQ(LabelAt(menu, "Content/second/Title"), "Second");
    EXPECT_THAT(warnings, ElementsAre("main menu: rootItems lists 'first', but no button of the main menu shows it (a VelButton with itemSettings: first)"));
}

TEST(MenuButtonProblems, NameEachMissingAndEachUnlistedButton) {
    // MenuButtonProblems is a free function and needs no scene, but creating items requires a
    // running engine.
    TestEngine run;
    auto make = [](const char* id) {
        Item* item = engine::Engine::Current().New<SectionItem>();
        item->Id = id;
        return item;
    };
    Item* a = make("a");
    Item* b = make("b");
    Item* c = make("c");
    using Roots = std::vector<engine::Ref<Item>>;
    // The order of the buttons does not matter, just that both sides name the same items.
    EXPECT_TRUE(Vellor::Holders::MenuButtonProblems(Roots{a, b}, {b, a}).empty());
    // A null entry, a button without an item, is passed over without a message. The missing root
    // items come first, in their own order, followed by the button that is not listed.
    EXPECT_THAT(Vellor::Holders::MenuButtonProblems(Roots{a, b}, {c, nullptr}),
                ElementsAre(HasSubstr("rootItems lists 'a', but no button of the main menu shows it"),
                            HasSubstr("rootItems lists 'b', but no button of the main menu shows it"),
                            "the main menu has a button for 'c', which rootItems does not list"));
}

TEST_F(MainMenuViewTest, TheGuideHeaderTakesTheSettingsTheGuideGivesAndKeepsTheSceneForTheRest) {
    // The subtitle's text and the title's colour are left unset on purpose: those two have to stay
    // as the scene wrote them, while the other values are replaced.
    settings->guideTitle = "My guide";
    settings->guideHeaderColor = engine::Color{1, 0, 0, 1};
    settings->guideSubtitleColor = engine::Color{0, 0, 1, 1};
    engine::SceneObject* menu = Menu(", content: ./Content");
    EXPECT_EQ(LabelAt(menu, "Header/Title"), "My guide");
    EXPECT_EQ(LabelAt(menu, "Header/Subtitle"), "Scene subtitle");
    // Asks for the common base ui::Graphic, so the same lookup works for the header's image and
    // for the labels.
    auto color = [&](const char* path) { return menu->GetTransform()->Find(path)->Owner()->GetComponent<ui::Graphic>()->Color(); };
    // Black in the scene, red from the settings. The title keeps its white, and the subtitle turns
    // from white to blue although its text is unchanged.
    EXPECT_EQ(color("Header"), (engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(color("Header/Title"), (engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(color("Header/Subtitle"), (engine::Color{0, 0, 1, 1}));
}

}  // namespace
}  // namespace vtest
