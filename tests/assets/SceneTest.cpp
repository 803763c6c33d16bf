// A scene written in YAML: a view with a scroll view of text blocks and a popup, loaded,
// laid out, clicked and animated.
#include "assets/Document.h"
#include "assets/Registry.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "flow/Popup.h"
#include "flow/View.h"
#include "flow/ViewChild.h"
#include "support/FrameFixture.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/RectTransform.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vtest {
namespace {

// Shared by all PageScreen objects, so the hooks of the page and of the popup end up in one list
// in the order they ran. The fixture clears it before each scene, as it outlives a single test.
std::vector<std::string> hookLog;

// A view child that notes its hooks with the unscaled time in milliseconds.
class PageScreen : public engine::Component, public flow::IViewChild {
public:
    // The component asks for no frame updates, since it acts only when its view or popup calls a
    // hook.
    PageScreen() : Component(engine::FrameUpdates::No) {}
    std::string tag;
    void OnStartShow() override { Note("StartShow"); }
    void OnFinishShow() override { Note("FinishShow"); }
    void OnStartHide() override { Note("StartHide"); }
    void OnFinishHide() override { Note("FinishHide"); }

private:
    // The clock counts microseconds, so 300000 is logged as 300: the page's entry then reads
    // "page.FinishShow@300".
    void Note(const char* hook) {
        hookLog.push_back(tag + "." + hook + "@" + std::to_string(engine::Time::UnscaledNow().count() / 1000));
    }
};

// The tests below depend on these numbers: the animation times, the padding, the spacing and the
// button's height of 150. Long replaces the text of its template's Label but takes wrap from it,
// while Short uses the template as it stands. In the popup, Shade comes before Panel so that the
// panel and its close button lie above it and get their clicks.
constexpr const char* SCENE = R"(objects:
  - name: MasterCanvas
    components:
      - {type: Canvas}
      - {type: MasterCanvas}
    children:
      - name: Page
        rect: {stretch: ~}
        components:
          - type: View
            category: Vellor
            viewName: Page
            showAnimation: {duration: 0.3}
            hideAnimation: {duration: 0.2, move: [0, -200]}
          - {type: PageScreen, tag: page}
        children:
          - name: Scroll
            rect: {stretch: ~}
            components:
              - {type: Image, color: "#202020"}
              - {type: Mask}
              - {type: ScrollView, content: ./Content, horizontal: false}
            children:
              - name: Content
                rect: {anchorMin: [0, 1], anchorMax: [1, 1], pivot: [0.5, 1], sizeDelta: [0, 0]}
                components:
                  - type: VerticalLayoutGroup
                    spacing: 10
                    padding: {left: 20, right: 20, top: 30, bottom: 40}
                    childControlHeight: true
                    childForceExpandHeight: false
                  - {type: ContentSizeFitter, verticalFit: PreferredSize}
                children:
                  - template: TextBlock
                    name: Long
                    components:
                      - {type: Label, text: "A long paragraph that has to wrap over several lines of the column, because it does not fit on one line at this size.", fontSize: 48}
                  - {template: TextBlock, name: Short}
                  - name: OpenNotice
                    components:
                      - {type: Image, color: "#3070F0"}
                      - {type: Button}
                      - {type: LayoutElement, preferredHeight: 150}
      - name: Flow
        components:
          - type: ViewFlow
            startNode: Reading
            nodes: [{name: Reading, views: [Vellor/Page]}]
templates:
  - name: TextBlock
    components:
      - {type: Label, text: "Short.", fontSize: 48, wrap: true}
popups:
  - name: Notice
    rect: {stretch: ~}
    components:
      - type: Popup
        buttons: [./Panel/Close]
        images: [./Panel/Icon]
        showAnimation: {duration: 0.2, scale: 0.5}
        hideAnimation: {duration: 0.2}
      - {type: PageScreen, tag: notice}
    children:
      - name: Shade
        rect: {stretch: ~}
        components: [{type: Image, color: "#00000080"}]
      - name: Panel
        rect: {width: 600, height: 400}
        components: [{type: Image}]
        children:
          - name: Icon
            rect: {width: 64, height: 64}
            components: [{type: Image, raycastTarget: false}]
          - name: Close
            rect: {anchorMin: [1, 1], anchorMax: [1, 1], pivot: [1, 1], width: 100, height: 100}
            components: [{type: Image}, {type: Button}]
)";

// Each test gets a freshly loaded scene on the engine that the base fixture sets up. PageScreen is
// registered before the load because the scene names it as a component type, and its tag can be
// set from YAML only through the field bound here. No frame has run when the constructor ends, so
// a test sees the show animation from its start.
class YamlSceneTest : public FrameFixture {
protected:
    YamlSceneTest() {
        hookLog.clear();
        assets::RegisterComponent<PageScreen>("PageScreen", [](auto& f) { f.Field("tag", &PageScreen::tag); });
        assets::RegisterScene("Reader", assets::Document::Parse(SCENE, "reader.yaml"));
        engine::SceneManager::LoadScene("Reader");
    }

    // Frames of 10 ms until the page has finished showing.
    void ShowPage() {
        // The limit of 100 frames is one second, well above the 300 ms that the animation takes.
        ASSERT_TRUE(
            RunUntil([] { return flow::View::Find("Vellor", "Page")->State() == flow::Visibility::Shown; }, 100, 10ms));
    }

    // EXPECT is used because ASSERT needs a function that returns void. A missing object still
    // returns null, with its path already reported.
    static engine::SceneObject* At(const char* path) {
        engine::SceneObject* o = engine::SceneObject::Find(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    static engine::Rect Screen(const char* path) { return ui::RectOf(At(path))->WorldRect(); }
    // The click is only queued by the feed; the frame that follows delivers it, so its effects can
    // be checked on return. The rectangle is a copy, so a caller can keep one from before a move.
    void ClickOn(engine::Rect r) {
        engine::InputFeed::Click(r.Center());
        RunFrames(1);
    }
};

// The first frame starts the animation at time 0. At 299 ms the 300 ms are not yet over and
// nothing new may be logged; the last millisecond completes them.
TEST_F(YamlSceneTest, TheStartViewRunsItsShowAnimation) {
    RunFrames(1);
    EXPECT_EQ(hookLog, (std::vector<std::string>{"page.StartShow@0"}));
    Advance(299ms);
    EXPECT_EQ(hookLog.size(), 1u);
    Advance(1ms);
    EXPECT_EQ(hookLog, (std::vector<std::string>{"page.StartShow@0", "page.FinishShow@300"}));
    EXPECT_TRUE(flow::View::Find("Vellor", "Page")->IsVisible());
}

// The y axis points up: YMax is the top edge of a rectangle and y its bottom edge. A block
// therefore starts 10 below the y of the one before it.
TEST_F(YamlSceneTest, TextBlocksStackInTheScrollViewByTheirHeights) {
    ShowPage();
    engine::Rect content = Screen("MasterCanvas/Page/Scroll/Content");
    engine::Rect longBlock = Screen("MasterCanvas/Page/Scroll/Content/Long");
    engine::Rect shortBlock = Screen("MasterCanvas/Page/Scroll/Content/Short");
    engine::Rect button = Screen("MasterCanvas/Page/Scroll/Content/OpenNotice");

    // In child order from the top, the padding around them and the spacing between them.
    EXPECT_FLOAT_EQ(longBlock.YMax(), content.YMax() - 30);
    EXPECT_FLOAT_EQ(shortBlock.YMax(), longBlock.y - 10);
    EXPECT_FLOAT_EQ(button.YMax(), shortBlock.y - 10);
    EXPECT_FLOAT_EQ(button.height, 150);
    EXPECT_FLOAT_EQ(longBlock.x, content.x + 20);
    // The width left for a block is the content's less 20 of padding on either side.
    EXPECT_FLOAT_EQ(longBlock.width, content.width - 40);
    // The long text wraps: its block is taller than the one-line block.
    EXPECT_GT(longBlock.height, 2 * shortBlock.height);
    // The layout group controls the heights and does not stretch them, so a block gets exactly
    // what its label prefers.
    EXPECT_FLOAT_EQ(shortBlock.height,
                    At("MasterCanvas/Page/Scroll/Content/Short")->GetComponent<ui::Label>()->PreferredHeight());
    // The fitter makes the content as tall as what it holds.
    EXPECT_FLOAT_EQ(content.y, button.y - 40);
}

TEST_F(YamlSceneTest, AClickOpensThePopupAndItsCloseButtonHidesIt) {
    ShowPage();
    flow::Popup* notice = nullptr;
    // The handler makes a new popup at each click and stores it in notice, so a changed pointer
    // shows that the page's button was reached. The close callback captures its own copy, self:
    // through notice it would hide whichever popup was opened last. The callback list follows the
    // order of the popup's buttons, here the single close button.
    At("MasterCanvas/Page/Scroll/Content/OpenNotice")->GetComponent<ui::Button>()->OnClick().Add([&] {
        notice = flow::PopupDatabase::GetPopup("Notice");
        flow::Popup* self = notice;
        notice->Data().SetButtonCallbacks({[self] { self->Hide(); }});
        notice->Show();
    });

    ClickOn(Screen("MasterCanvas/Page/Scroll/Content/OpenNotice"));
    ASSERT_NE(notice, nullptr);
    // The popup was declared apart from the scene's objects and is expected directly under the
    // master canvas.
    EXPECT_EQ(notice->GetTransform()->Parent(), At("MasterCanvas")->GetTransform());
    ASSERT_EQ(notice->Data().images.size(), 1u);
    EXPECT_EQ(notice->Data().images[0]->Owner()->Name(), "Icon");
    EXPECT_EQ(flow::Popup::VisiblePopups(), (std::vector<flow::Popup*>{notice}));
    // This is the length of the popup's show animation.
    RunFor(200ms);
    EXPECT_EQ(notice->State(), flow::Visibility::Shown);

    // The shade covers the page: a click beside the panel reaches neither the page's button
    // nor the close button.
    flow::Popup* first = notice;
    ClickOn(Screen("MasterCanvas/Page/Scroll/Content/OpenNotice"));
    // The same pointer means the handler did not run again.
    EXPECT_EQ(notice, first);

    ClickOn(ui::RectOf(notice->Data().buttons[0].Get())->WorldRect());
    // Hide starts the animation and returns, so the popup is still Hiding after the click's frame
    // and Hidden 200 ms later.
    EXPECT_EQ(notice->State(), flow::Visibility::Hiding);
    RunFor(200ms);
    EXPECT_EQ(notice->State(), flow::Visibility::Hidden);
    EXPECT_TRUE(flow::Popup::VisiblePopups().empty());
    EXPECT_EQ(hookLog.back(), "notice.FinishHide@" + std::to_string(engine::Time::UnscaledNow().count() / 1000));

    // The hidden popup's shade no longer covers the page.
    ClickOn(Screen("MasterCanvas/Page/Scroll/Content/OpenNotice"));
    // The first popup is only compared by address here, not used.
    EXPECT_NE(notice, first);
}

TEST_F(YamlSceneTest, ThePageStopsAnsweringOnceHidden) {
    int clicks = 0;
    At("MasterCanvas/Page/Scroll/Content/OpenNotice")->GetComponent<ui::Button>()->OnClick().Add([&] { ++clicks; });
    ShowPage();
    // The place is taken while the page stands still, because its hide animation moves it.
    engine::Rect button = Screen("MasterCanvas/Page/Scroll/Content/OpenNotice");
    ClickOn(button);
    EXPECT_EQ(clicks, 1);

    // Read before the hide starts and in milliseconds like the log, so that the finish can be
    // expected exactly 200 later.
    const auto hiddenAt = engine::Time::UnscaledNow().count() / 1000;
    flow::View::HideView("Vellor", "Page");
    ClickOn(button);  // still hiding: on its way out, but it answers
    EXPECT_EQ(clicks, 2);
    RunFor(200ms);
    EXPECT_EQ(hookLog.back(), "page.FinishHide@" + std::to_string(hiddenAt + 200));
    // The same point is clicked once more, and the count has to stay at 2.
    ClickOn(button);
    EXPECT_EQ(clicks, 2);
}

// The example of the authoring guide stays a file that loads.
TEST(AuthoringGuide, TheExampleSceneBuildsAndShowsItsPage) {
    // The path starts from this source file, two directories up from tests/assets, so the test
    // does not depend on the working directory but needs the source tree when it runs.
    auto guide = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "docs" / "authoring.md";
    std::ifstream in(guide);
    ASSERT_TRUE(in) << guide;
    std::stringstream text;
    text << in.rdbuf();
    std::string doc = text.str();
    // The example is the first yaml block after this heading. The 8 skips the opening fence with
    // its line break (3 + 4 + 1 characters), and the next fence ends the text. Renaming the
    // heading in the guide breaks the test.
    auto section = doc.find("## An example");
    ASSERT_NE(section, std::string::npos);
    auto begin = doc.find("```yaml\n", section);
    ASSERT_NE(begin, std::string::npos);
    begin += 8;
    auto end = doc.find("```", begin);
    ASSERT_NE(end, std::string::npos);

    // There is no fixture here, so the test makes its own engine before it registers and loads the
    // scene.
    TestEngine run;
    assets::RegisterScene("Guide", assets::Document::Parse(doc.substr(begin, end - begin), "authoring.md"));
    engine::SceneManager::LoadScene("Guide");
    ASSERT_TRUE(
        run.RunUntil([] { return flow::View::Find("Vellor", "Page")->State() == flow::Visibility::Shown; }, 100, 10ms));
    // The guide's example has to keep a popup named Notice, as well as the view Vellor/Page
    // awaited above.
    EXPECT_TRUE(flow::PopupDatabase::Contains("Notice"));
    EXPECT_NE(flow::PopupDatabase::GetPopup("Notice"), nullptr);
}

}  // namespace
}  // namespace vtest
