/*
 * Checks that settings and catalogue text load into AppSettings with the right values, and that
 * mistakes are reported with their file, line and often column. Each test gets a fresh temporary
 * resource directory and a running engine; it writes the files it needs, loads settings text under
 * the name Settings.yaml, then inspects the object or the caught error. Later tests build items in
 * code instead, to check the derived lists and the static accessors, which read whichever object
 * UseInstance set. The last group covers Markdown files as pages and sections. Files must be
 * written before the load that names them.
 */
#include "app/AppSettings.h"
#include "app/AppSettingsLoader.h"
#include "app/Contents/Catalogue.h"
#include "app/Registration.h"
#include "app/UI/VelButton.h"
#include "assets/AuthoringError.h"
#include "assets/Document.h"
#include "assets/Standard.h"
#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "support/FrameFixture.h"
#include "support/TinyPng.h"
#include "ui/Theme.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Vellor::Contents::ContentItem;
using Vellor::Contents::Item;
using Vellor::Contents::SectionItem;

namespace {

// Lets the fixture start its engine from a member initialiser, where the options cannot be filled
// in step by step.
engine::EngineOptions WithResources(const std::filesystem::path& dir) {
    engine::EngineOptions options;
    options.resourcesDirectory = dir;
    return options;
}

// The order of the two data members matters: `run` is built from `resources`, so the directory has
// to be declared, and thus created, first.
class SettingsTest : public ::testing::Test {
protected:
    // The body runs before the members are destroyed. Without the explicit Stop the directory
    // would be deleted under an engine that is still running.
    ~SettingsTest() override {
        run.Stop();
        std::filesystem::remove_all(resources);
    }

    // The stream is a temporary, closed at the end of its statement, so the file is complete when
    // the next load reads it. Binary mode writes the bytes as given, which the tests of lines and
    // columns count on.
    void Write(const std::string& name, const std::string& text) {
        std::filesystem::path path = resources / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void WritePicture(const std::string& name) { Write(name, vtest::TinyPng()); }

    // The name is fixed, so an error in the settings text itself is expected under
    // "Settings.yaml", while one in a catalogue carries that file's own name.
    AppSettings* Load(const std::string& text) { return AppSettings::Load(text, "Settings.yaml"); }

    // The error a load fails with (the test fails when it does not).
    assets::AuthoringError LoadError(const std::string& text) {
        // Only an AuthoringError is taken as the answer; another exception leaves the helper and
        // fails the test.
        try {
            Load(text);
        } catch (const assets::AuthoringError& e) {
            return e;
        }
        // The fatal macros return without a value and cannot be used in a function that returns
        // one. This one records the failure, and the empty error below lets the caller's checks go
        // on.
        ADD_FAILURE() << "the load did not fail:\n" << text;
        return assets::AuthoringError("", 0, 0, "");
    }

    // Creates the object through the current engine, so it needs the fixture's engine to be up.
    // The id is set by hand because no catalogue is read here.
    template <class T>
    T* New(const std::string& id) {
        T* item = engine::Engine::Current().New<T>();
        item->Id = id;
        return item;
    }

    std::filesystem::path resources = vtest::MakeTempDirectory("vellor-settings");
    vtest::TestEngine run{WithResources(resources)};
};

// Keeps the order of the list, so a comparison checks sorting as well as content. Takes lists of
// plain pointers; RefIds does the same for engine references.
std::vector<std::string> Ids(const auto& items) {
    std::vector<std::string> ids;
    for (const auto* item : items) ids.push_back(item->Id);
    return ids;
}

// ---- Fields -------------------------------------------------------------------------------

TEST_F(SettingsTest, AbsentFieldsKeepTheirConstructionDefaults) {
    // A single authored field shows that the document was read at all; the other values checked
    // come from construction.
    AppSettings* s = Load("chatHostName: irc.example\n");
    EXPECT_EQ(s->chatHostName, "irc.example");
    EXPECT_TRUE(s->rootItems.empty());
    EXPECT_EQ(s->countObjectInInitialPool, 10);
    EXPECT_EQ(s->delayInstantiateContentPrefabsInMS, 10u);
    EXPECT_EQ(s->chatHostPort, 6667u);
    EXPECT_EQ(s->chatSocks5HostName, "127.0.0.1");
    EXPECT_EQ(s->chatSocks5HostPort, 1080u);
    EXPECT_FALSE(s->chatIsEnableSocks5);
    EXPECT_FALSE(s->messagesColors.has_value());
    EXPECT_TRUE(s->yandexIsNeedLog);
    EXPECT_EQ(s->yandexSessionTimeoutSec, 60u);
    EXPECT_FLOAT_EQ(s->adsBannerHeight, 150.0f);
    EXPECT_TRUE(s->isAutoSetTestMode && s->isTestMode);
    EXPECT_EQ(s->adsCountTransitionForShowInterstitial, 5);
    EXPECT_EQ(s->adsDelaySecBetwenShowInterstitial, 3);
    EXPECT_EQ(s->adsAppodealLogLevel, AppodealLogLevel::none);
    EXPECT_FALSE(s->adsAppodealPrivacyPolicyURL.empty());
    EXPECT_EQ(s->prefabAppButton.Get(), nullptr);
    EXPECT_EQ(s->promoEndpointBaseAddress, "") << "no promotion fetch unless one is set";
    EXPECT_DOUBLE_EQ(s->promoFetchTimeLimitSec, 10.0);
}

// One document with each way of writing a value: numbers, a quoted text, a block text, booleans,
// enums by name and by number, colours as hex and as a list, a map keyed by an enum, and a
// picture.
TEST_F(SettingsTest, ReadsAuthoredFieldsOfEveryKind) {
    // Written first because the load resolves the icon. The settings name it without its
    // extension, as Pictures/warn.
    WritePicture("Pictures/warn.png");
    AppSettings* s = Load(R"(countObjectInInitialPool: 3
delayInstantiateContentPrefabsInMS: 40
chatChannelName: "#vellor"
chatIsEnableSocks5: true
chatSocks5HostPort: 9050
chatWindowNickMessageDefault: |
  Pick a nickname
  for the chat.
messagesColors:
  - {messageType: Other, color: "#FF000080"}
  - {messageType: 1, color: [0, 1, 0]}
yandexLocationTracking: false
adsBannerHeight: 90.5
adsAppodealLogLevel: verbose
systemMessageInfos:
  ChatConnecting: {icon: Pictures/warn, title: Connecting, message: Please wait}
)");
    EXPECT_EQ(s->countObjectInInitialPool, 3);
    EXPECT_EQ(s->delayInstantiateContentPrefabsInMS, 40u);
    EXPECT_EQ(s->chatChannelName, "#vellor");
    EXPECT_TRUE(s->chatIsEnableSocks5);
    EXPECT_EQ(s->chatSocks5HostPort, 9050u);
    // A `|` block keeps its line breaks, the last one too, hence the newline at the end of the
    // expected text.
    EXPECT_EQ(s->chatWindowNickMessageDefault, "Pick a nickname\nfor the chat.\n");
    ASSERT_TRUE(s->messagesColors.has_value());
    ASSERT_EQ(s->messagesColors->size(), 2u);
    // The first entry gives its type by name, and Other reads as 2; the second gives the number 1
    // directly.
    EXPECT_EQ((*s->messagesColors)[0].MessageType(), 2);
    // The last two digits of #FF000080 are the alpha: hex 80 is 128, so 128 / 255, about 0.5.
    EXPECT_FLOAT_EQ((*s->messagesColors)[0].Color().a, 128.0f / 255.0f);
    EXPECT_EQ((*s->messagesColors)[1].MessageType(), 1);
    EXPECT_FALSE(s->yandexLocationTracking);
    EXPECT_FLOAT_EQ(s->adsBannerHeight, 90.5f);
    EXPECT_EQ(s->adsAppodealLogLevel, AppodealLogLevel::verbose);
    // `at` throws when the key is missing, so an entry that was not read fails here instead of
    // giving an empty one.
    const auto& info = s->systemMessageInfos.at(AppSettings::SystemMessageInfo::SystemMessageType::ChatConnecting);
    EXPECT_EQ(info.Title(), "Connecting");
    EXPECT_EQ(info.Message(), "Please wait");
    EXPECT_NE(info.Icon(), nullptr);
}

// Holds the limits from both sides, with values on a bound and just past it: a pool of 50 loads
// and 51 does not, a banner height of 10 loads and 9.5 does not. A changed range has to be changed
// here as well.
TEST_F(SettingsTest, ValuesOutsideTheirRangeFailNamingFieldFileAndLine) {
    struct Case {
        const char* field;
        const char* value;
        bool accepted;
    };
    // Negative values stand among the refused ones because the delay is unsigned: -5 must fail,
    // not wrap round to a huge number. 65536 is one more than the largest port.
    const Case cases[] = {
        {"countObjectInInitialPool", "0", true},           {"countObjectInInitialPool", "50", true},
        {"countObjectInInitialPool", "51", false},         {"countObjectInInitialPool", "-1", false},
        {"delayInstantiateContentPrefabsInMS", "250", true}, {"delayInstantiateContentPrefabsInMS", "251", false},
        {"delayInstantiateContentPrefabsInMS", "-5", false}, {"adsBannerHeight", "10", true},
        {"adsBannerHeight", "500", true},                  {"adsBannerHeight", "9.5", false},
        {"adsBannerHeight", "500.5", false},               {"adsCountTransitionForShowInterstitial", "1", true},
        {"adsCountTransitionForShowInterstitial", "0", false}, {"adsCountTransitionForShowInterstitial", "501", false},
        {"adsDelaySecBetwenShowInterstitial", "500", true}, {"adsDelaySecBetwenShowInterstitial", "0", false},
        {"chatHostPort", "65536", false},                  {"promoFetchTimeLimitSec", "0", false},
        {"promoFetchTimeLimitSec", "2.5", true},
    };
    for (const Case& c : cases) {
        // The field stands on line 3, after two lines that are fine.
        std::string text = std::string("chatHostName: a\nchatPrefixUserCount: b\n") + c.field + ": " + c.value + "\n";
        SCOPED_TRACE(text);
        if (c.accepted) {
            EXPECT_NO_THROW(Load(text));
            continue;
        }
        assets::AuthoringError e = LoadError(text);
        EXPECT_EQ(e.File(), "Settings.yaml");
        EXPECT_EQ(e.Line(), 3);
        // The wording of the message is left free; it only has to name the field, so that an
        // author can find it.
        EXPECT_NE(e.Problem().find(c.field), std::string::npos) << e.what();
    }
}

// Covers mistakes of form rather than range: a misspelt field, a wrong kind of value, an unknown
// enum name, broken YAML and a template that does not exist.
TEST_F(SettingsTest, MistakesInTheDocumentFailAtTheirPlace) {
    struct Case {
        const char* text;
        int line;
        // Part of the message. An empty text is found in any message, so the case of bad YAML
        // checks only the file and the line.
        const char* problem;
    };
    const Case cases[] = {
        {"chatHostName: a\ncountObjectInInitalPool: 3\n", 2, "unknown field 'countObjectInInitalPool'"},
        {"yandexIsNeedLog: perhaps\n", 1, "true or false"},
        {"adsAppodealLogLevel: loud\n", 1, "unknown value 'loud'"},
        {"messagesColors:\n  - {messageType: Nobody}\n", 2, "unknown value 'Nobody'"},
        {"chatHostName: [a\n", 1, ""},  // bad YAML
        {"prefabAppButton: NoSuchTemplate\n", 1, "no template named 'NoSuchTemplate'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        assets::AuthoringError e = LoadError(c.text);
        EXPECT_EQ(e.File(), "Settings.yaml");
        // A lower bound, not an exact line: for the list that is never closed, a parser may notice
        // the fault only further down than where it began.
        EXPECT_GE(e.Line(), c.line);
        EXPECT_NE(e.Problem().find(c.problem), std::string::npos) << e.what();
    }
}

// A prefab field names a template and ends up pointing at the component on that template's
// prototype, not at a copy. A template that exists but lacks the component is refused.
TEST_F(SettingsTest, PrefabsAreTheComponentsOnTheTemplatePrototypes) {
    // Component types are registered before the templates that use them are parsed, and the
    // templates before the settings that name them.
    assets::RegisterStandardComponents();
    Vellor::RegisterApplicationTypes();
    assets::Document::Parse(R"(templates:
  - name: ItemButton
    components: [{type: VelButton}]
  - name: Plain
    components: [{type: Image}]
)",
                            "Templates.yaml")
        .Register();
    AppSettings* s = Load("prefabAppButton: ItemButton\n");
    ASSERT_NE(s->prefabAppButton.Get(), nullptr);
    EXPECT_EQ(s->prefabAppButton->Owner(), assets::TemplateLibrary::Prototype("ItemButton"));

    assets::AuthoringError e = LoadError("chatHostName: a\nprefabAppButton: Plain\n");
    EXPECT_EQ(e.Line(), 2);
    EXPECT_NE(e.Problem().find("has no"), std::string::npos) << e.what();
}

// The panel colour is taken from the popup as authored. The half transparent Shade is a decoy
// beside the Panel: the labels sit under the Panel, so its white is the background that counts.
TEST_F(SettingsTest, WarnsAtItsPlaceAboutASystemMessageColourThatCannotBeReadOnItsPanel) {
    assets::RegisterStandardComponents();
    Vellor::RegisterApplicationTypes();
    assets::Document::Parse(R"(popups:
  - name: VelPopUpSystemMessage
    components:
      - {type: Popup}
      - {type: VelPopUpSystemMessage, txtTitle: ./Panel/Title, txtMessage: ./Panel/Message}
    children:
      - name: Shade
        components: [{type: Image, color: "#00000080"}]
      - name: Panel
        components: [{type: Image, color: "#FFFFFF"}]
        children:
          - {name: Title, components: [{type: Label}]}
          - {name: Message, components: [{type: Label}]}
)",
                            "Services.yaml")
        .Register();
    std::vector<std::string> warnings;
    engine::SetStderrThreshold(engine::LogType::Error);
    engine::Application::LogMessageReceived().Add([&](const std::string& m, const std::string&, engine::LogType type) {
        if (type == engine::LogType::Warning) warnings.push_back(m);
    });
    // The eight-digit case, #00000020, is black at alpha 32 / 255. Laid over the white panel it
    // comes to about #DFDFDF, a contrast near 1.3:1, so it is warned about although black itself
    // reads well.
    struct Case {
        const char* color;
        bool warned;
    };
    // Contrast with white: #FFFFFF 1:1, #AAAAAA 2.3:1, #FFFFFF on it at half alpha still
    // white; #808080 3.9:1 and #1C1C1E 17:1 read well.
    const Case cases[] = {{"#FFFFFF", true}, {"#AAAAAA", true}, {"#00000020", true}, {"#808080", false}, {"#1C1C1E", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        // The list gathers across loads, so it is emptied for each case; otherwise the exact count
        // below would include the warnings of earlier ones.
        warnings.clear();
        Load(std::string("chatHostName: a\nsystemMessageInfos:\n  ChatConnecting: {title: T, color: \"") + c.color + "\"}\n");
        ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(warnings[0].rfind("Settings.yaml:3:37: ", 0), 0u) << warnings[0];
            EXPECT_NE(warnings[0].find(std::string("colour ") + c.color + " of the system message ChatConnecting"), std::string::npos)
                << warnings[0];
            EXPECT_NE(warnings[0].find("panel #FFFFFF"), std::string::npos) << warnings[0];
        }
    }
}

// ---- The catalogue as authored ---------------------------------------------------------------

// An item's own colour for the dark theme is kept as given (the button shows it instead of
// adapting the light one).
TEST_F(SettingsTest, AnItemsOwnDarkColourIsKeptAsGiven) {
    // The three sections are the three possible states: a dark colour given, one cleared with `~`,
    // and none written. The last two both leave ColorDark empty.
    Write("Catalogue/Guide.yaml", R"(sections:
  - id: Given
    color: "#FFE9CC"
    colorDark: "#3D2A10"
  - id: Cleared
    colorDark: ~
  - id: Plain
    color: "#FFE9CC"
)");
    AppSettings* s = Load("catalogue: Catalogue/Guide\nrootItems: [Given, Cleared, Plain]\n");
    ASSERT_EQ(s->rootItems.size(), 3u);
    ASSERT_TRUE(s->rootItems[0]->ColorDark);
    EXPECT_EQ(ui::Hex(*s->rootItems[0]->ColorDark), "#3D2A10");
    EXPECT_EQ(ui::Hex(s->rootItems[0]->Color), "#FFE9CC") << "the light theme keeps the colour";
    EXPECT_FALSE(s->rootItems[1]->ColorDark);
    EXPECT_FALSE(s->rootItems[2]->ColorDark) << "no dark colour given: the light one is adapted";
}

// The lists name items by id, and may do so ahead of the definition: S names T and P, which both
// come later in the file.
TEST_F(SettingsTest, CatalogueItemsAreSharedByIdAndKeepTheirBlocksInOrder) {
    WritePicture("Pictures/cat.png");
    // An empty file is enough, as the test asks only whether a clip is found, not whether it
    // plays.
    Write("Videos/tour.mp4", "");
    Write("Catalogue/Guide.yaml", R"(sections:
  - id: S
    title: Section
    color: "#FF0000"
    icon: Pictures/cat
    hideIconForModer: true
    fillingItems: [P, T]
  - id: T
    fillingItems: [P]
  - id: Empty
pages:
  - id: P
    title: Page
    info:
      - description: Hello
      - picture: Pictures/cat
      - notice: Mind the gap
      - video: Videos/tour
      - picture: ~
      - description: {text: "abc שלום", direction: rtl}
)");
    AppSettings* s = Load("catalogue: Catalogue/Guide\nrootItems: [S, P, Empty]\n");
    ASSERT_EQ(s->rootItems.size(), 3u);
    auto* section = dynamic_cast<SectionItem*>(s->rootItems[0].Get());
    auto* page = dynamic_cast<ContentItem*>(s->rootItems[1].Get());
    auto* empty = dynamic_cast<SectionItem*>(s->rootItems[2].Get());
    // The casts give null for an item of the wrong kind, so this stops the test before any of the
    // three is used.
    ASSERT_TRUE(section && page && empty);
    EXPECT_EQ(section->Title, "Section");
    EXPECT_FLOAT_EQ(section->Color.g, 0.0f);
    EXPECT_NE(section->Icon.Get(), nullptr);
    EXPECT_TRUE(section->HideIconForModer);
    EXPECT_FALSE(section->HideImageForModer);
    // A section written without fillingItems has no list at all.
    EXPECT_FALSE(empty->HasFillingList());

    // One page object, in the roots and in both sections.
    ASSERT_EQ(section->FillingItems().size(), 2u);
    // Compares addresses, not ids: two equal copies of the page would pass a check by id but not
    // this one.
    EXPECT_EQ(section->FillingItems()[0].Get(), page);
    auto* nested = dynamic_cast<SectionItem*>(section->FillingItems()[1].Get());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->FillingItems()[0].Get(), page);

    // Six blocks for six entries: the cleared `picture: ~` keeps its place, with an empty
    // reference, and does not shift the ones after it.
    ASSERT_EQ(page->info.size(), 6u);
    auto* rtl = dynamic_cast<ContentItem::Description*>(page->info[5].get());
    ASSERT_NE(rtl, nullptr);
    EXPECT_EQ(rtl->text, "abc שלום");
    EXPECT_EQ(rtl->direction, ui::text::Direction::RightToLeft);
    // A block written as plain text names no direction, so the paragraph's own text decides.
    EXPECT_EQ(dynamic_cast<ContentItem::Description*>(page->info[0].get())->direction, ui::text::Direction::Auto);
    EXPECT_EQ(page->info[0]->Type(), typeid(ContentItem::Description));
    EXPECT_EQ(page->info[0]->GetContent<std::string>(), "Hello");
    EXPECT_NE(page->info[1]->GetContent<engine::Ref<engine::Sprite>>().Get(), nullptr);
    EXPECT_EQ(page->info[2]->GetContent<std::string>(), "Mind the gap");
    EXPECT_NE(page->info[3]->GetContent<engine::Ref<engine::VideoClip>>().Get(), nullptr);
    EXPECT_EQ(page->info[4]->GetContent<engine::Ref<engine::Sprite>>().Get(), nullptr);
}

// The error has to name the file that holds the mistake: an unknown id in a section's list points
// into the catalogue, one in rootItems into the settings.
TEST_F(SettingsTest, CatalogueMistakesFailAtTheirPlace) {
    struct Case {
        const char* catalogue;
        const char* settings;
        const char* file;
        int line;
        const char* problem;
    };
    const Case cases[] = {
        {"sections:\n  - id: S\n    fillingItems: [Nope]\n", "catalogue: Cat\n", "Cat.yaml", 3, "no catalogue item with id 'Nope'"},
        {"pages:\n  - id: P\n", "catalogue: Cat\nrootItems: [P, Q]\n", "Settings.yaml", 2, "no catalogue item with id 'Q'"},
        {"pages:\n  - id: P\n  - id: P\n", "catalogue: Cat\n", "Cat.yaml", 3, "already used at Cat.yaml:2"},
        {"pages:\n  - title: no id\n", "catalogue: Cat\n", "Cat.yaml", 2, "needs an id"},
        {"pages:\n  - id: P\n    info:\n      - gif: x\n", "catalogue: Cat\n", "Cat.yaml", 4, "unknown block 'gif'"},
        {"pages:\n  - id: P\n    info:\n      - picture: Pictures/none\n", "catalogue: Cat\n", "Cat.yaml", 4, "Pictures/none"},
        {"pages:\n  - id: P\n    colour: red\n", "catalogue: Cat\n", "Cat.yaml", 3, "unknown field 'colour'"},
        {"pages:\n  - id: P\n    info:\n      - notice: {text: x, direction: up}\n", "catalogue: Cat\n", "Cat.yaml", 4,
         "unknown value 'up' (known: auto, ltr, rtl)"},
        {"", "chatHostName: a\ncatalogue: Missing\n", "Settings.yaml", 2, "Missing"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Resources are cached by name for the run: each case has a file of its own.
        std::string name = "Cat" + std::to_string(n++);
        // Replaces each "Cat" by the case's name, so "Cat.yaml:2" becomes "Cat2.yaml:2" in the
        // third case. The search goes on after the inserted name, since that contains "Cat" itself
        // and would otherwise be found again without end. Lower-case "catalogue" is not matched.
        auto named = [&](std::string text) {
            for (std::size_t at = text.find("Cat"); at != std::string::npos; at = text.find("Cat", at + name.size()))
                text.replace(at, 3, name);
            return text;
        };
        SCOPED_TRACE(std::string(c.catalogue) + "--\n" + c.settings);
        Write(name + ".yaml", c.catalogue);
        assets::AuthoringError e = LoadError(named(c.settings));
        EXPECT_EQ(e.File(), named(c.file));
        EXPECT_EQ(e.Line(), c.line);
        EXPECT_NE(e.Problem().find(named(c.problem)), std::string::npos) << e.what();
    }
}

// Sections may nest, so a list that leads back to its own section would never end. Top reaches the
// cycle without being part of it, and Self is the shortest one, a section that holds itself.
TEST_F(SettingsTest, ASectionCycleFailsTheLoadNamingTheCycle) {
    Write("Cat.yaml", R"(sections:
  - {id: Top, fillingItems: [A]}
  - {id: A, fillingItems: [B]}
  - {id: B, fillingItems: [A]}
  - {id: Self, fillingItems: [Self]}
)");
    try {
        Load("catalogue: Cat\nrootItems: [Top]\n");
        FAIL() << "a cycle loaded";
    } catch (const Vellor::Contents::CatalogueCycleError& e) {
        // The path is expected to start and end at the same section, so that a reader sees where
        // it closes.
        EXPECT_NE(std::string(e.what()).find("A → B → A"), std::string::npos) << e.what();
        // The place of the list entry that closes it: B's list naming A, line 4.
        std::string line = "  - {id: B, fillingItems: [A]}";
        // The bracket is at index 26 of the line. One more makes the column count from 1, and
        // another steps over the bracket to the A, giving column 28.
        std::string place = "Cat.yaml:4:" + std::to_string(line.find("[A]") + 2) + ": ";
        EXPECT_EQ(std::string(e.what()).rfind(place, 0), 0u) << e.what();
    }
    // A cycle that no root reaches is still an error.
    Write("Lone.yaml", "sections:\n  - {id: Self, fillingItems: [Self]}\n");
    // No rootItems are given here, so the check has to walk the whole catalogue and not just what
    // the roots reach. The catalogue has a new name because resources are cached by name.
    EXPECT_THROW(Load("catalogue: Lone\n"), Vellor::Contents::CatalogueCycleError);
}

// Each limit is tried at its last allowed value and one past it: 10 and 11 characters with the
// setting, 200000 and 200001 without it.
TEST_F(SettingsTest, ATextBlockOverTheLimitOrNestingTooDeepFailsAtItsPlace) {
    auto page = [](const std::string& text) { return "pages:\n  - id: P\n    info:\n      - description: " + text + "\n"; };
    // Tells characters from bytes: a limit of 10 counted in bytes would refuse this text.
    const std::string tenWide = "ääääääääää";  // ten characters, twenty bytes
    struct Case {
        std::string catalogue;
        std::string settings;
        const char* problem;  // empty: loads
    } cases[] = {
        {page(tenWide), "maxTextBlockCharacters: 10\n", ""},
        {page(tenWide + "x"), "maxTextBlockCharacters: 10\n", "a text block of 11 characters; at most 10 are allowed"},
        {page(std::string(200000, 'w')), "", ""},
        {page(std::string(200001, 'w')), "", "a text block of 200001 characters; at most 200000"},
        {page(std::string(10000, '[') + std::string(10000, ']')), "", "nested deeper than 256 levels"},
    };
    // The last case has 20000 brackets in all, far below the default text limit, so it can fail
    // only by its depth of 10000.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        std::string name = "Limit" + std::to_string(n++);
        Write(name + ".yaml", c.catalogue);
        std::string settings = c.settings + "catalogue: " + name + "\n";
        // An empty text starts with its terminating zero, which marks the cases that have to load.
        if (!*c.problem) {
            EXPECT_NO_THROW(Load(settings));
            continue;
        }
        assets::AuthoringError e = LoadError(settings);
        EXPECT_EQ(e.File(), name + ".yaml");
        EXPECT_EQ(e.Line(), 4);
        EXPECT_NE(e.Problem().find(c.problem), std::string::npos) << e.what();
    }
    // Zero is refused as a limit, at the setting's own line; it does not mean "no limit".
    EXPECT_EQ(LoadError("maxTextBlockCharacters: 0\n").Line(), 1);
}

// A link is found in the text after YAML has read it, where quotes, indentation and folded line
// breaks are gone, yet the error has to point at the target in the file as written. Hence one case
// for each style of scalar.
TEST_F(SettingsTest, ALinkToAMissingItemFailsAtTheLinksTargetInAnyScalarStyle) {
    // Each case: a catalogue whose only fault is the link to "gone" on the line marked.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        // Counts from 0, while the lines of an error count from 1.
        std::size_t faultyLine;  // index into lines
    } cases[] = {
        {"plain", {"pages:", "  - id: P", "    info:", "      - description: See [Q](Q) or [that](gone)."}, 3},
        {"quoted", {"pages:", "  - id: P", "    info:", "      - notice: \"[Q](Q) and [x](gone)\""}, 3},
        {"folded, second line",
         {"pages:", "  - id: P", "    info:", "      - description: >-", "          First [Q](Q) and", "          then [b](gone)"}, 5},
        {"the same target twice: the missing one's own place",
         {"pages:", "  - id: P", "    info:", "      - description: \"[one](Q)\"", "      - description: |-",
          "          [Q](Q)", "          and [two](gone)"}, 6},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        for (const std::string& line : c.lines) text += line + "\n";
        // Q is defined in a second file, read after the links that name it.
        const std::string name = "Links" + std::to_string(n++);
        Write(name + ".yaml", text);
        Write(name + "b.yaml", "pages:\n  - id: Q\n");
        // Both files are named in one catalogue list, and the links to Q are expected to resolve
        // across them, so links can be judged only after the whole list is read.
        assets::AuthoringError e = LoadError("catalogue: [" + name + ", " + name + "b]\n");
        EXPECT_EQ(e.File(), name + ".yaml");
        EXPECT_EQ(e.Line(), static_cast<int>(c.faultyLine) + 1);
        // In the plain case "gone" begins at index 42 of its line, so the expected column is 43:
        // the target itself, not the bracket that opens the link.
        EXPECT_EQ(e.Column(), static_cast<int>(c.lines[c.faultyLine].find("gone")) + 1);
        EXPECT_NE(e.Problem().find("a link to 'gone'"), std::string::npos) << e.what();
    }
}

// One text with the forms that must not be taken for a missing item: a web address with a bracket
// in it, a link to the page itself, brackets without a link, a target with a space, and a mail
// address. A mail link in a Markdown page is refused, as a later test shows.
TEST_F(SettingsTest, LinksThatLeadSomewhereOrAreNotLinksLoad) {
    Write("Fine.yaml", "pages:\n  - id: P\n    info:\n"
                       "      - description: \"[web](https://example.org/a_(b) [self](P) (plain) [see](page 3) [m](mailto:x@y)\"\n");
    AppSettings* s = nullptr;
    ASSERT_NO_THROW(s = Load("catalogue: Fine\n"));
    EXPECT_NE(s, nullptr);
}

// With a report passed in, missing links are gathered instead of thrown, and the settings are
// still returned.
TEST_F(SettingsTest, ACheckingLoadReportsEveryMissingLinkAndKeepsThePage) {
    const std::string first = "      - description: \"[a](gone) [b](P) [c](gone)\"";
    const std::string second = "      - notice: \"[d](lost)\"";
    Write("Many.yaml", "pages:\n  - id: P\n    info:\n" + first + "\n" + second + "\n");
    Vellor::LoadReport report;
    AppSettings* s = Vellor::SettingsLoader::Load("catalogue: Many\n", "Settings.yaml", report);
    std::vector<std::pair<int, int>> places;
    for (const auto& p : report.problems) places.emplace_back(p.Line(), p.Column());
    const int firstGone = static_cast<int>(first.find("gone")) + 1;
    // Searches again from one past the first find, which gives the second "gone" on the same line.
    const int secondGone = static_cast<int>(first.find("gone", first.find("gone") + 1)) + 1;
    EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{4, firstGone}, {4, secondGone}, {5, static_cast<int>(second.find("lost")) + 1}}));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->catalogueItems.size(), 1u);
    auto* page = dynamic_cast<ContentItem*>(s->catalogueItems[0].Get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->info.size(), 2u) << "the blocks stay; only their links lead nowhere";
}

// ---- Derived lists and lookups ---------------------------------------------------------------

TEST_F(SettingsTest, DerivedListsHoldEachItemOnceSortedById) {
    auto* a = New<SectionItem>("A");
    auto* b = New<SectionItem>("B");
    auto* p = New<ContentItem>("P");
    auto* q = New<ContentItem>("Q");
    // B is listed twice in A and again at the root, and Q is held by both sections, so each can be
    // reached by several ways. B and Q must still appear once.
    a->FillingItems({b, q, b});
    b->FillingItems({q});
    auto* s = engine::Engine::Current().New<AppSettings>();
    s->rootItems = {p, b, a};  // B also at the root: listed once
    EXPECT_EQ(Ids(s->SectionItems()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Ids(s->ContentItems()), (std::vector<std::string>{"P", "Q"}));
}

// Sorting by code point would give E, Zeta, a, b, Émile: capitals first and the accented letter
// last.
TEST_F(SettingsTest, IdsSortCultureAwareNotByCodePoint) {
    // Fixes the locale, so the expected order does not depend on the machine that runs the test.
    engine::Device::OverrideLocale("en_US.UTF-8");
    auto* s = engine::Engine::Current().New<AppSettings>();
    for (const char* id : {"b", "Zeta", "a", "Émile", "E"}) s->rootItems.push_back(New<ContentItem>(id));
    EXPECT_EQ(Ids(s->ContentItems()), (std::vector<std::string>{"a", "b", "E", "Émile", "Zeta"}));
    // Takes the override back for the tests that follow. The check above is not a fatal one, so
    // this line is reached even when it fails.
    engine::Device::OverrideLocale(std::nullopt);
}

// A section and a page share the id "same" on purpose, to show which one a lookup without a type
// returns.
TEST_F(SettingsTest, GetItemByIdPrefersSectionsAndMatchesExactly) {
    auto* shared = New<SectionItem>("same");
    auto* page = New<ContentItem>("same");
    auto* other = New<ContentItem>("other");
    shared->FillingItems({other});
    auto* s = engine::Engine::Current().New<AppSettings>();
    s->rootItems = {page, shared};
    // The lookups below are static and search the current instance, so it has to be set first.
    AppSettings::UseInstance(s);

    // The section wins although the page stands before it in rootItems.
    EXPECT_EQ(AppSettings::GetItemByID("same"), shared);
    EXPECT_EQ(AppSettings::GetItemByID<ContentItem>("same"), page);
    EXPECT_EQ(AppSettings::GetItemByID<SectionItem>("same"), shared);
    // Not a root item: it is found through the section that holds it.
    EXPECT_EQ(AppSettings::GetItemByID("other"), other);
    EXPECT_EQ(AppSettings::GetItemByID<SectionItem>("other"), nullptr);
    // The type asked for has to be one of the two kinds. The common base Item finds nothing, even
    // though both objects derive from it.
    EXPECT_EQ(AppSettings::GetItemByID<Item>("same"), nullptr);
    EXPECT_EQ(AppSettings::GetItemByID("Same"), nullptr);
    EXPECT_EQ(AppSettings::GetItemByID("missing"), nullptr);
}

// The port depends on the TLS flag only while the asset names none.
TEST_F(SettingsTest, TheChatPortIs6697WithTlsUnlessTheAssetNamesOne) {
    struct Case {
        std::string yaml;
        bool tls;
        int port;
    } cases[] = {
        {"chatHostName: irc.example\n", false, 6667},
        {"chatIsEnableTls: true\n", true, 6697},
        {"chatIsEnableTls: true\nchatHostPort: 6667\n", true, 6667},
        {"chatIsEnableTls: false\nchatHostPort: 7000\n", false, 7000},
    };
    for (const Case& c : cases) {
        AppSettings::UseInstance(Load(c.yaml));
        EXPECT_EQ(AppSettings::ChatIsEnableTls(), c.tls) << c.yaml;
        EXPECT_EQ(AppSettings::ChatHostPort(), c.port) << c.yaml;
    }
}

// The derived lists are kept after the first read, except that an empty result is not: it is
// worked out again at the next read.
TEST_F(SettingsTest, AnEmptyDerivationIsRepeatedAtTheNextRead) {
    auto* s = engine::Engine::Current().New<AppSettings>();
    s->rootItems = {New<ContentItem>("P")};
    AppSettings::UseInstance(s);
    // These reads are part of the setup: the first finds no sections, the second fills the page
    // list that is kept from then on.
    EXPECT_TRUE(s->SectionItems().empty());
    EXPECT_EQ(Ids(s->ContentItems()), (std::vector<std::string>{"P"}));
    EXPECT_EQ(AppSettings::GetItemByID<SectionItem>("S"), nullptr);

    // The section list was empty, so it is derived again; the page list was kept.
    auto* late = New<SectionItem>("S");
    late->FillingItems({New<ContentItem>("Q")});
    s->rootItems.push_back(late);
    EXPECT_EQ(AppSettings::GetItemByID<SectionItem>("S"), late);
    // Q can be reached through the new section by now, but the page list was not empty at its
    // first read and so does not pick it up.
    EXPECT_EQ(Ids(s->ContentItems()), (std::vector<std::string>{"P"}));
}

// ---- The asset ---------------------------------------------------------------------------------

TEST_F(SettingsTest, InstanceLoadsTheResourceAndTriesAgainWhileItIsMissing) {
    // A failed first try must not be remembered, or the file written next would never be read.
    EXPECT_THROW(AppSettings::Instance(), engine::ResourceError);
    Write("Cat.yaml", "pages:\n  - {id: P, title: Hello}\n");
    Write("AppSettings.yaml", "catalogue: Cat\nrootItems: [P]\ncountObjectInInitialPool: 7\n");
    AppSettings* s = AppSettings::Instance();
    EXPECT_EQ(AppSettings::CountObjectInInitialPool(), 7);
    // The second call returns the same object and does not load the file again.
    EXPECT_EQ(AppSettings::Instance(), s);
    ASSERT_EQ(AppSettings::RootItems().size(), 1u);
    EXPECT_EQ(AppSettings::RootItems()[0]->Title, "Hello");

    // 99 is above the limit of 50 for this field, so the load must fail in the resource file and
    // name it.
    Write("AppSettings.yaml", "countObjectInInitialPool: 99\n");
    try {
        // Both the settings object and the cached text have to go, or the old values would be
        // served again. A frame is run before the next call.
        engine::Destroy(s);
        engine::Destroy(engine::Resources::Load<engine::TextAsset>("AppSettings"));  // cached for the run
        run.RunFrames(1);
        AppSettings::Instance();
        FAIL() << "a value out of range loaded";
    } catch (const assets::AuthoringError& e) {
        EXPECT_EQ(e.File(), "AppSettings.yaml");
        EXPECT_EQ(e.Line(), 1);
    }
}

// These two setters write to the current instance, not to the object they are called on.
TEST_F(SettingsTest, InterstitialPacingIsWrittenOnTheInstanceWhateverTheObject) {
    auto* loaded = engine::Engine::Current().New<AppSettings>();
    AppSettings::UseInstance(loaded);
    // A second object that is not the instance: the calls go through it and the values arrive in
    // `loaded`.
    AppSettings other;
    other.ADSCountTransitionForShowInterstitial(42);
    other.ADSDelaySecBetwenShowInterstitial(9);
    EXPECT_EQ(loaded->adsCountTransitionForShowInterstitial, 42);
    EXPECT_EQ(loaded->ADSDelaySecBetwenShowInterstitial(), 9);
    // Still the construction default, so the call changed nothing on its own object.
    EXPECT_EQ(other.adsCountTransitionForShowInterstitial, 5);
}

// ---- Markdown pages -----------------------------------------------------------------------

std::vector<std::string> RefIds(const std::vector<engine::Ref<Item>>& items) {
    // Reads through each reference, so a list that holds an empty one must not be passed in.
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item->Id);
    return ids;
}

// A Markdown file becomes a page, a subfolder a section, and both share one space of ids with the
// YAML catalogue, so either kind can list the other's items.
TEST_F(SettingsTest, MarkdownFoldersArePagesAndSectionsBesideYaml) {
    WritePicture("Pictures/robin.png");
    Write("Videos/song.mp4", "");
    // Carries an id that differs from its file name; from here on the page is known as "hello",
    // not "welcome".
    Write("pages/welcome.md", "---\nid: hello\ntitle: Welcome\ncolor: \"#FF0000\"\n---\n# Hi\n\nRead [on](robin).\n\n> Careful.\n");
    // By file name; the id is the name unless the front matter gives one.
    Write("pages/birds/index.md", "---\ntitle: Birds\nicon: Pictures/robin\n---\n");
    // Without a title, a page is called by its first heading, else by its id.
    Write("pages/birds/02-wren.md", "> # Not this\n\nA wren.\n\n## The *wren* &amp; its song\n\n# Nor this\n");
    // Neither title nor heading, so its title falls back to the id. The picture is named with its
    // extension and the video without, and both have to be found.
    Write("pages/birds/01-robin.md", "---\nid: robin\n---\n![A robin](Pictures/robin.png)\n\n![](Videos/song)\n");
    // Lies in the folder of birds but is not Markdown; the list of birds checked below has no
    // entry for it.
    Write("pages/birds/notes.txt", "not a page");
    // No index: named after its folder; an index with fillingItems orders as it says.
    Write("pages/trees/oak.md", "Tall.\n");
    // Lists a page of another folder by its id, which shows that the list is not bound to the
    // files beside the index.
    Write("pages/listed/index.md", "---\nfillingItems: [02-wren, hello]\n---\n");
    Write("Catalogue/Guide.yaml", "sections:\n  - {id: mixed, fillingItems: [hello, oak]}\n");
    Write("single.md", "---\nid: lone\n---\nOn its own.\n");

    AppSettings* s = Load("catalogue: [Catalogue/Guide, pages, single]\nrootItems: [birds, trees, listed, mixed, lone]\n");
    ASSERT_THAT(RefIds(s->rootItems), ::testing::ElementsAre("birds", "trees", "listed", "mixed", "lone"));
    auto* birds = dynamic_cast<SectionItem*>(s->rootItems[0].Get());
    ASSERT_NE(birds, nullptr);
    EXPECT_EQ(birds->Title, "Birds");
    EXPECT_NE(birds->Icon.Get(), nullptr);
    // Ordered by file name, 01-robin before 02-wren. Sorted by id, "02-wren" would come first.
    EXPECT_THAT(RefIds(birds->FillingItems()), ::testing::ElementsAre("robin", "02-wren"));
    EXPECT_EQ(birds->FillingItems()[0]->Title, "robin");
    // The heading inside the quote is passed over, and the first real one counts although it is of
    // the second level. Its emphasis marks are dropped and `&amp;` becomes a plain ampersand.
    EXPECT_EQ(birds->FillingItems()[1]->Title, "The wren & its song");
    auto* trees = dynamic_cast<SectionItem*>(s->rootItems[1].Get());
    ASSERT_NE(trees, nullptr);
    EXPECT_EQ(trees->Title, "trees");
    EXPECT_THAT(RefIds(trees->FillingItems()), ::testing::ElementsAre("oak"));
    EXPECT_THAT(RefIds(dynamic_cast<SectionItem*>(s->rootItems[2].Get())->FillingItems()), ::testing::ElementsAre("02-wren", "hello"));
    // A section written in YAML, holding two pages that exist only as Markdown.
    EXPECT_THAT(RefIds(dynamic_cast<SectionItem*>(s->rootItems[3].Get())->FillingItems()), ::testing::ElementsAre("hello", "oak"));
    // The folder named in the settings has no index: it is no section of its own.
    for (const auto& item : s->catalogueItems) EXPECT_NE(item->Id, "pages");

    auto* robin = dynamic_cast<ContentItem*>(birds->FillingItems()[0].Get());
    ASSERT_NE(robin, nullptr);
    ASSERT_EQ(robin->info.size(), 2u);
    // A picture and a clip come from the same image syntax; which one a block holds follows from
    // the resource found under the name.
    EXPECT_NE(robin->info[0]->GetContent<engine::Ref<engine::Sprite>>().Get(), nullptr);
    EXPECT_NE(robin->info[1]->GetContent<engine::Ref<engine::VideoClip>>().Get(), nullptr);

    auto* hello = dynamic_cast<ContentItem*>(dynamic_cast<SectionItem*>(s->rootItems[3].Get())->FillingItems()[0].Get());
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(hello->Title, "Welcome");
    EXPECT_FLOAT_EQ(hello->Color.g, 0.0f);
    // Heading, paragraph and quote become one block each: bold text, text with its link left as
    // written, and a notice.
    ASSERT_EQ(hello->info.size(), 3u);
    EXPECT_EQ(hello->info[0]->GetContent<std::string>(), "<b>Hi</b>");
    EXPECT_EQ(hello->info[1]->GetContent<std::string>(), "Read [on](robin).");
    EXPECT_EQ(hello->info[2]->Type(), typeid(ContentItem::Notice));
}

// Columns are counted in the Markdown file: in `See ![x](Pictures/none)` the picture's name starts
// at column 10, and in `fillingItems: [a, b]` the b stands at column 19.
TEST_F(SettingsTest, MarkdownMistakesFailAtTheirPlaceInTheMarkdownFile) {
    struct Case {
        const char* what;
        const char* file;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"unknown field", "pages/a.md", "---\nid: a\ntitel: A\n---\nText.\n",
         "pages/a.md:3:1: unknown field 'titel' of a Markdown page (known: id, title, color, colorDark, icon, image, hideIconForModer, hideImageForModer)"},
        {"front matter not a map", "pages/a.md", "---\n- a\n---\n", "pages/a.md:2:1: a front matter is a map of fields"},
        {"missing picture", "pages/a.md", "Text.\n\nSee ![x](Pictures/none)\n",
         "pages/a.md:3:10: no picture or video named 'Pictures/none' in the guide"},
        {"picture outside the guide", "pages/a.md", "![x](../secret.png)\n", "pages/a.md:1:6: resource \"../secret\": the name does not name a file"},
        {"link to a missing page", "pages/a.md", "Go [there](nowhere).\n",
         "pages/a.md:1:12: a link to 'nowhere': no catalogue item with that id"},
        {"link that leads nowhere", "pages/a.md", "Write [to us](mailto:a@b.org).\n", "pages/a.md:1:15: a link to 'mailto:a@b.org' leads nowhere"},
        {"duplicate id with YAML", "pages/a.md", "---\nid: yaml-page\n---\n", "pages/a.md:2:5: the id 'yaml-page' is already used at Catalogue/Guide.yaml:2"},
        {"index with a body", "pages/s/index.md", "---\ntitle: S\n---\nHello.\n", "pages/s/index.md:4:1: a section's index holds only its front matter"},
        {"unknown id in an index", "pages/s/index.md", "---\nfillingItems: [a, b]\n---\n", "pages/s/index.md:2:19: no catalogue item with id 'b'"},
        {"no closing line", "pages/a.md", "---\nid: a\n", "pages/a.md:1:1: the front matter that starts here has no closing '---' line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A page left over from the case before could fail first and hide the fault under test.
        std::filesystem::remove_all(resources / "pages");
        Write("Catalogue/Guide.yaml", "pages:\n  - {id: yaml-page}\n");
        // A sound page to start from. Cases about pages/a.md overwrite it, while those about an
        // index keep it beside them: `[a, b]` has to fail at b, so a must exist.
        Write("pages/a.md", "Fine.\n");
        // Lies one folder above pages/a.md, where "../secret.png" points when read from that page.
        // The refusal is therefore about the name and not about a missing file.
        WritePicture("secret.png");
        Write(c.file, c.text);
        // Compares from the start of the message, so file, line and column are checked together
        // with the wording.
        EXPECT_THAT(LoadError("catalogue: [Catalogue/Guide, pages]\n").what(), ::testing::StartsWith(c.expected));
    }
    // A name that matches neither a file nor a folder gets the list of extensions tried; the list
    // in this text has to follow the loader's.
    EXPECT_THAT(LoadError("catalogue: [nothing]\n").what(),
                ::testing::HasSubstr("no text of this name (looked for nothing.yaml, .yml, .txt, .json, .md"));
}

}  // namespace
