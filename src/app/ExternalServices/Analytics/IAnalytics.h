// The analytics service as the rest of the application sees it (through Services::Analytics),
// with the event names and the enumerations whose value names become parameter keys.
//
//     Services::Analytics()->Banner(AnalyticsNameEvents::BannerEvent::Show);
//     // reports "Banner" with the one parameter {"Show": "Appodeal"}
//
// Threading: main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace Vellor::ExternalServices::Analytics {

class AnalyticsNameEvents {
public:
    static constexpr const char* CRASH = "Crash";
    static constexpr const char* APP_EVENTS = "AppEvents";
    static constexpr const char* TRANSITION = "Transition";
    static constexpr const char* OPEN_PROMO = "OpenBrowser";
    static constexpr const char* INTERSTITIAL = "Interstitial";
    static constexpr const char* BANNER = "Banner";
    static constexpr const char* CONSENT = "Consent";
    static constexpr const char* SEARCH = "Search";
    static constexpr const char* BOOKMARK = "Bookmark";
    static constexpr const char* LINK = "Link";
    static constexpr const char* RESUME = "Resume";

    enum class AppEvent : std::int32_t { Start = 0, Leave = 1 };
    enum class TransitionDestination : std::int32_t { Section = 0, Content = 1 };
    enum class PromoSDKOpenType : std::int32_t { Auto = 0, MainMenu = 1 };
    enum class InterstitialEvent : std::int32_t { Call = 0, Skipped = 1, Finished = 2, Failed = 3, CantShow = 4 };
    enum class BannerEvent : std::int32_t { Show = 0, Failed = 1 };
    // A consent answer given again in the settings: personalised ads yes or no.
    enum class ConsentAnswer : std::int32_t { Yes = 0, No = 1 };
    // Where a followed link in a page's text leads: a page of the guide or a web address.
    enum class LinkDestination : std::int32_t { Page = 0, Web = 1 };

    // The value names, spelled as the parameter keys are ("Start", "CantShow", ...).
    static const char* Name(AppEvent value);
    static const char* Name(TransitionDestination value);
    static const char* Name(PromoSDKOpenType value);
    static const char* Name(InterstitialEvent value);
    static const char* Name(BannerEvent value);
    static const char* Name(ConsentAnswer value);
    static const char* Name(LinkDestination value);
};

class IAnalytics {
public:
    virtual ~IAnalytics() = default;
    virtual void AppEvent(AnalyticsNameEvents::AppEvent appEvent) = 0;
    virtual void Transition(AnalyticsNameEvents::TransitionDestination destination, const std::string& id) = 0;
    virtual void OpenPromo(AnalyticsNameEvents::PromoSDKOpenType type) = 0;
    virtual void Interstitial(AnalyticsNameEvents::InterstitialEvent interstitialEvent) = 0;
    virtual void Banner(AnalyticsNameEvents::BannerEvent bannerEvent) = 0;
    // The user changed their answer about personalised ads.
    virtual void Consent(AnalyticsNameEvents::ConsentAnswer answer) = 0;
    // The user switched usage statistics on or off (the answer is stored already). While
    // off, nothing at all reaches the analytics SDK; crash reports stay on the device.
    virtual void UsageStatistics(bool enabled) = 0;
    // A search ran (how many results; never the words), a result was opened (its item id).
    virtual void Search(int resultCount) = 0;
    virtual void SearchOpen(const std::string& id) = 0;
    // A page bookmarked (added true) or no longer.
    virtual void Bookmark(bool added, const std::string& id) = 0;
    // A link in a page's text was followed: to the item `target` or to the address `target`.
    virtual void Link(AnalyticsNameEvents::LinkDestination destination, const std::string& target) = 0;
    // The page open when the program last ended was opened again at the start (its item id).
    virtual void Resume(const std::string& id) = 0;
};

}  // namespace Vellor::ExternalServices::Analytics
