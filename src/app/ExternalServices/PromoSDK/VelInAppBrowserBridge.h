// VelInAppBrowserBridge: receives the in-app browser's page events, sent as named messages
// to the scene object "InAppBrowserBridge", and republishes them as reactive commands.
//
//     auto* bridge = VelInAppBrowserBridge::Instance();    // found, or made and named now
//     bridge->onBrowserFinishedLoading.Subscribe([](const std::string& url) { ... });
//
// "OnBrowserFinishedLoadingWithError" carries "address,error": it fires with the first two
// comma-separated pieces (later pieces are dropped; without a comma the error is empty).
//
// Threading: main thread only. Lifetime: a persistent singleton; its scene object is also the
// owner of the promotion configuration's subscriptions.
#pragma once

#include "app/PersistentSingleton.h"
#include "rx/Subjects.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Vellor::ExternalServices::PromoSDK {

class VelInAppBrowserBridge : public PersistentSingleton<VelInAppBrowserBridge> {
public:
    VelInAppBrowserBridge() : PersistentSingleton(engine::FrameUpdates::No) {}

    rx::ReactiveCommand<std::string> onJSCallback;
    rx::ReactiveCommand<std::string> onBrowserFinishedLoading;
    rx::ReactiveCommand<std::pair<std::string, std::string>> onBrowserFinishedLoadingWithError;
    rx::ReactiveCommand<> onBrowserClosed;
    rx::ReactiveCommand<> onAndroidBackButtonPressed;

    bool ReceiveMessage(std::string_view name, const std::optional<std::string>& argument) override;

    // ("a", "b") for "a,b" and "a,b,c"; ("a", "") for "a".
    static std::pair<std::string, std::string> SplitUrlAndError(std::string_view urlAndError);

protected:
    void OnCreate() override;
};

}  // namespace Vellor::ExternalServices::PromoSDK
