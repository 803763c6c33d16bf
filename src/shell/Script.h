// Automation scripts: the language (parsed here) that drives a run without a person.
//
//     # open the first section and check the list
//     wait 3frames
//     tap "Sections"
//     wait 500ms
//     expect visible @Canvas/ItemsList
//     expect text @Canvas/ItemsList/Title "Sections"
//     screenshot out/list.png
//     quit
//
// One command per line; '#' starts a comment (outside quotes). A target is "text" (a
// visible label whose whole text is that) or @path (a scene-object path of names from the
// scene root, '/' between names; @"a name/with spaces" quotes it). Strings are in double
// quotes with \" and \\ as escapes. The whole language is described in docs/automation.md.
//
// A run in a window can be driven by a person or a harness outside: `where TARGET` tells
// where to click, `await visible|hidden|changed TARGET [TIME]` and `await focus [TIME]` let
// frames run until the outside input has had its effect (or fail when TIME, 10 s unless
// given, has passed).
//
// ParseScript reports every bad line, with its number, and never throws.
//
// Threading: any thread; no shared state.
#pragma once

#include "engine/Clock.h"
#include "engine/Input.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct Target {
    enum class Kind { Text, Path };
    Kind kind = Kind::Path;
    std::string value;
    // As written in a script: "text" or @path.
    std::string ToString() const;
    friend bool operator==(const Target&, const Target&) = default;
};

enum class CommandKind {
    WaitTime,       // wait 500ms
    WaitFrames,     // wait 3frames
    Tap,            // tap TARGET
    Key,            // key CHORD (Tab, Shift+Tab, Ctrl+F, Alt+Left)
    Type,           // type "text"
    Clipboard,      // clipboard "text"  (puts it on the clipboard)
    Pinch,          // pinch TARGET FACTOR
    Drag,           // drag TARGET DX DY
    ExpectVisible,  // expect visible TARGET
    ExpectHidden,   // expect hidden TARGET
    ExpectText,     // expect text @path "text"
    ExpectLayout,   // expect layout [@path]
    ExpectReadable, // expect readable [@path]
    ExpectWhole,    // expect whole TARGET
    ExpectBeside,   // expect beside TARGET TARGET
    ExpectTitle,    // expect title "text"
    ExpectFocus,    // expect focus TARGET, expect focus none
    ExpectClipboard,  // expect clipboard "text"
    AwaitVisible,   // await visible TARGET [10s]
    AwaitHidden,    // await hidden TARGET [10s]
    AwaitChanged,   // await changed TARGET [10s]
    AwaitFocus,     // await focus [10s]
    Where,          // where TARGET
    Screenshot,     // screenshot FILE.png
    Dump,           // dump FILE.json
    Quit,           // quit
};

struct Command {
    CommandKind kind = CommandKind::Quit;
    int line = 0;                     // 1-based line in the script
    Target target;                    // tap, pinch, drag, expect, await, where
    Target other;                     // expect beside: the one on the right
    std::string text;                 // type, expect text; the file of screenshot and dump
    engine::KeyCode key = engine::KeyCode::None;
    engine::KeyMods mods = engine::KeyMods::None;  // key: the chord's modifiers
    engine::Micros duration{0};       // wait TIME; the bound of await
    int frames = 0;                   // wait FRAMES
    float factor = 1;                 // pinch
    float dx = 0, dy = 0;             // drag, in pixels, y down
    std::string source;               // the line as written, for messages
};

// How long an await waits when its line names no time.
constexpr engine::Micros DEFAULT_AWAIT{10'000'000};

struct ScriptError {
    int line = 0;
    std::string message;
};

struct Script {
    std::vector<Command> commands;
};

struct ParseResult {
    Script script;
    std::vector<ScriptError> errors;  // empty when the script is good
    bool Ok() const { return errors.empty(); }
};

ParseResult ParseScript(std::string_view text);

// One line split into words: bare words, "quoted strings" and @paths. A comment ends the
// line. Returns the error message for an unterminated string or a bad escape.
struct Token {
    enum class Kind { Word, String, Path };
    Kind kind = Kind::Word;
    std::string value;
    friend bool operator==(const Token&, const Token&) = default;
};
struct TokenizeResult {
    std::vector<Token> tokens;
    std::optional<std::string> error;
};
TokenizeResult TokenizeLine(std::string_view line);

// "500ms", "2s", "1.5s" → the duration; none for anything else (negative, no unit).
std::optional<engine::Micros> ParseDuration(std::string_view text);
// "3frames", "1frame" → the count; none for anything else.
std::optional<int> ParseFrameCount(std::string_view text);

// Script key names (case does not matter): Escape (Back), Return (Enter), Backspace, Tab,
// Space, Delete, Insert, Home, End, Up, Down, Left, Right (UpArrow, ...), PageUp, PageDown, Plus,
// Minus, Equals, the letters A-Z and the digits 0-9. None when unknown.
std::optional<engine::KeyCode> KeyFromName(std::string_view name);
std::string KeyName(engine::KeyCode key);

// Quotes a string the way the tokenizer reads it back.
std::string Quote(std::string_view text);

}  // namespace shell
