// Debugg: the application's debug log channels. Every channel is silent: a call formats
// nothing and writes nothing, whatever it is given, so no behaviour may depend on it.
//
//     Debugg::LogChat("joined", channel, users.size());
//     Debugg::LogError("no banner", nullptr);
//
// The channels are empty templates that take any values (absent ones included) and compile
// to nothing; arguments are still evaluated by the caller, as any call's are.
//
// Threading: the channels keep no state and may be called from any thread (the chat's
// worker tasks do). The time stamp reads the engine clock and is for the main thread.
#pragma once

#include <string>

class Debugg {
public:
    Debugg() = default;

    template <class... Args> static void Log(const Args&...) {}
    template <class... Args> static void LogCyan(const Args&...) {}
    template <class... Args> static void LogGreen(const Args&...) {}
    template <class... Args> static void LogRed(const Args&...) {}
    template <class... Args> static void LogError(const Args&...) {}
    template <class... Args> static void LogWarning(const Args&...) {}
    template <class... Args> static void LogMagenta(const Args&...) {}
    template <class... Args> static void LogMagentaBold(const Args&...) {}
    template <class... Args> static void LogYellow(const Args&...) {}
    template <class... Args> static void LogBlue(const Args&...) {}
    template <class... Args> static void LogCW(const Args&...) {}
    template <class... Args> static void LogChat(const Args&...) {}
    template <class... Args> static void LogChatWrite(const Args&...) {}
    template <class... Args> static void LogChatRead(const Args&...) {}
    template <class... Args> static void LogCyanClear(const Args&...) {}
    template <class... Args> static void LogGreenClear(const Args&...) {}
    template <class... Args> static void LogRedClear(const Args&...) {}
    template <class... Args> static void LogMagentaClear(const Args&...) {}
    template <class... Args> static void LogYellowClear(const Args&...) {}
    template <class... Args> static void LogBlueClear(const Args&...) {}
    template <class... Args> static void LogClear(const Args&...) {}
    template <class... Args> static void LogAnalytics(const Args&...) {}
    template <class... Args> static void LogIABB(const Args&...) {}
    template <class... Args> static void LogADS(const Args&...) {}

    static void Clear() {}

private:
    friend struct DebuggTimeProbe;  // the facade's tests

    // The facade's time stamp: "0.0" when no application runs, else the real seconds since
    // the start with three decimals and the current C++ locale's decimal separator.
    static std::string time();
};
