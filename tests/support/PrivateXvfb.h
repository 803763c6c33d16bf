// An X server of the test's own, for window tests.
//
//     vtest::PrivateXvfb x("800x600x24");
//     if (x.Display().empty()) GTEST_SKIP() << "no Xvfb";
//     ScopedEnv display("DISPLAY", x.Display());   // ":93"
//
// Xvfb picks a free display number itself and says which (-displayfd), so tests running
// side by side never share one or fight over a number. The server ends with the object.
// Threading: one thread.
#pragma once

#include <string>

#include <sys/types.h>

namespace vtest {

class PrivateXvfb {
public:
    explicit PrivateXvfb(const std::string& screen = "800x600x24");
    ~PrivateXvfb();
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    // ":N", or empty when no server could be started (no Xvfb, or it never said its number).
    const std::string& Display() const { return display; }

private:
    pid_t pid = -1;
    std::string display;
};

}  // namespace vtest
