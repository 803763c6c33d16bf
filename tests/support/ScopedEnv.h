// Sets (or, with no value, unsets) an environment variable for the length of a scope, and
// puts back what was there before.
//
//     vtest::ScopedEnv home("HOME", "/tmp/x");
//     vtest::ScopedEnv noDisplay("DISPLAY", std::nullopt);
//
// Threading: the environment is process-wide; use it only where no other thread reads it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vtest {

class ScopedEnv {
public:
    ScopedEnv(const char* variable, std::optional<std::string> value) : name(variable) {
        if (const char* old = std::getenv(name)) previous = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    // nullptr unsets.
    ScopedEnv(const char* variable, const char* value)
        : ScopedEnv(variable, value ? std::optional<std::string>(value) : std::nullopt) {}
    ~ScopedEnv() {
        if (previous) setenv(name, previous->c_str(), 1);
        else unsetenv(name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

}  // namespace vtest
