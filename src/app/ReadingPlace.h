// ReadingPlace: where the reader is, kept for the next start. It notes the navigation history
// (ReadingStore::KeepPath, one transaction per change) and the open page's scroll offset
// (ReadingStore::KeepScroll, once the scrolling has rested for SCROLL_REST_MS, and at once
// when the program pauses or quits), and at the start it reopens that place above the main
// menu: the same history, so Back walks down to the main menu, and the page at its offset.
//
//     ReadingPlace::Start(*wizard);           // the wizard's set-up, after the main menu showed
//     ReadingPlace::Scrolled(page, 840);      // the item view, as its page scrolls
//     if (auto offset = ReadingPlace::TakeScroll(page)) ...   // the item view, as it fills
//
// Reopening happens once per run, one frame after the start, when the settings asset allows
// it (resumeReading) and the reader has not turned it off (ReadingStore::ResumeEnabled). Ids
// that the catalogue no longer has are left out of the history; when the open item itself is
// gone, the start stays at the main menu and nothing is said. A reopened page is reported
// to analytics ("Resume").
//
// Threading: main thread only. Lifetime: a component on the wizard's object; its watches end
// with it.
#pragma once

#include "engine/Component.h"
#include "rx/Observable.h"

#include <optional>
#include <string>

class ContentWizard;
namespace Vellor::Contents {
class Item;
}

namespace Vellor {

class ReadingPlace : public engine::Cloneable<ReadingPlace> {
public:
    static constexpr int SCROLL_REST_MS = 400;

    ReadingPlace() : Cloneable(engine::FrameUpdates::No) {}

    // Adds the component to the wizard's object (once) and starts it.
    static void Start(ContentWizard& wizard);
    // Whether a start reopens the last place: the asset's setting and the reader's.
    static bool IsEnabled();
    // The page's screen scrolled to `offset` (canvas units from its top); noted only while
    // `page` is the open item.
    static void Scrolled(const Contents::Item* page, float offset);
    // The offset to put `page` at as it fills, once, when the start reopened it.
    static std::optional<float> TakeScroll(const Contents::Item* page);

protected:
    void OnCreate() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

private:
    void Resume();
    void KeepPending();

    std::optional<float> pendingScroll;  // not yet written
    std::optional<float> restoreScroll;  // for the reopened page
    const Contents::Item* restorePage = nullptr;
    rx::Subscription rest;
};

}  // namespace Vellor
