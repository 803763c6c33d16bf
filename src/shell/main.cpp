// vellor: runs the application in a desktop window, or headless (see shell/Program.h).
#include "shell/Program.h"

int main(int argc, char** argv) {
    shell::ProgramSetup setup;
    setup.installCrashHandler = true;
    return shell::Main(argc, argv, setup);
}
