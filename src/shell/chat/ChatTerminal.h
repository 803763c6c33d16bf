// vellor-chat's run: the engine's frame loop without a window, one chat service, standard
// input as the message box and standard output as the history.
//
//     return RunChatTerminal(options, STDIN_FILENO, std::cout, std::cerr);
//
// Output, one line each, flushed at once: every message that reaches the history in the
// record's text form ("TypeAuthor:Other | AuthorNick:bob | Message:hi"; a refused JOIN and a
// kick are System lines, as the popup shows them), "users: N" each
// time the user list changes, and "nickname refused: REASON" when the server refuses the
// nickname (REASON as the popup says it), or when the nickname is one no server takes (then
// it is not sent); the next input line is then taken as the new nickname (checked the same
// way, stored, and tried on the same connection). Every other non-empty input line is sent to the channel (through the chat's
// send queue), except a line over ChatLimits::maxInputBytes: it is refused with a message on
// `err`. End of input, SIGINT or SIGTERM closes the connection (no reconnection) and ends
// the run with 0.
//
// Threading: call on the main thread; it owns the engine for the length of the run.
#pragma once

#include "shell/chat/ChatOptions.h"

#include <ostream>

namespace shell::chat {

// 0 after a normal end; 2 when no nickname is given and none is stored.
int RunChatTerminal(const ChatOptions& options, int inputFd, std::ostream& out, std::ostream& err);

}  // namespace shell::chat
