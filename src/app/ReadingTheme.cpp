#include "app/ReadingTheme.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/MainThread.h"
#include "engine/Preferences.h"
#include "engine/Tasks.h"
#include "platform/desktop/DesktopColorScheme.h"
#include "ui/Theme.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace Vellor {

namespace {

constexpr const char* PPKEY_THEME = "vl.reading.theme";
// The desktop's last answer (1 dark, 0 light), so that the next start shows it at once.
constexpr const char* PPKEY_DESKTOP_DARK = "vl.reading.desktopDark";
// How long the portal may take before the answer is given up for this start.
constexpr std::chrono::milliseconds PORTAL_TIMEOUT{1500};

struct RunState {
    std::uint64_t runId = 0;
    std::optional<ReadingTheme> override;
    bool asked = false;
    // Follows the desktop's switches for the rest of the run (its thread ends with it).
    std::shared_ptr<platform::DesktopColorSchemeWatch> watch;
};

RunState& Run() {
    static RunState state;
    if (state.runId != engine::Engine::RunId()) state = RunState{engine::Engine::RunId()};
    return state;
}

// The desktop's answer, on the main thread: kept for the next start, shown while the reader's
// choice is "as the desktop".
void TakeTheDesktops(bool dark) {
    engine::Preferences::SetInt(PPKEY_DESKTOP_DARK, dark ? 1 : 0);
    if (CurrentReadingTheme() == ReadingTheme::System) ui::Theme::Use(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
}

void AskTheDesktop() {
    RunState& state = Run();
    if (state.asked) return;
    state.asked = true;
    const std::uint64_t run = engine::Engine::RunId();
    // A switch on the desktop while the guide is open shows at once, as in other programs;
    // "no preference" reads as light.
    state.watch = std::make_shared<platform::DesktopColorSchemeWatch>([run](std::optional<bool> dark) {
        engine::MainThread::Post([run, dark] {
            if (run == engine::Engine::RunId()) TakeTheDesktops(dark.value_or(false));
        });
    });
    engine::Tasks::Run<int>([](engine::CancellationToken) {
        std::optional<bool> dark = platform::DesktopPrefersDark(PORTAL_TIMEOUT);
        return dark ? (*dark ? 1 : 0) : -1;
    },
                            [run](engine::TaskResult<int> result) {
                                if (run != engine::Engine::RunId() || !result.Ok() || *result.value < 0) return;
                                TakeTheDesktops(*result.value == 1);
                            });
}

}  // namespace

ReadingTheme StoredReadingTheme() {
    const int stored = engine::Preferences::GetInt(PPKEY_THEME, 0);
    return stored == 1 ? ReadingTheme::Light : stored == 2 ? ReadingTheme::Dark : ReadingTheme::System;
}

ReadingTheme CurrentReadingTheme() { return Run().override.value_or(StoredReadingTheme()); }

void OverrideReadingTheme(std::optional<ReadingTheme> theme) { Run().override = theme; }

void ApplyReadingTheme() {
    switch (CurrentReadingTheme()) {
    case ReadingTheme::Light: ui::Theme::Use(ui::ThemeMode::Light); return;
    case ReadingTheme::Dark: ui::Theme::Use(ui::ThemeMode::Dark); return;
    case ReadingTheme::System: break;
    }
    if (engine::Application::Platform() == engine::RuntimePlatform::Headless) {
        ui::Theme::Use(ui::ThemeMode::Light);
        return;
    }
    ui::Theme::Use(engine::Preferences::GetInt(PPKEY_DESKTOP_DARK, 0) == 1 ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
    AskTheDesktop();
}

void ChooseReadingTheme(ReadingTheme theme) {
    engine::Preferences::SetInt(PPKEY_THEME, static_cast<int>(theme));
    Run().override.reset();
    ApplyReadingTheme();
}

}  // namespace Vellor
