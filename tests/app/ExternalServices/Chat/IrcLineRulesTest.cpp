/*
 * Checks the chat client's text rules as plain functions, with no connection involved. A received
 * line goes through ClassifyIrcLine together with what the client knows (registered or not, own
 * nick, channel) and comes out as an action whose kind decides what its other fields mean. Further
 * tests take those fields on: capability lists, time tags, and name lists that become user lists.
 * The rest cover the other direction and the edges: building outgoing lines within the size limit,
 * vetting nicknames and channel names, and cleaning text for display. Most tests are tables, with
 * the input streamed into the failure message to tell which row failed.
 */
#include "app/ExternalServices/Chat/IrcLineRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vellor::ExternalServices::Chat;

namespace {

// Kinds are compared by name so that a failed check prints words instead of numbers. The switch
// has no default, which lets the compiler warn when a new kind is not listed here.
const char* KindName(IrcLineKind k) {
    switch (k) {
        case IrcLineKind::Ignore: return "Ignore";
        case IrcLineKind::Ping: return "Ping";
        case IrcLineKind::Welcome: return "Welcome";
        case IrcLineKind::NicknameRefused: return "NicknameRefused";
        case IrcLineKind::NickChangeRefused: return "NickChangeRefused";
        case IrcLineKind::JoinRefused: return "JoinRefused";
        case IrcLineKind::SendRefused: return "SendRefused";
        case IrcLineKind::ServerSupport: return "ServerSupport";
        case IrcLineKind::CapList: return "CapList";
        case IrcLineKind::CapAck: return "CapAck";
        case IrcLineKind::CapNak: return "CapNak";
        case IrcLineKind::Names: return "Names";
        case IrcLineKind::PrivateMessage: return "PrivateMessage";
        case IrcLineKind::ChannelMessage: return "ChannelMessage";
        case IrcLineKind::Leave: return "Leave";
        case IrcLineKind::Join: return "Join";
        case IrcLineKind::Kick: return "Kick";
        case IrcLineKind::NickChange: return "NickChange";
    }
    return "?";
}

constexpr bool BEFORE = false;  // registration not yet accepted
constexpr bool AFTER = true;

}  // namespace

TEST(ClassifyIrcLine, DispatchesOnTheCommandOnly) {
    // What counts as a user is the `nick!user@host` form of the prefix. `:bob!b@h JOIN #lobby` is
    // a Join by bob, while `:irc.test.local JOIN #lobby` has no such form and is ignored.
    struct Case {
        std::string line;
        // The same numeric can mean two things: 433 before registration is NicknameRefused, and
        // after it NickChangeRefused, because then the client already has a working nick. Channel
        // and private messages are ignored until registration is accepted, but JOIN, QUIT, NICK
        // and name lists count before it too.
        bool registered;
        IrcLineKind kind;
        // Not necessarily the sender: a KICK puts the person removed here, and a 001 the nick the
        // server granted, which may differ from the one asked for.
        std::string author;
        // Depends on the kind: the token of a PING, the reason of a KICK, the new nick of a NICK,
        // the names of a 353, the list of a CAP line.
        std::string text;
    } cases[] = {
        // A server PING is answered with its whole token, with or without a colon.
        {"PING :irc.example.net", BEFORE, IrcLineKind::Ping, "", "irc.example.net"},
        {"PING alice", AFTER, IrcLineKind::Ping, "", "alice"},
        {"PING :4203537234", AFTER, IrcLineKind::Ping, "", "4203537234"},
        {"ping :x1", AFTER, IrcLineKind::Ping, "", "x1"},
        {":irc.example.net PING :ab.cd", AFTER, IrcLineKind::Ping, "", "ab.cd"},
        {"PING", AFTER, IrcLineKind::Ignore, "", ""},
        // "PING :x" inside other lines is no ping.
        {":irc.insp.local 461 * PING :Not enough parameters.", BEFORE, IrcLineKind::Ignore, "", ""},
        {":bob!b@h PRIVMSG #lobby :PING :x", AFTER, IrcLineKind::ChannelMessage, "bob", "PING :x"},
        // JOIN, PART and QUIT count only as the line's command, and only from a user.
        {":srv NOTICE * :please JOIN #help", AFTER, IrcLineKind::Ignore, "", ""},
        {":bob!b@h NOTICE #lobby :bye, PART of me QUIT", AFTER, IrcLineKind::Ignore, "", ""},
        {":bob!b@h JOIN #lobby", BEFORE, IrcLineKind::Join, "bob", ""},
        {":bob!b@h JOIN :#lobby", AFTER, IrcLineKind::Join, "bob", ""},
        {":bob!b@h PART #lobby :later", AFTER, IrcLineKind::Leave, "bob", ""},
        {":bob!b@h QUIT :Ping timeout", BEFORE, IrcLineKind::Leave, "bob", ""},
        {":irc.test.local JOIN #lobby", AFTER, IrcLineKind::Ignore, "", ""},
        // KICK names the one put out, whoever put them out; NICK comes from the renamed user.
        {":op!o@h KICK #lobby bob :spam", AFTER, IrcLineKind::Kick, "bob", "spam"},
        {":services.net KICK #lobby bob", AFTER, IrcLineKind::Kick, "bob", ""},
        {":op!o@h KICK #lobby", AFTER, IrcLineKind::Ignore, "", ""},
        {":bob!b@h NICK bobby", AFTER, IrcLineKind::NickChange, "bob", "bobby"},
        {":bob!b@h NICK :bobby", BEFORE, IrcLineKind::NickChange, "bob", "bobby"},
        {":bob!b@h NICK", AFTER, IrcLineKind::Ignore, "", ""},
        {":srv NICK bobby", AFTER, IrcLineKind::Ignore, "", ""},
        // Registration replies.
        {":srv 001 alice_ :Welcome to the network", BEFORE, IrcLineKind::Welcome, "alice_", ""},
        // Every reply that refuses the nickname asks for another; "taken" only when it is.
        {":srv 433 * alice :Nickname already in use", BEFORE, IrcLineKind::NicknameRefused, "", "That nickname is taken"},
        {":srv 436 * alice :Nickname collision", BEFORE, IrcLineKind::NicknameRefused, "", "That nickname is taken"},
        {":srv 432 * [x :Erroneous nickname", BEFORE, IrcLineKind::NicknameRefused, "", "That nickname is not allowed here"},
        {":srv 431 * :No nickname given", BEFORE, IrcLineKind::NicknameRefused, "", "That nickname is not allowed here"},
        {":srv 437 * bob :Nick/channel is temporarily unavailable", BEFORE, IrcLineKind::NicknameRefused, "",
         "That nickname is not allowed here"},
        {":srv 484 * :Your connection is restricted", BEFORE, IrcLineKind::NicknameRefused, "",
         "That nickname is not allowed here"},
        {":srv 461 * NICK :Not enough parameters", BEFORE, IrcLineKind::NicknameRefused, "",
         "That nickname is not allowed here"},
        {":srv 461 * nick :Syntax error", BEFORE, IrcLineKind::NicknameRefused, "", "That nickname is not allowed here"},
        {":srv 461 * USER :Not enough parameters", BEFORE, IrcLineKind::Ignore, "", ""},
        {":srv 461 * :Not enough parameters", BEFORE, IrcLineKind::Ignore, "", ""},
        // Registered, a refusal answers a change of nick (/nick), and says why the same way.
        {":srv 433 bob alice :Nickname already in use", AFTER, IrcLineKind::NickChangeRefused, "", "That nickname is taken"},
        {":srv 432 bob x :Erroneous nickname", AFTER, IrcLineKind::NickChangeRefused, "", "That nickname is not allowed here"},
        {":srv 461 bob NICK :Not enough parameters", AFTER, IrcLineKind::NickChangeRefused, "",
         "That nickname is not allowed here"},
        {":srv 451 * :Connection not registered", BEFORE, IrcLineKind::Ignore, "", ""},
        {":srv 353 bob = #lobby :bob @alice", BEFORE, IrcLineKind::Names, "", "bob @alice"},
        {":srv 353 bob @ #secret :bob", AFTER, IrcLineKind::Names, "", "bob"},
        {":srv 353 bob = lobby :bob", AFTER, IrcLineKind::Ignore, "", ""},
        {":srv 353 bob = #lobby", AFTER, IrcLineKind::Ignore, "", ""},
        // Messages only after the registration was accepted.
        {":bob!b@h PRIVMSG #lobby :hi there", BEFORE, IrcLineKind::Ignore, "", ""},
        {":bob!b@h PRIVMSG #lobby :hi there", AFTER, IrcLineKind::ChannelMessage, "bob", "hi there"},
        {":bob!b@h PRIVMSG #lobby hi", AFTER, IrcLineKind::ChannelMessage, "bob", "hi"},
        {":bob!b@h PRIVMSG me :psst", AFTER, IrcLineKind::PrivateMessage, "bob", "psst"},
        {":bob!b@h PRIVMSG ME :psst", AFTER, IrcLineKind::PrivateMessage, "bob", "psst"},
        {":bob!b@h PRIVMSG #lobby", AFTER, IrcLineKind::Ignore, "", ""},
        {":srv PRIVMSG #lobby :from a server", AFTER, IrcLineKind::Ignore, "", ""},
        {"", AFTER, IrcLineKind::Ignore, "", ""},
        {":srv 372 me :- motd with JOIN and 005 and PING :y", BEFORE, IrcLineKind::Ignore, "", ""},
        // Capability negotiation, with or without our nick as the target.
        {":srv CAP * LS :multi-prefix server-time", BEFORE, IrcLineKind::CapList, "", "multi-prefix server-time"},
        {":srv CAP bob ACK :server-time", BEFORE, IrcLineKind::CapAck, "", "server-time"},
        {":srv CAP * NAK :echo-message", BEFORE, IrcLineKind::CapNak, "", "echo-message"},
        {":srv CAP * NEW :away-notify", AFTER, IrcLineKind::Ignore, "", ""},
        {":srv CAP *", BEFORE, IrcLineKind::Ignore, "", ""},
    };
    for (const Case& c : cases) {
        IrcMessage scratch;
        // The context has no channel here, so messages are not filtered by channel; tests further
        // down pass "#lobby" as a third value to switch that on.
        IrcLineAction a = ClassifyIrcLine(c.line, {c.registered, "me"}, scratch);
        EXPECT_STREQ(KindName(a.kind), KindName(c.kind)) << c.line;
        EXPECT_EQ(a.author, c.author) << c.line;
        EXPECT_EQ(a.text, c.text) << c.line;
    }
}

// The comparison has to be literal. Read as a pattern, the dot in "[a.b" would also match the x of
// "[axb", and the open bracket would not even be a valid expression.
TEST(ClassifyIrcLine, PrivateMessageNeedsExactlyTheOwnNick) {
    // Nicknames may hold characters that mean something in patterns.
    struct Case {
        // An empty own nick must not turn messages into private ones: with "" a line to #lobby is
        // still a ChannelMessage.
        std::string ownNick;
        std::string target;
        IrcLineKind kind;
    } cases[] = {
        {"[a.b", "[a.b", IrcLineKind::PrivateMessage},
        {"[a.b", "[axb", IrcLineKind::ChannelMessage},
        {"a.b", "a.bc", IrcLineKind::ChannelMessage},
        {"@me@", "me", IrcLineKind::PrivateMessage},  // '@' around the own nick is trimmed
        {"", "#lobby", IrcLineKind::ChannelMessage},
    };
    for (const Case& c : cases) {
        IrcMessage scratch;
        std::string line = ":bob!b@h PRIVMSG " + c.target + " :hi";
        IrcLineAction a = ClassifyIrcLine(line, {true, c.ownNick}, scratch);
        EXPECT_STREQ(KindName(a.kind), KindName(c.kind)) << c.ownNick << " " << c.target;
        // The target is reported as it stood in the line, whichever kind was chosen.
        EXPECT_EQ(a.target, c.target);
    }
}

// Channel and nick are compared whole and without regard to case: #LOBBY is our channel, but
// #lobby2 and @#lobby are not. Lines from our own nick are dropped, so an echoed message does not
// come back as somebody else's, and so are lines with empty text.
TEST(ClassifyIrcLine, OnlyOthersLinesWithTextForOurChannelAreChannelMessages) {
    struct Case {
        std::string line;
        IrcLineKind kind;
    } cases[] = {
        {":bob!b@h PRIVMSG #lobby :hi", IrcLineKind::ChannelMessage},
        {":bob!b@h PRIVMSG #LOBBY :hi", IrcLineKind::ChannelMessage},
        {":bob!b@h PRIVMSG #other :hi", IrcLineKind::Ignore},
        {":bob!b@h PRIVMSG #lobby2 :hi", IrcLineKind::Ignore},
        {":bob!b@h PRIVMSG @#lobby :ops only", IrcLineKind::Ignore},
        {":bob!b@h PRIVMSG carl :not for us", IrcLineKind::Ignore},
        {":bob!b@h PRIVMSG #lobby :", IrcLineKind::Ignore},
        {":bob!b@h PRIVMSG me :", IrcLineKind::Ignore},
        {":me!m@h PRIVMSG #lobby :my own, echoed", IrcLineKind::Ignore},
        {":ME!m@h PRIVMSG #lobby :my own, echoed", IrcLineKind::Ignore},
        {":me!m@h PRIVMSG me :to myself", IrcLineKind::Ignore},
        {":bob!b@h PRIVMSG me :psst", IrcLineKind::PrivateMessage},
    };
    for (const Case& c : cases) {
        IrcMessage scratch;
        // With the channel given, a target that is neither it nor our nick is ignored. Without it,
        // such a target would have been taken as a ChannelMessage, as "a.bc" is in the test above.
        IrcLineAction a = ClassifyIrcLine(c.line, {AFTER, "me", "#lobby"}, scratch);
        EXPECT_STREQ(KindName(a.kind), KindName(c.kind)) << c.line;
    }
}

// The wording of a JoinRefused comes from the numeric and not from the server's remark: 473 with
// "Cannot join channel (+i)" reads "the channel is open to invited users only". A 404 is the
// opposite case: it passes the server's remark on, or an empty text if there is none.
TEST(ClassifyIrcLine, JoinRefusalsOfOurChannelSayWhyInPlainWords) {
    struct Case {
        std::string line;
        // Join refusals count only after registration; the same 473 for #lobby is ignored before
        // it.
        bool registered;
        IrcLineKind kind;
        std::string text;
    } cases[] = {
        {":srv 403 me #lobby :No such channel", AFTER, IrcLineKind::JoinRefused, "there is no such channel"},
        {":srv 405 me #lobby :You have joined too many channels", AFTER, IrcLineKind::JoinRefused,
         "you are in too many channels"},
        {":srv 471 me #lobby :Cannot join channel (+l)", AFTER, IrcLineKind::JoinRefused, "the channel is full"},
        {":srv 473 me #Lobby :Cannot join channel (+i)", AFTER, IrcLineKind::JoinRefused,
         "the channel is open to invited users only"},
        {":srv 474 me #lobby :Cannot join channel (+b)", AFTER, IrcLineKind::JoinRefused, "you are banned from the channel"},
        {":srv 475 me #lobby :Cannot join channel (+k)", AFTER, IrcLineKind::JoinRefused, "the channel needs a key"},
        {":srv 476 me #lobby :Bad Channel Mask", AFTER, IrcLineKind::JoinRefused, "the channel name is not valid"},
        {":srv 477 me #lobby :You need to be identified", AFTER, IrcLineKind::JoinRefused,
         "the channel needs a registered nickname"},
        {":srv 489 me #lobby :Cannot join channel; SSL users only", AFTER, IrcLineKind::JoinRefused,
         "the channel takes secure connections only"},
        // Another channel's refusal is not ours; nor is one before the registration.
        {":srv 473 me #other :Cannot join channel (+i)", AFTER, IrcLineKind::Ignore, ""},
        {":srv 473 me #lobby :Cannot join channel (+i)", BEFORE, IrcLineKind::Ignore, ""},
        {":srv 473 me", AFTER, IrcLineKind::Ignore, ""},
        {":srv 442 me #lobby :You're not on that channel", AFTER, IrcLineKind::Ignore, ""},
        // A line of ours the channel did not take, in the server's words.
        {":srv 404 me #lobby :Cannot send to channel", AFTER, IrcLineKind::SendRefused, "Cannot send to channel"},
        {":srv 404 me #Lobby", AFTER, IrcLineKind::SendRefused, ""},
        {":srv 404 me #other :Cannot send to channel", AFTER, IrcLineKind::Ignore, ""},
    };
    for (const Case& c : cases) {
        IrcMessage scratch;
        IrcLineAction a = ClassifyIrcLine(c.line, {c.registered, "me", "#lobby"}, scratch);
        EXPECT_STREQ(KindName(a.kind), KindName(c.kind)) << c.line;
        EXPECT_EQ(a.text, c.text) << c.line;
    }
}

TEST(ClassifyIrcLine, KicksSayWhoAndWhyAndJoinsTheirChannel) {
    struct Case {
        std::string line;
        // In a KICK, `author` is the person removed and `by` the one who did it, either a nick or
        // a whole server name. In the last row the reason is the word "op", sent without a colon;
        // it comes from the third parameter and only happens to equal the kicker's nick.
        std::string put, by, channel, why;
    } cases[] = {
        {":op!o@h KICK #lobby bob :no spam", "bob", "op", "#lobby", "no spam"},
        {":irc.test.local KICK #lobby bob", "bob", "irc.test.local", "#lobby", ""},
        {":op!o@h KICK #lobby bob op", "bob", "op", "#lobby", "op"},
    };
    for (const Case& c : cases) {
        IrcMessage scratch;
        IrcLineAction a = ClassifyIrcLine(c.line, {AFTER, "me", "#lobby"}, scratch);
        EXPECT_EQ(a.kind, IrcLineKind::Kick) << c.line;
        EXPECT_EQ(a.author, c.put) << c.line;
        EXPECT_EQ(a.by, c.by) << c.line;
        EXPECT_EQ(a.target, c.channel) << c.line;
        EXPECT_EQ(a.text, c.why) << c.line;
    }
    IrcMessage scratch;
    // An extended JOIN adds an account and a real name after the channel, so the channel must be
    // read from the first parameter. Taking the last one would give "Bob".
    EXPECT_EQ(ClassifyIrcLine(":bob!b@h JOIN #lobby account :Bob", {AFTER, "me"}, scratch).target, "#lobby");
    EXPECT_EQ(ClassifyIrcLine(":bob!b@h JOIN :#other", {AFTER, "me"}, scratch).target, "#other");
}

TEST(ClassifyIrcLine, CapListSaysWhetherMoreLinesFollow) {
    IrcMessage scratch;
    // A lone `*` between LS and the list says that another LS line follows. It must not end up in
    // the list, so the text is "a b" alone.
    IrcLineAction more = ClassifyIrcLine(":srv CAP * LS * :a b", {BEFORE, ""}, scratch);
    EXPECT_EQ(more.kind, IrcLineKind::CapList);
    EXPECT_TRUE(more.capMore);
    EXPECT_EQ(more.text, "a b");
    // The first action is checked in full before `scratch` is used again, so no check depends on
    // what a later call leaves in it.
    IrcLineAction last = ClassifyIrcLine(":srv CAP * LS :c", {BEFORE, ""}, scratch);
    EXPECT_FALSE(last.capMore);
    EXPECT_EQ(last.text, "c");
    // A CAP LS without a list yields empty text, so nothing is offered and nothing will be asked
    // for.
    EXPECT_EQ(ClassifyIrcLine(":srv CAP * LS", {BEFORE, ""}, scratch).text, "");
}

// Names are matched whole, after any `=value` is cut off: "server-time=1" counts as server-time,
// while "draft/server-time" and "server-timex" do not. If nothing wanted is offered, the result is
// empty.
TEST(Capabilities, AskForServerTimeAndEchoOnlyWhereOffered) {
    struct Case {
        std::string offered;
        std::string wanted;
    } cases[] = {
        {"multi-prefix server-time sasl=PLAIN,EXTERNAL echo-message", "server-time echo-message"},
        {"echo-message", "echo-message"},
        {"server-time=1", "server-time"},
        {"draft/server-time server-timex echo", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(WantedCapabilities(c.offered), c.wanted) << c.offered;
    // Line ends are taken out of the argument. Left in, they would make QUIT a command of its own.
    EXPECT_EQ(CapReqLine("server-time\r\nQUIT"), "CAP REQ :server-timeQUIT");
}

// The fraction is read as decimal places and cut to milliseconds: ".5" adds 500, ".123456" adds
// 123, and a dot with no digits makes the time invalid. Only a closing Z is accepted, so a time
// with an offset such as +01:00 is refused instead of being read as UTC.
TEST(ServerTimeMs, ReadsTheTimeTagInUtc) {
    struct Case {
        std::string tags;
        // Optional because 0 is a real answer, the first instant of 1970, and must stay distinct
        // from "no usable time tag".
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"time=1970-01-01T00:00:00.000Z", 0},
        {"time=2026-12-25T21:40:51.620Z", 1798234851620},
        {"msgid=ab;time=2000-02-29T23:59:59Z", 951868799000},
        {"time=2024-03-01T00:00:00.5Z", 1709251200500},
        {"time=2024-03-01T00:00:00.123456Z", 1709251200123},
        {"account=bob", std::nullopt},
        {"time=2024-03-01 00:00:00Z", std::nullopt},
        {"time=2024-13-01T00:00:00Z", std::nullopt},
        {"time=2024-03-01T00:00:00+01:00", std::nullopt},
        {"time=2024-03-01T00:00:00.Z", std::nullopt},
        {"time=", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ServerTimeMs(c.tags), c.ms) << c.tags;
}

TEST(ChannelNameProblem, RefusesWhatWouldSplitTheJoinLine) {
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: "\x07b" would be the single character 0x7B, not a bell and a b. Keep the split when
    // adding rows.
    struct Case {
        // Given without the leading '#', which JoinLine adds. The longest name accepted is 49
        // bytes, which makes 50 with the '#'.
        std::string name;
        // Only whether there is a problem is checked, so the wording of the message may change
        // freely.
        bool ok;
    } cases[] = {
        {"lobby", true}, {"Vellor-chat_1", true}, {"lo\xC3\xAB" "by", true}, {std::string(49, 'c'), true},
        {"", false},     {"lo bby", false},       {"a,b", false},          {"a\x07" "b", false},
        {std::string(50, 'c'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ChannelNameProblem(c.name).empty(), c.ok) << c.name;
}

TEST(ClassifyIrcLine, ServerSupportCarriesTheStatusPrefixes) {
    struct Case {
        std::string line;
        bool registered;
        // Tells "PREFIX=" with nothing after it, a server without status symbols, from a line that
        // does not mention PREFIX. Both give empty symbols, but only the first should replace what
        // was known before.
        bool has;
        // Only the symbols after the bracketed mode letters are kept: "(qaohv)~&@%+" gives
        // "~&@%+".
        std::string symbols;
        // A 005 that arrives while the client still counts as unregistered shows that registration
        // went through, so it completes it; once registered, it has nothing left to complete.
        bool completes;
    } cases[] = {
        {":srv 005 me NICKLEN=9 PREFIX=(qaohv)~&@%+ CHANTYPES=# :are supported", BEFORE, true, "~&@%+", true},
        {":srv 005 me PREFIX=(ov)@+ :are supported", AFTER, true, "@+", false},
        {":srv 005 me PREFIX= :are supported", AFTER, true, "", false},
        {":srv 005 me CHANTYPES=# :are supported", BEFORE, false, "", true},
        {":srv 005 me :PREFIX=(o)@", BEFORE, false, "", true},  // the closing remark is no token
    };
    for (const Case& c : cases) {
        IrcMessage scratch;
        IrcLineAction a = ClassifyIrcLine(c.line, {c.registered, "me"}, scratch);
        EXPECT_EQ(a.kind, IrcLineKind::ServerSupport) << c.line;
        EXPECT_EQ(a.hasStatusPrefixes, c.has) << c.line;
        EXPECT_EQ(a.statusPrefixes, c.symbols) << c.line;
        EXPECT_EQ(a.completesRegistration, c.completes) << c.line;
    }
}

// Leading symbols are stripped as long as they are among the announced ones, so "@+multi" loses
// both. A piece made of symbols alone, such as "@+", leaves no name and is dropped. Repeated names
// are kept here; UnionUsers removes them.
TEST(SplitNames, DropsAnnouncedStatusSymbolsAndEmptyPieces) {
    struct Case {
        std::string list;
        std::string symbols;
        std::vector<std::string_view> names;
    } cases[] = {
        {"@alice bob alice", "@+", {"alice", "bob", "alice"}},
        {"~q &a @o %h +v @+multi plain", "~&@%+", {"q", "a", "o", "h", "v", "multi", "plain"}},
        {"%h +v", "@+", {"%h", "v"}},  // not announced: part of the name
        {"  bob   carl  ", "@+", {"bob", "carl"}},
        {"@ + @+", "@+", {}},
        {"", "@+", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitNames(c.list, c.symbols), c.names) << c.list;
}

// A UserList is a pointer to a list, so comparing two of them compares identity, and the contents
// are compared through `*`. An operation that changes nothing returns the same pointer, and a real
// change returns a new list, which lets a holder of the old one go on reading it.
TEST(UserList, UnionKeepsOrderAndEachChangeIsANewList) {
    UserList none;
    UserList first = UnionUsers(none, SplitNames("@alice bob alice", "@+"));
    EXPECT_EQ(*first, (std::vector<std::string>{"alice", "bob"}));
    // alice is already listed, so only carl is added, at the end; the order of the existing names
    // does not move.
    UserList second = UnionUsers(first, {"carl", "alice"});
    EXPECT_EQ(*second, (std::vector<std::string>{"alice", "bob", "carl"}));
    EXPECT_NE(first, second);
    EXPECT_EQ(*first, (std::vector<std::string>{"alice", "bob"}));  // the old list is not edited
    EXPECT_EQ(UnionUsers(second, {"bob"}), second);                  // nothing new: the same list
    EXPECT_TRUE(UnionUsers({}, {})->empty());                        // no list yet: an empty one
}

TEST(UserList, RemoveTakesOutExactlyThatNick) {
    UserList users = UnionUsers({}, {"al", "alice", "bob", "xal"});
    // Removal compares whole names: taking out "al" leaves both "alice" and "xal" in place.
    UserList left = RemoveUser(users, "al");
    EXPECT_EQ(*left, (std::vector<std::string>{"alice", "bob", "xal"}));
    EXPECT_EQ(*users, (std::vector<std::string>{"al", "alice", "bob", "xal"}));
    EXPECT_EQ(RemoveUser(left, "zed"), left);  // nothing to remove: the same list
    // A missing list stays null when a name is removed, whereas UnionUsers makes an empty list out
    // of it.
    EXPECT_EQ(RemoveUser({}, "al"), nullptr);
}

TEST(UserList, RenameKeepsThePlaceAndNeverListsTwice) {
    UserList users = UnionUsers({}, {"alice", "bob", "carl"});
    EXPECT_EQ(*RenameUser(users, "bob", "bobby"), (std::vector<std::string>{"alice", "bobby", "carl"}));
    // carl is already listed, so renaming bob to carl leaves one carl and a list that is one name
    // shorter.
    EXPECT_EQ(*RenameUser(users, "bob", "carl"), (std::vector<std::string>{"alice", "carl"}));
    EXPECT_EQ(RenameUser(users, "zed", "z"), users);  // not listed: the same list
    EXPECT_EQ(RenameUser({}, "bob", "b"), nullptr);
}

// Each text must be split so that every line leaves IRC_RELAY_ALLOWANCE bytes free, since a server
// puts the sender's prefix in front when it passes the line on. Joined again, the pieces must give
// exactly the original message.
TEST(OutgoingLines, LongMessagesGoAsSeveralLinesThatARelayCanCarry) {
    const std::string target = "#lobby";
    std::string words;
    while (words.size() < 1500) words += "lorem ipsum dolor ";
    std::string cyrillic;  // two bytes a character, no spaces
    while (cyrillic.size() < 1200) cyrillic += "\xD0\xB6";
    // These are all continuation bytes without a lead byte. A splitter that steps back to the
    // start of a character finds none here and still has to move forward.
    std::string notUtf8(900, '\x80');
    for (const std::string& message : {std::string("short"), std::string(""), words, cyrillic, notUtf8}) {
        std::vector<std::string> lines = PrivmsgLines(target, message);
        std::string joined;
        for (const std::string& line : lines) {
            SCOPED_TRACE(line.substr(0, 40));
            EXPECT_LE(line.size() + IRC_RELAY_ALLOWANCE, IRC_LINE_BYTES);
            ASSERT_EQ(line.rfind("PRIVMSG #lobby :", 0), 0u);
            // 16 is the length of "PRIVMSG #lobby :", so what remains is the message text alone.
            std::string text = line.substr(16);
            // Comparing addresses picks out the last piece, which may end anywhere and be of any
            // length. The others break after a space, and the space stays on the earlier piece so
            // that joining loses nothing.
            if (&line != &lines.back() && message == words) {
                EXPECT_EQ(text.back(), ' ') << "words stay whole";
            }
            if (message == cyrillic) {
                // Each character is two bytes, so an odd length would mean that one was cut in
                // half.
                EXPECT_EQ(text.size() % 2, 0u) << "no character cut in two";
            }
            const std::size_t room = IRC_LINE_BYTES - IRC_RELAY_ALLOWANCE - 16;
            if (&line != &lines.back()) {
                // A quarter of the room may go unused, which leaves space to step back to a word
                // or character boundary but fails a splitter that makes many tiny lines.
                EXPECT_GE(text.size(), room * 3 / 4) << "no needless pieces";
            }
            joined += text;
        }
        EXPECT_EQ(joined, message) << "nothing lost or added";
    }
}

// The user name keeps only ASCII letters, digits, '-' and '_', and falls back to "guest" if
// nothing is left, as with "^{}`\\". The real name after the colon keeps the nick's other
// characters. CR, LF and NUL are removed from the arguments, so "bob\r\nQUIT" remains one NICK
// command.
TEST(OutgoingLines, StayOneLineAndUseAUserNameServersAccept) {
    struct Case {
        std::string got;
        std::string want;
    } cases[] = {
        {UserLine("bob", "lobby"), "USER bob lobby server :bob"},
        {UserLine("Bo-b_9", "lobby"), "USER Bo-b_9 lobby server :Bo-b_9"},
        {UserLine("[bob]|", "lobby"), "USER bob lobby server :[bob]|"},
        {UserLine("^{}`\\", "lobby"), "USER guest lobby server :^{}`\\"},
        {UserLine("b\xC3\xB8" "b", "lobby"), "USER bb lobby server :b\xC3\xB8" "b"},
        {UserLine("bo\r\nb", "lobby"), "USER bob lobby server :bob"},
        {NickLine("bob\r\nQUIT"), "NICK bobQUIT"},
        {PongLine("irc.example.net"), "PONG :irc.example.net"},
        {JoinLine("lobby"), "JOIN #lobby"},
        {PrivmsgLine("#lobby", "hi\nQUIT :x\r"), "PRIVMSG #lobby :hiQUIT :x"},
        {PrivmsgLine("bob", std::string("a\0b", 3)), "PRIVMSG bob :ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Text that is valid UTF-8 stays as it is, apart from control and formatting codes. If only its
// last character is cut short and proper multi-byte text came before, that character becomes
// U+FFFD. Otherwise one bad sequence makes the whole text Latin-1: in "\xE9\xC3\xA9" each of the
// three bytes becomes a character of its own.
TEST(ShownText, IsUtf8OrLatin1WithoutControlCharactersOrFormattingCodes) {
    // A colour code takes at most two digits, then a comma only if digits follow it: after \x03,
    // "123" leaves "3" and "5," leaves ",". The \x04 form needs six hex digits, so "ff00" stays as
    // text.
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"h\xC3\xA9llo \xF0\x9F\x98\x80", "h\xC3\xA9llo \xF0\x9F\x98\x80"},  // valid stays
        {"caf\xC3\xA9 cr\xC3", "caf\xC3\xA9 cr\xEF\xBF\xBD"},                 // a character cut at the end
        // A lone lead byte at the end, with no UTF-8 before it, is a Latin-1 letter.
        {"caf\xE9", "caf\xC3\xA9"},
        {"caf\xC3", "caf\xC3\x83"},
        {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        // Not UTF-8: every byte is a Latin-1 character (C1 controls still go).
        {"caf\xE9 cr\xE8me", "caf\xC3\xA9 cr\xC3\xA8me"},
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                                    // overlong form
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0"},                                // surrogate
        {"a\xFF" "b", "a\xC3\xBF" "b"},
        {"\xE9\xC3\xA9", "\xC3\xA9\xC3\x83\xC2\xA9"},                        // mixed: all Latin-1
        {std::string("n\0ul", 4), "nul"},
        {"\x01" "ACTION waves\x01", "ACTION waves"},                           // CTCP markers
        {"bell\x07 esc\x1B[2J del\x7F", "bell esc[2J del"},
        {"c1\xC2\x85\xC2\x9F|\xC2\xA0", "c1|\xC2\xA0"},                       // C1 go, NBSP stays
        {"tab\there", "tab here"},
        // Formatting codes go, colour codes with their numbers.
        {"\x02" "b\x02 \x0F\x11m\x16r\x1Di\x1Es\x1Fu", "b mrisu"},
        {"\x03" "4red \x03" "04,12both \x03" "1,x \x03" "123 \x03" "off", "red both ,x 3 off"},
        {"\x03" ",5 \x03" "5,", ",5 ,"},
        {"\x04" "ff0000hex \x04" "FF0000,00ff00two \x04" "ff00 short", "hex two ff00 short"},
        {"2\x03" "3", "2"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownText(c.in), c.out) << c.in;
    // A line cut by the framer inside a letter leaves no broken sequence in what is shown.
    std::string letters = "x";
    while (letters.size() < 100) letters += "\xC3\xA9";
    // The string grows to 101 bytes: one x and fifty two-byte letters. Cutting it at 100 leaves 49
    // whole letters and a lone lead byte, which must show as U+FFFD after the last whole letter.
    EXPECT_TRUE(ShownText(letters.substr(0, 100)).ends_with("\xC3\xA9\xEF\xBF\xBD"));
}

TEST(OutgoingLines, PongCarriesTheTokenExactlyAndInputSplitsIntoMessages) {
    // Unlike the other line builders, PongLine keeps NUL and control bytes, since the server
    // expects its token back unchanged. The explicit lengths are needed because a NUL would
    // otherwise end the literals.
    EXPECT_EQ(PongLine(std::string("\0\xFF\x01", 3)), std::string("PONG :\0\xFF\x01", 9));
    // CR, LF and CR LF each end a message, empty pieces are dropped, and the NUL inside "fo\0ur"
    // is removed without splitting the word.
    EXPECT_EQ(SplitInputLines(std::string("one\r\ntwo\rthree\n\n\r\nfo\0ur\n", 24)),
              (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_TRUE(SplitInputLines("\r\n\n").empty());
}

// The value has to be a number from its first character to its last: "9x" counts as not said, not
// as 9, and a number too large for the type gives 0 instead of a wrapped value. The token may
// stand anywhere before the closing remark.
TEST(ClassifyIrcLine, ReadsTheNicknameLengthOfA005) {
    struct Case {
        std::string line;
        std::size_t nickLength;  // 0: not said
    } cases[] = {
        {":srv 005 bob NICKLEN=9 PREFIX=(ov)@+ :are supported", 9},
        {":srv 005 bob CHANTYPES=# NICKLEN=31 :are supported", 31},
        {":srv 005 bob PREFIX=(ov)@+ :are supported", 0},
        {":srv 005 bob NICKLEN= :are supported", 0},
        {":srv 005 bob NICKLEN=9x :are supported", 0},
        {":srv 005 bob NICKLEN=99999999999999999999999 :are supported", 0},
        {":srv 005 bob :NICKLEN=9", 0},  // the closing remark is no token
    };
    for (const Case& c : cases) {
        IrcMessage scratch;
        IrcLineAction a = ClassifyIrcLine(c.line, {BEFORE, ""}, scratch);
        EXPECT_EQ(a.kind, IrcLineKind::ServerSupport) << c.line;
        EXPECT_EQ(a.nickLength, c.nickLength) << c.line;
    }
}

// An empty result means the nick may be tried, and otherwise the text tells the user what to
// change. When several rules could apply, their order matters: " bob" is reported for its space,
// and "#bob" for the character itself.
TEST(NicknameProblem, RefusesWhatNoServerTakes) {
    struct Case {
        std::string nick;
        // The limit is inclusive and appears in the message: with 9, "bobbybobb" passes and
        // "bobbybobby" is refused with "at most 9".
        std::size_t maxLength;
        std::string problem;  // empty: may be tried
    } cases[] = {
        {"bob", 30, ""},
        {"bob_2", 30, ""},
        {"[bob]`^{}|\\", 30, ""},
        {"b-1", 30, ""},
        {"Zo\xC3\xAB", 30, ""},  // the server decides about letters beyond ASCII
        {"", 30, "Type a nickname"},
        {"bob smith", 30, "A nickname cannot hold spaces"},
        {" bob", 30, "A nickname cannot hold spaces"},
        {"1bob", 30, "A nickname cannot start with a digit or -"},
        {"-bob", 30, "A nickname cannot start with a digit or -"},
        {"bo,b", 30, "A nickname cannot hold ,"},
        {"bo*", 30, "A nickname cannot hold *"},
        {"bo?", 30, "A nickname cannot hold ?"},
        {"bo!b", 30, "A nickname cannot hold !"},
        {"bo@b", 30, "A nickname cannot hold @"},
        {"#bob", 30, "A nickname cannot hold #"},
        {"&bob", 30, "A nickname cannot hold &"},
        {":bob", 30, "A nickname cannot hold :"},
        {"bo\tb", 30, "A nickname cannot hold control characters"},
        {std::string(30, 'b'), 30, ""},
        {std::string(31, 'b'), 30, "A nickname is at most 30 characters long here"},
        {"bobbybobby", 9, "A nickname is at most 9 characters long here"},
        {"bobbybobb", 9, ""},
        // Counted in characters, as the message says: nine letters of two bytes fit nine.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 9, ""},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 9,
         "A nickname is at most 9 characters long here"},
    };
    for (const Case& c : cases) EXPECT_EQ(NicknameProblem(c.nick, c.maxLength), c.problem) << c.nick;
}

// A text that starts with \x01 is a CTCP request. Only ACTION with something after it is shown,
// stripped of the markers and the word; VERSION, PING and an empty ACTION are ignored. The word
// ACTION without the marker, as in "say ACTION", is ordinary text.
TEST(ClassifyIrcLine, ShowsActionsAndNoOtherCtcp) {
    struct Case {
        std::string line;
        IrcLineKind kind;
        // Stays false for ignored lines, including an ACTION that had no text.
        bool isAction;
        std::string text;
    } cases[] = {
        {":bob!b@h PRIVMSG #lobby :\x01" "ACTION waves\x01", IrcLineKind::ChannelMessage, true, "waves"},
        {":bob!b@h PRIVMSG #lobby :\x01" "ACTION waves", IrcLineKind::ChannelMessage, true, "waves"},  // end marker lost
        {":bob!b@h PRIVMSG me :\x01" "ACTION pokes you\x01", IrcLineKind::PrivateMessage, true, "pokes you"},
        {":bob!b@h PRIVMSG #lobby :\x01" "ACTION\x01", IrcLineKind::Ignore, false, ""},
        {":bob!b@h PRIVMSG #lobby :\x01" "ACTION \x01", IrcLineKind::Ignore, false, ""},
        {":bob!b@h PRIVMSG me :\x01" "VERSION\x01", IrcLineKind::Ignore, false, ""},
        {":bob!b@h PRIVMSG #lobby :\x01" "PING 123\x01", IrcLineKind::Ignore, false, ""},
        {":bob!b@h PRIVMSG #lobby :\x01", IrcLineKind::Ignore, false, ""},
        {":bob!b@h PRIVMSG #lobby :say ACTION", IrcLineKind::ChannelMessage, false, "say ACTION"},
    };
    for (const Case& c : cases) {
        IrcMessage scratch;
        IrcLineAction a = ClassifyIrcLine(c.line, {AFTER, "me", "#lobby"}, scratch);
        EXPECT_STREQ(KindName(a.kind), KindName(c.kind)) << c.line;
        EXPECT_EQ(a.isAction, c.isAction) << c.line;
        EXPECT_EQ(a.text, c.text) << c.line;
    }
}

TEST(OutgoingLines, SlashMeIsSentAsAnAction) {
    // The command is matched in any case but has to start the input and be followed by a space;
    // "/mewaves" and " /me waves" are therefore not actions.
    EXPECT_EQ(ActionOfInput("/me waves"), std::optional<std::string_view>("waves"));
    EXPECT_EQ(ActionOfInput("/ME waves back"), std::optional<std::string_view>("waves back"));
    for (const char* plain : {"/me", "/me", "/meh", "me waves", " /me waves", "/mewaves"})
        EXPECT_EQ(ActionOfInput(plain), std::nullopt) << plain;
    EXPECT_EQ(ActionLines("#lobby", "waves"), (std::vector<std::string>{"PRIVMSG #lobby :\x01" "ACTION waves\x01"}));
    // A long action goes as several, each whole and within a line.
    std::vector<std::string> lines = ActionLines("#lobby", std::string(900, 'a'));
    ASSERT_GT(lines.size(), 1u);
    std::size_t total = 0;
    for (const std::string& line : lines) {
        // Each piece carries its own markers, because a receiver handles every line by itself and
        // would show an unmarked one as plain speech.
        EXPECT_TRUE(line.starts_with("PRIVMSG #lobby :\x01" "ACTION ")) << line;
        EXPECT_TRUE(line.ends_with("\x01")) << line;
        EXPECT_LE(line.size(), IRC_LINE_BYTES);
        // The wrapping takes 25 bytes a line: 16 for the command and target, 7 for "ACTION " and 2
        // markers. Without it, the pieces must add up to the 900 characters typed.
        total += line.size() - std::string_view("PRIVMSG #lobby :\x01" "ACTION \x01").size();
    }
    EXPECT_EQ(total, 900u);
}
