// `vellor check [DIR]`: loads a guide as the application would and reports every problem
// at once, one line each:
//
//     Catalogue/Birds.yaml:14:22: error: no catalogue item with id 'robn'
//     Catalogue/Birds.yaml:20:9: warning: the page 'draft' has no blocks
//
// Errors: what the loader refuses (unknown fields, values out of range, missing ids and
// files, duplicate ids, cycles, unreadable pictures, templates without their widget, a scene
// that does not build), pictures over MAX_PICTURE_SIDE pixels a side, videos that FFmpeg
// cannot open or decode here. Warnings: items the main menu cannot reach, empty pages, text
// colours that can hardly be read on their background, hand-placed menu buttons that do not
// match rootItems. Files are named relative to the guide's folder; lines and columns count
// from 1 (0: the whole file). `--format json` prints the same as JSON lines
// ({"file", "line", "column", "severity", "message"}).
//
// Threading: the main thread; CheckGuide runs an engine of its own (none may be running).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace shell {

constexpr int MAX_PICTURE_SIDE = 4096;
// An item's title on its colour: below this the check warns (WCAG's least, for large text,
// as the loader asks of the system messages' and the header's colours).
constexpr double MIN_ITEM_TITLE_CONTRAST = 3.0;

enum class Severity { Error, Warning };

struct Diagnostic {
    std::string file;
    int line = 0;
    int column = 0;
    Severity severity = Severity::Error;
    std::string message;
};

// Every problem of the guide in `directory`, sorted by file, line and column.
std::vector<Diagnostic> CheckGuide(const std::filesystem::path& directory);

// "file:line:col: error: message" (the place shortened when line or column is 0).
std::string FormatText(const Diagnostic& d);
std::string FormatJson(const Diagnostic& d);

// The command: `args` are the arguments after "check". Exit status 1 when there is an
// error, 0 otherwise, 2 for bad arguments.
int RunCheck(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace shell
