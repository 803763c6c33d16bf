// The reader's text size: 80 % to 200 % of the authored sizes, in steps, remembered in the
// preferences under AppSettings::PPKEY::TEXT_SIZE (the percent).
//
//     Vellor::TextSize::Restore();   // at start: the stored size, or 100 %
//     Vellor::TextSize::Larger();    // Ctrl+Plus: the next step up, stored
//
// Every change goes to ui::Label::TextScale at once; the screens reflow in the next layout pass.
// A stored value that is not one of the steps' range is ignored (100 % then) and left alone.
//
// Threading: main thread only, while an engine runs.
#pragma once

namespace Vellor {

class TextSize {
public:
    static constexpr int STEPS[] = {80, 90, 100, 110, 125, 150, 175, 200};
    static constexpr int DEFAULT_PERCENT = 100;

    // The size now, in percent.
    static int Percent();
    // Reads the stored size and applies it.
    static void Restore();
    // The next step up or down from the size now (nothing past 80 % or 200 %), and 100 %;
    // each applies and stores the new size.
    static void Larger();
    static void Smaller();
    static void Reset();
    // Applies a size for this run only (clamped to 80..200), storing nothing.
    static void Use(int percent);

private:
    static void Store(int percent);
};

}  // namespace Vellor
