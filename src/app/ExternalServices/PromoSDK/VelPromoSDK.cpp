/*
 * Fetches one JSON document, applies the values it accepts to this object, the language resolver
 * and the pacing settings, and opens the promotion page the document names. InitAsObservable
 * schedules the work for the next frame; Fetch starts the transfer beside a timer, and the first
 * of the two to end calls Finish, which completes the stream. ApplyDocument judges each value
 * separately, so one refused value does not stop the rest. Subscriptions are registered through
 * Keep, and callbacks that use the object first test a weak copy of alive. OpenBrowser opens a
 * page only once a document has supplied an address.
 */
#include "app/ExternalServices/PromoSDK/VelPromoSDK.h"

#include "app/AppSettings.h"
#include "app/Contents/ResolverShowByLanguageCode.h"
#include "app/ExternalServices/AppSettingsServices.h"
#include "app/ExternalServices/PromoSDK/VelInAppBrowserBridge.h"
#include "app/ExternalServices/Services.h"
#include "engine/Http.h"
#include "engine/Log.h"
#include "rx/Rx.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace Vellor::ExternalServices::PromoSDK {

namespace {

constexpr const char* JSON_KEY_NEEDSHOWPAGE = "needShowPage";
constexpr const char* JSON_KEY_URL = "urlAndroid";
constexpr const char* JSON_KEY_PORTRAIT = "portrait";
constexpr const char* JSON_KEY_LANGUAGES = "languages";
constexpr const char* JSON_KEY_COUNTTRANSITIONTOADS = "countToAds";
constexpr const char* JSON_KEY_DELAYADS = "delayAds";

// How much of a refused value the log shows: enough to recognise it, never a whole document.
constexpr std::size_t REFUSED_VALUE_SHOWN = 40;

// One log line per refused value: the field, the value (shortened, control characters as
// '?') and why.
void Refuse(const char* key, std::string_view value, const std::string& why) {
    std::string shown;
    for (std::size_t i = 0; i < value.size() && shown.size() < REFUSED_VALUE_SHOWN; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        shown.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
    }
    // Not inside a UTF-8 sequence: step back to the start of a cut character.
    if (value.size() > shown.size()) {
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
        // The loop above removed the trailing continuation bytes; this removes their lead byte. A
        // multi-byte character at the end therefore goes whole: a two-byte one filling bytes 39
        // and 40 leaves 38 bytes before the dots.
        if (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0x80)) shown.pop_back();
        shown += "...";
    }
    engine::LogWarning(std::string("Promotion document: ") + key + " \"" + shown + "\" refused: " + why);
}

// The value's text form; none when the key is absent, its text is empty, or it is a list
// or an object (which no key of the document takes; refused).
std::optional<std::string> Text(const nlohmann::json& document, const char* key) {
    auto it = document.find(key);
    if (it == document.end() || it->is_null()) return std::nullopt;
    if (it->is_array() || it->is_object()) {
        Refuse(key, it->is_array() ? "[...]" : "{...}", it->is_array() ? "a list, not one value" : "an object, not one value");
        return std::nullopt;
    }
    // Strings, booleans and numbers all become text here, so 3 and "3" are read alike, as are true
    // and "true", and the parsers below deal with text only. A number keeps its JSON form: 3.0
    // becomes "3.0", which ParseWhole refuses.
    std::string text;
    if (it->is_string()) text = it->get<std::string>();
    else if (it->is_boolean()) text = it->get<bool>() ? "true" : "false";
    else text = it->dump();
    if (text.empty()) return std::nullopt;
    return text;
}

// The result is a view into the caller's characters and must not outlive them. Text made only of
// blanks comes back empty.
std::string_view Trim(std::string_view text) {
    // Without the cast, a byte above 0x7F could reach isspace as a negative number, for which its
    // behaviour is undefined.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// "true" / "false" in any letter case, blanks around allowed.
std::optional<bool> ParseBool(std::string_view text) {
    std::string lower(Trim(text));
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "true") return true;
    if (lower == "false") return false;
    return std::nullopt;
}

// A whole number in [min, max]; blanks around allowed.
std::optional<int> ParseWhole(std::string_view text, int min, int max) {
    text = Trim(text);
    // from_chars takes a leading minus but no plus, so "+3" is cut to "3" first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse has to use up the whole text: "3.0" stops at the point and "12abc" at the a, so
    // both give no value. Digits too many for long long come back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // The comparison is done in long long, so a number beyond the range of int is turned away here
    // before the narrowing cast.
    if (value < min || value > max) return std::nullopt;
    return static_cast<int>(value);
}

// Pieces are neither trimmed nor skipped: "a,,b" gives "a", "" and "b", and "a, b" gives "a" and "
// b". Text without a comma comes back as one piece, so the result has at least one element.
std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        pieces.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return pieces;
        start = comma + 1;
    }
}

// The application identifier as one path segment.
std::string PathSegment(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte on the lower-cased text, so a UTF-8 character becomes several escapes. A
    // slash is escaped too and cannot add a path level.
    for (unsigned char c : text) {
        c = static_cast<unsigned char>(std::tolower(c));
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High half of the byte first, then the low half: a space is 0x20, so 2 and 0 give
            // "%20".
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        }
    }
    return out;
}

// The switch has no default label, so a compiler that checks enum switches can point out a new
// enumerator. The return after it covers values outside the list.
const char* OrientationName(engine::ScreenOrientation orientation) {
    switch (orientation) {
    case engine::ScreenOrientation::Portrait: return "Portrait";
    case engine::ScreenOrientation::PortraitUpsideDown: return "PortraitUpsideDown";
    case engine::ScreenOrientation::LandscapeLeft: return "LandscapeLeft";
    case engine::ScreenOrientation::LandscapeRight: return "LandscapeRight";
    case engine::ScreenOrientation::AutoRotation: return "AutoRotation";
    }
    return "?";
}

}  // namespace

VelPromoSDK::VelPromoSDK() {
    displayOptions.backButtonText = "Back in Game";
    displayOptions.barBackgroundColor = "#C0C0C0";
    displayOptions.textColor = "#FFFFFF";
    browserBridge = VelInAppBrowserBridge::Instance();
    // Read once, here: this is the orientation that comes back after the promotion page. A change
    // the application makes later is not picked up, so construct the service when the normal
    // orientation is already set.
    screenOrientationApp = engine::Application::Orientation();
}

VelPromoSDK::~VelPromoSDK() {
    // alive goes first, so a callback set off by the cancelling or disposing below finds its weak
    // pointer expired and returns before it uses this object.
    alive.reset();
    if (fetch) fetch->Cancel();
    subscriptions.Dispose();
}

void VelPromoSDK::Keep(const rx::Subscription& subscription) {
    // The subscription is tied to the bridge's scene object and to this service's own set, so the
    // end of either disposes it. When the bridge has gone, only the set holds it.
    if (VelInAppBrowserBridge* bridge = browserBridge.Get()) subscription.AddTo(bridge->Owner());
    subscriptions.Add(subscription);
}

std::int64_t VelPromoSDK::WindowsFileTime(std::chrono::system_clock::time_point time) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // The Unix epoch in file time: 11,644,473,600 seconds times 10,000,000 ticks. One second into
    // 1970 thus gives 116444736010000000. The sum relies on system_clock counting from the Unix
    // epoch.
    constexpr std::int64_t UNIX_EPOCH_AS_FILE_TIME = 116'444'736'000'000'000;
    return std::chrono::duration_cast<Ticks>(time.time_since_epoch()).count() + UNIX_EPOCH_AS_FILE_TIME;
}

std::string VelPromoSDK::JSON_URL() {
    std::string base = AppSettings::PromoEndpointBaseAddress();
    // An empty result tells Fetch that there is nothing to ask for.
    if (base.empty()) return {};
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Trailing slashes are gone by now, so the path begins with a single one. The v value follows
    // the clock, so a cache keyed by the address does not answer a later start with an earlier
    // document.
    return base + "/_sdk/json/" + PathSegment(engine::Application::Identifier()) + ".json?v=" +
           std::to_string(WindowsFileTime(std::chrono::system_clock::now()));
}

rx::Observable<VelPromoSDK*> VelPromoSDK::InitAsObservable() {
    if (initStream) return initStream;  // one fetch per run, whoever asks again
    std::weak_ptr<bool> live = alive;
    // `this` is alive while `live` is: the subscription goes with the service.
    Keep(rx::NextFrame().Subscribe([this, live](rx::Unit) {
        if (live.expired()) return;
        // The value goes out before Fetch. With no address Fetch completes the subject at once,
        // and a value sent after completion would reach nobody.
        subject.OnNext(this);
        Fetch();
    }));
    // Share lets several subscribers use one upstream subscription; Services takes this stream
    // twice, once for the value and once for its end.
    initStream = subject.AsObservable().DelayFrame(1).Share();
    return initStream;
}

// Reached when there is no address, when the transfer ends and when the time limit passes.
// Cancelling stops a transfer that lost to the timer, and the completion check keeps a repeated
// call from completing the subject twice.
void VelPromoSDK::Finish() {
    if (fetch) fetch->Cancel();
    if (!subject.IsCompleted()) subject.OnCompleted();
}

void VelPromoSDK::Fetch() {
    const std::string url = JSON_URL();
    if (url.empty()) {
        Finish();
        return;
    }
    const double limitSec = AppSettings::PromoFetchTimeLimitSec();
    const auto limit = std::chrono::duration_cast<engine::Micros>(std::chrono::duration<double>(limitSec));
    engine::HttpOptions options;
    options.totalTimeout = limit;
    // Connecting may not outlast the whole fetch; a shorter connect limit from the defaults stays.
    options.connectTimeout = std::min(options.connectTimeout, limit);
    options.maxBodyBytes = 64 * 1024;  // a handful of keys
    fetch = std::make_unique<engine::CancellationSource>();
    std::weak_ptr<bool> live = alive;
    engine::Http::Get(
        url,
        [this, live](engine::HttpResult result) {
            // An answer that arrives after the timer has completed the stream is dropped, so
            // settings do not change once the start has been reported as over.
            if (live.expired() || subject.IsCompleted()) return;
            if (result.ok) {
                if (!ApplyDocument(result.text)) engine::LogWarning("Promotion document is not a JSON object; ignored");
            } else {
                engine::LogWarning("Promotion document not fetched: " + result.error);
            }
            // Runs after ApplyDocument, so whoever waits for completion sees the new settings. It
            // runs after a failure too, because Services waits for this stream and a failed fetch
            // must not hold up the start.
            Finish();
        },
        fetch->Token(), options);
    // The engine's own limit, so that the start ends on time whatever the transfer does.
    Keep(rx::Timer(limit, rx::TimeKind::Unscaled).Subscribe([this, live](std::int64_t) {
        // The timer is not disposed when the transfer wins; this check then makes its tick do
        // nothing.
        if (live.expired() || subject.IsCompleted()) return;
        engine::LogWarning("Promotion document not fetched: time limit reached");
        Finish();
    }));
}

bool VelPromoSDK::ApplyDocument(std::string_view text) {
    // The last argument switches exceptions off, so malformed text yields a discarded value,
    // tested on the next line, instead of a throw.
    nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return false;

    // 1. The promotion page.
    std::optional<bool> showPage;
    // Two levels of absence: a missing key leaves showPage empty without a log line, while a value
    // that is present but unreadable also leaves it empty and is logged.
    if (auto needShowPage = Text(document, JSON_KEY_NEEDSHOWPAGE)) {
        showPage = ParseBool(*needShowPage);
        if (!showPage) Refuse(JSON_KEY_NEEDSHOWPAGE, *needShowPage, "not true or false");
    }
    auto url = Text(document, JSON_KEY_URL);
    if (url && !engine::Http::IsHttpUrl(*url)) {
        Refuse(JSON_KEY_URL, *url, "not an http or https address");
        // Cleared, so that the step below treats a refused address like an absent one.
        url.reset();
    }
    std::optional<bool> portrait;
    if (auto text = Text(document, JSON_KEY_PORTRAIT)) {
        portrait = ParseBool(*text);
        if (!portrait) Refuse(JSON_KEY_PORTRAIT, *text, "not true or false");
    }
    // The page needs both the switch and an accepted address. If either is missing, pageURL and
    // the orientation keep their values, and portrait has no effect.
    if (showPage.value_or(false) && url) {
        pageURL = *url;
        if (portrait)
            screenOrientationPromo = *portrait ? engine::ScreenOrientation::Portrait : engine::ScreenOrientation::LandscapeLeft;
        // An exact comparison: an application in LandscapeRight with portrait false gets
        // LandscapeLeft for the page, so switching is set up although both are landscape. Without
        // a portrait key the page keeps the Portrait default.
        if (screenOrientationApp != screenOrientationPromo) SetupOrientationSwitching();
    }
    // 2. The languages without extended content.
    if (auto languages = Text(document, JSON_KEY_LANGUAGES))
        Vellor::Contents::ResolverShowByLanguageCode::Instance()->LanguagesForOffContents(SplitAtCommas(*languages));
    // 3, 4. The interstitial pacing.
    if (auto count = Text(document, JSON_KEY_COUNTTRANSITIONTOADS)) {
        // Both ends of the range are accepted: a count of 10000 is applied, 10001 is refused and
        // the earlier pacing stays.
        if (auto value = ParseWhole(*count, AppSettings::ADS_PACING_MIN, COUNT_TO_ADS_MAX))
            AppSettings::Instance()->ADSCountTransitionForShowInterstitial(*value);
        else
            Refuse(JSON_KEY_COUNTTRANSITIONTOADS, *count,
                   "not a whole number from " + std::to_string(AppSettings::ADS_PACING_MIN) + " to " + std::to_string(COUNT_TO_ADS_MAX));
    }
    if (auto delay = Text(document, JSON_KEY_DELAYADS)) {
        // Zero is allowed here, and the upper end, 86400 seconds, is one day.
        if (auto value = ParseWhole(*delay, 0, DELAY_ADS_MAX_SEC))
            AppSettings::Instance()->ADSDelaySecBetwenShowInterstitial(*value);
        else
            Refuse(JSON_KEY_DELAYADS, *delay, "not a whole number of seconds from 0 to " + std::to_string(DELAY_ADS_MAX_SEC));
    }
    // True means that the text was a JSON object, even if some or all of its values were refused.
    return true;
}

void VelPromoSDK::SetupOrientationSwitching() {
    VelInAppBrowserBridge* bridge = browserBridge.Get();
    // The flag keeps a second ApplyDocument from adding a second set of subscriptions. The
    // callbacks read the orientation fields when they run, so they follow a later document without
    // subscribing again.
    if (orientationSwitching || !bridge) return;
    orientationSwitching = true;
    std::weak_ptr<bool> live = alive;
    Keep(bridge->onBrowserFinishedLoading.Subscribe([this, live](const std::string&) {
        if (live.expired()) return;
        engine::Application::Orientation(screenOrientationPromo);
        engine::LogInfo(std::string("Screen orientation ") + OrientationName(screenOrientationPromo) +
                        " while the promotion page shows");
    }));
    // Three signals restore the orientation: the page closing, the back button and the application
    // regaining focus. One closing can cause several of them, so the first acts and those in the
    // next 250 ms are dropped: with signals at 0, 100 and 300 ms, the first and the last pass.
    Keep(bridge->onBrowserClosed.AsObservable()
             .Merge(bridge->onAndroidBackButtonPressed.AsObservable())
             .Merge(rx::OnApplicationFocusAsObservable().Where([](bool gained) { return gained; }).AsUnitObservable())
             .ThrottleFirst(std::chrono::milliseconds(ORIENTATION_THROTTLE_MS))
             .Subscribe([this, live](rx::Unit) {
                 if (live.expired()) return;
                 engine::Application::Orientation(screenOrientationApp);
                 engine::LogInfo(std::string("Screen orientation ") + OrientationName(screenOrientationApp) +
                                 " again after the promotion page");
             }));
}

void VelPromoSDK::OpenBrowser(std::function<void()> onStartOpen, std::function<void()> onClosed) {
    VelInAppBrowserBridge* bridge = browserBridge.Get();
    // With no page to show, onClosed runs before this call returns and onStartOpen is not called,
    // so a caller can put its follow-up work in onClosed for both cases.
    if (pageURL.empty() || !bridge) {
        if (onClosed) onClosed();
        return;
    }
    if (onStartOpen) onStartOpen();
    // Subscribed before the open, so that no event of it can be missed.
    Keep(bridge->onBrowserClosed.AsObservable()
             .Merge(bridge->onBrowserFinishedLoadingWithError.AsUnitObservable())
             .Merge(rx::Timer(std::chrono::milliseconds(OPEN_BROWSER_LIMIT_MS), rx::TimeKind::Unscaled).AsUnitObservable())
             .Take(1)
             .Subscribe([onClosed = std::move(onClosed)](rx::Unit) {
                 // Runs at most once, for whichever comes first: closing, a load error or the
                 // limit of 6.66 seconds. After the limit the page may still be on screen, so
                 // onClosed is no proof that the user has left it.
                 if (onClosed) onClosed();
             }));
    Platform::InAppBrowser().Open(pageURL, displayOptions);
}

}  // namespace Vellor::ExternalServices::PromoSDK
