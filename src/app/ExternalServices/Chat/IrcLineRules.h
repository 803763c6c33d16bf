// What the chat client does with one server line, decided without side effects.
//
//     IrcMessage scratch;
//     IrcLineAction a = ClassifyIrcLine(":bob!b@h PRIVMSG #lobby :hi", {true, "alice"}, scratch);
//     a.kind == IrcLineKind::ChannelMessage, a.author == "bob", a.text == "hi"
//
// A line is tokenized by the IRC grammar (IrcMessage.h) and dispatched on its command;
// nothing is searched for elsewhere in the line, so "please JOIN #help" inside a notice is
// no join and "PING :x" inside an error reply is no ping. Cost: linear in the line.
//
//   command      condition          kind             captures
//   PING         at least 1 param   Ping             text = the token (first parameter)
//   001          at least 1 param   Welcome          author = the nickname the server registered
//   431 432 433  not registered     NicknameRefused  text = why (NicknameRefusalText)
//   436 437 484  registered         NickChangeRefused  text = why (a refused /nick)
//   461          to NICK            the same         (a nickname with a space has too many parameters)
//   005                             ServerSupport    statusPrefixes (PREFIX=), nickLength (NICKLEN=),
//                                                    completesRegistration
//   403 405 471  registered, to our  JoinRefused     target = the channel, text = why (JoinRefusalText)
//   473 474 475  channel (or any
//   476 477 489  without one)
//   404          the same           SendRefused      target = the channel, text = the server's remark
//                                                    (a moderated channel: our line did not go out)
//   CAP LS       2+ params          CapList          text = the capabilities, capMore = a '*' follows
//   CAP ACK/NAK  2+ params          CapAck / CapNak  text = the capabilities
//   353          channel '#...'     Names            text = the name list
//   PRIVMSG      registered, user   PrivateMessage   author, target == own nick (ASCII case-blind), text
//   PRIVMSG      registered, user   ChannelMessage   author, target == channel (or any without one), text
//                (not from the own nick: an echo; not with empty text; other targets: Ignore)
//                CTCP ACTION: isAction, text = the action; other CTCP: Ignore
//   PART, QUIT   from a user        Leave            author
//   JOIN         from a user        Join             author, target = the channel
//   KICK         2 params           Kick             author = the nick put out, target = channel,
//                                                    by = who put them out (nick or server), text = why
//   NICK         from a user        NickChange       author = the old nick, text = the new one
//   anything else                   Ignore
//
// "From a user" means a prefix of the form nick!user@host.
//
// The second half of this header builds the lines the client sends, and edits user lists.
// Threading: pure functions.
#pragma once

#include "app/ExternalServices/Chat/IrcMessage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vellor::ExternalServices::Chat {

// Status symbols a server puts before names when it does not say otherwise.
inline constexpr std::string_view DEFAULT_STATUS_PREFIXES = "@+";

struct IrcRuleState {
    bool isSuccessConnected = false;  // the registration was accepted
    std::string_view ownNick;         // the registered nickname
    std::string_view channel;         // "#lobby": only its messages are ours; empty: any target
};

enum class IrcLineKind {
    Ignore,
    Ping,
    Welcome,
    NicknameRefused,
    NickChangeRefused,
    JoinRefused,
    SendRefused,
    ServerSupport,
    CapList,
    CapAck,
    CapNak,
    Names,
    PrivateMessage,
    ChannelMessage,
    Leave,
    Join,
    Kick,
    NickChange,
};

struct IrcLineAction {
    IrcLineKind kind = IrcLineKind::Ignore;
    std::string_view author;
    std::string_view target;
    std::string_view text;
    std::string_view statusPrefixes;     // ServerSupport with a PREFIX= token
    bool hasStatusPrefixes = false;
    bool completesRegistration = false;  // ServerSupport before the registration was accepted
    std::size_t nickLength = 0;          // ServerSupport with a NICKLEN= token; 0: not said
    bool isAction = false;               // a message that is a CTCP ACTION ("/me waves")
    std::string_view by;                 // Kick: who put the user out
    bool capMore = false;                // CapList: more LS lines follow
};

// Why the server refused a nickname, as the user is told.
inline constexpr std::string_view NICK_TAKEN = "That nickname is taken";
inline constexpr std::string_view NICK_NOT_ALLOWED = "That nickname is not allowed here";
// Why the server refused our JOIN, in plain words, for its reply `numeric` ("473": "the
// channel is open to invited users only"); empty for a reply that is no JOIN refusal.
std::string_view JoinRefusalText(std::string_view numeric);
// What no server accepts as a channel name (without its '#'), in the words of
// JoinRefusalText; empty when it may be tried: empty, spaces, commas, ASCII controls, more
// than 49 bytes.
std::string ChannelNameProblem(std::string_view channelName);

// The time of a line's `time=` tag (server-time: "2026-12-25T21:40:51.620Z", UTC) in
// milliseconds since the Unix epoch; nothing without the tag or for a value not of that form.
std::optional<std::int64_t> ServerTimeMs(std::string_view tags);

// The capabilities the client asks for, of those a server offers in `offered` (a CAP LS
// list, "name" or "name=value" each): the request's text, "" when none is offered.
std::string WantedCapabilities(std::string_view offered);

// The longest nickname accepted where the server does not say (NICKLEN).
inline constexpr std::size_t DEFAULT_NICK_LENGTH = 30;

// What no server accepts in `nick`, as a sentence for the user; empty when it may be tried.
// Refused: empty, spaces (and other ASCII controls), a leading digit or '-', any of
// , * ? ! @ # & : and more than `maxLength` characters (UTF-8 code points).
std::string NicknameProblem(std::string_view nick, std::size_t maxLength = DEFAULT_NICK_LENGTH);

IrcLineAction ClassifyIrcLine(const IrcMessage& message, const IrcRuleState& state);
// Parses into `scratch` first; the captures point into `line`.
IrcLineAction ClassifyIrcLine(std::string_view line, const IrcRuleState& state, IrcMessage& scratch);

// The status symbols of a PREFIX value: "(qaohv)~&@%+" gives "~&@%+"; "" gives "".
std::string_view StatusSymbolsOfPrefix(std::string_view value);

// ---------------------------------------------------------------------------------------
// User lists. Each change makes a new list, so a watcher sees a change as a new pointer.

using UserList = std::shared_ptr<const std::vector<std::string>>;

// The names of a 353 list: split at spaces, leading status symbols removed, empty pieces
// (runs of spaces, a name that was only symbols) left out.
std::vector<std::string_view> SplitNames(std::string_view list, std::string_view statusPrefixes);
// `old` followed by the names not yet in it, in their order, without duplicates; `old`
// itself when nothing is new (and it exists).
UserList UnionUsers(const UserList& old, const std::vector<std::string_view>& names);
// `old` without the entries equal to `nick`; `old` itself when nothing changes.
UserList RemoveUser(const UserList& old, std::string_view nick);
// `old` with `from` renamed `to` in its place (dropped when `to` is listed already); `old`
// itself when `from` is not in it.
UserList RenameUser(const UserList& old, std::string_view from, std::string_view to);

// ---------------------------------------------------------------------------------------
// What is shown of a server's text (messages, nicknames, notices).

// `text` as shown: UTF-8 (text that is not valid UTF-8 is read as Latin-1), without control
// characters: C0 controls, DEL and C1 controls are removed, the formatting codes of chat
// text too (bold, italic, underline, reverse, strike-through, monospace, reset, and colour
// codes with their numbers: 0x03 "fg[,bg]" in digits, 0x04 "RRGGBB[,RRGGBB]"); a tab becomes
// a space.
std::string ShownText(std::string_view text);

// ---------------------------------------------------------------------------------------
// Lines sent to the server (without their terminator).

// `text` without carriage returns, line feeds and NUL bytes, so that it stays inside one line.
std::string StripLineBreaks(std::string_view text);
// The lines of what the user typed or pasted, each a message of its own: split at line
// feeds, carriage returns or both, NUL bytes removed, empty lines left out.
std::vector<std::string> SplitInputLines(std::string_view text);
std::string NickLine(std::string_view nick);
// "USER <nick> <channel> server :<nick>" for a plain nickname (ASCII letters, digits, '-'
// and '_'); otherwise the user name is the nickname with only those characters kept, or
// "guest" when none remain, since servers drop clients whose user name holds []\`^{}|.
std::string UserLine(std::string_view nick, std::string_view channelName);
// The answer to a server's PING: the token's bytes exactly as they came.
std::string PongLine(std::string_view token);
// A PING of our own, to learn whether a silent server is still there.
std::string KeepAlivePingLine();
std::string JoinLine(std::string_view channelName);
// Capability negotiation: "CAP LS 302", "CAP REQ :<caps>", "CAP END".
std::string CapLsLine();
std::string CapReqLine(std::string_view capabilities);
std::string CapEndLine();
std::string PrivmsgLine(std::string_view target, std::string_view message);
// The action of a typed line "/me waves" ("waves"); nothing for any other line.
std::optional<std::string_view> ActionOfInput(std::string_view line);
// PrivmsgLines for a CTCP ACTION: each piece as "\x01ACTION piece\x01".
std::vector<std::string> ActionLines(std::string_view target, std::string_view action);
// The PRIVMSG lines for `message`: one, or several when the line would not fit the 512 bytes
// a server relays once it has put the sender's prefix in front (IRC_RELAY_ALLOWANCE bytes).
// Pieces end after a space where one is near, never inside a UTF-8 character, and together
// hold the whole text.
std::vector<std::string> PrivmsgLines(std::string_view target, std::string_view message);
inline constexpr std::size_t IRC_LINE_BYTES = 510;       // without the line's CR LF
inline constexpr std::size_t IRC_RELAY_ALLOWANCE = 110;  // ":" nick "!" user "@" host " "

}  // namespace Vellor::ExternalServices::Chat
