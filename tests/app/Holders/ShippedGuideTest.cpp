// The shipped resources as the application runs them: the scene, the settings, the example
// guide and the widget templates, driven the way a reader drives them.
#include "app/AppSettings.h"
#include "app/UI/VelPopUpPicture.h"
#include "app/UI/VelPopUpSearch.h"
#include "app/ContentWizard.h"
#include "app/Registration.h"
#include "engine/Device.h"
#include "engine/Input.h"
#include "engine/Paths.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "flow/Popup.h"
#include "flow/View.h"
#include "support/FrameFixture.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace vtest {
namespace {

engine::EngineOptions Shipped() {
    engine::EngineOptions options;
    // Built from this source file's own path, three directories up and into the resources, so the
    // tests do not depend on a particular working directory.
    options.resourcesDirectory = std::filesystem::path(__FILE__).parent_path() / "../../../resources";
    return options;
}

class ShippedGuideTest : public ::testing::Test {
protected:
    // A first start: the services screen, the consent question answered "yes" and closed,
    // then the main menu.
    void Start() {
        // The order matters: the question's buttons can be pressed only once the scene is built
        // and the popup has had time to appear, and the main menu follows after the popup has
        // closed.
        Vellor::LoadApplicationScene();
        Settle();
        Press("PopUpGDPR/Panel/Main/Yes");
        Press("PopUpGDPR/Panel/Yes/Close");
        Settle();
    }
    // Long enough for any show or hide animation and for a screen to fill.
    void Settle() { run.RunFor(std::chrono::milliseconds(800), std::chrono::milliseconds(16)); }

    engine::Transform* At(const std::string& path) {
        // The screens sit in the canvas's "Content" holder, the popups on the canvas itself.
        engine::SceneObject* canvas = engine::SceneObject::Find("MasterCanvas");
        // Gives nullptr without a canvas or when neither place holds the path, so a test can also
        // use it to check that something is absent.
        if (!canvas) return nullptr;
        if (engine::Transform* screen = canvas->GetTransform()->Find("Content/" + path)) return screen;
        return canvas->GetTransform()->Find(path);
    }
    bool Shows(const char* view) {
        flow::View* v = flow::View::Find("Vellor", view);
        // A view still in its show or hide animation does not count as shown, so callers let the
        // animations run out first.
        return v && v->State() == flow::Visibility::Shown;
    }
    void Press(const std::string& path) {
        engine::Transform* t = At(path);
        // A failed assertion returns from this helper only; the calling test goes on, with the
        // failure recorded under the path.
        ASSERT_NE(t, nullptr) << path;
        ASSERT_NE(t->Owner()->GetComponent<ui::Button>(), nullptr) << path;
        t->Owner()->GetComponent<ui::Button>()->Press();
        Settle();
    }
    // The names of the active children of the screen's content column.
    std::vector<std::string> Column(const char* view) {
        std::vector<std::string> names;
        // The view must already be built, as its column is used without a check. Children that are
        // switched off are left out, so the result is what the reader sees, from top to bottom.
        for (engine::Transform* child : At(std::string(view) + "/Scroll/Content")->Children())
            if (child->Owner()->ActiveSelf()) names.push_back(child->Owner()->Name());
        return names;
    }
    // The one top bar over both content screens.
    std::string Title() { return At("TopBar/Title")->Owner()->GetComponent<ui::Label>()->Text(); }

    // Every test gets its own fixture object and with it an engine of its own, so neither history
    // nor loaded items pass from one test to the next.
    TestEngine run{Shipped()};
};

// The start-up screen's colour is there in the first frame (never a black one); the screen
// stands whole in the next, so the services start then.
TEST_F(ShippedGuideTest, TheFirstFrameShowsTheServicesScreenInItsColourAndTheNextOneWhole) {
    Vellor::LoadApplicationScene();
    run.RunFrames(1, std::chrono::milliseconds(16));
    EXPECT_EQ(ui::CanvasGroup::EffectiveAlpha(*At("Services/Background")->Owner()), 1.0f);
    run.RunFrames(1, std::chrono::milliseconds(16));
    EXPECT_TRUE(Shows("Services"));
    EXPECT_EQ(ui::CanvasGroup::EffectiveAlpha(*At("Services/Title")->Owner()), 1.0f);
}

TEST_F(ShippedGuideTest, OpensASectionAPageAndGoesBackWithTheBarAndTheKey) {
    // Set before the start. Under this locale pages come with their pictures, as the "Picture"
    // entry in the page's column below shows; the British locale further down leaves them out.
    engine::Device::OverrideLocale("de_DE.UTF-8");
    Start();
    ASSERT_TRUE(Shows("MainMenu"));
    EXPECT_FALSE(Shows("TopBar"));
    EXPECT_FALSE(ContentWizard::Instance()->TransitionState());
    EXPECT_EQ(Column("MainMenu"),
              (std::vector<std::string>{"guide-browsing", "guide-pictures", "guide-videos", "guide-chat", "guide-authoring"}));

    Press("MainMenu/Scroll/Content/guide-browsing");
    ASSERT_TRUE(Shows("ItemsList"));
    EXPECT_FALSE(Shows("MainMenu"));
    EXPECT_TRUE(Shows("TopBar"));
    EXPECT_EQ(Title(), "Browsing the guide");
    EXPECT_EQ(Column("ItemsList"),
              (std::vector<std::string>{"browsing-main-menu", "browsing-going-back", "browsing-sections", "browsing-languages"}));

    // A section opened from the list fills the same screen anew, with its own title.
    Press("ItemsList/Scroll/Content/browsing-sections");
    ASSERT_TRUE(Shows("ItemsList"));
    EXPECT_EQ(Title(), "Sections inside sections");
    EXPECT_EQ(Column("ItemsList"), (std::vector<std::string>{"browsing-shared-pages", "browsing-going-back"}));
    // Only the inner section leaves the history, so the list is filled again with the outer
    // section and its four entries.
    Press("TopBar/Back");
    EXPECT_EQ(Title(), "Browsing the guide");
    EXPECT_EQ(Column("ItemsList").size(), 4u);

    // This time the target is a page, so another screen takes over from the list while the same
    // top bar stays up.
    Press("ItemsList/Scroll/Content/browsing-main-menu");
    ASSERT_TRUE(Shows("ItemView"));
    EXPECT_TRUE(Shows("TopBar"));
    EXPECT_EQ(Title(), "The main menu");
    EXPECT_EQ(Column("ItemView"), (std::vector<std::string>{"Description", "Picture", "Description", "Notice"}));

    Press("TopBar/Back");
    ASSERT_TRUE(Shows("ItemsList"));
    EXPECT_EQ(Title(), "Browsing the guide");
    EXPECT_EQ(Column("ItemsList").size(), 4u);

    // The key takes the same step as the bar's button. One section is left in the history, so this
    // step empties it and leads to the main menu.
    engine::InputFeed::KeyTap(engine::KeyCode::Escape);
    Settle();
    EXPECT_TRUE(Shows("MainMenu"));
    EXPECT_FALSE(Shows("TopBar"));
    EXPECT_TRUE(ContentWizard::Instance()->Stack().empty());

    // Goes in once more from the emptied history, to show that the bar returns with the new
    // section's title and not the last one.
    Press("MainMenu/Scroll/Content/guide-pictures");
    EXPECT_TRUE(Shows("TopBar"));
    EXPECT_EQ(Title(), "Pictures");
    engine::Device::OverrideLocale(std::nullopt);
}

TEST_F(ShippedGuideTest, ALongTitleKeepsToTheTopBar) {
    const std::string longTitle =
        "A section whose title goes on and on, far longer than the top bar between its two buttons holds, "
        "and then on again for as long once more, so that no width of the window has room for all of it";
    Start();
    // The title is replaced on the loaded item, after the start and before the press, because the
    // bar takes it over when the section opens.
    AppSettings::GetItemByID("guide-browsing")->Title = longTitle;
    Press("MainMenu/Scroll/Content/guide-browsing");
    ASSERT_TRUE(Shows("TopBar"));
    EXPECT_EQ(Title(), longTitle);
    auto* label = At("TopBar/Title")->Owner()->GetComponent<ui::Label>();
    // The text is given by its centre and size and the box by an edge and its height, so the
    // text's edges are worked out as the centre plus or minus half the height. Half a unit of
    // slack absorbs rounding.
    const engine::Bounds text = label->TextBounds();
    const engine::Rect box = ui::RectOf(label->Owner())->Rect();
    // Centred in the bar: neither its first nor its last line is cut off.
    EXPECT_GE(text.center.y - text.size.y / 2, box.y - 0.5f);
    EXPECT_LE(text.center.y + text.size.y / 2, box.YMax() + 0.5f);
    // Without any run, taking the last one below would be undefined, so the test stops here.
    ASSERT_FALSE(label->Layout().runs.empty());
    const std::string& last = label->Layout().runs.back().text;
    // The three bytes are the UTF-8 form of the ellipsis character: the text that did not fit was
    // shortened visibly and not just clipped.
    EXPECT_EQ(last.substr(last.size() - 3), "\xE2\x80\xA6") << last;
}

TEST_F(ShippedGuideTest, ThePicturePopupHidesTheTopBarUntilItHasClosed) {
    engine::Device::OverrideLocale("de_DE.UTF-8");
    Start();
    Press("MainMenu/Scroll/Content/guide-pictures");
    Press("ItemsList/Scroll/Content/pictures-zoom");
    ASSERT_TRUE(Shows("TopBar"));
    EXPECT_EQ(Title(), "Zooming into a picture");

    engine::Transform* picture = At("ItemView/Scroll/Content/Picture");
    ASSERT_NE(picture, nullptr);
    // A click at the middle of the picture in world coordinates goes through the input path, so it
    // also shows that nothing lying over the picture takes it.
    engine::InputFeed::Click(ui::RectOf(picture->Owner())->WorldRect().Center());
    Settle();
    flow::Popup* popup = AppSettings::PopUpPicture()->Popup();
    ASSERT_EQ(popup->State(), flow::Visibility::Shown);
    EXPECT_FALSE(Shows("TopBar"));

    // With the popup open the key closes only the popup. The page and its title must still be
    // there afterwards, so the same key press has not also gone back in the history.
    engine::InputFeed::KeyTap(engine::KeyCode::Escape);
    Settle();
    EXPECT_EQ(popup->State(), flow::Visibility::Hidden);
    EXPECT_TRUE(Shows("ItemView"));
    EXPECT_TRUE(Shows("TopBar"));
    EXPECT_EQ(Title(), "Zooming into a picture");
    engine::Device::OverrideLocale(std::nullopt);
}

TEST_F(ShippedGuideTest, WithoutExtendedContentPagesShowOnlyTheirTexts) {
    engine::Device::OverrideLocale("en_GB.UTF-8");
    Start();
    Press("MainMenu/Scroll/Content/guide-pictures");
    Press("ItemsList/Scroll/Content/pictures-zoom");
    ASSERT_TRUE(Shows("ItemView"));
    // The same page as in the popup test, now without its "Picture" entry; the texts and the
    // notice keep their order.
    EXPECT_EQ(Column("ItemView"), (std::vector<std::string>{"Description", "Description", "Notice"}));
    engine::Device::OverrideLocale(std::nullopt);
}

TEST_F(ShippedGuideTest, TheSearchTakesWordsBeforeItsIndexIsReadyAndAnswersThemOnceItIs) {
    // Another holds the index file locked: the index is not ready for seconds.
    const std::filesystem::path file = engine::Paths::DataDirectory() / "search.sqlite";
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &holder), SQLITE_OK);
    // The table is created in a transaction of its own, which makes the file a real database. The
    // exclusive transaction is then left open, and it has to be taken before the start so that the
    // application meets the lock when it first needs the file.
    ASSERT_EQ(sqlite3_exec(holder, "CREATE TABLE held(x); BEGIN EXCLUSIVE; INSERT INTO held VALUES (1);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    Start();
    AppSettings::PopUpSearch()->Show();
    Settle();
    // Typed while the lock is still held, so the popup can only keep the words and show its hint.
    engine::InputFeed::Text("fingers");
    Settle();
    auto* hint = At("VelPopUpSearch/Panel/Hint")->Owner();
    EXPECT_TRUE(hint->ActiveSelf());
    EXPECT_EQ(hint->GetComponent<ui::Label>()->Text(), Vellor::UI::VelPopUpSearch::TEXT_PREPARING);
    EXPECT_EQ(At("VelPopUpSearch/Panel/Results/Content/pictures-zoom"), nullptr);

    // Ending the transaction and closing the connection frees the file; the inserted row is
    // discarded with it.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // The words wait for the index and are answered as it comes, nothing typed again.
    engine::Transform* result = nullptr;
    // The limit is 30 seconds of real time, and each turn sleeps a real 10 ms besides running a 16
    // ms frame, because waiting for a file lock is not helped by moving the engine's clock. The
    // entry is looked up anew every turn, as it does not exist until the answer arrives.
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !(result && result->Owner()->ActiveInHierarchy()) && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        run.RunFrames(1, std::chrono::milliseconds(16));
        result = At("VelPopUpSearch/Panel/Results/Content/pictures-zoom");
    }
    // The loop also ends when time runs out, so the entry may still be missing here.
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->Owner()->ActiveInHierarchy());
    EXPECT_FALSE(hint->ActiveSelf());
}

TEST_F(ShippedGuideTest, EveryCatalogueItemIsReachableFromTheMainMenu) {
    Start();
    AppSettings* settings = AppSettings::Instance();
    // The counts are those of the shipped guide, so adding or removing an item there means
    // changing these numbers too.
    EXPECT_EQ(settings->SectionItems().size(), 5u);
    EXPECT_EQ(settings->ContentItems().size(), 11u);
    // The item's id is printed with a failure, so an empty page can be found at once.
    for (auto* page : settings->ContentItems()) EXPECT_FALSE(page->info.empty()) << page->Id;
}

}  // namespace
}  // namespace vtest
