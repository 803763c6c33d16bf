/*
 * Covers the free functions behind a chat room's display and input: finding mentions, colouring
 * nicks, showing times, reading the /nick command and ordering the user list. They work on the
 * values passed in, so the tests are mostly tables of input and result; the time text also depends
 * on the process's time zone, which its test changes and puts back. Nick comparison ignores case
 * the IRC way, where {}| are the lower case of []\.
 */
#include "app/ExternalServices/Chat/ChatRoomRules.h"

#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>

namespace {

using namespace Vellor::ExternalServices::Chat;

TEST(MentionsNick, FindsTheNickAsAWordOfItsOwnCaseBlind) {
    struct Case {
        const char* text;
        const char* nick;
        bool mention;
    };
    const Case cases[] = {
        {"bob: lunch?", "bob", true},
        {"lunch, Bob?", "bob", true},         // ASCII case
        {"BOB", "bob", true},                 // the whole text
        {"hi [bob]!", "[bob]", true},         // nick characters at its own edges
        {"hi {BOB}", "[bob]", true},          // {} are the lower case of []
        {"ping a|b now", "a\\b", true},       // | is the lower case of backslash
        {"@bob look", "bob", true},           // @ is no nick character
        {"bobby is here", "bob", false},      // a longer nick
        {"ask jimbob", "bob", false},
        {"bob_ says hi", "bob", false},       // _ belongs to nicks
        {"bob2 left", "bob", false},
        {"bobé", "bob", false},               // a letter outside ASCII continues the word
        {"ébob", "bob", false},
        {"no nick here", "bob", false},
        {"bob", "", false},                   // no nick yet
        {"bo", "bob", false},                 // shorter than the nick
        {"bob-bob", "bob", false},            // '-' joins both into one nick
        {"x bob, bob", "bob", true},          // later occurrences count
    };
    for (const Case& c : cases) EXPECT_EQ(MentionsNick(c.text, c.nick), c.mention) << c.text << " / " << c.nick;
}

TEST(NickColorToken, IsOneStableNickColourPerNickAndSpreadsOverThePalette) {
    std::set<int> used;
    for (int i = 0; i < 40; ++i) {
        const std::string nick = "user" + std::to_string(i);
        const int token = NickColorToken(nick);
        EXPECT_GE(token, ui::Theme::NICK_1);
        EXPECT_LE(token, ui::Theme::NICK_8);
        EXPECT_EQ(token, NickColorToken(nick)) << "the same nick, the same colour";
        used.insert(token);
    }
    // Less than the full palette is asked for, since forty nicks need not hit each colour.
    EXPECT_GE(used.size(), 6u) << "similar nicks get different colours";
    EXPECT_EQ(NickColorToken("Bob[away]"), NickColorToken("bob{AWAY}")) << "one user to a server, one colour";
}

TEST(ChatTimeText, IsTheLocalHourAndMinute) {
    const char* before = std::getenv("TZ");
    // Copied, because the setenv calls below may invalidate the pointer from getenv. Whether TZ
    // was set at all is remembered by the pointer being null or not.
    const std::string saved = before ? before : "";
    // 2026-12-25 21:07:59 UTC.
    const MessageTime time = std::chrono::system_clock::from_time_t(1798232879);
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    EXPECT_EQ(ChatTimeText(time), "21:07");
    ::setenv("TZ", "XST-5:30", 1);  // five and a half hours east of UTC
    ::tzset();
    // In a POSIX TZ string a negative offset lies east of UTC: 21:07 plus 5:30 is 02:37 on the
    // next day. Seconds are cut off, not rounded, as 21:07:59 shows.
    EXPECT_EQ(ChatTimeText(time), "02:37");
    EXPECT_EQ(ChatTimeText(MessageTime{}), "") << "a time not known shows nothing";
    if (before) ::setenv("TZ", saved.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

}  // namespace

namespace {

TEST(NickCommandOf, TakesTheNickOfASlashNickLineOnly) {
    struct Case {
        const char* line;
        std::optional<std::string_view> nick;
    };
    // An empty nick and no value differ: "/nick" is the command with nothing after it, while
    // "/nickname is a word" is ordinary text. Outer spaces are trimmed, inner ones stay.
    const Case cases[] = {
        {"/nick bobby", "bobby"},  {"/NICK  bobby  ", "bobby"}, {"/Nick bob smith", "bob smith"},  // refused later
        {"/nick", ""},             {"/nick   ", ""},            {"/nickname is a word", std::nullopt},
        {"nick bobby", std::nullopt}, {" /nick bobby", std::nullopt}, {"/me waves", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(NickCommandOf(c.line), c.nick) << "'" << c.line << "'";
}

}  // namespace

namespace {

TEST(NamesWithStatus, TakesTheHighestStatusSymbolOffEachName) {
    using Names = std::vector<std::pair<char, std::string_view>>;
    EXPECT_EQ(NamesWithStatus("@alice bob +carl", "@+"), (Names{{'@', "alice"}, {0, "bob"}, {'+', "carl"}}));
    // The second argument lists the symbols from highest to lowest, whatever their order before
    // the name: in "+@dan" the @ wins because it precedes + in "~&@%+".
    EXPECT_EQ(NamesWithStatus("+@dan ~&eve %x", "~&@%+"), (Names{{'@', "dan"}, {'~', "eve"}, {'%', "x"}}))
        << "several symbols (multi-prefix): the highest counts";
    EXPECT_EQ(NamesWithStatus("  @  bob ", "@+"), (Names{{0, "bob"}})) << "empty pieces and bare symbols are left out";
    EXPECT_EQ(NamesWithStatus("~eve", "@+"), (Names{{0, "~eve"}})) << "a symbol the server does not use is part of the name";
}

TEST(OrderRoster, PutsOperatorsFirstThenVoicesThenTheRestEachByNick) {
    const std::vector<std::string> users = {"zed", "bob", "Ann", "carl", "eve", "alice", "Dan"};
    // std::less<> lets find take the string_view without building a string.
    const std::map<std::string, char, std::less<>> status = {{"alice", '@'}, {"Ann", '@'}, {"carl", '+'}, {"eve", '~'}};
    auto statusOf = [&](std::string_view nick) {
        auto found = status.find(nick);
        return found == status.end() ? char(0) : found->second;
    };
    const std::vector<RosterEntry> roster = OrderRoster(users, statusOf, "~@+");
    // Ranks follow the symbol string "~@+". Within a rank case is ignored, so "alice" comes before
    // "Ann" although a byte comparison would put the capital first.
    const std::vector<RosterEntry> expected = {{"eve", '~'}, {"alice", '@'}, {"Ann", '@'}, {"carl", '+'},
                                               {"bob", 0},   {"Dan", 0},     {"zed", 0}};
    EXPECT_EQ(roster, expected);
    EXPECT_TRUE(OrderRoster({}, statusOf, "@+").empty());
}

}  // namespace
