/*
 * Turns ad types and sets of them into text for logs and recorded calls.
 */
#include "platform/ads/AdMediation.h"

namespace platform {

const char* AdTypeName(AdType type) {
    switch (type) {
    case AdType::Interstitial: return "Interstitial";
    case AdType::BannerBottom: return "BannerBottom";
    }
    // Reached only by a value that is neither enumerator, such as one cast from an integer.
    return "?";
}

std::string AdTypesText(AdTypes types) {
    std::string text;
    for (AdType type : {AdType::Interstitial, AdType::BannerBottom}) {
        if (!types.Has(type)) continue;
        if (!text.empty()) text += '|';
        text += AdTypeName(type);
    }
    return text;
}

}  // namespace platform
