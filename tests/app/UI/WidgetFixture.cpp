/*
 * Builds the small world the widget tests run in: a canvas with an active content column, an
 * inactive root for templates and a fresh settings asset. The template builders assemble their
 * widgets under the inactive root, and tests clone them into the column, where they come alive.
 * The settings instance, the locale override and the resolver's language list outlive a test, so
 * the destructor resets all three.
 */
#include "app/UI/WidgetFixture.h"

#include "engine/VideoPlayer.h"

namespace vtest {

using namespace Vellor::UI;

WidgetFixture::WidgetFixture() {
    // Set before the canvas is made, so that layout starts from the same size in each test.
    ui::Screen::SetSize(1080, 1920);
    canvas = ui::CreateUiObject("MasterCanvas");
    canvas->AddComponent<ui::Canvas>();
    canvas->AddComponent<flow::MasterCanvas>();
    // This fixes the column at 800 wide. An element of width 0 placed in it stretches to those
    // 800.
    content = Element("Content", canvas, SCROLL_WIDTH, 1600);
    templates = Element("Templates", canvas);
    // Switched off before any template is added, so no component placed under it is created too
    // early.
    templates->SetActive(false);

    settings = engine::Engine::Current().New<AppSettings>();
    AppSettings::UseInstance(settings);
}

WidgetFixture::~WidgetFixture() {
    AppSettings::UseInstance(nullptr);
    engine::Device::OverrideLocale(std::nullopt);
    // The default list is taken from a newly constructed resolver, so the fixture need not save a
    // copy before a test changes it.
    Vellor::Contents::ResolverShowByLanguageCode::Instance()->LanguagesForOffContents(Vellor::Contents::ResolverShowByLanguageCode().LanguagesForOffContents());
}

void WidgetFixture::ExtendedContent(bool on) {
    engine::Device::OverrideLocale("en_GB");
    auto* resolver = Vellor::Contents::ResolverShowByLanguageCode::Instance();
    resolver->LanguagesForOffContents(on ? std::vector<std::string>{} : std::vector<std::string>{"en_GB"});
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(ContentWizard::IsCanShowExtendedContent(), on);
}

engine::SceneObject* WidgetFixture::Element(const std::string& name, engine::SceneObject* parent, float width, float height) {
    auto* o = ui::CreateUiObject(name, (parent ? parent : canvas)->GetTransform());
    auto* rt = ui::RectOf(o);
    // A positive width gives a centred element of that size. Otherwise the anchors span the
    // parent, and the size delta of 0 means exactly as wide as the parent, whatever that is.
    if (width > 0) {
        rt->AnchorMin({0.5f, 1});
        rt->AnchorMax({0.5f, 1});
        rt->SizeDelta({width, height});
    } else {
        rt->AnchorMin({0, 1});
        rt->AnchorMax({1, 1});
        rt->SizeDelta({0, height});
    }
    // The pivot on the top edge makes an element grow downwards when its height changes. All
    // elements start at the parent's top, so siblings overlap until something moves them.
    rt->Pivot({0.5f, 1});
    rt->AnchoredPosition({0, 0});
    return o;
}

VelButton* WidgetFixture::ButtonTemplate(bool withIconFrame) {
    auto* root = Element("ItemButton", templates, 0, 200);
    root->AddComponent<ui::Image>();
    root->AddComponent<ui::Button>();
    auto* button = root->AddComponent<VelButton>();
    engine::SceneObject* iconParent = root;
    // Without the frame the icon hangs directly on the button and iconHolder keeps its default.
    if (withIconFrame) {
        iconParent = Element("IconFrame", root, 120, 120);
        button->iconHolder = iconParent;
    }
    button->imgIcon = Element("Icon", iconParent, 100, 100)->AddComponent<ui::Image>();
    button->imgImage = Element("Picture", root, 300, 150)->AddComponent<ui::Image>();
    button->txtTitle = Element("Title", root, 0, 60)->AddComponent<ui::Label>();
    return button;
}

VelPicture* WidgetFixture::PictureTemplate() {
    auto* root = Element("PictureBlock", templates, 0, 100);
    auto* block = root->AddComponent<VelPicture>();
    auto* image = Element("Image", root);
    auto* rt = ui::RectOf(image);
    // Replaces the top anchoring from Element with a stretch to all four edges, so the image
    // follows the block when its height changes.
    rt->AnchorMin({0, 0});
    rt->AnchorMax({1, 1});
    rt->SizeDelta({0, 0});
    image->AddComponent<ui::Image>();
    return block;
}

VelVideo* WidgetFixture::VideoTemplate() {
    auto* root = Element("VideoBlock", templates, 0, 450);
    root->AddComponent<engine::VideoPlayer>();
    auto* block = root->AddComponent<VelVideo>();
    // The play icon goes inside the picture, not beside it. Neither is handed to the block as a
    // field here.
    auto* screen = Element("Screen", root, 0, 450);
    screen->AddComponent<ui::RawImage>();
    Element("Play", screen, 100, 100)->AddComponent<ui::Image>();
    return block;
}

engine::Sprite* WidgetFixture::MakeSprite(int w, int h) {
    auto& e = engine::Engine::Current();
    auto* texture = e.New<engine::Texture2D>(w, h);
    // The sprite covers the whole texture. Both objects belong to the engine, so callers do not
    // delete them.
    return e.New<engine::Sprite>(texture, engine::Rect{0, 0, static_cast<float>(w), static_cast<float>(h)});
}

Vellor::Contents::SectionItem* WidgetFixture::Section(const std::string& id, std::vector<Vellor::Contents::Item*> children) {
    auto* section = engine::Engine::Current().New<Vellor::Contents::SectionItem>();
    section->Id = id;
    // Derived from the id, so a test can predict it: "a" becomes "Title of a".
    section->Title = "Title of " + id;
    std::vector<engine::Ref<Vellor::Contents::Item>> list(children.begin(), children.end());
    section->FillingItems(std::move(list));
    return section;
}

Vellor::Contents::ContentItem* WidgetFixture::Page(const std::string& id, Vellor::Contents::ContentItem::Blocks blocks) {
    auto* page = engine::Engine::Current().New<Vellor::Contents::ContentItem>();
    page->Id = id;
    page->info = std::move(blocks);
    return page;
}

void WidgetFixture::RegisterPicturePopup() {
    // Only the recipe is stored here; the objects are made under the parent passed to it.
    flow::PopupDatabase::Register(AppSettings::NamePopup::PICTURE, [this](engine::Transform* parent) {
        auto* root = ui::CreateUiObject("PicturePopupTemplate", parent);
        auto* rt = ui::RectOf(root);
        rt->AnchorMin({0, 0});
        rt->AnchorMax({1, 1});
        rt->SizeDelta({0, 0});
        auto* popup = root->AddComponent<flow::Popup>();
        auto* zoom = root->AddComponent<VelPopUpPicture>();
        auto* scrollObject = Element("Scroll", root, SCROLL_WIDTH, 1200);
        auto* scroll = scrollObject->AddComponent<ui::ScrollView>();
        auto* scrollContent = Element("Content", scrollObject, 0, 1200);
        scroll->Content(ui::RectOf(scrollContent));
        auto* picture = ui::CreateUiObject("Picture", scrollContent->GetTransform());
        picture->AddComponent<ui::Image>();
        auto* close = Element("Close", root, 100, 100);
        close->AddComponent<ui::Image>();
        auto* closeButton = close->AddComponent<ui::Button>();
        // The close button and the picture are entry 0 of their lists. The zoom component gets the
        // same picture again further down.
        popup->Data().buttons = {closeButton};
        popup->Data().images = {picture->GetComponent<ui::Image>()};
        zoom->scrollRect = scroll;
        zoom->imgPicture = picture->GetComponent<ui::Image>();
        return root;
    });
}

flow::View* WidgetFixture::MakeTopBar() {
    auto* bar = Element("TopBar", canvas, 0, 150);
    auto* view = bar->AddComponent<flow::View>();
    // Category and name come from the popup's own constants, so both sides refer to the same view.
    view->category = VelPopUpPicture::TOP_BAR_CATEGORY;
    view->viewName = VelPopUpPicture::TOP_BAR_VIEW;
    // With no animation time the view is shown within the two frames run below.
    view->showAnimation.duration = 0;
    view->hideAnimation.duration = 0;
    view->Show();
    RunFrames(2);
    return view;
}

void WidgetFixture::Tap(engine::SceneObject* object) {
    // The click is sent to a position, not to the object, so the object must be visible and
    // uncovered at its centre. The frame after it delivers the click.
    engine::InputFeed::Click(ui::RectOf(object)->WorldRect().Center());
    RunFrames(1);
}

}  // namespace vtest
