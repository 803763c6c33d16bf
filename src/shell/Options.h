// The command line of the `vellor` program and its exit statuses.
//
//     shell::ParsedOptions parsed = shell::ParseOptions({"--headless", "--size", "540x960"});
//     if (parsed.outcome == shell::ParseOutcome::Error) { print parsed.message; exit 2 }
//
// Parsing never exits and never touches the file system beyond what it is told to check
// (CheckPaths), so it is tested as text in, options out.
//
// Threading: any thread; no shared state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// The program's exit statuses.
enum class ExitCode : int {
    Ok = 0,                 // the run ended normally and every expectation held
    ExpectationFailed = 1,  // a script's expectation or action failed
    UsageError = 2,         // bad options, unreadable script, bad resources or configuration
};

// Which ad-mediation SDK runs: the simulated one (test ads after a short delay) or none
// (nothing ever loads, so no banner or interstitial is shown).
enum class AdsChoice { Simulated, None };

struct Options {
    std::filesystem::path resources;  // empty: the shipped resources
    bool headless = false;
    std::optional<std::filesystem::path> script;
    int width = 540;
    int height = 960;
    bool sizeGiven = false;  // --size: the window has that size, not the one it had last
    std::filesystem::path dataDir;          // empty: the default under XDG
    std::optional<std::string> locale;      // overrides the device locale
    std::optional<long> quitAfterMs;        // ends an unscripted run after this much real time
    std::optional<std::filesystem::path> analyticsLog;  // analytics calls are appended here
    std::optional<std::string> promoBase;   // the promotion endpoint's base address ("": none)
    AdsChoice ads = AdsChoice::Simulated;
    std::optional<std::uint64_t> seed;      // seeds engine::Random (the simulated ads' draws)
    std::optional<std::string> theme;       // light, dark or system for this run (not stored)
    bool showFps = false;                   // a frame-rate label in the top-left corner
    bool watch = false;                     // reload the guide when a file of it changes
    std::optional<int> textSize;            // percent, 80 to 200, for this run (nothing stored)
    std::filesystem::path chatTlsCaFile;    // also trusted by the chat's TLS (PEM); empty: none
};

enum class ParseOutcome { Run, Help, Version, Error };

struct ParsedOptions {
    ParseOutcome outcome = ParseOutcome::Run;
    Options options;
    std::string message;  // the error, for ParseOutcome::Error
};

// `args` are the arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// "540x960" → {540, 960}; sides 1..MAX_SIDE; none for anything else.
struct Size {
    int width = 0, height = 0;
};
std::optional<Size> ParseSize(const std::string& text);
constexpr int MAX_SIDE = 8192;

// Checks what the options name on disk: the resources directory and the script file.
// Returns the error message, or none when everything is there.
std::optional<std::string> CheckPaths(const Options& options);

extern const char* const USAGE;

}  // namespace shell
