/*
 * Takes named messages sent by the in-app browser and fires the matching reactive command for each
 * name it knows. A name it does not know makes it return false and fires nothing.
 */
#include "app/ExternalServices/PromoSDK/VelInAppBrowserBridge.h"

#include "platform/browser/InAppBrowser.h"

namespace Vellor::ExternalServices::PromoSDK {

void VelInAppBrowserBridge::OnCreate() {
    // The base goes first because it may ask for this object's destruction; the check below reads
    // that outcome before the object takes the bridge's name.
    PersistentSingleton::OnCreate();
    if (IsDestroyRequested() || Owner()->IsDestroyRequested()) return;  // a duplicate: it goes
    Owner()->Name(platform::BROWSER_BRIDGE_OBJECT);
    Owner()->HiddenInHierarchy(true);
}

std::pair<std::string, std::string> VelInAppBrowserBridge::SplitUrlAndError(std::string_view urlAndError) {
    std::size_t first = urlAndError.find(',');
    if (first == std::string_view::npos) return {std::string(urlAndError), std::string()};
    // For "a,b,c" rest is "b,c" and the inner find gives 1, so "b" is kept. For "a,b" it finds no
    // comma, and substr then takes all of rest.
    std::string_view rest = urlAndError.substr(first + 1);
    return {std::string(urlAndError.substr(0, first)), std::string(rest.substr(0, rest.find(',')))};
}

bool VelInAppBrowserBridge::ReceiveMessage(std::string_view name, const std::optional<std::string>& argument) {
    const std::string text = argument.value_or("");
    if (name == platform::MESSAGE_BROWSER_JS_CALLBACK) onJSCallback.Execute(text);
    else if (name == platform::MESSAGE_BROWSER_FINISHED_LOADING) onBrowserFinishedLoading.Execute(text);
    else if (name == platform::MESSAGE_BROWSER_FINISHED_LOADING_WITH_ERROR)
        onBrowserFinishedLoadingWithError.Execute(SplitUrlAndError(text));
    else if (name == platform::MESSAGE_BROWSER_CLOSED) onBrowserClosed.Execute();
    else if (name == platform::MESSAGE_ANDROID_BACK_BUTTON_PRESSED) onAndroidBackButtonPressed.Execute();
    else return false;
    return true;
}

}  // namespace Vellor::ExternalServices::PromoSDK
