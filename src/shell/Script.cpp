/*
 * Turns the text of an automation script into typed commands and a list of errors with line
 * numbers. ParseScript cuts the text into lines, TokenizeLine splits a line into words, strings
 * and paths, and ParseCommand picks a branch by the first word, checks the kinds and number of the
 * arguments and fills in the command. A bad line adds its error and parsing goes on, so one pass
 * reports them all. Nothing runs here, but limits on waits and distances are checked already, so
 * whoever runs the commands gets values in range.
 */
#include "shell/Script.h"

#include "shell/Keys.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace shell {

namespace {

// Longest single wait and the pinch factors a script may ask for; beyond them a script is
// more likely wrong than patient.
constexpr engine::Micros MAX_WAIT = std::chrono::minutes(10);
constexpr int MAX_WAIT_FRAMES = 100'000;
constexpr float MIN_PINCH = 0.05f;
constexpr float MAX_PINCH = 20.0f;
constexpr float MAX_DRAG = 100'000.0f;

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Counting '\r' as a space lets scripts with Windows line ends parse. '\n' is not in the set, as
// ParseScript has already split the text there.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A decimal number (digits with at most one '.') at the start of `text`; returns its length.
std::size_t NumberPrefix(std::string_view text) {
    // Takes no sign, so "-5s" has a prefix of length 0 and its callers refuse it. In "1.5.2s" the
    // second point ends the number, and ".2s" is left as an unknown unit.
    std::size_t i = 0;
    bool dot = false;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] == '.' && !dot))) {
        if (text[i] == '.') dot = true;
        ++i;
    }
    return i;
}

std::optional<double> ParseNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // strtod needs a terminating zero, which a string_view does not promise.
    std::string s(text);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // The number must fill the whole text: "12px" stops at the p and is refused, as is a lone "."
    // where strtod reads nothing. Something like "1e3" passes here and fails on its letter below.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    // strtod also reads hex, "inf" and exponents; a script number is plain decimal.
    for (char c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+')) return std::nullopt;
    return v;
}

}  // namespace

// Writes text the way TokenizeLine reads it, with a backslash before quotes and backslashes and a
// newline as \n, so a quoted value stays on one line in a message.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string Target::ToString() const {
    if (kind == Kind::Text) return Quote(value);
    // A space or '#' would end an unquoted path when it is read, so such a path is written in
    // quotes: the path Main Menu becomes @"Main Menu". An empty path is quoted as well.
    bool plain = !value.empty() && std::none_of(value.begin(), value.end(), [](char c) {
        return IsSpace(c) || c == '"' || c == '#';
    });
    return "@" + (plain ? value : Quote(value));
}

// Stops at the first error and leaves the tokens found so far in the result, so callers must look
// at the error before the tokens.
TokenizeResult TokenizeLine(std::string_view line) {
    TokenizeResult out;
    std::size_t i = 0;
    // Appends the unescaped text to `value` and leaves i just past the closing quote. On failure
    // it sets the error and returns false, and the callers give up on the line.
    auto readString = [&](std::string& value) -> bool {  // at the opening quote
        ++i;
        while (i < line.size()) {
            char c = line[i++];
            if (c == '"') return true;
            if (c == '\\') {
                // A backslash at the very end of the line has nothing to escape; the string is
                // then reported as not closed.
                if (i >= line.size()) break;
                char e = line[i++];
                if (e == '"' || e == '\\') value += e;
                else if (e == 'n') value += '\n';
                else {
                    out.error = std::string("unknown escape '\\") + e + "' in a string";
                    return false;
                }
            } else {
                value += c;
            }
        }
        if (!out.error) out.error = "a string is not closed with '\"'";
        return false;
    };
    while (i < line.size()) {
        char c = line[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        // Starts a comment only between tokens or right after a word or an unquoted path; inside
        // quotes '#' is ordinary text.
        if (c == '#') break;
        Token token;
        if (c == '"') {
            token.kind = Token::Kind::String;
            if (!readString(token.value)) return out;
        } else if (c == '@') {
            token.kind = Token::Kind::Path;
            ++i;
            if (i < line.size() && line[i] == '"') {
                if (!readString(token.value)) return out;
            } else {
                while (i < line.size() && !IsSpace(line[i]) && line[i] != '#') token.value += line[i++];
            }
            // Catches both a bare '@' and @"". An empty string without the '@' is a valid token,
            // so a command can type or expect empty text.
            if (token.value.empty()) {
                out.error = "'@' needs a path of names, for example @Canvas/Menu";
                return out;
            }
        } else {
            // The current character is no space, '#' or quote at this point, so the word takes at
            // least one and the outer loop moves on. A quote ends a word, so tap"OK" gives two
            // tokens.
            token.kind = Token::Kind::Word;
            while (i < line.size() && !IsSpace(line[i]) && line[i] != '#' && line[i] != '"') token.value += line[i++];
        }
        out.tokens.push_back(std::move(token));
    }
    return out;
}

// "1.5s" splits into 1.5 and "s" and gives 1,500,000 microseconds. The unit is required, and may
// be in capitals. Zero is accepted here; a caller that needs a positive time checks for itself.
std::optional<engine::Micros> ParseDuration(std::string_view text) {
    std::size_t n = NumberPrefix(text);
    if (n == 0) return std::nullopt;
    auto number = ParseNumber(text.substr(0, n));
    if (!number) return std::nullopt;
    std::string unit = Lower(text.substr(n));
    double micros;
    if (unit == "ms") micros = *number * 1e3;
    else if (unit == "s") micros = *number * 1e6;
    else return std::nullopt;
    // Compared as a double, before rounding, so a huge number is refused before it could overflow
    // the integer.
    if (micros > static_cast<double>(MAX_WAIT.count())) return std::nullopt;
    return engine::Micros{static_cast<std::int64_t>(std::llround(micros))};
}

// Whole numbers only: "1.5frames" stops at the point and the rest is no unit. Zero frames are
// accepted.
std::optional<int> ParseFrameCount(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
    if (n == 0) return std::nullopt;
    std::string unit = Lower(text.substr(n));
    if (unit != "frames" && unit != "frame") return std::nullopt;
    int count = 0;
    // from_chars reports a number too large for an int as an error instead of wrapping, so
    // 99999999999 fails there and 100001 by the limit.
    auto [end, error] = std::from_chars(text.data(), text.data() + n, count);
    if (error != std::errc{} || count > MAX_WAIT_FRAMES) return std::nullopt;
    return count;
}

namespace {

// One spelling of a key. A key may stand in several entries, and KeyFromName takes any of them,
// whatever the case.
struct KeyNameEntry {
    const char* name;
    engine::KeyCode key;
};
// The first name of each key is the one KeyName gives back.
constexpr KeyNameEntry KEY_NAMES[] = {
    {"Escape", engine::KeyCode::Escape},     {"Back", engine::KeyCode::Escape},
    {"Esc", engine::KeyCode::Escape},        {"Return", engine::KeyCode::Return},
    {"Enter", engine::KeyCode::Return},      {"Backspace", engine::KeyCode::Backspace},
    {"Tab", engine::KeyCode::Tab},           {"Space", engine::KeyCode::Space},
    {"Delete", engine::KeyCode::Delete},     {"Home", engine::KeyCode::Home},
    {"End", engine::KeyCode::End},           {"Up", engine::KeyCode::UpArrow},
    {"UpArrow", engine::KeyCode::UpArrow},   {"Down", engine::KeyCode::DownArrow},
    {"DownArrow", engine::KeyCode::DownArrow}, {"Left", engine::KeyCode::LeftArrow},
    {"LeftArrow", engine::KeyCode::LeftArrow}, {"Right", engine::KeyCode::RightArrow},
    {"RightArrow", engine::KeyCode::RightArrow}, {"PageUp", engine::KeyCode::PageUp},
    {"PageDown", engine::KeyCode::PageDown},   {"Plus", engine::KeyCode::Plus},
    {"Minus", engine::KeyCode::Minus},         {"Equals", engine::KeyCode::Equals},
    {"+", engine::KeyCode::Plus},              {"-", engine::KeyCode::Minus},
    {"=", engine::KeyCode::Equals},            {"Comma", engine::KeyCode::Comma},
    {",", engine::KeyCode::Comma},           {"Insert", engine::KeyCode::Insert},
    {"Slash", engine::KeyCode::Slash},       {"/", engine::KeyCode::Slash},
};

}  // namespace

std::optional<engine::KeyCode> KeyFromName(std::string_view name) {
    // Single letters and digits are worked out rather than listed. Single signs such as "+" are
    // not alphanumeric and fall through to the table.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        char c = name[0];
        if (std::isdigit(static_cast<unsigned char>(c)))
            return static_cast<engine::KeyCode>(static_cast<int>(engine::KeyCode::Alpha0) + (c - '0'));
        return engine::Letter(c);
    }
    std::string wanted = Lower(name);
    for (const auto& entry : KEY_NAMES)
        if (Lower(entry.name) == wanted) return entry.key;
    return std::nullopt;
}

// The table is searched first and in order, so its first spelling wins: "back" parses to Escape
// and comes back as "Escape". Letters and digits are then computed from their distance to A and
// Alpha0, which needs both groups to be contiguous. Other keys give "None", which KeyFromName does
// not accept.
std::string KeyName(engine::KeyCode key) {
    for (const auto& entry : KEY_NAMES)
        if (entry.key == key) return entry.name;
    int k = static_cast<int>(key);
    if (k >= static_cast<int>(engine::KeyCode::A) && k < static_cast<int>(engine::KeyCode::A) + 26)
        return std::string(1, static_cast<char>('A' + k - static_cast<int>(engine::KeyCode::A)));
    if (k >= static_cast<int>(engine::KeyCode::Alpha0) && k < static_cast<int>(engine::KeyCode::Alpha0) + 10)
        return std::string(1, static_cast<char>('0' + k - static_cast<int>(engine::KeyCode::Alpha0)));
    return "None";
}

namespace {

// Parses one tokenized command; returns the error message or fills `command`.
std::optional<std::string> ParseCommand(const std::vector<Token>& t, Command& command) {
    // Needs at least one token; ParseScript skips lines without one. The verb is compared in lower
    // case, so Tap and tap are the same command. After an error `command` may be partly filled and
    // must be dropped.
    const std::string verb = Lower(t[0].value);
    if (t[0].kind != Token::Kind::Word) return "a line starts with a command, not " + Quote(t[0].value);
    // The tokens after the verb. Each branch compares this with its exact number, so extra words
    // are an error and not ignored.
    const std::size_t args = t.size() - 1;
    // Gives nothing for an index past the end as well as for a token of another kind, so a branch
    // can ask for an argument before it has checked how many there are. The two helpers after it
    // work the same way.
    auto word = [&](std::size_t i) -> std::optional<std::string> {
        if (i >= t.size() || t[i].kind != Token::Kind::Word) return std::nullopt;
        return t[i].value;
    };
    // A quoted string means a label's text and an @ token a path; a bare word is no target.
    auto target = [&](std::size_t i) -> std::optional<Target> {
        if (i >= t.size()) return std::nullopt;
        if (t[i].kind == Token::Kind::String) return Target{Target::Kind::Text, t[i].value};
        if (t[i].kind == Token::Kind::Path) return Target{Target::Kind::Path, t[i].value};
        return std::nullopt;
    };
    auto number = [&](std::size_t i) -> std::optional<double> {
        auto w = word(i);
        return w ? ParseNumber(*w) : std::nullopt;
    };
    const std::string targetHelp = "a target, \"label text\" or @path/of/names";

    if (verb == "wait") {
        // "wait 500ms", "wait 500 ms", "wait 3frames", "wait 3 frames"
        std::string amount;
        for (std::size_t i = 1; i < t.size(); ++i) {
            if (t[i].kind != Token::Kind::Word) return "wait needs a duration such as 500ms or 3frames";
            amount += t[i].value;
        }
        // At most a number and a unit, which the loop has joined: "500" and "ms" become "500ms".
        // Without this check "wait 5 0 0ms" would pass as 500ms.
        if (args == 0 || args > 2) return "wait needs a duration such as 500ms or 3frames";
        // The order of the two attempts does not matter, as no unit belongs to both.
        if (auto d = ParseDuration(amount)) {
            command.kind = CommandKind::WaitTime;
            command.duration = *d;
            return std::nullopt;
        }
        if (auto f = ParseFrameCount(amount)) {
            command.kind = CommandKind::WaitFrames;
            command.frames = *f;
            return std::nullopt;
        }
        // Reached for a missing or unknown unit and for a wait over the limits, which is why the
        // message names them.
        return "wait needs a duration such as 500ms, 2s or 3frames (at most 10 minutes or " +
               std::to_string(MAX_WAIT_FRAMES) + " frames), not '" + amount + "'";
    }
    if (verb == "tap") {
        auto tg = target(1);
        if (!tg || args != 1) return "tap needs " + targetHelp;
        command.kind = CommandKind::Tap;
        command.target = *tg;
        return std::nullopt;
    }
    if (verb == "key") {
        // The chord has to be one word: "Shift + Tab" with spaces makes three arguments and is
        // refused.
        auto w = word(1);
        if (!w || args != 1) return "key needs a key name such as Escape, Return, Tab or a chord such as Shift+Tab";
        auto chord = ParseChord(*w);
        if (!chord)
            return "unknown key '" + *w +
                   "' (known: Escape, Return, Backspace, Tab, Space, Delete, Insert, Home, End, Up, Down, Left, Right, "
                   "PageUp, PageDown, Plus, Minus, Equals, Comma, Slash, A-Z, 0-9, after Ctrl+, Shift+ or Alt+)";
        command.kind = CommandKind::Key;
        command.key = chord->key;
        command.mods = chord->mods;
        return std::nullopt;
    }
    if (verb == "type") {
        // The count is tested first, so t[1] exists when its kind is read. Quotes are required,
        // even around a single word.
        if (args != 1 || t[1].kind != Token::Kind::String) return "type needs a \"quoted text\"";
        command.kind = CommandKind::Type;
        command.text = t[1].value;
        return std::nullopt;
    }
    if (verb == "clipboard") {
        if (args != 1 || t[1].kind != Token::Kind::String) return "clipboard needs a \"quoted text\" to put on it";
        command.kind = CommandKind::Clipboard;
        command.text = t[1].value;
        return std::nullopt;
    }
    if (verb == "pinch") {
        auto tg = target(1);
        auto f = number(2);
        if (!tg || !f || args != 2) return "pinch needs " + targetHelp + " and a scale factor, for example pinch @Picture 2";
        if (*f < MIN_PINCH || *f > MAX_PINCH) return "pinch factor must be between 0.05 and 20";
        command.kind = CommandKind::Pinch;
        command.target = *tg;
        command.factor = static_cast<float>(*f);
        return std::nullopt;
    }
    if (verb == "drag") {
        auto tg = target(1);
        auto x = number(2), y = number(3);
        if (!tg || !x || !y || args != 3) return "drag needs " + targetHelp + " and DX DY in pixels, for example drag @List 0 -300";
        // Limits the length in either direction; the sign is kept, so 0 -300 is a valid drag.
        if (std::fabs(*x) > MAX_DRAG || std::fabs(*y) > MAX_DRAG) return "drag distances must be at most 100000 pixels";
        command.kind = CommandKind::Drag;
        command.target = *tg;
        command.dx = static_cast<float>(*x);
        command.dy = static_cast<float>(*y);
        return std::nullopt;
    }
    if (verb == "expect") {
        auto what = word(1);
        // A missing or quoted second word becomes the empty string, matches no check below and
        // ends at the general message.
        std::string w = what ? Lower(*what) : "";
        if (w == "visible" || w == "hidden") {
            auto tg = target(2);
            if (!tg || args != 2) return "expect " + w + " needs " + targetHelp;
            command.kind = w == "visible" ? CommandKind::ExpectVisible : CommandKind::ExpectHidden;
            command.target = *tg;
            return std::nullopt;
        }
        if (w == "text") {
            auto tg = target(2);
            // Takes a path only, not a label text. The count is tested before t[3] is read, so a
            // short line gets the message instead of a read past the end.
            if (!tg || tg->kind != Target::Kind::Path || args != 3 || t[3].kind != Token::Kind::String)
                return "expect text needs @path and a \"quoted text\", for example expect text @Canvas/Title \"Menu\"";
            command.kind = CommandKind::ExpectText;
            command.target = *tg;
            command.text = t[3].value;
            return std::nullopt;
        }
        // Checks of the whole screen, or of the part under a path.
        if (w == "layout" || w == "readable") {
            // Without an argument the command keeps its default target, which stands for the whole
            // screen. With one, a path is required, so a label text or a bare word is an error.
            auto tg = args == 2 ? target(2) : std::nullopt;
            if (args > 2 || (args == 2 && (!tg || tg->kind != Target::Kind::Path)))
                return "expect " + w + " takes nothing more, or the @path of the part to check";
            command.kind = w == "layout" ? CommandKind::ExpectLayout : CommandKind::ExpectReadable;
            if (tg) command.target = *tg;
            return std::nullopt;
        }
        if (w == "whole") {
            auto tg = target(2);
            if (!tg || args != 2) return "expect whole needs " + targetHelp;
            command.kind = CommandKind::ExpectWhole;
            command.target = *tg;
            return std::nullopt;
        }
        if (w == "beside") {
            // The order counts: the first target is stored as `target`, the second as `other`.
            auto left = target(2), right = target(3);
            if (!left || !right || args != 3) return "expect beside needs two targets, the left one first";
            command.kind = CommandKind::ExpectBeside;
            command.target = *left;
            command.other = *right;
            return std::nullopt;
        }
        if (w == "clipboard") {
            if (args != 2 || t[2].kind != Token::Kind::String)
                return "expect clipboard needs a \"quoted text\", for example expect clipboard \"copied\"";
            command.kind = CommandKind::ExpectClipboard;
            command.text = t[2].value;
            return std::nullopt;
        }
        if (w == "focus") {
            // "none": nothing has the keyboard focus (an empty target).
            auto none = word(2);
            // Only the bare word none means no focus; "none" in quotes is a target with that
            // label. Left out altogether, target(2) gives nothing and the line is refused.
            auto tg = none && Lower(*none) == "none" ? std::optional<Target>(Target{}) : target(2);
            if (!tg || args != 2) return "expect focus needs " + targetHelp + ", or none";
            command.kind = CommandKind::ExpectFocus;
            command.target = *tg;
            return std::nullopt;
        }
        if (w == "title") {
            if (args != 2 || t[2].kind != Token::Kind::String)
                return "expect title needs a \"quoted title\", for example expect title \"Vellor\"";
            command.kind = CommandKind::ExpectTitle;
            command.text = t[2].value;
            return std::nullopt;
        }
        return "expect needs visible, hidden, text, title, focus, clipboard, layout, whole or beside";
    }
    if (verb == "await") {
        // "await visible TARGET", "await hidden TARGET 5s", "await changed TARGET 2 s", "await focus"
        auto what = word(1);
        std::string w = what ? Lower(*what) : "";
        const std::string usage = "await needs visible, hidden or changed with " + targetHelp +
                                  ", or focus; then, if you like, a time: await visible \"OK\" 5s";
        if (w != "visible" && w != "hidden" && w != "changed" && w != "focus") return usage;
        const bool focus = w == "focus";
        // For focus this position can only hold a time, a word, so no target comes of it; a string
        // or path there is refused by the loop below.
        auto tg = target(2);
        if (!focus && !tg) return usage;
        // Where the optional time begins: right after focus, or one later, behind the target.
        const std::size_t first = focus ? 2 : 3;
        std::string bound;
        for (std::size_t i = first; i < t.size(); ++i) {
            // Two words at most, so "5 s" and "5s" are both read as 5s and anything longer is an
            // error.
            if (t[i].kind != Token::Kind::Word || i > first + 1) return usage;
            bound += t[i].value;
        }
        command.duration = DEFAULT_AWAIT;
        if (!bound.empty()) {
            auto d = ParseDuration(bound);
            // ParseDuration lets "0s" through, so zero is refused here.
            if (!d || d->count() == 0)
                return "await needs a time such as 500ms or 10s (above 0, at most 10 minutes), not '" + bound + "'";
            command.duration = *d;
        }
        command.kind = focus ? CommandKind::AwaitFocus
                       : w == "visible" ? CommandKind::AwaitVisible
                       : w == "hidden"  ? CommandKind::AwaitHidden
                                        : CommandKind::AwaitChanged;
        if (tg) command.target = *tg;
        return std::nullopt;
    }
    if (verb == "where") {
        auto tg = target(1);
        if (!tg || args != 1) return "where needs " + targetHelp;
        command.kind = CommandKind::Where;
        command.target = *tg;
        return std::nullopt;
    }
    if (verb == "screenshot" || verb == "dump") {
        bool shot = verb == "screenshot";
        const char* example = shot ? "screenshot out/menu.png" : "dump out/menu.json";
        // Takes a word or a quoted string, so a file name with spaces can be given in quotes.
        if (args != 1 || t[1].kind == Token::Kind::Path) return verb + " needs a file name, for example " + example;
        std::string file = t[1].value;
        std::string ext = shot ? ".png" : ".json";
        // The length test comes first: it refuses a bare ".png" and keeps the subtraction from
        // going below zero. The ending may be in any case and the name is stored as written, so
        // Menu.PNG is fine.
        if (file.size() <= ext.size() || Lower(file.substr(file.size() - ext.size())) != ext)
            return verb + " needs a file name ending in " + ext + ", not '" + file + "'";
        command.kind = shot ? CommandKind::Screenshot : CommandKind::Dump;
        command.text = file;
        return std::nullopt;
    }
    if (verb == "quit") {
        if (args != 0) return "quit takes nothing after it";
        command.kind = CommandKind::Quit;
        return std::nullopt;
    }
    return "unknown command '" + t[0].value + "' (known: wait, tap, key, type, clipboard, pinch, drag, expect, await, where, screenshot, dump, quit)";
}

}  // namespace

// Commands from good lines are returned even when other lines failed, so a caller must check
// `errors` before it runs anything.
ParseResult ParseScript(std::string_view text) {
    ParseResult out;
    int lineNumber = 0;
    std::size_t start = 0;
    // With <= an empty text, or one that ends in a newline, gives one last empty line, which
    // yields no tokens and is skipped. For "a\n" the second round starts at 2, the size of the
    // text.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        ++lineNumber;
        // Set before any `continue`, so a bad or empty line cannot keep the loop in place; after
        // the last line it lies past the end and stops it.
        start = end + 1;

        TokenizeResult tokens = TokenizeLine(line);
        if (tokens.error) {
            out.errors.push_back({lineNumber, *tokens.error});
            continue;
        }
        // Blank lines and lines with only a comment make no command but have been counted, so
        // reported numbers match the file.
        if (tokens.tokens.empty()) continue;
        Command command;
        command.line = lineNumber;
        // The command keeps its own text without the outer spaces; a comment at the end of the
        // line stays in it.
        std::string_view source = line;
        while (!source.empty() && IsSpace(source.back())) source.remove_suffix(1);
        while (!source.empty() && IsSpace(source.front())) source.remove_prefix(1);
        command.source = std::string(source);
        if (auto error = ParseCommand(tokens.tokens, command))
            out.errors.push_back({lineNumber, *error});
        else
            out.script.commands.push_back(std::move(command));
        if (end == text.size()) break;
    }
    return out;
}

}  // namespace shell
