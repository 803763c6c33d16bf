/*
 * Checks that the place where reading stopped is stored and reopened at the next start.
 * ReadingStore holds a path of item ids and a scroll offset; at start ReadingPlace turns the path
 * back into the wizard's stack and hands the offset to the open page once. While the program runs,
 * navigation rewrites the path, and scrolling is stored after a rest or on a pause. Settings and
 * stored values must be in place before Start(), which triggers the reopening.
 */
#include "app/ReadingPlace.h"

#include "app/Contents/ReadingStore.h"
#include "app/Holders/NavigationFixture.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vtest {
namespace {

using Vellor::ReadingPlace;
using Vellor::Contents::ContentItem;
using Vellor::Contents::ReadingStore;
using Vellor::Contents::SectionItem;

class ReadingPlaceTest : public NavigationFixture {
protected:
    // Section S holds pages P and Q and is the sole root item, so the pages are reached through
    // it.
    ReadingPlaceTest() {
        section = NewItem<SectionItem>("S", "Section");
        page = NewItem<ContentItem>("P", "Page");
        other = NewItem<ContentItem>("Q", "Other");
        section->FillingItems({engine::Ref<Vellor::Contents::Item>(page), engine::Ref<Vellor::Contents::Item>(other)});
        settings->rootItems = {engine::Ref<Vellor::Contents::Item>(section)};
    }

    std::vector<std::string> StackIds() {
        std::vector<std::string> ids;
        // A stack gives up its top first, so each id goes in at the front: with P open above S the
        // result is S, P. Popping a copy leaves the wizard's own stack alone.
        for (auto copy = wizard->Stack(); !copy.empty(); copy.pop()) ids.insert(ids.begin(), copy.top()->Id);
        return ids;
    }

    // The main menu's first finished show, then the frame in which the place reopens.
    void Start() {
        Unlock();
        RunFrames(1);
    }

    SectionItem* section = nullptr;
    ContentItem* page = nullptr;
    ContentItem* other = nullptr;
};

// Holds the stored path, the guide's switch and the reader's switch, then the stack expected after
// the start. Reopening needs both switches on.
struct StartCase {
    const char* name;
    std::vector<std::string> stored;
    bool asset, reader;
    std::vector<std::string> opened;
};

class ReadingPlaceStart : public ReadingPlaceTest, public ::testing::WithParamInterface<StartCase> {};

// Each case a start of its own, on a data directory of its own.
TEST_P(ReadingPlaceStart, ReopensTheLastPlaceWhenItIsThereAndAllowed) {
    const StartCase& c = GetParam();
    settings->resumeReading = c.asset;
    ReadingStore::ResumeEnabled(c.reader);
    ReadingStore::KeepPath(c.stored);
    ReadingStore::KeepScroll(300);
    Start();
    EXPECT_EQ(StackIds(), c.opened);
    const bool reopened = !c.opened.empty();
    // A reopening sends one navigation event, however long the path is; staying on the main menu
    // sends none.
    EXPECT_EQ(TakeEvents().size(), reopened ? 1u : 0u);
    EXPECT_EQ(wizard->TransitionState(), reopened) << "a reopening is a transition like any other";
    // The reopened page is told its offset, once; nothing else is.
    const bool isPage = reopened && c.opened.back() == "P";
    // The first call hands over the offset and uses it up, so the second, on the next line, must
    // come back empty.
    EXPECT_EQ(ReadingPlace::TakeScroll(page), isPage ? std::optional<float>(300) : std::nullopt);
    EXPECT_EQ(ReadingPlace::TakeScroll(page), std::nullopt);
    // What is open now is what the next start reopens.
    EXPECT_EQ(ReadingStore::LastPlace().path, c.opened);
}

// A missing item on the way is skipped, so gone, P opens P alone. A missing last item cancels the
// reopening, so S, gone opens nothing even though S exists.
INSTANTIATE_TEST_SUITE_P(Cases, ReadingPlaceStart,
                         ::testing::Values(StartCase{"PageUnderItsSection", {"S", "P"}, true, true, {"S", "P"}},
                                           StartCase{"Section", {"S"}, true, true, {"S"}},
                                           StartCase{"GuideTurnsItOff", {"S", "P"}, false, true, {}},
                                           StartCase{"ReaderTurnsItOff", {"S", "P"}, true, false, {}},
                                           StartCase{"OpenPageGone", {"S", "gone"}, true, true, {}},
                                           StartCase{"SectionOnTheWayGone", {"gone", "P"}, true, true, {"P"}},
                                           StartCase{"MainMenu", {}, true, true, {}}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(ReadingPlaceTest, NotesEachHistoryAndTheOpenPagesScrollOnceItRests) {
    Start();
    Click(section);
    // The show is finished by hand, which ends the transition begun by the click.
    wizard->OnFinishShow.Execute();
    RunFrames(1);
    EXPECT_EQ(ReadingStore::LastPlace().path, (std::vector<std::string>{"S"}));
    Advance(std::chrono::milliseconds(300));
    Click(page);
    wizard->OnFinishShow.Execute();
    RunFrames(1);
    EXPECT_EQ(ReadingStore::LastPlace().path, (std::vector<std::string>{"S", "P"}));

    ReadingPlace::Scrolled(page, 120);
    ReadingPlace::Scrolled(other, 999);  // not the open page: not noted
    RunFor(std::chrono::milliseconds(ReadingPlace::SCROLL_REST_MS / 2));
    // A new offset restarts the rest period. After the next half period a full one has passed
    // since 120 but just half since 480, so nothing is stored yet.
    ReadingPlace::Scrolled(page, 480);
    RunFor(std::chrono::milliseconds(ReadingPlace::SCROLL_REST_MS / 2));
    EXPECT_EQ(ReadingStore::LastPlace().scroll, 0) << "still scrolling";
    RunFor(std::chrono::milliseconds(ReadingPlace::SCROLL_REST_MS));
    EXPECT_EQ(ReadingStore::LastPlace().scroll, 480);

    // A scroll not yet at rest is kept when the program pauses; Back starts a new place.
    ReadingPlace::Scrolled(page, 600);
    // Pausing stores the pending 600 at once, without waiting for the rest period.
    engine::Engine::Current().SetPause(true);
    EXPECT_EQ(ReadingStore::LastPlace().scroll, 600);
    Advance(std::chrono::milliseconds(300));
    flow::GameEvents::Send(AppSettings::EVENT_GO_BACK);
    RunFrames(1);
    EXPECT_EQ(ReadingStore::LastPlace().path, (std::vector<std::string>{"S"}));
    // The 600 belonged to page P; going back to S must not carry it over.
    EXPECT_EQ(ReadingStore::LastPlace().scroll, 0);
}

}  // namespace
}  // namespace vtest
