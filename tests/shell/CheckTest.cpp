// `vellor check` on small guides: one fault each with its message and place, every fault of
// a guide in one run, the shipped guide clean, and the command's output and exit status.
#include "shell/Check.h"

#include "ProcessRunner.h"
#include "ShellTestSupport.h"
#include "shell/Png.h"
#include "support/FrameFixture.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Creates missing parent folders first, so a case may name a file in a folder the guide lacks,
// such as Scenes/Main.yaml. An existing file is replaced whole. Binary mode keeps each \n a single
// byte, and the temporary stream closes at the end of the statement, so the text is on disk before
// a check reads it.
void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A guide that checks clean; each case changes one file of it.
class Guide {
public:
    Guide() : dir(vtest::MakeTempDirectory("vellor-check")) {
        Write(dir / "AppSettings.yaml", SETTINGS);
        Write(dir / "Catalogue/Birds.yaml", CATALOGUE);
    }
    // Each Guide owns its folder and removes it with everything a test added, so no file carries
    // over to the next case.
    ~Guide() { std::filesystem::remove_all(dir); }
    const std::filesystem::path& Path() const { return dir; }

    static constexpr const char* SETTINGS =
        "catalogue: [Catalogue/Birds]\n"
        "rootItems: [garden]\n"
        "prefabAppButton: VelButton\n"
        "prefabDescription: VelDescription\n";
    static constexpr const char* CATALOGUE =
        "sections:\n"
        "  - {id: garden, title: In the garden, fillingItems: [robin]}\n"
        "pages:\n"
        "  - id: robin\n"
        "    info: [{description: A bird.}]\n";

private:
    std::filesystem::path dir;
};

// Turns the findings into the text form in the order the check gave them, so one comparison covers
// file, line, column, severity and message, and a failure prints readable lines.
std::vector<std::string> Lines(const std::vector<shell::Diagnostic>& found) {
    std::vector<std::string> lines;
    for (const auto& d : found) lines.push_back(shell::FormatText(d));
    return lines;
}

TEST(CheckGuide, AGoodGuideAndTheShippedOneHaveNothingToReport) {
    Guide good;
    EXPECT_THAT(Lines(shell::CheckGuide(good.Path())), ::testing::IsEmpty());
    // Looser than for the small guide above: warnings are accepted here, and only an error fails.
    // The folder is found from this source file's own path.
    for (const auto& d : shell::CheckGuide(std::filesystem::path(__FILE__).parent_path() / "../../resources"))
        EXPECT_NE(d.severity, shell::Severity::Error) << shell::FormatText(d);
}

TEST(CheckGuide, EachFaultIsReportedWithItsPlace) {
    struct Case {
        const char* what;
        const char* file;     // the file changed
        std::string text;     // its new text
        // Compared as a prefix, so a message may go on after it, as the list of known fields does.
        std::string expected; // the one line reported
    };
    std::string catalogue = Guide::CATALOGUE;
    // Changes the first occurrence in a copy and leaves the base text as it was. The text looked
    // for must be there: otherwise find gives npos and replace throws.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = catalogue;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Columns count from 1. An unknown field is placed at its key, a bad value at the value:
    // "countObjectInInitialPool: " takes 26 characters, so its 60 is at column 27. In the section
    // line "[robin, " ends at column 61, which puts wren at 62. A fault with no text to point at,
    // such as a missing template, has the file name alone. The light header case sets a dark
    // subtitle too, leaving the title as the one text to warn about.
    const Case cases[] = {
        {"unknown field", "AppSettings.yaml", std::string(Guide::SETTINGS) + "colour: red\n",
         "AppSettings.yaml:5:1: error: unknown field 'colour' of AppSettings (known: "},
        {"out of range", "AppSettings.yaml", std::string(Guide::SETTINGS) + "countObjectInInitialPool: 60\n",
         "AppSettings.yaml:5:27: error: countObjectInInitialPool must be from 0 to 50, found 60"},
        {"template without its widget", "AppSettings.yaml", std::string(Guide::SETTINGS) + "prefabNotice: VelDescription\n",
         "AppSettings.yaml:5:15: error: the template 'VelDescription' has no VelNotice"},
        {"no template for a widget", "AppSettings.yaml", std::string(Guide::SETTINGS) + "prefabVideo: ~\n",
         "AppSettings.yaml: error: no template for prefabVideo: the settings name none and no template is called 'VelVideo'"},
        {"title on its header", "AppSettings.yaml", std::string(Guide::SETTINGS) + "guideHeaderColor: \"#FAFAFA\"\nguideSubtitleColor: \"#333333\"\n",
         "AppSettings.yaml:5:19: warning: the guide's title in #FFFFFF can hardly be read on its header #FAFAFA (contrast 1.0:1"},
        {"title on its item's colour", "Catalogue/Birds.yaml", replaced("title: In the garden", "title: In the garden, color: \"#202020\""),
         "Catalogue/Birds.yaml:2:10: warning: the title of 'garden' in #1C1C1E can hardly be read on its colour #202020 (contrast 1.0:1"},
        {"title on its item's own dark colour", "Catalogue/Birds.yaml", replaced("title: In the garden", "title: In the garden, colorDark: \"#E0E0E0\""),
         "Catalogue/Birds.yaml:2:10: warning: the title of 'garden' in #ECEEF2 can hardly be read on its colour in the dark theme #E0E0E0 (contrast 1.1:1, at least 3:1 is needed; see its colorDark)"},
        {"missing id", "Catalogue/Birds.yaml", replaced("[robin]", "[robin, wren]"),
         "Catalogue/Birds.yaml:2:62: error: no catalogue item with id 'wren'"},
        {"duplicate id", "Catalogue/Birds.yaml", catalogue + "  - {id: robin}\n",
         "Catalogue/Birds.yaml:6:10: error: the id 'robin' is already used at Catalogue/Birds.yaml:4"},
        {"missing picture", "Catalogue/Birds.yaml", replaced("{description: A bird.}", "{description: A bird.}, {picture: Pictures/robin}"),
         "Catalogue/Birds.yaml:5:46: error: resource \"Pictures/robin\": no texture of this name"},
        {"broken video", "Catalogue/Birds.yaml", replaced("{description: A bird.}", "{description: A bird.}, {video: Videos/song}"),
         "Catalogue/Birds.yaml:5:44: error: the video cannot be played here: "},
        {"link to a missing page", "Catalogue/Birds.yaml", replaced("{description: A bird.}", "{description: \"A bird like [the wren](wren).\"}"),
         "Catalogue/Birds.yaml:5:50: error: a link to 'wren': no catalogue item with that id"},
        {"cycle", "Catalogue/Birds.yaml", replaced("[robin]", "[robin, garden]"),
         // At the list entry that closes the cycle: "garden" inside garden's own list.
         "Catalogue/Birds.yaml:2:62: error: the catalogue's sections form a cycle: garden → garden"},
        {"unreachable item", "Catalogue/Birds.yaml", catalogue + "  - {id: owl, info: [{notice: At night.}]}\n",
         "Catalogue/Birds.yaml:6:10: warning: 'owl' cannot be reached from the main menu (it is in no section under rootItems)"},
        {"empty page", "Catalogue/Birds.yaml", replaced("    info: [{description: A bird.}]\n", ""),
         "Catalogue/Birds.yaml:4:9: warning: the page 'robin' has no blocks"},
        {"bad scene", "Scenes/Main.yaml", "objects:\n  - name: Canvas\n    components: [{type: Canvass}]\n",
         "Scenes/Main.yaml:3:25: error: unknown component type 'Canvass'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Guide guide;
        Write(guide.Path() / c.file, c.text);
        // Written for every case, though only the broken video case refers to it. The others still
        // expect a single line, so a damaged video that no page uses must go unreported.
        Write(guide.Path() / "Videos/song.mp4", "not a video at all");
        auto found = Lines(shell::CheckGuide(guide.Path()));
        // Exactly one line: a fault must not set off further reports. The repeated robin, for
        // instance, has no blocks either, but only its id is reported. This is an assertion
        // because found[0] below needs an element.
        ASSERT_EQ(found.size(), 1u) << ::testing::PrintToString(found);
        EXPECT_THAT(found[0], StartsWith(c.expected));
    }
}

// A run decodes a picture only when it is shown: the check decodes each one.
TEST(CheckGuide, PicturesOverTheLimitOrDamagedAreErrors) {
    Guide guide;
    // One pixel over the limit in width and only one high, which keeps the file small.
    shell::Pixels wide{shell::MAX_PICTURE_SIDE + 1, 1, std::vector<shell::Rgba>(shell::MAX_PICTURE_SIDE + 1)};
    // WritePng gives a value that is false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(shell::WritePng(guide.Path() / "Pictures/wide.png", wide));
    // Exactly at the limit, which is still allowed: this picture must add no line to the result.
    shell::Pixels fits{shell::MAX_PICTURE_SIDE, 1, std::vector<shell::Rgba>(shell::MAX_PICTURE_SIDE)};
    ASSERT_FALSE(shell::WritePng(guide.Path() / "Pictures/fits.png", fits));
    // The first half of a picture: its header, and too few of its pixels.
    shell::Pixels noisy{300, 300, std::vector<shell::Rgba>(300 * 300)};
    // Pixels that vary compress less well than a single colour, so half of the file reaches well
    // past the header. Red steps by 239 modulo 256 and green by 1: pixel 1 is {239, 1, 3, 255}.
    for (std::size_t i = 0; i < noisy.data.size(); ++i) noisy.data[i] = {static_cast<std::uint8_t>(i * 7919), static_cast<std::uint8_t>(i), 3, 255};
    ASSERT_FALSE(shell::WritePng(guide.Path() / "Pictures/cut.png", noisy));
    std::filesystem::resize_file(guide.Path() / "Pictures/cut.png", std::filesystem::file_size(guide.Path() / "Pictures/cut.png") / 2);
    std::string catalogue = Guide::CATALOGUE;
    catalogue.replace(catalogue.find("{description: A bird.}"), 22,
                      "{picture: Pictures/fits}, {picture: Pictures/wide}, {picture: Pictures/cut}");
    Write(guide.Path() / "Catalogue/Birds.yaml", catalogue);
    EXPECT_THAT(Lines(shell::CheckGuide(guide.Path())),
                ::testing::ElementsAre("Catalogue/Birds.yaml:5:48: error: the picture is 4097x1 pixels; at most 4096 a side are shown",
                                       StartsWith("Catalogue/Birds.yaml:5:74: error: cannot decode Pictures/cut.png: the picture is damaged")));
}

// Not only the first problem: every one, in file and line order.
TEST(CheckGuide, ReportsEveryFaultOfAGuideInOneRun) {
    Guide guide;
    Write(guide.Path() / "AppSettings.yaml", std::string(Guide::SETTINGS) + "chatHostPort: 70000\n");
    // The wren entry has three faults of its own. Its misspelt field does not make the check drop
    // the page, so it is also reported as unreachable and empty, and those two at column 10 come
    // before the field at column 16.
    Write(guide.Path() / "Catalogue/Birds.yaml", std::string(Guide::CATALOGUE) + "  - {id: robin}\n  - {id: wren, titel: Wren}\n");
    EXPECT_THAT(Lines(shell::CheckGuide(guide.Path())),
                ::testing::ElementsAre(StartsWith("AppSettings.yaml:5:15: error: chatHostPort must be from 0 to 65535"),
                                       StartsWith("Catalogue/Birds.yaml:6:10: error: the id 'robin' is already used"),
                                       StartsWith("Catalogue/Birds.yaml:7:10: warning: 'wren' cannot be reached"),
                                       StartsWith("Catalogue/Birds.yaml:7:10: warning: the page 'wren' has no blocks"),
                                       StartsWith("Catalogue/Birds.yaml:7:16: error: unknown field 'titel' of a page")));
}

TEST(CheckGuide, ReportsEveryFaultOfMarkdownPagesInOneRun) {
    Guide guide;
    // Replaces the settings whole, without the template names, and adds the pages folder as a
    // second catalogue source beside the YAML file. The root item night is the folder pages/night,
    // known by its folder name.
    Write(guide.Path() / "AppSettings.yaml", "catalogue: [Catalogue/Birds, pages]\nrootItems: [garden, night]\n");
    Write(guide.Path() / "pages/night/index.md", "---\ntitle: At night\n---\n");
    Write(guide.Path() / "pages/night/owl.md", "---\ntitel: Owl\n---\nSee [the robin](robin) and [a wren](wren).\n\n![](Pictures/owl)\n");
    // An empty file is still a page, with its id taken from the file name. Having no text to point
    // at, its warnings are placed at 1:1.
    Write(guide.Path() / "pages/bat.md", "");
    EXPECT_THAT(Lines(shell::CheckGuide(guide.Path())),
                ::testing::ElementsAre("pages/bat.md:1:1: warning: 'bat' cannot be reached from the main menu (it is in no section under rootItems)",
                                       "pages/bat.md:1:1: warning: the page 'bat' has no blocks",
                                       StartsWith("pages/night/owl.md:2:1: error: unknown field 'titel' of a Markdown page"),
                                       StartsWith("pages/night/owl.md:4:37: error: a link to 'wren': no catalogue item with that id"),
                                       StartsWith("pages/night/owl.md:6:5: error: no picture or video named 'Pictures/owl'")));
}

TEST(VellorCheck, PrintsLinesOrJsonAndExitsOneOnAnError) {
    Guide guide;
    // Takes the arguments by value so that the program and its subcommand can be put in front of
    // them. The run is given 60 seconds.
    auto check = [](std::vector<std::string> args) {
        args.insert(args.begin(), {VELLOR_BINARY, "check"});
        return vtest::RunProcess(args, 60s);
    };
    auto clean = check({guide.Path().string()});
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    // Standard output carries findings only and stays empty for a clean guide; the summary goes to
    // the error stream, so a script can read the output without filtering it.
    EXPECT_EQ(clean.out, "");
    EXPECT_THAT(clean.err, HasSubstr("0 errors, 0 warnings"));

    Write(guide.Path() / "AppSettings.yaml", std::string(Guide::SETTINGS) + "colour: red\n");
    auto text = check({guide.Path().string()});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_THAT(text.out, StartsWith("AppSettings.yaml:5:1: error: unknown field 'colour'"));
    auto json = check({"--format", "json", guide.Path().string()});
    EXPECT_EQ(json.exitCode, 1);
    // One JSON object with its keys in alphabetical order, closed by a newline. The place and
    // message are the same as in the text form, split into fields.
    EXPECT_THAT(json.out, StartsWith("{\"column\":1,\"file\":\"AppSettings.yaml\",\"line\":5,\"message\":\"unknown field 'colour'"));
    EXPECT_THAT(json.out, HasSubstr("\"severity\":\"error\"}\n"));

    auto bad = check({(guide.Path() / "nowhere").string()});
    // A folder that does not exist gives 2, which a caller can tell from the 1 for a guide that
    // was checked and has errors.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_THAT(bad.err, HasSubstr("does not exist"));
}

}  // namespace
