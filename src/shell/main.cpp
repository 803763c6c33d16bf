// vellor: runs the application in a desktop window, or headless (see shell/Program.h).
#include "shell/Program.h"

#include <csignal>

int main(int argc, char** argv) {
    // A file-size limit makes a write fail (and be reported) instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    shell::ProgramSetup setup;
    setup.installCrashHandler = true;
    return shell::Main(argc, argv, setup);
}
