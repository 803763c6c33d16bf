/*
 * Exercises the bridge that turns text messages sent to a named scene object into typed commands.
 * Instance() creates the object on its first call, SendMessageTo finds it by name, and the bridge
 * runs the command that belongs to the message. The subscribers append to one list, so the final
 * comparison checks both the payloads and their order.
 */
#include "app/ExternalServices/PromoSDK/VelInAppBrowserBridge.h"

#include "engine/SceneObject.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

namespace vtest {
namespace {

using Vellor::ExternalServices::PromoSDK::VelInAppBrowserBridge;

class VelInAppBrowserBridgeTest : public FrameFixture {};

TEST_F(VelInAppBrowserBridgeTest, TheFirstReadMakesOneHiddenPersistentObjectOfTheMessageName) {
    VelInAppBrowserBridge* bridge = VelInAppBrowserBridge::Instance();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(VelInAppBrowserBridge::Instance(), bridge);
    EXPECT_EQ(bridge->Owner()->Name(), "InAppBrowserBridge");
    EXPECT_TRUE(bridge->Owner()->HiddenInHierarchy());
    EXPECT_TRUE(bridge->Owner()->Persistent());
    // The lookup by name must reach this same object, because messages are addressed by that name
    // alone.
    EXPECT_EQ(engine::SceneObject::Find("InAppBrowserBridge"), bridge->Owner());
}

TEST_F(VelInAppBrowserBridgeTest, MessagesFireTheirCommands) {
    VelInAppBrowserBridge* bridge = VelInAppBrowserBridge::Instance();
    std::vector<std::string> seen;
    bridge->onBrowserFinishedLoading.Subscribe([&](const std::string& url) { seen.push_back("loaded " + url); });
    bridge->onBrowserFinishedLoadingWithError.Subscribe(
        [&](const std::pair<std::string, std::string>& e) { seen.push_back("error " + e.first + " | " + e.second); });
    bridge->onBrowserClosed.Subscribe([&](rx::Unit) { seen.push_back("closed"); });
    bridge->onAndroidBackButtonPressed.Subscribe([&](rx::Unit) { seen.push_back("back"); });
    bridge->onJSCallback.Subscribe([&](const std::string& text) { seen.push_back("js " + text); });

    auto send = [](const char* message, std::optional<std::string> argument = std::nullopt) {
        return engine::SceneObject::SendMessageTo("InAppBrowserBridge", message, std::move(argument));
    };
    EXPECT_TRUE(send("OnBrowserFinishedLoading", "https://p.example/a?x=1"));
    EXPECT_TRUE(send("OnBrowserFinishedLoadingWithError", "a,b"));
    // Only the first two parts are used: "a,b,c" gives "a" and "b", and "c" is dropped.
    EXPECT_TRUE(send("OnBrowserFinishedLoadingWithError", "a,b,c"));
    // Without a comma the whole text becomes the first part and the second stays empty.
    EXPECT_TRUE(send("OnBrowserFinishedLoadingWithError", "no comma"));
    EXPECT_TRUE(send("OnBrowserClosed"));
    EXPECT_TRUE(send("OnAndroidBackButtonPressed"));
    EXPECT_TRUE(send("OnBrowserJSCallback", "hello"));
    // A message without a handler returns false and adds nothing to the list.
    EXPECT_FALSE(send("OnSomethingElse"));
    EXPECT_EQ(seen, (std::vector<std::string>{"loaded https://p.example/a?x=1", "error a | b", "error a | b",
                                              "error no comma | ", "closed", "back", "js hello"}));
}

}  // namespace
}  // namespace vtest
