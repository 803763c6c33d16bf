/*
 * Works out whether extended content may be shown by looking the device's language identifier up
 * in a list; Instance() repeats the check on each call, so a pointer kept from earlier gives the
 * result of the last check.
 */
#include "app/Contents/ResolverShowByLanguageCode.h"

#include "engine/Device.h"
#include "engine/Engine.h"

#include <algorithm>

namespace Vellor::Contents {

ResolverShowByLanguageCode::ResolverShowByLanguageCode() = default;

ResolverShowByLanguageCode* ResolverShowByLanguageCode::Instance() {
    // One resolver per run of the application (tests start a new run per engine).
    static std::unique_ptr<ResolverShowByLanguageCode> instance;
    static std::uint64_t run = 0;
    if (!instance || run != engine::Engine::RunId()) {
        instance = std::make_unique<ResolverShowByLanguageCode>();
        run = engine::Engine::RunId();
    }
    instance->Check();
    return instance.get();
}

void ResolverShowByLanguageCode::LanguagesForOffContents(std::vector<std::string> languages) {
    _languagesForOffContent = std::move(languages);
    Check();
}

void ResolverShowByLanguageCode::Check() {
    std::optional<std::string> id = engine::Device::LanguageId();
    // A device without an identifier is allowed; "en_GB" with the default list gives false.
    isCanShow = !id || std::find(_languagesForOffContent.begin(), _languagesForOffContent.end(), *id) ==
                           _languagesForOffContent.end();
}

}  // namespace Vellor::Contents
