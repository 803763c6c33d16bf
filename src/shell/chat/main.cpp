// vellor-chat: the terminal chat client on the application's chat code (see ChatTerminal.h).
#include "shell/chat/ChatOptions.h"
#include "shell/chat/ChatTerminal.h"

#include <csignal>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    // A file-size limit makes a write fail (and be reported) instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    shell::chat::ChatOptionsResult parsed = shell::chat::ParseChatOptions(args);
    if (!parsed.options) {
        std::cerr << "vellor-chat: " << parsed.error << "\n" << shell::chat::CHAT_USAGE;
        return 2;
    }
    if (parsed.options->help) {
        std::cout << shell::chat::CHAT_USAGE;
        return 0;
    }
    return shell::chat::RunChatTerminal(*parsed.options, STDIN_FILENO, std::cout, std::cerr);
}
