/*
 * Turns command-line words into an Options record, or into a message saying what is wrong with
 * them. ParseOptions walks the arguments once from left to right, with ParseInt and ParseSize
 * doing the strict number reading, and the first bad argument ends the walk. CheckPaths is a
 * separate later step on the finished record: it asks the disk about the paths, which parsing only
 * stores. Both report by returning text, so printing it and choosing the exit status are left to
 * the caller.
 */
#include "shell/Options.h"

#include "engine/Device.h"

#include <charconv>
#include <system_error>

namespace shell {

// Adjacent literals join into one string. The limits and defaults quoted here (540x960, 80 to 200,
// the seed's range) are written out by hand, so a change to the parsing below or to the defaults
// in Options has to be repeated in this text.
const char* const USAGE =
    "usage: vellor [options]\n"
    "       vellor check [DIR] [--format text|json]\n"
    "       vellor new DIR\n"
    "\n"
    "Runs Vellor in a desktop window, or headless. `vellor new` writes a small guide to\n"
    "start from into DIR (a new or empty folder). `vellor check` loads the guide in DIR\n"
    "(default: here) as a run would and lists every problem as file:line:col: error|warning;\n"
    "it exits 1 when there is an error (docs/authoring.md lists the messages).\n"
    "\n"
    "options:\n"
    "  --resources DIR   the guide to run (default: the shipped one): its AppSettings.yaml and\n"
    "                    catalogue; the Scenes and Templates it lacks are the shipped ones. A\n"
    "                    guide that does not load ends the start (status 2, with the place)\n"
    "  --headless        no window: frames are drawn offscreen (for screenshots)\n"
    "  --script FILE     run an automation script (see docs/automation.md); the run ends\n"
    "                    with the script\n"
    "  --size WxH        window and canvas size in pixels (window coordinates on a scaled\n"
    "                    desktop); without it a window opens where it was last closed, or\n"
    "                    540x960 scaled to fit the screen (headless and scripted runs: 540x960)\n"
    "  --data-dir DIR    preferences, crash reports, caches (default: $XDG_DATA_HOME/vellor)\n"
    "  --locale ID       the device language to report, for example en_GB\n"
    "  --quit-after MS   end a run without a script after MS milliseconds\n"
    "  --analytics-log FILE\n"
    "                    append every analytics call to FILE as JSON lines (nothing is sent)\n"
    "  --promo-base URL  the promotion endpoint's base address, http or https (\"\": none)\n"
    "  --ads KIND        the ad SDK: simulated (default: test ads) or none\n"
    "  --seed N          seed the random draws (which simulated ads load), so that runs\n"
    "                    repeat; N is a whole number 0..18446744073709551615\n"
    "  --theme NAME      light, dark or system (as the desktop says) for this run only;\n"
    "                    without it, the reader's choice in the settings\n"
    "  --show-fps        show the frames drawn per second in the top-left corner\n"
    "  --watch           with --resources: start the guide again when a file of it changes,\n"
    "                    on the page that was open; a change that does not pass `vellor check`\n"
    "                    shows its errors over the window and the guide shown stays\n"
    "  --text-size PCT   the text size for this run, 80 to 200 percent (Ctrl+Plus, Ctrl+Minus\n"
    "                    and Ctrl+0 in the window change the size that is kept)\n"
    "  --chat-tls-ca FILE\n"
    "                    the chat's secure connection (chatIsEnableTls) also trusts the CA\n"
    "                    certificate(s) of FILE (PEM), as for a private server\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 when the run ended normally and every expectation of the script held,\n"
    "1 when an expectation or a scripted action failed, 2 for usage and configuration errors.\n";

namespace {

// Accepts the text only when all of it is one decimal int. Empty text, a leading space or plus
// sign, and a number too large for int all give none; a minus sign is accepted, so callers check
// the range themselves.
std::optional<int> ParseInt(const std::string& text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test rejects trailing characters: "12px" reads as 12 without an error but stops at
    // the p.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Size> ParseSize(const std::string& text) {
    // Splits at the first lower-case x. "540x960" gives "540" and "960"; in "1x2x3" the second
    // part is "2x3", which ParseInt refuses.
    auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    auto w = ParseInt(text.substr(0, x));
    auto h = ParseInt(text.substr(x + 1));
    // The null tests come first because the later ones dereference the results.
    if (!w || !h || *w < 1 || *h < 1 || *w > MAX_SIDE || *h > MAX_SIDE) return std::nullopt;
    return Size{*w, *h};
}

// When an option is repeated the later value replaces the earlier one. Help and version return at
// once, so arguments after them are not looked at, while an error before them still wins.
ParsedOptions ParseOptions(const std::vector<std::string>& args) {
    ParsedOptions out;
    Options& o = out.options;
    // Marks the shared result as an error and returns a copy of it, so a branch can leave with a
    // single return statement. Options read before the error stay filled in; the outcome has to be
    // tested before they are used.
    auto fail = [&](std::string message) {
        out.outcome = ParseOutcome::Error;
        out.message = std::move(message);
        return out;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Options that take a value accept it as the next argument or after '='.
        std::string name = a;
        // Stays unset without an equals sign, which keeps "--promo-base=" (an empty value) apart
        // from "--promo-base" (value in the next argument).
        std::optional<std::string> inlineValue;
        if (a.rfind("--", 0) == 0) {
            // Only the first equals sign splits, so a value may contain more of them:
            // "--data-dir=a=b" gives the value "a=b".
            if (auto eq = a.find('='); eq != std::string::npos) {
                name = a.substr(0, eq);
                inlineValue = a.substr(eq + 1);
            }
        }
        std::string value;
        // Fills value from the inline text or from the next argument. In the second case it
        // advances the loop's own index, so that the loop does not read the value again as an
        // option. False means that the arguments ran out.
        auto takeValue = [&]() -> bool {
            if (inlineValue) {
                value = *inlineValue;
            } else {
                if (i + 1 >= args.size()) return false;
                // The next argument is taken as it stands, even when it begins with two dashes.
                value = args[++i];
            }
            return true;
        };
        // Uses the name without any inline value, so "--script=" is reported as "--script needs a
        // script file".
        auto needs = [&](const char* what) { return fail(name + " needs " + what); };

        if (name == "--help" || name == "-h") {
            out.outcome = ParseOutcome::Help;
            return out;
        } else if (name == "--version") {
            out.outcome = ParseOutcome::Version;
            return out;
        } else if (name == "--headless") {
            // Switches test inlineValue and do not call takeValue, which would swallow the
            // following argument.
            if (inlineValue) return fail("--headless takes no value");
            o.headless = true;
        } else if (name == "--watch") {
            if (inlineValue) return fail("--watch takes no value");
            o.watch = true;
        } else if (name == "--show-fps") {
            if (inlineValue) return fail("--show-fps takes no value");
            o.showFps = true;
        } else if (name == "--resources") {
            // An empty value is refused because an empty path in Options already means the shipped
            // resources.
            if (!takeValue() || value.empty()) return needs("a directory");
            o.resources = value;
        } else if (name == "--script") {
            if (!takeValue() || value.empty()) return needs("a script file");
            o.script = value;
        } else if (name == "--size") {
            // Emptiness needs no test of its own here: ParseSize refuses empty text, and the
            // message below then quotes it.
            if (!takeValue()) return needs("a size WxH, for example 540x960");
            auto size = ParseSize(value);
            if (!size)
                return fail("--size needs WIDTHxHEIGHT in pixels (1.." + std::to_string(MAX_SIDE) + "), not '" +
                            value + "'");
            o.width = size->width;
            o.height = size->height;
            // Needed because "--size 540x960" leaves width and height equal to their defaults, so
            // the numbers alone cannot show that a size was asked for.
            o.sizeGiven = true;
        } else if (name == "--data-dir") {
            if (!takeValue() || value.empty()) return needs("a directory");
            o.dataDir = value;
        } else if (name == "--locale") {
            if (!takeValue() || value.empty()) return needs("a locale, for example en_GB");
            // LanguageIdOf serves only as a test here; the locale is stored as it was typed.
            if (!engine::Device::LanguageIdOf(value))
                return fail("--locale needs a locale such as en_GB or de, not '" + value + "'");
            o.locale = value;
        } else if (name == "--quit-after") {
            if (!takeValue()) return needs("a number of milliseconds");
            auto ms = ParseInt(value);
            // Zero is accepted. ParseInt caps the value at the int range, so 3000000000 is refused
            // although the field is a long.
            if (!ms || *ms < 0) return fail("--quit-after needs a number of milliseconds, not '" + value + "'");
            o.quitAfterMs = *ms;
        } else if (name == "--analytics-log") {
            if (!takeValue() || value.empty()) return needs("a file");
            o.analyticsLog = value;
        } else if (name == "--promo-base") {
            if (!takeValue()) return needs("an http or https address");
            // The fetch goes to this host: only web addresses, so that a typo never names a file.
            if (!value.empty() && value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0)
                return fail("--promo-base needs an http or https address, not '" + value + "'");
            o.promoBase = value;
        } else if (name == "--ads") {
            if (!takeValue()) return needs("simulated or none");
            if (value == "simulated") o.ads = AdsChoice::Simulated;
            else if (value == "none") o.ads = AdsChoice::None;
            else return fail("--ads needs simulated or none, not '" + value + "'");
        } else if (name == "--theme") {
            if (!takeValue()) return needs("light, dark or system");
            if (value != "light" && value != "dark" && value != "system")
                return fail("--theme needs light, dark or system, not '" + value + "'");
            o.theme = value;
        } else if (name == "--seed") {
            if (!takeValue()) return needs("a whole number");
            std::uint64_t seed = 0;
            // Read straight into 64 unsigned bits, as ParseInt would stop at the int range. For an
            // unsigned type from_chars takes no minus sign, so "-1" is an error and does not wrap
            // round to a huge seed.
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
            if (value.empty() || error != std::errc{} || end != value.data() + value.size())
                return fail("--seed needs a whole number from 0 to 18446744073709551615, not '" + value + "'");
            o.seed = seed;
        } else if (name == "--chat-tls-ca") {
            if (!takeValue() || value.empty()) return needs("a file of CA certificates (PEM)");
            o.chatTlsCaFile = value;
        } else if (name == "--text-size") {
            if (!takeValue()) return needs("a percent from 80 to 200");
            auto percent = ParseInt(value);
            // Both ends are allowed: 80 and 200 pass, 79 and 201 do not.
            if (!percent || *percent < 80 || *percent > 200)
                return fail("--text-size needs a percent from 80 to 200, not '" + value + "'");
            o.textSize = *percent;
        } else {
            // Words without dashes end up here too, as there are no positional arguments. The
            // whole argument is quoted, inline value included.
            return fail("unknown option '" + a + "'");
        }
    }
    // The outcome is still its default, Run, since the other outcomes return from inside the loop.
    return out;
}

// Reports the first problem only. The watch rule comes first because it concerns the options alone
// and needs no disk access.
std::optional<std::string> CheckPaths(const Options& options) {
    // Passing an error code selects the overloads that do not throw. A path that cannot be
    // examined then counts as absent and gives the ordinary message.
    std::error_code ec;
    if (options.watch && options.resources.empty()) return "--watch needs --resources DIR (the guide to watch)";
    if (!options.resources.empty() && !std::filesystem::is_directory(options.resources, ec))
        return "the resources directory '" + options.resources.string() + "' does not exist";
    // Unlike the two path fields where empty means not given, the script is an optional, so it is
    // tested for presence and then dereferenced.
    if (options.script && !std::filesystem::is_regular_file(*options.script, ec))
        return "the script '" + options.script->string() + "' is not a readable file";
    if (!options.chatTlsCaFile.empty() && !std::filesystem::is_regular_file(options.chatTlsCaFile, ec))
        return "the CA file '" + options.chatTlsCaFile.string() + "' is not a readable file";
    return std::nullopt;
}

}  // namespace shell
