// What the application asks of the device: its language and its web browser.
//
//     std::optional<std::string> id = engine::Device::LanguageId();   // "en_GB", or none
//     engine::Device::OpenUrl("https://example.org/privacy");
//
// LanguageId reads the process locale the way the C library does: the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty. A locale name
// "language[_REGION][.codeset][@modifier]" gives "language_REGION" (language in lower
// case, region in upper case, "en_US"), or just "language" when it names no region. The C
// and POSIX locales, and names of another form, give none. The shell's --locale replaces
// the environment with OverrideLocale.
//
// OpenUrl hands an http or https address to the desktop's opener (xdg-open, found on PATH)
// as one program argument, with no shell in between, and does not wait for the browser.
// Any other address is refused and logged.
//
// Threading: main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Device {
public:
    static std::optional<std::string> LanguageId();

    // A locale name that stands for the environment's from now on (read as above);
    // std::nullopt returns to the environment.
    static void OverrideLocale(std::optional<std::string> localeName);

    // The language identifier of one locale name (the rule above).
    static std::optional<std::string> LanguageIdOf(std::string_view localeName);

    // Returns true when the opener was started; false when the address was refused or no
    // opener could be started (both logged as warnings).
    static bool OpenUrl(const std::string& url);

    // The program OpenUrl starts, looked up on PATH.
    static constexpr const char* OPENER = "xdg-open";
};

}  // namespace engine
