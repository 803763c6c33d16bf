// The reader's theme: light, dark, or as the desktop says. The choice is a preference; the
// palettes are the settings asset's (themeLight, themeDark) over the built-in ones.
//
//     Vellor::ApplyReadingTheme();                        // at start: the stored choice
//     Vellor::ChooseReadingTheme(ReadingTheme::Dark);     // the settings screen: stored, applied
//
// "As the desktop" asks the XDG desktop portal on a worker and applies its answer when it
// comes; meanwhile the last answer seen (a preference) is used, light before there is one
// (and when the portal never answers). From then on the run follows the desktop's switches.
// Headless runs never ask: they are light unless dark is chosen, so that they repeat.
//
// Threading: main thread only.
#pragma once

#include <optional>

namespace Vellor {

enum class ReadingTheme { System = 0, Light = 1, Dark = 2 };

// The stored choice (absent or unreadable: System).
ReadingTheme StoredReadingTheme();
// The choice in force for this run: the run's override (--theme) or the stored one.
ReadingTheme CurrentReadingTheme();
// Overrides the stored choice for this engine run without storing it (empty: none).
void OverrideReadingTheme(std::optional<ReadingTheme> theme);
// Applies the choice in force to ui::Theme.
void ApplyReadingTheme();
// Stores the choice, drops the run's override, and applies it.
void ChooseReadingTheme(ReadingTheme theme);

}  // namespace Vellor
