// Helpers for the shell's end-to-end tests: a run directory with a script, the captured
// error stream, and boxes of coloured pixels in a screenshot.
#pragma once

#include "shell/Options.h"
#include "shell/Png.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vtest {

// The start of a first run's script: the consent question answered, the main menu up.
inline constexpr const char* CONSENT_ANSWERED =
    "wait 1s\n"
    "tap @MasterCanvas/PopUpGDPR/Panel/Main/Yes\n"
    "wait 800ms\n"
    "tap @MasterCanvas/PopUpGDPR/Panel/Yes/Close\n"
    "wait 1500ms\n";

// A file's text ("" when it cannot be read).
std::string ReadText(const std::filesystem::path& file);

// A temporary directory with resources/, data/ and the script run.vls; removed at the end.
class RunDirectory {
public:
    explicit RunDirectory(const std::string& script = "");
    ~RunDirectory();
    const std::filesystem::path& Path() const { return dir; }
    std::filesystem::path Script() const { return dir / "run.vls"; }
    void WriteScript(const std::string& text) const;
    // Options for a headless run of the script at `size`.
    shell::Options Headless(int width = 540, int height = 960) const;

private:
    std::filesystem::path dir;
};

// A stream for ProgramSetup::err whose text can be read back.
class CapturedStream {
public:
    CapturedStream();
    ~CapturedStream();
    std::FILE* File() { return file; }
    std::string Text();

private:
    std::FILE* file;
};

// The box of the pixels for which `match` holds; none when none does.
std::optional<shell::PixelBox> BoxOf(const shell::Pixels& p, const std::function<bool(shell::Rgba)>& match);
// Within `tolerance` of `color` in every colour channel.
std::function<bool(shell::Rgba)> Near(shell::Rgba color, int tolerance = 6);

}  // namespace vtest
