/*
 * Delivers page events to the bridge's scene object by message name and builds the one two-part
 * argument.
 */
#include "platform/browser/InAppBrowser.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"

#include <algorithm>

namespace platform {

bool SendBrowserEvent(std::string_view message, std::optional<std::string> argument) {
    if (engine::SceneObject::SendMessageTo(BROWSER_BRIDGE_OBJECT, message, std::move(argument))) return true;
    engine::LogInfo(std::string("in-app browser: nobody received ") + std::string(message));
    return false;
}

std::string BrowserErrorArgument(std::string_view url, std::string_view error) {
    std::string text(error);
    // With address U, the error "refused, code 7" gives "U,refused; code 7".
    std::replace(text.begin(), text.end(), ',', ';');
    return std::string(url) + "," + text;
}

}  // namespace platform
