// A guide as an author writes it: a folder with the settings and a catalogue, run by the
// vellor program with the shipped scene and templates behind it (no template named).
#include "ProcessRunner.h"
#include "ShellTestSupport.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;

// Makes the parent folders first, so a test can name a file in a folder that does not exist yet.
// Binary mode writes every "\n" as it stands. The unnamed stream closes at the end of its
// statement, so the text is on disk before the program starts.
void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The script has to be written with WriteScript before this call, since its path is handed over
// here. Resources and data both lie under the test's own folder, so runs in different folders
// share no stored answers.
vtest::ProcessResult RunGuide(const vtest::RunDirectory& dir) {
    return vtest::RunProcess({VELLOR_BINARY, "--headless", "--ads", "none", "--resources", (dir.Path() / "resources").string(),
                              "--data-dir", (dir.Path() / "data").string(), "--script", dir.Script().string()},
                             60s);
}

TEST(OwnGuide, SettingsAndACatalogueAloneRunWithTheShippedSceneAndAMenuFromRootItems) {
    vtest::RunDirectory dir;
    // With no Scenes/Main.yaml in the guide's folder, the program has to fall back on the shipped
    // scene.
    std::filesystem::remove(dir.Path() / "resources/Scenes/Main.yaml");
    Write(dir.Path() / "resources/AppSettings.yaml",
          "catalogue: [Catalogue/Birds]\n"
          "rootItems: [garden, about]\n"
          "guideTitle: Birds of the garden\n"
          "guideSubtitle: A small guide\n"
          "adsAppodealAndroidKey: vellor-desktop-test\n");
    Write(dir.Path() / "resources/Catalogue/Birds.yaml",
          "sections:\n"
          "  - {id: garden, title: In the garden, fillingItems: [robin]}\n"
          "pages:\n"
          "  - id: robin\n"
          "    title: The robin\n"
          "    info: [{description: A small bird with a red breast.}]\n"
          "  - {id: about, title: About this guide, info: [{notice: Written in an afternoon.}]}\n");
    // The last step of each menu path is an id from rootItems: garden is a section, about a page.
    // The robin is in neither path, because it is reached through garden's fillingItems after the
    // tap on the section.
    dir.WriteScript(
        std::string(vtest::CONSENT_ANSWERED) +
        "expect visible \"Birds of the garden\"\n"
        "expect visible \"A small guide\"\n"
        "expect visible @MasterCanvas/Content/MainMenu/Scroll/Content/garden\n"
        "expect visible @MasterCanvas/Content/MainMenu/Scroll/Content/about\n"
        "tap \"In the garden\"\n"
        "wait 800ms\n"
        "expect text @MasterCanvas/Content/TopBar/Title \"In the garden\"\n"
        "tap \"The robin\"\n"
        "wait 800ms\n"
        "expect visible \"A small bird with a red breast.\"\n"
        "quit\n");
    auto r = RunGuide(dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A mistake in the settings, or in the catalogue, which is read while the start-up screen
// shows, ends the start with its place (once, before any screen fails on it), with or without
// a script, instead of leaving the start-up screen up.
TEST(OwnGuide, AGuideThatDoesNotLoadEndsTheStartWithItsPlace) {
    struct Case {
        const char* what;
        std::string settings, catalogue, expected;
    };
    // A catalogue without mistakes, used by the settings case so that its one mistake is the count
    // of 99.
    const std::string catalogue = "sections:\n  - {id: garden, fillingItems: [robin]}\npages:\n  - {id: robin, info: [{description: A bird.}]}\n";
    const Case cases[] = {
        {"catalogue", "catalogue: [Catalogue/Birds]\nrootItems: [garden]\n",
         "sections:\n  - {id: garden, fillingItems: [robin, wren]}\npages:\n  - {id: robin, info: [{description: A bird.}]}\n",
         "vellor: Catalogue/Birds.yaml:2:40: no catalogue item with id 'wren'\n"},
        {"settings", "catalogue: [Catalogue/Birds]\nrootItems: [garden]\ncountObjectInInitialPool: 99\n", catalogue,
         "vellor: AppSettings.yaml:3:27: countObjectInInitialPool must be from 0 to 50, found 99\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vtest::RunDirectory dir;
        Write(dir.Path() / "resources/AppSettings.yaml", c.settings);
        Write(dir.Path() / "resources/Catalogue/Birds.yaml", c.catalogue);
        // Were the mistake not to end the start, this script would wait and quit by itself, and
        // the exit status of 2 would not come about.
        dir.WriteScript("wait 5s\nquit\n");
        const std::string resources = (dir.Path() / "resources").string(), data = (dir.Path() / "data").string();
        for (const std::vector<std::string>& how : {std::vector<std::string>{"--script", dir.Script().string()},
                                                    std::vector<std::string>{"--quit-after", "30000"}}) {
            std::vector<std::string> args = {VELLOR_BINARY, "--headless", "--ads", "none", "--resources", resources, "--data-dir", data};
            args.insert(args.end(), how.begin(), how.end());
            auto r = vtest::RunProcess(args, 60s);
            EXPECT_EQ(r.exitCode, 2) << how[0];
            // Compares the whole error output, so a mistake reported twice, or one more message
            // from a screen, fails the test.
            EXPECT_EQ(r.err, c.expected + "vellor: the guide does not load (vellor check " + resources + " lists every problem)\n");
        }
    }
}

}  // namespace
