/*
 * Checks how the shell reads a run script, from the tokens of one line up to whole parsed
 * commands, without running any of them. Some tests call the tokenizer, duration and key helpers
 * directly; the others hand a complete text to ParseScript and look at both halves of its result,
 * the commands and the errors. Where a test indexes into a result, it first asserts success and
 * the number of elements, so a failed parse ends that test instead of reading past the end. The
 * tests share no state and can run in any order.
 */
#include "shell/Script.h"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using shell::CommandKind;
using shell::ParseScript;
using shell::Target;
using shell::Token;
using ::testing::HasSubstr;

TEST(ScriptTokenizer, SplitsWordsStringsAndPathsAndStopsAtAComment) {
    // The first # stands inside quotes and is plain text; only the second one, after the last
    // path, starts the comment. Leading and doubled spaces must not produce empty tokens, and the
    // @ and the quotes are marks that do not end up in the token's value.
    auto r = shell::TokenizeLine(R"(  tap "Say \"hi\" # not a comment" @Canvas/Menu  @"Main Menu/Title" # comment)");
    ASSERT_FALSE(r.error);
    std::vector<Token> expected{{Token::Kind::Word, "tap"},
                                {Token::Kind::String, "Say \"hi\" # not a comment"},
                                {Token::Kind::Path, "Canvas/Menu"},
                                {Token::Kind::Path, "Main Menu/Title"}};
    EXPECT_EQ(r.tokens, expected);
}

TEST(ScriptTokenizer, RejectsUnclosedStringsBadEscapesAndBarePaths) {
    // In order: a string with no closing quote, an unknown escape \q, an @ with no path after it,
    // and a backslash as the very last character, where the escape has nothing left to read.
    for (const char* line : {R"(type "abc)", R"(type "a\qb")", "tap @", R"(type "ends in backslash\)"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(shell::TokenizeLine(line).error.has_value());
    }
}

TEST(ScriptDuration, ReadsMillisecondsSecondsAndFrames) {
    EXPECT_EQ(shell::ParseDuration("500ms"), 500ms);
    EXPECT_EQ(shell::ParseDuration("2s"), 2s);
    EXPECT_EQ(shell::ParseDuration("1.5s"), 1500ms);
    // Zero is a valid duration at this level. A command that needs a positive time refuses it
    // itself, as the '0s' case of await shows further down.
    EXPECT_EQ(shell::ParseDuration("0ms"), 0ms);
    // A quarter of a millisecond must survive exactly, so the result cannot be rounded to whole
    // milliseconds.
    EXPECT_EQ(shell::ParseDuration("0.25ms"), std::chrono::microseconds(250));
    // The number and its unit must be one word with no sign, exponent or hex prefix. "11000s" is
    // well formed and fails only for its size. "5 ms" fails here although a script may write "500
    // ms": there the tokenizer has split the words, and the command parser has to put them
    // together.
    for (const char* bad : {"500", "ms", "-5ms", "5 ms", "1e3ms", "0x10ms", "5min", "11000s", "3frames"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(shell::ParseDuration(bad));
    }
    EXPECT_EQ(shell::ParseFrameCount("3frames"), 3);
    EXPECT_EQ(shell::ParseFrameCount("1FRAME"), 1);
    // Frame counts are whole and not negative. 999999999 would fit in a 32-bit int, so its refusal
    // shows a limit below the range of the type.
    for (const char* bad : {"3", "frames", "-1frames", "2.5frames", "999999999frames"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(shell::ParseFrameCount(bad));
    }
}

TEST(ScriptParser, ReadsEveryCommandWithItsLineNumber) {
    const char* text =
        "# a smoke run\n"
        "\n"
        "wait 500ms\n"
        "wait 3 frames\n"
        "tap \"Open chat\"\n"
        "key escape   # the back key\n"
        "type \"héllo\"\n"
        "pinch @Canvas/Picture 2.5\n"
        "drag @Canvas/List 0 -300\n"
        "expect visible @\"Canvas/Main Menu\"\n"
        "expect hidden \"Loading\"\n"
        "expect text @Canvas/Title \"Menu\"\n"
        "screenshot out/menu.png\n"
        "dump \"out dir/menu.json\"\n"
        "quit\n";
    auto r = ParseScript(text);
    // The streamed message is evaluated only when the assertion fails, so errors[0] is not touched
    // on a clean parse with an empty error list.
    ASSERT_TRUE(r.Ok()) << r.errors[0].line << ": " << r.errors[0].message;
    const auto& c = r.script.commands;
    ASSERT_EQ(c.size(), 13u);

    EXPECT_EQ(c[0].kind, CommandKind::WaitTime);
    EXPECT_EQ(c[0].duration, 500ms);
    EXPECT_EQ(c[0].line, 3);
    // The count and "frames" are two tokens here; written as one word, as in "wait 1frame", they
    // are accepted too.
    EXPECT_EQ(c[1].kind, CommandKind::WaitFrames);
    EXPECT_EQ(c[1].frames, 3);
    EXPECT_EQ(c[2].kind, CommandKind::Tap);
    EXPECT_EQ(c[2].target, (Target{Target::Kind::Text, "Open chat"}));
    EXPECT_EQ(c[3].kind, CommandKind::Key);
    EXPECT_EQ(c[3].key, engine::KeyCode::Escape);
    // The source keeps the line as written, with its comment, although the tokenizer dropped that
    // comment.
    EXPECT_EQ(c[3].source, "key escape   # the back key");
    EXPECT_EQ(c[4].text, "héllo");
    EXPECT_EQ(c[5].kind, CommandKind::Pinch);
    EXPECT_FLOAT_EQ(c[5].factor, 2.5f);
    EXPECT_EQ(c[6].kind, CommandKind::Drag);
    EXPECT_EQ(c[6].target, (Target{Target::Kind::Path, "Canvas/List"}));
    EXPECT_FLOAT_EQ(c[6].dy, -300);
    EXPECT_EQ(c[7].kind, CommandKind::ExpectVisible);
    // The quotes after the @ keep a path with a space in one token.
    EXPECT_EQ(c[7].target.value, "Canvas/Main Menu");
    EXPECT_EQ(c[8].kind, CommandKind::ExpectHidden);
    EXPECT_EQ(c[9].kind, CommandKind::ExpectText);
    EXPECT_EQ(c[9].text, "Menu");
    EXPECT_EQ(c[10].kind, CommandKind::Screenshot);
    EXPECT_EQ(c[10].text, "out/menu.png");
    EXPECT_EQ(c[11].kind, CommandKind::Dump);
    EXPECT_EQ(c[11].text, "out dir/menu.json");
    EXPECT_EQ(c[12].kind, CommandKind::Quit);
    EXPECT_EQ(c[12].line, 15);
}

TEST(ScriptParser, ReadsKeyChordsAndTheTitle) {
    // Modifier names ignore case like key names do, and a chord ends up split into the key and its
    // mods.
    auto r = ParseScript("key Shift+Tab\nkey ctrl+v\nexpect title \"Pictures — Vellor\"\n");
    ASSERT_TRUE(r.Ok()) << r.errors[0].message;
    const auto& c = r.script.commands;
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].key, engine::KeyCode::Tab);
    EXPECT_EQ(c[0].mods, engine::KeyMods::Shift);
    EXPECT_EQ(c[1].key, engine::Letter('v'));
    EXPECT_EQ(c[1].mods, engine::KeyMods::Ctrl);
    EXPECT_EQ(c[2].kind, CommandKind::ExpectTitle);
    EXPECT_EQ(c[2].text, "Pictures — Vellor");
}

TEST(ScriptParser, ReadsFocusExpectations) {
    auto r = ParseScript("expect focus \"Settings\"\nexpect focus @Canvas/Ok\nexpect focus none\n");
    ASSERT_TRUE(r.Ok()) << r.errors[0].message;
    const auto& c = r.script.commands;
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].kind, CommandKind::ExpectFocus);
    EXPECT_EQ(c[0].target, (Target{Target::Kind::Text, "Settings"}));
    EXPECT_EQ(c[1].target, (Target{Target::Kind::Path, "Canvas/Ok"}));
    // "none" is stored as a target with an empty value, so code that handles this command must
    // look at the value and not at the kind.
    EXPECT_TRUE(c[2].target.value.empty()) << "none";
    // A missing target and a bare word other than "none" are both errors, and the parser goes on
    // to the second line after failing on the first.
    auto bad = ParseScript("expect focus\nexpect focus somewhere\n");
    EXPECT_EQ(bad.errors.size(), 2u);
}

TEST(ScriptParser, ReadsTheClipboardCommands) {
    auto r = ParseScript("clipboard \"copied text\"\nexpect clipboard \"\"\nkey Shift+Insert\n");
    ASSERT_TRUE(r.Ok()) << r.errors[0].message;
    const auto& c = r.script.commands;
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].kind, CommandKind::Clipboard);
    EXPECT_EQ(c[0].text, "copied text");
    EXPECT_EQ(c[1].kind, CommandKind::ExpectClipboard);
    EXPECT_EQ(c[1].text, "");
    EXPECT_EQ(c[2].key, engine::KeyCode::Insert);
}

TEST(ScriptParser, ReadsLayoutExpectations) {
    auto r = ParseScript("expect layout\nexpect layout @Canvas/Menu\nexpect whole @Canvas/Menu/A\nexpect beside @Canvas/Menu/A \"B\"\n");
    ASSERT_TRUE(r.Ok()) << r.errors[0].message;
    const auto& c = r.script.commands;
    ASSERT_EQ(c.size(), 4u);
    // The path is optional for this command: the first line has none and the second limits it to
    // one object.
    EXPECT_EQ(c[0].kind, CommandKind::ExpectLayout);
    EXPECT_EQ(c[0].target.value, "");
    EXPECT_EQ(c[1].kind, CommandKind::ExpectLayout);
    EXPECT_EQ(c[1].target, (Target{Target::Kind::Path, "Canvas/Menu"}));
    EXPECT_EQ(c[2].kind, CommandKind::ExpectWhole);
    EXPECT_EQ(c[2].target, (Target{Target::Kind::Path, "Canvas/Menu/A"}));
    EXPECT_EQ(c[3].kind, CommandKind::ExpectBeside);
    EXPECT_EQ(c[3].target, (Target{Target::Kind::Path, "Canvas/Menu/A"}));
    // The second target goes into its own field, and the two may be of different kinds, here a
    // path and a text.
    EXPECT_EQ(c[3].other, (Target{Target::Kind::Text, "B"}));
}

TEST(ScriptParser, ReadsAwaitsWithTheirTimeAndWhere) {
    // Covers the forms a time may take: left out, one word ("2.5s") or number and unit apart ("500
    // ms"). A left out time becomes DEFAULT_AWAIT during parsing, so the command always carries a
    // duration. Focus takes no target, so what follows it is read as the time.
    auto r = ParseScript(
        "await visible \"OK\"\n"
        "await HIDDEN @Canvas/Popup 2.5s\n"
        "await changed @Canvas/Picture 500 ms\n"
        "where \"OK\"   # then click\n"
        "await focus 3s\n"
        "await focus\n");
    ASSERT_TRUE(r.Ok()) << r.errors[0].line << ": " << r.errors[0].message;
    const auto& c = r.script.commands;
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0].kind, CommandKind::AwaitVisible);
    EXPECT_EQ(c[0].target, (Target{Target::Kind::Text, "OK"}));
    EXPECT_EQ(c[0].duration, shell::DEFAULT_AWAIT);
    EXPECT_EQ(c[1].kind, CommandKind::AwaitHidden);
    EXPECT_EQ(c[1].target, (Target{Target::Kind::Path, "Canvas/Popup"}));
    EXPECT_EQ(c[1].duration, 2500ms);
    EXPECT_EQ(c[2].kind, CommandKind::AwaitChanged);
    EXPECT_EQ(c[2].duration, 500ms);
    EXPECT_EQ(c[3].kind, CommandKind::Where);
    EXPECT_EQ(c[3].target, (Target{Target::Kind::Text, "OK"}));
    EXPECT_EQ(c[4].kind, CommandKind::AwaitFocus);
    EXPECT_EQ(c[4].duration, 3s);
    EXPECT_EQ(c[5].duration, shell::DEFAULT_AWAIT);
}

TEST(ScriptParser, ReportsEveryBadLineWithItsNumberAndWhatIsWrong) {
    struct Case {
        const char* line;
        // Only a part of the expected message, matched as a substring, so wording around it can
        // change without breaking the test.
        const char* message;
    };
    // Each line must give exactly one error, because results are matched to cases by index. Some
    // lines are valid elsewhere: "3frames" suits wait but not await, and "nan" is refused although
    // the C number parsers accept it. The last case fails in the tokenizer, before any command is
    // looked at.
    const Case cases[] = {
        {"tapp \"OK\"", "unknown command 'tapp'"},
        {"wait", "wait needs a duration"},
        {"wait 10", "not '10'"},
        {"wait 500ms 3frames", "wait needs a duration"},
        {"tap OK", "tap needs a target"},
        {"tap \"OK\" \"Cancel\"", "tap needs a target"},
        {"key F13", "unknown key 'F13'"},
        {"type hello", "type needs a \"quoted text\""},
        {"pinch @Picture", "pinch needs"},
        {"pinch @Picture 0", "between 0.05 and 20"},
        {"drag @List 10", "drag needs"},
        {"drag @List 1 nan", "drag needs"},
        {"expect shown @A", "expect needs visible, hidden, text, title, focus, clipboard, layout, whole or beside"},
        {"expect title Vellor", "expect title needs a \"quoted title\""},
        {"clipboard", "clipboard needs a \"quoted text\""},
        {"clipboard copied", "clipboard needs a \"quoted text\""},
        {"expect clipboard @A", "expect clipboard needs a \"quoted text\""},
        {"key Super+F", "unknown key 'Super+F'"},
        {"expect text \"Title\" \"Menu\"", "expect text needs @path"},
        {"expect text @Title Menu", "expect text needs @path"},
        {"expect layout \"A\"", "expect layout takes nothing more, or the @path"},
        {"expect layout @A @B", "expect layout takes nothing more, or the @path"},
        {"expect whole", "expect whole needs"},
        {"expect beside @A", "expect beside needs two targets"},
        {"screenshot shot.jpg", "ending in .png"},
        {"dump", "dump needs a file name"},
        {"quit now", "quit takes nothing"},
        {"await shown \"OK\"", "await needs visible, hidden or changed"},
        {"await visible", "await needs visible, hidden or changed"},
        {"await visible OK", "await needs visible, hidden or changed"},
        {"await hidden \"OK\" 0s", "not '0s'"},
        {"await hidden \"OK\" 3frames", "not '3frames'"},
        {"await hidden \"OK\" 11min", "not '11min'"},
        {"await changed \"OK\" 5 s more", "await needs"},
        {"await changed \"OK\" \"5s\"", "await needs"},
        {"await focus \"OK\"", "await needs"},
        {"await focus 1 s 2", "await needs"},
        {"where", "where needs a target"},
        {"where \"OK\" 5s", "where needs a target"},
        {"\"OK\"", "starts with a command"},
        {"type \"open", "not closed"},
    };
    // A good line comes first to show that errors elsewhere do not discard it. It also shifts the
    // numbering by one.
    std::string text = "wait 1frame\n";
    for (const Case& c : cases) text += std::string(c.line) + "\n";
    auto r = ParseScript(text);
    ASSERT_EQ(r.errors.size(), std::size(cases));
    EXPECT_EQ(r.script.commands.size(), 1u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(r.errors[i].line, static_cast<int>(i) + 2);
        EXPECT_THAT(r.errors[i].message, HasSubstr(cases[i].message));
    }
}

TEST(ScriptParser, KeyNamesIgnoreCaseAndRoundTrip) {
    for (const char* name : {"Escape", "Return", "Backspace", "Tab", "Up", "Down", "Left", "Right", "Space"}) {
        SCOPED_TRACE(name);
        auto key = shell::KeyFromName(name);
        ASSERT_TRUE(key);
        // KeyName need not return the spelling that went in; it must only return one that reads
        // back as the same key.
        EXPECT_EQ(shell::KeyFromName(shell::KeyName(*key)), key);
    }
    EXPECT_EQ(shell::KeyFromName("ENTER"), engine::KeyCode::Return);
    // An alias: "key Back" in a script presses the same key as "key Escape".
    EXPECT_EQ(shell::KeyFromName("back"), engine::KeyCode::Escape);
    EXPECT_FALSE(shell::KeyFromName(""));
}

TEST(ScriptTarget, WritesTargetsBackAsTheyAreRead) {
    // The first target holds spaces and quotes, so it needs quoting and escaping; the last has a
    // space and needs the quoted path form.
    for (const Target& t : {Target{Target::Kind::Text, "Say \"hi\""}, Target{Target::Kind::Path, "Canvas/Menu"},
                            Target{Target::Kind::Path, "Main Menu/Title"}}) {
        auto tokens = shell::TokenizeLine("tap " + t.ToString()).tokens;
        // Two tokens mean the written target stayed in one piece. Missing quotes would split it at
        // its space.
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[1].value, t.value);
        EXPECT_EQ(tokens[1].kind == Token::Kind::Path, t.kind == Target::Kind::Path);
    }
}

}  // namespace
