/*
 * Checks how game events are broadcast to listeners while the set of listeners is changing. Most
 * cases register lambdas that append to one list of strings, send events by name, and compare the
 * list with the exact order expected. They cover edits and nested sends from inside a listener,
 * listeners that ask to run last, a listener that throws, and one tied to a disposable. The last
 * case runs two engines in turn to show that listeners and handles do not carry over.
 */
#include "flow/GameEvents.h"

#include "engine/Application.h"

#include "support/FrameFixture.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace vtest {
namespace {

using flow::GameEventMessage;
using flow::GameEvents;

class GameEventsTest : public FrameFixture {
protected:
    std::vector<std::string> heard;
};

TEST_F(GameEventsTest, ListenersEditedDuringABroadcast) {
    // Declared before the listeners because the first lambda captures both by reference. The
    // handle in second is assigned only after that lambda is registered, and is read when an event
    // arrives.
    GameEvents::Handle second = 0;
    GameEvents::Handle added = 0;
    GameEvents::AddListener([&](const GameEventMessage& m) {
        heard.push_back("first:" + m.EventName());
        GameEvents::RemoveListener(second);  // not called by this broadcast any more
        // The handle starts at 0, which stands for not added yet. Without this check each event
        // heard would register one more listener.
        if (!added)
            added =
                GameEvents::AddListener([&](const GameEventMessage& n) { heard.push_back("added:" + n.EventName()); });
    });
    second = GameEvents::AddListener([&](const GameEventMessage& m) { heard.push_back("second:" + m.EventName()); });
    GameEvents::AddListener([&](const GameEventMessage& m) { heard.push_back("third:" + m.EventName()); });

    // During A the first listener removes the second before its turn and adds a new one, which has
    // to wait for the next broadcast. So A reaches two listeners and B reaches three.
    GameEvents::Send("A");
    EXPECT_EQ(heard, (std::vector<std::string>{"first:A", "third:A"}));
    GameEvents::Send("B");
    EXPECT_EQ(heard, (std::vector<std::string>{"first:A", "third:A", "first:B", "third:B", "added:B"}));
    EXPECT_EQ(GameEvents::ListenerCount(), 3u);
}

TEST_F(GameEventsTest, AListenerMayRemoveItselfAndSendAgain) {
    GameEvents::Handle self = 0;
    self = GameEvents::AddListener([&](const GameEventMessage& m) {
        heard.push_back("once:" + m.EventName());
        // Removal has to come before the nested send. If the listener were still registered, Inner
        // would call it again and it would send Inner again without end.
        GameEvents::RemoveListener(self);
        GameEvents::Send("Inner");  // reaches every listener before the outer broadcast goes on
    });
    GameEvents::AddListener([&](const GameEventMessage& m) { heard.push_back("other:" + m.EventName()); });

    GameEvents::Send("Outer");
    GameEvents::Send("Later");
    // Outer reaches the self-removing listener, whose nested Inner goes to the other listener at
    // once. Only then does Outer reach that one, so Inner stands before Outer in its entries.
    EXPECT_EQ(heard, (std::vector<std::string>{"once:Outer", "other:Inner", "other:Outer", "other:Later"}));
}

TEST_F(GameEventsTest, AfterListenersHearEventsLastAndFailuresStayLocal) {
    // Registered first but expected last: the order argument outweighs the order of registration.
    GameEvents::AddListener([&](const GameEventMessage&) { heard.push_back("flow"); },
                            flow::ListenerOrder::AfterListeners);
    // Sits between the other two, so the test also shows that an exception does not stop the
    // broadcast. It is expected once in the log, as an Exception message.
    GameEvents::AddListener([&](const GameEventMessage&) { throw std::runtime_error("broken screen"); });
    GameEvents::AddListener([&](const GameEventMessage&) { heard.push_back("screen"); });

    std::vector<std::string> logged;
    engine::Application::LogMessageReceived().Add([&](const std::string& m, const std::string&, engine::LogType t) {
        if (t == engine::LogType::Exception) logged.push_back(m);
    });
    GameEvents::Send("GoItemsList");
    EXPECT_EQ(heard, (std::vector<std::string>{"screen", "flow"}));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("broken screen"), std::string::npos);
}

TEST_F(GameEventsTest, AListenerBoundAsADisposableEndsWithIt) {
    auto listener = GameEvents::Listen([&](const GameEventMessage& m) { heard.push_back(m.EventName()); });
    GameEvents::Send("A");
    listener->Dispose();
    EXPECT_TRUE(listener->IsDisposed());
    GameEvents::Send("B");
    EXPECT_EQ(heard, (std::vector<std::string>{"A"}));
    EXPECT_EQ(GameEvents::ListenerCount(), 0u);
}

TEST(GameEventsRuns, ANewEngineRunStartsWithoutListenersAndIgnoresOldHandles) {
    int oldCalls = 0, newCalls = 0;
    GameEvents::Handle stale = 0;
    {
        TestEngine first;
        // The handle is kept beyond the engine that issued it, to be used against the next one.
        stale = GameEvents::AddListener([&](const GameEventMessage&) { ++oldCalls; });
    }
    TestEngine second;
    GameEvents::Send("A");
    EXPECT_EQ(oldCalls, 0);
    EXPECT_EQ(GameEvents::ListenerCount(), 0u);

    GameEvents::AddListener([&](const GameEventMessage&) { ++newCalls; });
    // If handles could repeat between runs, this call might remove the new listener and newCalls
    // would stay 0.
    GameEvents::RemoveListener(stale);  // the first run's handle: names nothing here
    GameEvents::Send("B");
    EXPECT_EQ(newCalls, 1);
}

}  // namespace
}  // namespace vtest
