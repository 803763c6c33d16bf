// The vellor program as people and CI run it: options, exit statuses, a headless script.
#include "ProcessRunner.h"
#include "ShellTestSupport.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>

#include "app/ExternalServices/Chat/ChatHistoryStore.h"
#include "engine/Preferences.h"

#include <fstream>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

using vtest::CONSENT_ANSWERED;
using vtest::ReadText;

// Takes the arguments by value and puts the program's path in front of that copy, so a caller's
// list such as common can be passed again for a second start.
vtest::ProcessResult Vellor(std::vector<std::string> args) {
    args.insert(args.begin(), VELLOR_BINARY);
    return vtest::RunProcess(args, 60s);
}

TEST(VellorBinary, AnswersHelpAndVersion) {
    auto help = Vellor({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("--script FILE"));
    auto version = Vellor({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(version.out, HasSubstr("vellor "));
}

TEST(VellorBinary, RefusesBadOptionsAndMissingFilesWithStatusTwo) {
    vtest::RunDirectory dir;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The first two cases are mistakes in the options themselves, the last two are well-formed
    // options naming paths that the test does not create. Both kinds have to give status 2.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--headless", "--size", "big"}, "--size needs WIDTHxHEIGHT"},
        {{"--headless", "--script", (dir.Path() / "none.vls").string()}, "is not a readable file"},
        {{"--headless", "--resources", (dir.Path() / "none").string()}, "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto r = Vellor(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
}

// Without a scene of its own a guide runs on the shipped one, which needs the guide's
// settings: a folder with neither is a configuration error of one line.
TEST(VellorBinary, ResourcesWithoutASceneOrSettingsAreAConfigurationErrorOfOneLine) {
    vtest::RunDirectory dir;
    // Takes the folder's own scene away, so the run turns to the shipped scene and the settings it
    // needs.
    std::filesystem::remove(dir.Path() / "resources/Scenes/Main.yaml");
    // The loop variable is a copy, because the elements of an initializer list are const and the
    // folder options are still to be appended. The two rounds check that the error is the same
    // with and without a script.
    for (std::vector<std::string> args : {std::vector<std::string>{"--headless", "--quit-after", "2000"},
                                          std::vector<std::string>{"--headless", "--script", dir.Script().string()}}) {
        dir.WriteScript("wait 1s\nquit\n");
        args.insert(args.end(), {"--resources", (dir.Path() / "resources").string(), "--data-dir", (dir.Path() / "data").string()});
        auto r = Vellor(args);
        EXPECT_EQ(r.exitCode, 2);
        // Equality instead of a substring check: any further line on the error output would fail
        // here. The path is made without its extension, and ".yaml" follows as part of the text.
        EXPECT_EQ(r.err, "vellor: no settings: " + (dir.Path() / "resources/AppSettings").string() +
                             ".yaml is missing (the shipped scene runs on the guide's settings)\n");
    }
}

TEST(VellorBinary, RunsAHeadlessScriptWithScreenshotAndReportsAFailedExpectation) {
    vtest::RunDirectory dir;
    auto shot = dir.Path() / "shot.png";
    dir.WriteScript("wait 100ms\nscreenshot " + shot.string() + "\nexpect visible \"Nothing here\"\nquit\n");
    auto r = Vellor({"--headless", "--size", "120x200", "--resources", (dir.Path() / "resources").string(),
                     "--data-dir", (dir.Path() / "data").string(), "--script", dir.Script().string()});
    // Status 1 means that the script ran and an expectation failed; a bad option or a guide that
    // does not load gives 2.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(dir.Script().string() + ":3: expect visible \"Nothing here\": expected \"Nothing here\" visible, found no label with that text"));
    auto png = shell::ReadPng(shot);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 120);
    EXPECT_EQ(png->height, 200);
}

// A scene as an author writes it: a title, a text field and a scrolling list of rows.
constexpr const char* SCENE = R"(objects:
  - name: Canvas
    components: [{type: Canvas}]
    children:
      - name: Background
        rect: {stretch: ~}
        components: [{type: Image, color: "#282828"}]
      - name: Title
        rect: {anchoredPosition: [0, 800], width: 1000, height: 160}
        components: [{type: Label, text: "<b>Hello</b>", fontSize: 80, alignment: MiddleCenter, raycastTarget: false}]
      - name: Field
        rect: {anchoredPosition: [0, 550], width: 800, height: 120}
        components:
          - {type: Image, color: "#FFFFFF"}
          - {type: InputField, textComponent: ./Text}
        children:
          - name: Text
            rect: {stretch: ~}
            components: [{type: Label, text: "", fontSize: 56, color: "#000000", alignment: MiddleCenter, raycastTarget: false}]
      - name: List
        rect: {anchoredPosition: [0, -200], width: 800, height: 600}
        components:
          - {type: Image, color: "#0000FF"}
          - {type: Mask}
          - {type: ScrollView, content: ./Content, horizontal: false, inertia: false}
        children:
          - name: Content
            rect: {anchorMin: [0, 1], anchorMax: [1, 1], pivot: [0.5, 1], sizeDelta: [0, 0]}
            components:
              - {type: VerticalLayoutGroup, childControlHeight: true, childForceExpandHeight: false}
              - {type: ContentSizeFitter, verticalFit: PreferredSize}
            children:
ROWS
)";

TEST(VellorBinary, RunsAnAuthoredSceneWithTapsKeysTypingDragsAndAScreenshot) {
    vtest::RunDirectory dir;
    std::string rows;
    // Eight rows of 200 units make 1600 units of content in a list 600 high. At the start rows 0
    // to 2 fill the window, and Row4, from 800 to 1000, is below it.
    for (int i = 0; i < 8; ++i)
        rows += "              - name: Row" + std::to_string(i) +
                "\n                components: [{type: Image, color: \"#00FF00\"}, {type: LayoutElement, preferredHeight: 200}]\n";
    std::string scene = SCENE;
    // The 5 characters replaced are ROWS and its line break, as the rows bring their own. The rows
    // are indented by 14 spaces to stand as children of Content; another indentation would change
    // the scene's structure or break the YAML.
    scene.replace(scene.find("ROWS\n"), 5, rows);
    std::filesystem::create_directories(dir.Path() / "resources/Scenes");
    std::ofstream(dir.Path() / "resources/Scenes/Main.yaml") << scene;
    auto shot = dir.Path() / "out/scene.png";
    // The tap comes before the typing because it gives the field the focus. Four letters less one
    // Backspace leave "abc". The drag pulls the content up: a shift of more than 200 and less than
    // 1000 units takes Row0 out of the window and brings Row4 into it. Inertia is off in the
    // scene, so the list does not glide on after the drag.
    dir.WriteScript(
        "wait 3frames\n"
        "expect visible \"Hello\"\n"
        "expect text @Canvas/Title \"<b>Hello</b>\"\n"
        "tap @Canvas/Field\n"
        "type \"abcd\"\n"
        "key Backspace\n"
        "expect text @Canvas/Field \"abc\"\n"
        "expect visible @Canvas/List/Content/Row0\n"
        "expect hidden @Canvas/List/Content/Row4\n"
        "drag @Canvas/List 0 -300\n"
        "wait 100ms\n"
        "expect hidden @Canvas/List/Content/Row0\n"
        "expect visible @Canvas/List/Content/Row4\n"
        "screenshot " + shot.string() + "\n"
        "quit\n");
    auto r = Vellor({"--headless", "--resources", (dir.Path() / "resources").string(), "--data-dir",
                     (dir.Path() / "data").string(), "--script", dir.Script().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto png = shell::ReadPng(shot);
    ASSERT_TRUE(png);
    // The list's mask keeps the rows inside its 400 × 300 pixels at the centre, 100 below it.
    auto rowsBox = vtest::BoxOf(*png, vtest::Near({0, 255, 0, 255}));
    ASSERT_TRUE(rowsBox);
    // The picture is 540 × 960, half a pixel for each canvas unit. The list is 400 wide, so its
    // left edge is at (540 - 400) / 2 = 70. Its centre is at 480 + 100 = 580, so it reaches from
    // 430 to 730. The extra 1 allows for rounding at the edges.
    EXPECT_NEAR(rowsBox->x, 70, 1);
    EXPECT_NEAR(rowsBox->width, 400, 1);
    EXPECT_GE(rowsBox->y, 430 - 1);
    EXPECT_LE(rowsBox->y + rowsBox->height, 730 + 1);
    // The typed text shows in the white field (400 × 60 pixels, 275 above the centre), centred.
    auto typed = shell::ContentBox(*png, {255, 255, 255, 255}, 60, shell::PixelBox{70, 175, 400, 60});
    ASSERT_TRUE(typed);
    // The width limits are loose, since the exact width depends on the font: they tell three
    // letters from an empty field or a much longer text. The middle is checked against 540 / 2 =
    // 270.
    EXPECT_GT(typed->width, 20);
    EXPECT_LT(typed->width, 120);
    EXPECT_NEAR(typed->x + typed->width / 2.0, 270, 8);
}

TEST(VellorBinary, EndsAnUnscriptedRunAfterQuitAfter) {
    vtest::RunDirectory dir;
    // The clock starts before the program does, so the time includes its start-up. Only a lower
    // limit is checked, which a slow machine cannot break; the upper limit is the 60 seconds in
    // Vellor.
    auto started = std::chrono::steady_clock::now();
    auto r = Vellor({"--headless", "--quit-after", "200", "--resources", (dir.Path() / "resources").string(),
                     "--data-dir", (dir.Path() / "data").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
}

// A main menu placed by hand whose buttons and rootItems disagree: each mismatch says what
// is wrong, where it is written.
TEST(VellorBinary, MainMenuButtonsAndRootItemsThatDisagreeSayWhatIsWrong) {
    vtest::RunDirectory dir;
    auto resources = dir.Path() / "resources";
    // Items a and b are root items, while c is in the catalogue but not in rootItems, and zz is
    // not defined at all. The one button is pointed at a, c and zz in turn.
    std::ofstream(resources / "AppSettings.yaml") << "catalogue: [Cat]\nrootItems: [a, b]\n";
    std::ofstream(resources / "Cat.yaml") << "pages:\n  - {id: a}\n  - {id: b}\n  - {id: c}\n";
    struct Case {
        const char* buttonItem;
        int exitCode;
        std::string message;
    };
    // A root item without a button is reported but the guide still runs, hence status 0; a button
    // whose item cannot be placed ends the start with 2. The place 6:69 is the value after
    // "itemSettings: " on the sixth line of the scene below, so a change to that text moves it.
    const Case cases[] = {
        {"a", 0, "main menu: rootItems lists 'b', but no button of the main menu shows it"},
        {"c", 2, "Scenes/Main.yaml:6:69: the catalogue item 'c' is neither in rootItems nor in a section under them"},
        {"zz", 2, "Scenes/Main.yaml:6:69: no catalogue item with id 'zz' (no catalogue file defines it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttonItem);
        // Rewrites the scene for each case. The stream is a temporary and is closed at the end of
        // this statement, before the program reads the file.
        std::ofstream(resources / "Scenes/Main.yaml") << "objects:\n"
                                                         "  - name: Canvas\n"
                                                         "    components: [{type: Canvas}, {type: MainMenuView, buttonsByHand: true}]\n"
                                                         "    children:\n"
                                                         "      - name: Button\n"
                                                         "        components: [{type: Image}, {type: VelButton, itemSettings: "
                                                      << c.buttonItem << "}]\n";
        auto r = Vellor({"--headless", "--quit-after", "300", "--resources", resources.string(), "--data-dir",
                         (dir.Path() / "data").string()});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
}

// The shipped resources (the program's default) on one data directory, twice: the consent
// question is asked at the first start only, and the analytics log sees the start-up.
TEST(VellorBinary, AsksForConsentOnceAcrossStartsWithTheSameDataDirectory) {
    vtest::RunDirectory dir;
    auto log = dir.Path() / "analytics.jsonl";
    // Both starts use this list unchanged. The script's path stays the same while its content is
    // replaced between them, and the shared data directory is what carries the answer over.
    const std::vector<std::string> common = {"--headless", "--data-dir", (dir.Path() / "data").string(),
                                             "--analytics-log", log.string(), "--script", dir.Script().string()};
    // The main menu has to stay hidden until the question is answered and its second panel closed.
    // CONSENT_ANSWERED is left out here, because the question itself is under test.
    dir.WriteScript(
        "wait 1s\n"
        "expect hidden \"Browsing the guide\"\n"
        "tap @MasterCanvas/PopUpGDPR/Panel/Main/Yes\n"
        "wait 800ms\n"
        "tap @MasterCanvas/PopUpGDPR/Panel/Yes/Close\n"
        "wait 1500ms\n"
        "expect visible \"Browsing the guide\"\n"
        "quit\n");
    auto first = Vellor(common);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_THAT(first.err, Not(HasSubstr("can hardly be read"))) << "the shipped settings and templates";
    // Kept as text, so that the log after the second start can be compared with it.
    std::string firstLog = ReadText(log);
    EXPECT_THAT(firstLog, HasSubstr("\"call\":\"activate\""));
    EXPECT_THAT(firstLog, HasSubstr("\"name\":\"AppEvents\",\"parameters\":{\"Start\""));

    // The stored answer: no question; the main menu follows the services screen by itself.
    dir.WriteScript(
        "wait 1500ms\n"
        "expect hidden @MasterCanvas/PopUpGDPR/Panel/Main/Yes\n"
        "expect visible \"Browsing the guide\"\n"
        "quit\n");
    auto second = Vellor(common);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // Appended, not replaced: the second start's activation follows the first's.
    std::string both = ReadText(log);
    // Searching backwards from position 0 can match at the very beginning only, so this asks
    // whether the log still starts with all that the first start wrote.
    EXPECT_EQ(both.rfind(firstLog, 0), 0u);
    // The search starts where the first log ended, so the first start's own activation cannot
    // satisfy it.
    EXPECT_NE(both.find("\"call\":\"activate\"", firstLog.size()), std::string::npos);
}

// The reader's choices, changed in the settings popup: the ad SDK is told the new consent at
// once (and analytics sees it); usage statistics off stops every analytics call from then
// on; the theme taken. All three are stored and hold at the next start.
TEST(VellorBinary, PrivacyChoicesChangeInTheSettingsAndHoldAtTheNextStart) {
    vtest::RunDirectory dir;
    auto log = dir.Path() / "analytics.jsonl";
    const std::vector<std::string> common = {"--headless", "--data-dir", (dir.Path() / "data").string(),
                                             "--analytics-log", log.string(), "--script", dir.Script().string()};
    const std::string settings = "@MasterCanvas/VelPopUpSettings/Panel/";
    const std::string rows = settings + "Body/Content/";
    // The order matters. Consent is changed while statistics are still on, so the change reaches
    // the log; the section is opened after they are off, so its transition must not. The theme
    // switch goes round its choices, and two taps lead from "As the desktop" to "Dark".
    dir.WriteScript(
        std::string(CONSENT_ANSWERED) +
        "tap @MasterCanvas/Content/MainMenu/Header/Buttons/BtnSettings\n"
        "wait 500ms\n"
        "expect text " + rows + "PersonalisedAds/Switch/Text \"On\"\n"
        "expect text " + rows + "UsageStatistics/Switch/Text \"On\"\n"
        "tap " + rows + "PersonalisedAds/Switch\n"
        "wait 300ms\n"
        "expect text " + rows + "PersonalisedAds/Switch/Text \"Off\"\n"
        "tap " + rows + "UsageStatistics/Switch\n"
        "wait 300ms\n"
        "expect text " + rows + "UsageStatistics/Switch/Text \"Off\"\n"
        "expect text " + rows + "Theme/Switch/Text \"As the desktop\"\n"
        "tap " + rows + "Theme/Switch\n"
        "wait 300ms\n"
        "tap " + rows + "Theme/Switch\n"
        "wait 300ms\n"
        "expect text " + rows + "Theme/Switch/Text \"Dark\"\n"
        "key Escape\n"
        "wait 500ms\n"
        "expect hidden " + settings + "Close\n"
        "expect visible \"Browsing the guide\"\n"
        "tap \"Browsing the guide\"\n"
        "wait 1s\n"
        "quit\n");
    auto first = Vellor(common);
    ASSERT_EQ(first.exitCode, 0) << first.err << first.out;
    const std::string firstLog = ReadText(log);
    // Shows that the log was working before statistics went off; without it, the missing
    // transition in the next check would prove little.
    EXPECT_THAT(firstLog, HasSubstr("\"name\":\"Consent\",\"parameters\":{\"No\""));
    EXPECT_THAT(firstLog, Not(HasSubstr("\"Transition\""))) << "statistics were off when the section opened";

    // The second start: both answers as stored, no consent question, nothing reported. (It
    // reopens the section the first one ended on; Ctrl+, opens the settings there too.)
    dir.WriteScript(
        "wait 1500ms\n"
        "expect visible \"Sections inside sections\"\n"
        "key Ctrl+Comma\n"
        "wait 500ms\n"
        "expect text " + rows + "PersonalisedAds/Switch/Text \"Off\"\n"
        "expect text " + rows + "UsageStatistics/Switch/Text \"Off\"\n"
        "expect text " + rows + "Theme/Switch/Text \"Dark\"\n"
        "quit\n");
    auto second = Vellor(common);
    EXPECT_EQ(second.exitCode, 0) << second.err << second.out;
    // The log is the same file for both starts, so equal text means that not even an activation
    // was added.
    EXPECT_EQ(ReadText(log), firstLog) << "nothing at all was reported at the second start";
}

// The reading and chat settings: the text size and the nickname, changed in the settings,
// hold at the next start after the program was killed outright (kill -9) right after; the
// stored chat lines are forgotten when asked twice.
TEST(VellorBinary, TextSizeAndNicknameSurviveAKillAndTheChatHistoryIsClearedOnRequest) {
    vtest::RunDirectory dir;
    const std::filesystem::path data = dir.Path() / "data";
    const std::vector<std::string> args = {VELLOR_BINARY, "--headless", "--data-dir", data.string(), "--ads", "none",
                                           "--script", dir.Script().string()};
    const std::string rows = "@MasterCanvas/VelPopUpSettings/Panel/Body/Content/";
    // The script ends in a long wait instead of quit, so the program is still running when both
    // values are stored. Two taps on Larger take the text size from 100 to 125 percent.
    dir.WriteScript(
        std::string(CONSENT_ANSWERED) +
        "key Ctrl+Comma\n"
        "wait 500ms\n"
        "expect text " + rows + "TextSize/Percent \"100 %\"\n"
        "expect text " + rows + "Nickname/Switch/Text \"Choose\"\n"
        "tap " + rows + "TextSize/Larger\n"
        "wait 300ms\n"
        "tap " + rows + "TextSize/Larger\n"
        "wait 300ms\n"
        "expect text " + rows + "TextSize/Percent \"125 %\"\n"
        "tap " + rows + "Nickname/Switch\n"
        "wait 600ms\n"
        "tap @MasterCanvas/VelPopUpChatNick/Panel/Field\n"
        "type \"reader\"\n"
        "key Return\n"
        "wait 800ms\n"
        "expect text " + rows + "Nickname/Switch/Text \"reader\"\n"
        "wait 120s\n");
    // Started without waiting for its end, unlike the other runs, because the test has to watch
    // the preferences file while the program runs. The output goes to a file that is shown if the
    // values are not stored.
    const pid_t first = vtest::StartProcess(args, (dir.Path() / "first.log").string());
    ASSERT_GT(first, 0);
    // Killed as soon as both are stored: nothing gets the chance to write at an orderly end.
    const vtest::KillResult killed = vtest::KillWhen(first, [&] {
        if (!std::filesystem::exists(data / engine::Preferences::FILE_NAME)) return false;
        engine::PreferenceStore prefs(data / engine::Preferences::FILE_NAME);
        return prefs.GetInt("vl.ui.textsize") == 125 && !prefs.GetString("vl.chat.nick").empty();
    });
    ASSERT_TRUE(killed.ready) << ReadText(dir.Path() / "first.log");
    // Had the program ended by itself, it could have saved the values on its way out, and the test
    // would say nothing about a kill.
    ASSERT_TRUE(killed.killedRunning) << "still running when killed";

    // Lines of an earlier chat, as the chat stores them.
    {
        // The block ends the store's life before the program starts on the same file. The second
        // argument has to be the same here and in the check at the end: with another one, that
        // check could find nothing although the lines were still there.
        Vellor::ExternalServices::Chat::ChatHistoryStore earlier(data / Vellor::ExternalServices::Chat::ChatHistoryStore::FILE_NAME,
                                                                 "127.0.0.1:6667/#vellor");
        earlier.Add({Vellor::ExternalServices::Chat::MessageTypeAuthor::Other, "peer", "kept", {}, false});
        ASSERT_TRUE(earlier.Flush());
    }
    // The first tap on ChatHistory only asks for confirmation, and the second one clears. The text
    // on the switch is checked after both, so a clearing at the first tap would be noticed.
    dir.WriteScript(
        "wait 1500ms\n"
        "key Ctrl+Comma\n"
        "wait 500ms\n"
        "expect text " + rows + "TextSize/Percent \"125 %\"\n"
        "expect text " + rows + "Nickname/Switch/Text \"reader\"\n"
        // At 125 % the last rows are further down.
        "drag @MasterCanvas/VelPopUpSettings/Panel/Body 0 -400\n"
        "wait 300ms\n"
        "tap " + rows + "ChatHistory/Switch\n"
        "wait 300ms\n"
        "expect text " + rows + "ChatHistory/Switch/Text \"Press again to clear\"\n"
        "tap " + rows + "ChatHistory/Switch\n"
        "wait 300ms\n"
        "expect text " + rows + "ChatHistory/Switch/Text \"Cleared\"\n"
        "quit\n");
    auto second = vtest::RunProcess(args, 60s);
    EXPECT_EQ(second.exitCode, 0) << second.err << second.out;
    // A new store loads from the file, so this checks what is left on disk and not just the word
    // "Cleared" on the screen.
    EXPECT_TRUE(Vellor::ExternalServices::Chat::ChatHistoryStore(
                    data / Vellor::ExternalServices::Chat::ChatHistoryStore::FILE_NAME, "127.0.0.1:6667/#vellor")
                    .Load()
                    .empty());
}

// A data directory that can only be read (a reader's home on a read-only medium): the
// program starts, says once that crash reports are not kept, and uses the answer stored
// there.
TEST(VellorBinary, StartsOnAReadOnlyDataDirectoryAndUsesWhatIsStoredThere) {
    std::filesystem::path dir = vtest::SharedTempDirectory("vellor-read-only");
    std::filesystem::path data = dir / "data", resources = dir / "resources", script = dir / "run.vls";
    std::filesystem::copy(VELLOR_SHIPPED_RESOURCES, resources, std::filesystem::copy_options::recursive);
    // Writes the script and runs the program with the common options after the given arguments.
    // The caller supplies the beginning of the command, which lets the second run go through
    // Unprivileged while all the rest stays the same.
    auto run = [&](std::vector<std::string> args, const std::string& text) {
        std::ofstream(script) << text;
        // Readable for every account whatever the umask is, since the second run may belong to
        // another account than the one that wrote the script.
        std::filesystem::permissions(script, std::filesystem::perms(0644));
        for (std::string a : {std::string("--headless"), std::string("--resources"), resources.string(),
                              std::string("--data-dir"), data.string(), std::string("--script"), script.string()})
            args.push_back(a);
        return vtest::RunProcess(args, 60s);
    };
    auto first = run({VELLOR_BINARY},
                     std::string(CONSENT_ANSWERED) +
                     "quit\n");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Any folder for crash reports left by the first run is taken away, so the second run would
    // have to make it in a directory that no longer allows that.
    std::filesystem::remove_all(data / "crash-reports");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data))
        std::filesystem::permissions(entry.path(), std::filesystem::perms(0444));
    // The directory loses its write bits but keeps its execute bits, without which the files in it
    // could not be opened. Root is not held back by such bits, so a plain run under root would
    // still be able to write here.
    std::filesystem::permissions(data, std::filesystem::perms(0555));

    auto second = run(vtest::Unprivileged(dir, VELLOR_BINARY),
                      "wait 1500ms\n"
                      "expect hidden @MasterCanvas/PopUpGDPR/Panel/Main/Yes\n"
                      "expect visible \"Browsing the guide\"\n"
                      "quit\n");
    EXPECT_EQ(second.exitCode, 0) << second.err;
    const std::string said = "crash reports are not kept";
    // If the sentence is missing, at is npos and at + 1 wraps to 0. The second search then covers
    // the whole text and finds nothing, so just the first expectation fails.
    std::size_t at = second.err.find(said);
    EXPECT_NE(at, std::string::npos) << second.err;
    EXPECT_EQ(second.err.find(said, at + 1), std::string::npos) << "said more than once:\n" << second.err;
    EXPECT_THAT(second.err, HasSubstr("can only be read"));
    // Deleting a file needs write permission on its directory, so this has to come before
    // remove_all. An error in the clean-up itself goes into ignored and does not fail the test.
    std::filesystem::permissions(data, std::filesystem::perms(0755));
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// The dark theme: screens take the dark palette, pictures are drawn exactly as in the light
// one (never inverted or tinted).
TEST(VellorBinary, TheDarkThemeDarkensTheScreensButNotThePictures) {
    vtest::RunDirectory dir;
    dir.WriteScript(
        std::string(CONSENT_ANSWERED) +
        "tap \"Pictures\"\n"
        "wait 1500ms\n"
        "tap \"Zooming into a picture\"\n"
        "wait 2s\n"
        "screenshot " + (dir.Path() / "page.png").string() + "\n"
        "quit\n");
    std::optional<shell::Pixels> shots[2];
    const char* themes[] = {"light", "dark"};
    // Each theme gets its own data directory, so both runs meet the consent question that the
    // script answers first. Both write the same page.png, so the picture has to be read before the
    // next round replaces it.
    for (int i = 0; i < 2; ++i) {
        const auto data = dir.Path() / (std::string("data-") + themes[i]);
        auto run = Vellor({"--headless", "--ads", "none", "--theme", themes[i], "--data-dir", data.string(), "--script",
                           dir.Script().string()});
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        EXPECT_THAT(run.err, Not(HasSubstr("can hardly be read")));
        shots[i] = shell::ReadPng(dir.Path() / "page.png");
        ASSERT_TRUE(shots[i]);
    }
    // The page's margin: its surface in each palette.
    EXPECT_EQ(shots[0]->At(10, 300), (shell::Rgba{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(shots[1]->At(10, 300), (shell::Rgba{0x1E, 0x21, 0x27, 0xFF}));
    // The first picture of the page (its box from the page's layout at 540×960).
    int same = 0, total = 0;
    // Compares every fourth pixel in both directions: 70 rows of 115 points, 8050 in all. The
    // inner loop counts total in its header, and one point that differs makes same fall short of
    // it.
    for (int y = 180; y < 460; y += 4)
        for (int x = 40; x < 500; x += 4, ++total) same += shots[0]->At(x, y) == shots[1]->At(x, y);
    EXPECT_EQ(same, total) << "the picture's pixels changed with the theme";
}

}  // namespace
