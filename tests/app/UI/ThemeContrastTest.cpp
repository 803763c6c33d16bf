// Every text of the shipped scene, templates and popups stays readable in both themes: at
// least 4.5:1 against what it is drawn on (WCAG 2.x for body text), and the catalogue's own
// colours, adapted for the dark theme, keep the item buttons' titles readable too.
#include "app/AppSettings.h"
#include "app/Contents/Item.h"
#include "app/ExternalServices/Chat/ChatMessages.h"
#include "app/Registration.h"
#include "app/ExternalServices/Chat/VelChatRow.h"
#include "app/UI/VelPopUpSystemMessage.h"
#include "flow/Popup.h"
#include "ui/RectTransform.h"
#include "assets/Document.h"
#include "assets/Standard.h"
#include "engine/Engine.h"
#include "support/FrameFixture.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "ui/Graphic.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double MIN_CONTRAST = 4.5;

std::filesystem::path ShippedResources() {
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "resources";
}

std::string PathOf(const engine::SceneObject* o) {
    std::string path;
    for (const engine::Transform* t = o->GetTransform(); t; t = t->Parent())
        path = "/" + t->Owner()->Name() + path;
    return path;
}

class ThemeContrastTest : public ::testing::Test {
protected:
    ThemeContrastTest() : run(engine::EngineOptions{.resourcesDirectory = ShippedResources()}) {
        assets::RegisterStandardComponents();
        Vellor::RegisterApplicationTypes();
        for (const auto& entry : std::filesystem::directory_iterator(ShippedResources() / "Templates")) {
            if (entry.path().extension() != ".yaml") continue;
            const std::string name = "Templates/" + entry.path().stem().string();
            assets::Document doc = assets::Document::FromResource(name);
            doc.Register();
            for (const assets::Template& t : doc.Templates()) roots.push_back(assets::TemplateLibrary::Prototype(t.Name()));
            for (const assets::Template& t : doc.Popups()) roots.push_back(assets::TemplateLibrary::PopupPrototype(t.Name()));
        }
        // The scene, built under an inactive holder so that none of its components starts.
        holder = holder_ = engine::SceneObject::Create("Holder");
        holder->SetActive(false);
        for (engine::SceneObject* root : assets::Document::FromResource("Scenes/Main").Build(holder->GetTransform()))
            roots.push_back(root);
    }

    static bool IsPlacedTemplate(engine::SceneObject* root) {
        if (root->GetTransform()->Parent() && root->GetTransform()->Parent()->Owner() == holder_) return false;
        const ui::Image* image = root->GetComponent<ui::Image>();
        return !root->GetComponent<flow::Popup>() && !(image && image->Color().a >= 1);
    }
    // Chat rows' tinted texts and nicks and system messages take their colours when shown;
    // those colours are checked by the next test. A row's other labels (its time) are checked here.
    static bool ColouredWhenShown(const ui::Label* label) {
        for (const engine::Transform* t = label->Owner()->GetTransform(); t; t = t->Parent()) {
            if (t->Owner()->GetComponent<Vellor::UI::VelPopUpSystemMessage>()) return true;
            if (const auto* row = t->Owner()->GetComponent<Vellor::ExternalServices::Chat::VelChatListItem>()) {
                if (row->txtFullNick.Get() == label) return true;
                for (const auto& tinted : row->graphicsColored)
                    if (tinted.Get() == label) return true;
                return false;
            }
        }
        return false;
    }
    // What a label is drawn on: its ancestors' plain images and, at each level, the images of
    // the earlier siblings that fill their parent (a screen's "Background").
    static engine::Color BackgroundBehind(const ui::Label& label) {
        std::vector<engine::Color> layers;  // nearest first
        auto plain = [](const engine::SceneObject* o) -> const ui::Image* {
            const ui::Image* image = o->GetComponent<ui::Image>();
            return image && !image->Sprite() && image->Color().a > 0 ? image : nullptr;
        };
        for (const engine::Transform* t = label.Owner()->GetTransform(); t; t = t->Parent()) {
            if (t != label.Owner()->GetTransform())
                if (const ui::Image* image = plain(t->Owner())) layers.push_back(image->Color());
            const engine::Transform* parent = t->Parent();
            if (!parent) break;
            std::vector<engine::Color> behind;
            for (int i = 0; i < parent->ChildCount() && parent->GetChild(i) != t; ++i) {
                const engine::SceneObject* sibling = parent->GetChild(i)->Owner();
                const ui::RectTransform* rect = ui::RectOf(sibling);
                const ui::Image* image = plain(sibling);
                if (image && rect && rect->AnchorMin() == engine::Vector2{0, 0} && rect->AnchorMax() == engine::Vector2{1, 1} &&
                    rect->SizeDelta() == engine::Vector2{0, 0} && rect->AnchoredPosition() == engine::Vector2{0, 0})
                    behind.push_back(image->Color());
            }
            layers.insert(layers.end(), behind.rbegin(), behind.rend());
        }
        engine::Color colour = ui::Theme::Resolve(ui::Theme::BACKGROUND);
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) colour = ui::Over(*it, colour);
        return colour;
    }

    // Every label under the roots whose text is below the contrast in the theme in use.
    std::vector<std::string> Unreadable() const {
        std::vector<std::string> found;
        for (engine::SceneObject* root : roots) {
            // A widget template takes the background of the place it is put in: the scene's
            // instances are checked instead.
            if (IsPlacedTemplate(root)) continue;
            for (ui::Label* label : root->GetComponentsInChildren<ui::Label>(engine::IncludeInactive::Yes)) {
                if (ColouredWhenShown(label)) continue;
                const engine::Color background = BackgroundBehind(*label);
                const double ratio = ui::ContrastRatio(ui::Over(label->Color(), background), background);
                if (ratio < MIN_CONTRAST)
                    found.push_back(PathOf(label->Owner()) + ": " + ui::Hex(label->Color()) + " on " + ui::Hex(background) +
                                    " (" + std::to_string(ratio) + ")");
            }
        }
        return found;
    }

    vtest::TestEngine run;
    engine::SceneObject* holder = nullptr;
    static inline engine::SceneObject* holder_ = nullptr;
    std::vector<engine::SceneObject*> roots;
};

TEST_F(ThemeContrastTest, EveryShippedTextIsReadableInBothThemes) {
    ASSERT_GT(roots.size(), 10u);
    for (ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
        ui::Theme::Use(mode);
        SCOPED_TRACE(mode == ui::ThemeMode::Light ? "light" : "dark");
        for (const std::string& problem : Unreadable()) ADD_FAILURE() << problem;
    }
}

TEST_F(ThemeContrastTest, CatalogueAndChatColoursStayReadableWhenAdaptedForDark) {
    AppSettings* settings = AppSettings::Instance();
    ASSERT_NE(settings, nullptr);
    auto themed = [](int token) { return ui::Theme::Resolve(token); };
    for (ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
        ui::Theme::Use(mode);
        const char* name = mode == ui::ThemeMode::Light ? "light" : "dark";
        std::vector<Vellor::Contents::Item*> items(settings->SectionItems().begin(), settings->SectionItems().end());
        items.insert(items.end(), settings->ContentItems().begin(), settings->ContentItems().end());
        for (Vellor::Contents::Item* item : items) {
            // The item button: its title ($text) on the item's colour, adapted as a surface
            // unless the author gave a dark one.
            engine::Color surface = mode == ui::ThemeMode::Light ? item->Color
                                    : item->ColorDark           ? *item->ColorDark
                                                                : ui::Theme::AdaptForDark(item->Color, ui::ColorAdapt::Surface);
            surface = ui::Over(surface, themed(ui::Theme::BACKGROUND));
            const double ratio = ui::ContrastRatio(themed(ui::Theme::TEXT), surface);
            EXPECT_GE(ratio, MIN_CONTRAST) << name << ": the button of " << item->Id << " on " << ui::Hex(surface);
        }
        // Each author kind on what its row draws it on: the list itself (system notes), the
        // reader's own bubble, the others' bubbles.
        using Vellor::ExternalServices::Chat::MessageTypeAuthor;
        const std::pair<MessageTypeAuthor, int> rows[] = {{MessageTypeAuthor::System, ui::Theme::SURFACE_ALT},
                                                          {MessageTypeAuthor::My, ui::Theme::ACCENT_SOFT},
                                                          {MessageTypeAuthor::Other, ui::Theme::SURFACE}};
        for (auto [type, token] : rows) {
            engine::Color text = AppSettings::ChatGetMessageColor(type);
            if (mode == ui::ThemeMode::Dark) text = ui::Theme::AdaptForDark(text, ui::ColorAdapt::Text);
            const engine::Color row = themed(token);
            EXPECT_GE(ui::ContrastRatio(ui::Over(text, row), row), MIN_CONTRAST)
                << name << ": chat messages of author kind " << static_cast<int>(type) << " on " << ui::Theme::TokenName(token);
        }
        // Nicks in their own colours, on every bubble that shows one: the others' (also when
        // marked as naming the reader) and the reader's own.
        for (int nick = ui::Theme::NICK_1; nick <= ui::Theme::NICK_8; ++nick)
            for (int bubble : {ui::Theme::SURFACE, ui::Theme::NOTICE, ui::Theme::ACCENT_SOFT})
                EXPECT_GE(ui::ContrastRatio(themed(nick), themed(bubble)), MIN_CONTRAST)
                    << name << ": " << ui::Theme::TokenName(nick) << " on " << ui::Theme::TokenName(bubble);
        // A marked message's text on the notice colour.
        {
            engine::Color text = AppSettings::ChatGetMessageColor(MessageTypeAuthor::Other);
            if (mode == ui::ThemeMode::Dark) text = ui::Theme::AdaptForDark(text, ui::ColorAdapt::Text);
            const engine::Color row = themed(ui::Theme::NOTICE);
            EXPECT_GE(ui::ContrastRatio(ui::Over(text, row), row), MIN_CONTRAST) << name << ": a marked message";
        }
        // System messages, on their popup's panel.
        for (const auto& [type, info] : settings->systemMessageInfos) {
            engine::Color text = info.Color();
            if (mode == ui::ThemeMode::Dark) text = ui::Theme::AdaptForDark(text, ui::ColorAdapt::Text);
            const engine::Color panel = themed(ui::Theme::SURFACE);
            EXPECT_GE(ui::ContrastRatio(ui::Over(text, panel), panel), MIN_CONTRAST)
                << name << ": system message " << static_cast<int>(type);
        }
    }
}

}  // namespace
