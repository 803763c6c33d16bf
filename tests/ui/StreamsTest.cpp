/*
 * These tests check that UI events can be used as rx streams: pointer clicks on an object, button
 * clicks and changes of a field's text. Simulated input or direct calls raise the events, and
 * subscribers record what reaches them.
 */
#include "UiFixture.h"
#include "engine/Input.h"
#include "rx/Rx.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/Streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

class StreamsTest : public uitest::UiFixture {};

TEST_F(StreamsTest, ClicksOfAnElementFlowThroughOperatorsUntilDisposed) {
    auto* picture = Box("picture", {0, 0}, {100, 100});
    picture->AddComponent<ui::Image>();
    int opened = 0;
    auto subscription = ui::OnPointerClickAsObservable(picture)
                            .ThrottleFirst(250ms)
                            .Subscribe([&](const ui::PointerEventData&) { ++opened; });
    RunFrames(1);

    // A click is handled in the frame that the following Advance runs, after the clock has moved.
    // The three clicks are thus seen at 100, 200 and 400 ms; the second falls in the 250 ms window
    // opened by the first, the third does not.
    engine::InputFeed::Click({10, 10});
    Advance(100ms);
    engine::InputFeed::Click({10, 10});
    Advance(100ms);  // 100 ms after the first: dropped
    EXPECT_EQ(opened, 1);
    engine::InputFeed::Click({10, 10});
    Advance(200ms);  // 300 ms after the first
    EXPECT_EQ(opened, 2);

    subscription.Dispose();
    engine::InputFeed::Click({10, 10});
    Advance(300ms);
    EXPECT_EQ(opened, 2);
    // Disposing must also take the handler off the trigger, which the stream call added to the
    // object, so that nothing stays subscribed there.
    EXPECT_EQ(picture->GetComponent<ui::PointerClickTrigger>()->Clicks().Count(), 0u);
}

TEST_F(StreamsTest, ButtonAndFieldEventsAreStreams) {
    auto* o = Box("send", {0, 0}, {100, 100});
    o->AddComponent<ui::Image>();
    auto* button = o->AddComponent<ui::Button>();
    auto* field = Box("field", {200, 0}, {300, 100})->AddComponent<ui::InputField>();
    int clicks = 0;
    std::vector<std::string> texts;
    ui::OnClickAsObservable(button).Subscribe([&](rx::Unit) { ++clicks; }).AddTo(o);
    // The returned subscription is dropped here and the handler still receives "hi", so letting go
    // of it does not unsubscribe.
    ui::OnValueChangedAsObservable(field).Subscribe([&](const std::string& t) { texts.push_back(t); });
    RunFrames(1);

    engine::InputFeed::Click({10, 10});
    RunFrames(1);
    field->Text("hi");
    // Press on a button that is not interactable must raise nothing, so the count stays at the one
    // real click.
    button->Interactable(false);
    button->Press();

    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(texts, (std::vector<std::string>{"hi"}));
    // A null button yields a subscription that is already disposed, so callers can subscribe
    // without checking first.
    EXPECT_EQ(ui::OnClickAsObservable(nullptr).Subscribe([&](rx::Unit) { ++clicks; }).IsDisposed(), true);
}

}  // namespace
