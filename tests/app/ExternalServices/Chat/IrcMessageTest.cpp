/*
 * Feeds raw IRC lines to ParseIrcMessage and checks the IrcMessage it fills in. Tables of lines
 * pin how prefix, command and parameters are split, which lines are refused, and when Nick()
 * yields a name. The line is appended to each table check, so a failure shows which case broke.
 */
#include "app/ExternalServices/Chat/IrcMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vellor::ExternalServices::Chat;

TEST(IrcMessage, SplitsPrefixCommandAndParameters) {
    struct Case {
        std::string line;
        std::string prefix;
        std::string command;
        std::vector<std::string> params;
    } cases[] = {
        {":bob!b@host PRIVMSG #lobby :hi there", "bob!b@host", "PRIVMSG", {"#lobby", "hi there"}},
        {"PING :irc.example.net", "", "PING", {"irc.example.net"}},
        {"PING alice", "", "PING", {"alice"}},
        {":irc.test.local 353 bob = #lobby :bob @alice", "irc.test.local", "353", {"bob", "=", "#lobby", "bob @alice"}},
        {":srv  NOTICE   *   :two  spaces ", "srv", "NOTICE", {"*", "two  spaces "}},  // runs of spaces
        {"@time=2026 :srv 001 bob :Welcome", "srv", "001", {"bob", "Welcome"}},        // tags skipped
        {":srv PRIVMSG #a :", "srv", "PRIVMSG", {"#a", ""}},                            // empty trailing
        {":srv 005 bob :a:b", "srv", "005", {"bob", "a:b"}},
        {"QUIT", "", "QUIT", {}},
        {"CMD a b c d e f g h i j k l m n o p", "", "CMD",
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o p"}},  // 15th takes the rest
    };
    for (const Case& c : cases) {
        IrcMessage m;
        // Stops the test on a refused line, since the field checks below only mean something after
        // a successful parse.
        ASSERT_TRUE(ParseIrcMessage(c.line, m)) << c.line;
        EXPECT_EQ(m.prefix, c.prefix) << c.line;
        EXPECT_EQ(m.command, c.command) << c.line;
        std::vector<std::string> params;
        // Only the first paramCount entries belong to this message; they are gathered as strings
        // so that count and contents are compared at once.
        for (std::size_t i = 0; i < m.paramCount; ++i) params.emplace_back(m.params[i]);
        EXPECT_EQ(params, c.params) << c.line;
    }
}

TEST(IrcMessage, RejectsLinesWithoutCommand) {
    for (std::string line : {"", "   ", ":prefixonly", ":prefix   ", "@tags"}) {
        IrcMessage m;
        EXPECT_FALSE(ParseIrcMessage(line, m)) << line;
    }
}

TEST(IrcMessage, NickComesOnlyFromAUserPrefix) {
    struct Case {
        std::string line;
        std::string nick;
    } cases[] = {
        {":bob!b@h JOIN #a", "bob"},
        {":irc.test.local NOTICE * :x", ""},
        {":!b@h JOIN #a", ""},
        {"JOIN #a", ""},
    };
    for (const Case& c : cases) {
        IrcMessage m;
        ASSERT_TRUE(ParseIrcMessage(c.line, m));
        EXPECT_EQ(m.Nick(), c.nick) << c.line;
    }
    IrcMessage m;
    ASSERT_TRUE(ParseIrcMessage("ping :x", m));
    // Is() ignores case but compares the whole command: "ping" matches "PING", not "PIN".
    EXPECT_TRUE(m.Is("PING"));
    EXPECT_FALSE(m.Is("PIN"));
}
