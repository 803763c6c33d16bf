/*
 * Checks how a pooled button shows a catalogue item: tint, title, icon, image and the command sent
 * by a tap. Each test rents a button from a template and hands it an item through Configurate, or
 * through the template's own field, then reads the widgets back. Visibility also depends on the
 * extended content setting, and the tint on the theme in use, so tests set these before or between
 * the calls. Dispose stands for the button's return to the pool, after which it may be configured
 * for another item.
 */
#include "app/UI/WidgetFixture.h"
#include "ui/Graphic.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Vellor::Contents::Item;
using Vellor::UI::VelButton;

class VelButtonTest : public vtest::WidgetFixture {
protected:
    // Every item gets the same id, title and light colour, so two items made here differ only in
    // their sprites and hide marks unless the test changes more.
    Item* MakeItem(bool icon, bool image, bool hideIcon, bool hideImage) {
        Item* item = Section("S1");
        item->Title = "Browsing";
        item->Color = {0.2f, 0.4f, 0.6f, 1};
        if (icon) item->Icon = MakeSprite(8, 8);
        if (image) item->Image = MakeSprite(16, 8);
        item->HideIconForModer = hideIcon;
        item->HideImageForModer = hideImage;
        return item;
    }
    static bool IconShown(VelButton* b) { return b->imgIcon->Owner()->ActiveSelf(); }
    // Needs a button whose template has an icon frame; the table test asks only when it built one.
    static bool FrameShown(VelButton* b) { return b->iconHolder->ActiveSelf(); }
    static bool ImageShown(VelButton* b) { return b->imgImage->Owner()->ActiveSelf(); }
    static engine::Color Tint(VelButton* b) { return b->Owner()->GetComponent<ui::Image>()->Color(); }
};

// The object takes its name from the item's id, S1, and not from the title.
TEST_F(VelButtonTest, ConfiguratePutsTheItemOnTheButton) {
    VelButton* button = Rent(ButtonTemplate());
    Item* item = MakeItem(true, true, false, false);
    button->Configurate(item);
    EXPECT_EQ(button->Owner()->Name(), "S1");
    EXPECT_EQ(Tint(button), item->Color);
    EXPECT_EQ(button->txtTitle->Text(), "Browsing");
    EXPECT_EQ(button->imgIcon->Sprite(), item->Icon.Get());
    EXPECT_EQ(button->imgImage->Sprite(), item->Image.Get());
    EXPECT_EQ(button->ItemSettings(), item);
}

// In the dark theme the tint keeps the item's hue on a dark surface, or is the author's own
// dark colour as given; a pooled button rented for another item forgets the last one's.
TEST_F(VelButtonTest, TheDarkThemeAdaptsTheTintUnlessTheItemGivesItsOwn) {
    VelButton* button = Rent(ButtonTemplate());
    Item* adapted = MakeItem(false, false, false, false);
    Item* given = MakeItem(false, false, false, false);
    given->ColorDark = engine::Color{0.1f, 0.05f, 0.2f, 1};
    ui::Theme::Use(ui::ThemeMode::Dark);
    button->Configurate(adapted);
    EXPECT_EQ(Tint(button), ui::Theme::AdaptForDark(adapted->Color, ui::ColorAdapt::Surface));
    // Makes sure the adapted colour really differs from the light one, as otherwise the check
    // above would pass for a button that ignored the theme.
    EXPECT_NE(Tint(button), adapted->Color);
    button->Configurate(given);
    EXPECT_EQ(Tint(button), *given->ColorDark);
    // No Configurate call follows the switch: the button has to recolour itself when the theme
    // changes.
    ui::Theme::Use(ui::ThemeMode::Light);
    EXPECT_EQ(Tint(button), given->Color) << "the light theme shows the light colour";
    // Follows the path of reuse: disposed, then configured for an item without a dark colour. Had
    // the previous item's dark colour survived, the switch to dark below would bring it back.
    button->Dispose();
    button->Configurate(adapted);
    ui::Theme::Use(ui::ThemeMode::Dark);
    EXPECT_EQ(Tint(button), ui::Theme::AdaptForDark(adapted->Color, ui::ColorAdapt::Surface));
}

TEST_F(VelButtonTest, ConfigurateWithoutAnItemChangesNothing) {
    VelButton* button = Rent(ButtonTemplate());
    button->Configurate(MakeItem(true, false, false, false));
    Item* gone = MakeItem(false, false, false, false);
    // Both items carry the title Browsing, so the differing id is what would reveal, through the
    // object's name, that the destroyed item had been applied.
    gone->Id = "gone";
    engine::Destroy(gone);
    // Covers a null pointer and an item already destroyed. The cast gives both list elements one
    // type, without which the braced list could not be deduced.
    for (Item* absent : {static_cast<Item*>(nullptr), gone}) {
        button->Configurate(absent);
        EXPECT_EQ(button->Owner()->Name(), "S1");
        EXPECT_EQ(button->txtTitle->Text(), "Browsing");
        EXPECT_NE(button->ItemSettings(), nullptr);
    }
}

// A part is shown when the item has its sprite and either extended content is on or the part's
// hide mark is off. In the fourth row extended content is off and only the icon is marked, so the
// icon is hidden and the image stays.
TEST_F(VelButtonTest, ShowsIconFrameAndImageByTheItemAndExtendedContent) {
    struct Case {
        bool extended;
        bool icon, image, hideIcon, hideImage;
        bool iconShown, imageShown;
    };
    const Case cases[] = {
        {true, false, false, false, false, false, false},  // nothing to show
        {false, false, false, true, true, false, false},
        {true, true, true, true, true, true, true},  // the marks count only when it is off
        {false, true, true, true, false, false, true},
        {false, true, true, false, true, true, false},
        {false, true, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "extended " << c.extended << ", icon " << c.icon << ", image " << c.image
                                        << ", hide " << c.hideIcon << c.hideImage);
        ExtendedContent(c.extended);
        // Each case runs with and without an icon frame, since Configurate has to work for both
        // templates; where there is a frame, it follows the icon.
        for (bool frame : {true, false}) {
            VelButton* button = Rent(ButtonTemplate(frame));
            button->Configurate(MakeItem(c.icon, c.image, c.hideIcon, c.hideImage));
            EXPECT_EQ(IconShown(button), c.iconShown);
            EXPECT_EQ(ImageShown(button), c.imageShown);
            if (frame) {
                EXPECT_EQ(FrameShown(button), c.iconShown);
            }
        }
    }
}

TEST_F(VelButtonTest, AnAuthoredItemIsShownWhenTheButtonStarts) {
    ExtendedContent(false);
    VelButton* prefab = ButtonTemplate();
    prefab->itemSettings = MakeItem(true, true, true, false);
    VelButton* button = Rent(prefab);
    // Sets both parts to the opposite of what the item asks for, so the checks pass only if the
    // start in the next frame applies the item.
    button->imgIcon->Owner()->SetActive(true);
    button->imgImage->Owner()->SetActive(false);
    RunFrames(1);
    EXPECT_FALSE(IconShown(button));
    EXPECT_FALSE(FrameShown(button));
    EXPECT_TRUE(ImageShown(button));
}

TEST_F(VelButtonTest, ATapExecutesTheClickCommandWithItsItemOnce) {
    std::vector<Item*> clicked;
    ContentWizard::Instance()->OnBtnClick.Subscribe([&](const engine::Ref<Item>& i) { clicked.push_back(i.Get()); }).AddTo(canvas);
    VelButton* button = Rent(ButtonTemplate());
    // This button never gets an item, so its press must send nothing; the single entry expected in
    // the list covers that too.
    VelButton* empty = Rent(ButtonTemplate());
    Item* item = MakeItem(false, false, false, false);
    button->Configurate(item);
    // Lets both buttons start before they are pressed.
    RunFrames(1);

    button->Owner()->GetComponent<ui::Button>()->Press();
    empty->Owner()->GetComponent<ui::Button>()->Press();
    EXPECT_EQ(clicked, (std::vector<Item*>{item}));
}

TEST_F(VelButtonTest, DisposeClearsTintSpritesAndTitleButKeepsTheRest) {
    VelButton* button = Rent(ButtonTemplate());
    Item* item = MakeItem(true, true, false, false);
    button->Configurate(item);
    button->Dispose();
    EXPECT_EQ(Tint(button), (engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(button->imgIcon->Sprite(), nullptr);
    EXPECT_EQ(button->imgImage->Sprite(), nullptr);
    EXPECT_EQ(button->txtTitle->Text(), "");
    // The item reference and the active states outlast Dispose; only the next Configurate replaces
    // them. The icon object therefore still counts as shown although its sprite is gone.
    EXPECT_EQ(button->ItemSettings(), item);
    EXPECT_TRUE(IconShown(button));
}

}  // namespace
