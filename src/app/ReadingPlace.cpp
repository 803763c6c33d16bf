/*
 * Remembers which page is open and how far it is scrolled, and goes back there at the next start.
 * On creation the component reads the stored place, then stores the history's ids whenever the
 * history changes. Pages report offsets through Scrolled, which are stored once scrolling rests or
 * the application pauses or quits. One frame after creation the stored path is reopened if
 * allowed, and its last page collects the offset with TakeScroll.
 */
#include "app/ReadingPlace.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/Contents/Item.h"
#include "app/Contents/ReadingStore.h"
#include "app/ExternalServices/Analytics/IAnalytics.h"
#include "app/ExternalServices/Services.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "rx/Rx.h"

#include <chrono>
#include <utility>
#include <vector>

namespace Vellor {

using Contents::Item;
using Contents::ReadingStore;

namespace {

struct PlaceRun {
    std::uint64_t runId = 0;
    engine::Ref<ReadingPlace> place;
};

PlaceRun& Run() {
    static PlaceRun state;
    if (state.runId != engine::Engine::RunId()) state = PlaceRun{engine::Engine::RunId()};
    return state;
}

const Item* Top() {
    ::ContentWizard* wizard = ::ContentWizard::Instance();
    return wizard && !wizard->Stack().empty() ? wizard->Stack().top().Get() : nullptr;
}

// The history's ids, the first opened first.
std::vector<std::string> Path() {
    std::vector<std::string> ids;
    ::ContentWizard* wizard = ::ContentWizard::Instance();
    if (!wizard) return ids;
    // A stack can be read only from its top, so a copy is emptied and the wizard's history stays
    // whole. A history of menu, a, b pops as b, a, menu and is reversed on return.
    auto copy = wizard->Stack();
    while (!copy.empty()) {
        if (const Item* item = copy.top().Get()) ids.push_back(item->Id);
        copy.pop();
    }
    return {ids.rbegin(), ids.rend()};
}

}  // namespace

void ReadingPlace::Start(ContentWizard& wizard) {
    // OnCreate fills this reference, so a repeated call in the same run adds nothing.
    if (Run().place) return;
    if (!wizard.GetComponent<ReadingPlace>()) wizard.Owner()->AddComponent<ReadingPlace>();
}

bool ReadingPlace::IsEnabled() {
    AppSettings* settings = AppSettings::Instance();
    return settings && settings->resumeReading && ReadingStore::ResumeEnabled();
}

void ReadingPlace::OnCreate() {
    Run().place = this;
    // Read before the history below is noted: the first note (the main menu) replaces it.
    const ReadingStore::Place last = ReadingStore::LastPlace();
    engine::Ref<ReadingPlace> self(this);
    rx::NextFrame()
        .Subscribe([self, last](rx::Unit) {
            ReadingPlace* place = self.Get();
            if (!place || !IsEnabled() || last.path.empty()) return;
            std::vector<engine::Ref<Item>> path;
            // Items that no longer exist are left out: a stored a, b, c without b reopens as a, c.
            for (const std::string& id : last.path)
                if (Item* item = AppSettings::GetItemByID(id)) path.emplace_back(item);
            // The open item itself is gone: the start stays at the main menu.
            if (path.empty() || path.back()->Id != last.path.back()) return;
            ::ContentWizard* wizard = ::ContentWizard::Instance();
            // Reopening starts only from an empty history, so whatever was opened during the
            // waiting frame stays.
            if (!wizard || !wizard->Stack().empty()) return;
            // Set before OpenPath so that a page asking for its offset while it opens already gets
            // it. A failed opening withdraws both values, or a later visit to the page would jump.
            place->restorePage = path.back().Get();
            place->restoreScroll = last.scroll;
            if (!wizard->OpenPath(path)) {
                place->restorePage = nullptr;
                place->restoreScroll.reset();
                return;
            }
            if (auto* analytics = ExternalServices::Services::Analytics()) analytics->Resume(last.path.back());
        })
        .AddTo(this);
    // Each new history: its ids, and a scroll of 0 until the page reports one.
    rx::ObserveEveryValueChanged([] { return std::make_pair(Top(), ::ContentWizard::Instance() ? ::ContentWizard::Instance()->Stack().size() : 0); },
                                 this)
        .Subscribe([self](const std::pair<const Item*, std::size_t>&) {
            ReadingPlace* place = self.Get();
            if (!place) return;
            // Stops the former page's timer and drops its offset, which would otherwise be stored
            // against the new path.
            place->rest.Dispose();
            place->pendingScroll.reset();
            ReadingStore::KeepPath(Path());
        })
        .AddTo(this);
}

void ReadingPlace::Scrolled(const Item* page, float offset) {
    ReadingPlace* place = Run().place.Get();
    // A report from a page that is not on top is ignored, since the stored offset belongs to the
    // last id of the path.
    if (!place || !page || page != Top()) return;
    place->pendingScroll = offset;
    // Every report restarts the wait, so a continuous scroll is stored once, with its last offset.
    place->rest.Dispose();
    engine::Ref<ReadingPlace> self(place);
    place->rest = rx::Timer(std::chrono::milliseconds(SCROLL_REST_MS), rx::TimeKind::Unscaled)
                      .Subscribe([self](std::int64_t) {
                          if (ReadingPlace* p = self.Get()) p->KeepPending();
                      })
                      .AddTo(place);
}

std::optional<float> ReadingPlace::TakeScroll(const Item* page) {
    ReadingPlace* place = Run().place.Get();
    if (!place || !page || page != place->restorePage) return std::nullopt;
    // Cleared so that the offset is handed out once; a call for another page returns earlier and
    // leaves it waiting.
    place->restorePage = nullptr;
    return std::exchange(place->restoreScroll, std::nullopt);
}

void ReadingPlace::KeepPending() {
    // Reached from the timer, a pause or a quit. Stopping the timer and clearing the offset means
    // that a pause followed by a quit stores it once.
    rest.Dispose();
    if (pendingScroll) ReadingStore::KeepScroll(*pendingScroll);
    pendingScroll.reset();
}

void ReadingPlace::OnApplicationPause(bool paused) {
    // A paused application can be ended by a mobile system without a quit call, so the offset
    // cannot wait for the timer.
    if (paused) KeepPending();
}

void ReadingPlace::OnApplicationQuit() { KeepPending(); }

}  // namespace Vellor
