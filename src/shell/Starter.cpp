/*
 * Creates a small guide in a new or empty folder for the `new` command. RunNew checks the
 * arguments and hands the folder to WriteStarterGuide, which refuses an occupied one, makes the
 * subfolders, then writes three texts held here as literals and a picture drawn in memory. The
 * first step that fails returns its error text, which RunNew prints before it picks the exit
 * status. The texts name one another by id and path, so they have to change together.
 */
#include "shell/Starter.h"

#include "shell/Installation.h"
#include "shell/Options.h"
#include "shell/Png.h"

#include <cmath>
#include <fstream>
#include <system_error>

namespace shell {

namespace {

// `catalogue` has to match the paths WriteStarterGuide writes (Catalogue/Guide.yaml and the pages
// folder), and `rootItems` the section ids in CATALOGUE. In these raw literals a closing
// parenthesis directly followed by a double quote would end the string early; the reverse order is
// harmless.
constexpr const char* SETTINGS = R"(# The settings of your guide. Every field: docs/catalogue.md ("The settings").
# Run it:   vellor --resources THIS_FOLDER
# Check it: vellor check THIS_FOLDER

# The catalogue: YAML files (without .yaml) and folders of Markdown pages; then the items
# of the main menu, in order.
catalogue: [Catalogue/Guide, pages]
rootItems: [birds, about]

# The header of the start-up screen and the main menu.
guideTitle: My first guide
guideSubtitle: Written in an afternoon

# The look of the buttons and blocks is the shipped templates'. To use templates of your
# own (a Templates folder here, docs/authoring.md), name them:
# prefabAppButton: VelButton
# prefabDescription: VelDescription

# No chat server and no ads yet: the chat buttons stay hidden and no consent is asked.
# chatHostName: irc.example.org
# adsAppodealAndroidKey: your-key
)";

// `how-to` is the id set in MARKDOWN_PAGE, and Pictures/bird is the PNG written without its
// extension. The colours need their quotes, since YAML would read an unquoted # after a space as a
// comment.
constexpr const char* CATALOGUE = R"(# The sections and pages of your guide (docs/catalogue.md, "The catalogue").
# Every item has an id; lists refer to items by id.
sections:
  - id: birds
    title: Birds
    color: "#DCEBFF"
    icon: Pictures/bird
    fillingItems: [robin, wren]

  - id: about
    title: About this guide
    color: "#FFF1D6"
    fillingItems: [how-to]        # a Markdown page: pages/how-to.md

pages:
  - id: robin
    title: The robin
    info:
      - description: A small bird with a red breast, often the first to sing in the morning.
      - picture: Pictures/bird
      - notice: Tap the picture to see it full screen.

  - id: wren
    title: The wren
    info:
      - description: |
          One of the smallest birds of the garden, with a loud song.
          Look for it low in the hedges.
)";

// The literal opens right after the parenthesis so that `---` is the file's very first line.
constexpr const char* MARKDOWN_PAGE = R"(---
# A page in Markdown (docs/catalogue.md, "Markdown pages"). The lines between the two
# "---" are its fields; without an id, the file's name is its id.
id: how-to
title: Writing your own pages
---
# Your own pages

Write a page as a Markdown file in the **pages** folder, list its id in a section's
`fillingItems`, and start the guide again.

- *italic*, **bold** and [links to other pages](robin) are kept
- a picture is written `![a caption](Pictures/bird)`, a video the same way
- a folder in pages is a section of its own

> vellor check lists every mistake with its file, line and column.
)";

// A round blue bird on a transparent square: a picture of the guide's own.
Pixels BirdPicture() {
    constexpr int SIDE = 256;
    Pixels p{SIDE, SIDE, std::vector<Rgba>(SIDE * SIDE, Rgba{0, 0, 0, 0})};
    auto inside = [](double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) <= r; };
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            // Rows are stored top to bottom. Later shapes paint over earlier ones, so the breast
            // must follow the body and the eye the head.
            Rgba& px = p.data[static_cast<std::size_t>(y * SIDE + x)];
            if (inside(x, y, 120, 150, 80)) px = {45, 91, 227, 255};             // body
            if (inside(x, y, 170, 90, 45)) px = {45, 91, 227, 255};              // head
            if (inside(x, y, 110, 165, 45)) px = {226, 88, 60, 255};             // breast
            if (inside(x, y, 182, 80, 8)) px = {255, 255, 255, 255};             // eye
            // Integer division narrows the beak in steps: at x = 211 it covers y 87 to 103 (29 / 3
            // = 9), at x = 237 only y = 95, and from 238 on nothing.
            if (x > 210 && x < 240 && std::abs(y - 95) < (240 - x) / 3) px = {242, 177, 52, 255};  // beak
        }
    return p;
}

std::optional<std::string> WriteText(const std::filesystem::path& file, const char* text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    // Closing flushes the buffer, so the one check below catches a failed open, write or flush
    // alike.
    out.close();
    if (!out) return "cannot write " + file.string();
    return std::nullopt;
}

// Where the tutorial is on this machine: beside the shipped guide in a source tree
// (docs/), or where an installation keeps its documentation (share/doc/vellor/).
std::string TutorialFile() {
    std::error_code ec;
    const std::filesystem::path shipped = ShippedResourcesDirectory();
    // The source tree comes first. From a/b/c the candidates are a/b/docs/authoring.md and
    // a/doc/vellor/authoring.md; a missing file just moves on to the next.
    for (const char* relative : {"../docs/authoring.md", "../../doc/vellor/authoring.md"})
        if (std::filesystem::is_regular_file(shipped / relative, ec))
            return std::filesystem::weakly_canonical(shipped / relative, ec).string();
    return "docs/authoring.md";
}

}  // namespace

std::optional<std::string> WriteStarterGuide(const std::filesystem::path& directory) {
    std::error_code ec;
    if (std::filesystem::exists(directory, ec)) {
        if (!std::filesystem::is_directory(directory, ec)) return "'" + directory.string() + "' is a file";
        if (!std::filesystem::is_empty(directory, ec)) return "'" + directory.string() + "' is not empty; nothing was written";
    }
    for (const char* folder : {"Catalogue", "Pictures", "pages"}) {
        // Also makes `directory` itself and its parents. The result is judged by `ec`, because the
        // call returns false for a folder that already exists.
        std::filesystem::create_directories(directory / folder, ec);
        if (ec) return "cannot make " + (directory / folder).string() + ": " + ec.message();
    }
    // Writing stops at the first error, and what was written before it stays in place.
    if (auto e = WriteText(directory / "AppSettings.yaml", SETTINGS)) return e;
    if (auto e = WriteText(directory / "Catalogue/Guide.yaml", CATALOGUE)) return e;
    if (auto e = WriteText(directory / "pages/how-to.md", MARKDOWN_PAGE)) return e;
    if (auto e = WritePng(directory / "Pictures/bird.png", BirdPicture())) return e;
    return std::nullopt;
}

int RunNew(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    // The size test must come first, as the others read args[0]. A leading '-' is taken for an
    // option; a folder named -x can still be given as ./-x.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::fprintf(err, "vellor new: needs one folder to write the guide into\n(usage: vellor new DIR)\n");
        return static_cast<int>(ExitCode::UsageError);
    }
    if (auto problem = WriteStarterGuide(args[0])) {
        std::fprintf(err, "vellor new: %s\n", problem->c_str());
        return static_cast<int>(ExitCode::UsageError);
    }
    std::fprintf(out,
                 "A new guide is in %s.\n"
                 "  run it:   vellor --resources %s\n"
                 "  check it: vellor check %s\n"
                 "The tutorial is %s.\n",
                 args[0].c_str(), args[0].c_str(), args[0].c_str(), TutorialFile().c_str());
    return static_cast<int>(ExitCode::Ok);
}

}  // namespace shell
