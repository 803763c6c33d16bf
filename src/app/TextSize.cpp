/*
 * Keeps the text size as one number, the scale held by ui::Label, and converts it to and from
 * percent. Use clamps and applies; Store applies first and then saves what Percent reads back, so
 * the preference holds the clamped value.
 */
#include "app/TextSize.h"

#include "app/AppSettings.h"
#include "engine/Preferences.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vellor {

namespace {
constexpr int MIN_PERCENT = TextSize::STEPS[0];
constexpr int MAX_PERCENT = TextSize::STEPS[std::size(TextSize::STEPS) - 1];
static_assert(MIN_PERCENT == 80 && MAX_PERCENT == 200);
}  // namespace

int TextSize::Percent() { return static_cast<int>(std::lround(ui::Label::TextScale() * 100)); }

void TextSize::Use(int percent) { ui::Label::TextScale(std::clamp(percent, MIN_PERCENT, MAX_PERCENT) / 100.0f); }

void TextSize::Restore() {
    int stored = engine::Preferences::GetInt(AppSettings::PPKEY::TEXT_SIZE, DEFAULT_PERCENT);
    Use(stored >= MIN_PERCENT && stored <= MAX_PERCENT ? stored : DEFAULT_PERCENT);
}

void TextSize::Store(int percent) {
    Use(percent);
    engine::Preferences::SetInt(AppSettings::PPKEY::TEXT_SIZE, Percent());
}

void TextSize::Larger() {
    int now = Percent();
    // The first step above the size now: 110 gives 125, an in-between 115 also gives 125, and 200
    // stays.
    auto next = std::upper_bound(std::begin(STEPS), std::end(STEPS), now);
    Store(next != std::end(STEPS) ? *next : MAX_PERCENT);
}

void TextSize::Smaller() {
    int now = Percent();
    // The first step not below the size now, so the one before it is smaller: 110 gives 100, 115
    // gives 110.
    auto below = std::lower_bound(std::begin(STEPS), std::end(STEPS), now);
    Store(below != std::begin(STEPS) ? *std::prev(below) : MIN_PERCENT);
}

void TextSize::Reset() { Store(DEFAULT_PERCENT); }

}  // namespace Vellor
