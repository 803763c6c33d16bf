/*
 * Plays an ad network on the desktop: loads are timers, fills are random draws, and ads are plain
 * shapes on an overlay canvas. StartLoad sets a due time, Tick finishes the loads that are due in
 * the Update phase, and FinishLoad draws the outcome and may start the next load. Show and
 * CloseInterstitial change the visibility state, and the drawing beside them is optional. Outcomes
 * leave through DeliverInterstitial and DeliverBanner, which queue them for one callback thread,
 * so a receiver is not called from inside the operation that caused the callback. Initialize must
 * come before Cache or Show can have an effect on an ad.
 */
#include "platform/ads/SimulatedAdMediation.h"

#include "engine/Engine.h"
#include "engine/FrameDemand.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Tasks.h"
#include "engine/Time.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

// ---------------------------------------------------------------------------------------
// The callback thread
// ---------------------------------------------------------------------------------------

// Runs posted callbacks one at a time, in posting order. The receivers are read and called
// under `receiverMutex`, so that once a Set...Callbacks call has returned, the receiver it
// replaced is not being called and will not be called again. Callbacks still queued when
// the SDK goes are dropped.
struct SimulatedAdMediation::Delivery {
    // Guards the queue and the stopping flag.
    std::mutex queueMutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;

    // Separate from queueMutex because it is held for the whole length of a receiver's callback;
    // with one mutex, the main thread could not post while a receiver runs.
    std::mutex receiverMutex;
    IInterstitialCallbacks* interstitialReceiver = nullptr;
    IBannerCallbacks* bannerReceiver = nullptr;

    // Declared last so that the mutexes, the queue and the receivers exist before Run starts using
    // them.
    std::thread thread;

    Delivery() : thread([this] { Run(); }) {}
    // A callback already running is finished by the join; those still queued are dropped. Each
    // dropped call had its Begin in Post, so it gets its End here. With three calls queued at the
    // stop, three Ends follow.
    ~Delivery() {
        std::size_t dropped = 0;
        {
            std::lock_guard lock(queueMutex);
            stopping = true;
            // Counted under the same lock that sets the flag: Run takes nothing more from the
            // queue once it sees the flag, so the number stays right.
            dropped = queue.size();
        }
        wake.notify_all();
        thread.join();
        while (dropped-- > 0) engine::OutsideWork::End();
    }

    // Each queued call is outside work until it has run (and so posted its hand-off).
    void Post(std::function<void()> call) {
        // Begun before the call is queued; otherwise the thread could run it and reach End ahead
        // of its Begin.
        engine::OutsideWork::Begin();
        {
            std::lock_guard lock(queueMutex);
            queue.push_back(std::move(call));
        }
        wake.notify_one();
    }

    void Run() {
        for (;;) {
            std::function<void()> call;
            {
                std::unique_lock lock(queueMutex);
                // The condition is tested before sleeping as well, so a call posted while the
                // thread was busy is not missed.
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (stopping) return;
                // Moved out so that the call runs without queueMutex, and others can post
                // meanwhile.
                call = std::move(queue.front());
                queue.pop_front();
            }
            call();
            engine::OutsideWork::End();
        }
    }
};

// ---------------------------------------------------------------------------------------
// The canvas objects
// ---------------------------------------------------------------------------------------

namespace {

constexpr int OVERLAY_SORTING_ORDER = 30000;  // above every canvas of the application
constexpr engine::Color BANNER_COLOR{1.0f, 0.84f, 0.25f, 1.0f};
constexpr engine::Color INTERSTITIAL_COLOR{0.08f, 0.09f, 0.12f, 0.97f};
constexpr engine::Color CLOSE_COLOR{0.9f, 0.9f, 0.9f, 1.0f};
constexpr engine::Color DARK_TEXT{0.1f, 0.1f, 0.1f, 1.0f};
constexpr engine::Color LIGHT_TEXT{1.0f, 1.0f, 1.0f, 1.0f};

// Anchors at opposite corners with no extra size make the object fill its parent and follow the
// parent's size.
void Stretch(ui::RectTransform* rt) {
    rt->AnchorMin({0, 0});
    rt->AnchorMax({1, 1});
    rt->SizeDelta({0, 0});
    rt->AnchoredPosition({0, 0});
}

ui::Label* AddCentredLabel(engine::SceneObject* parent, const char* text, float fontSize, engine::Color color) {
    auto* object = ui::CreateUiObject("Label", parent->GetTransform());
    Stretch(ui::RectOf(object));
    auto* label = object->AddComponent<ui::Label>();
    label->Text(text);
    label->FontSize(fontSize);
    label->Alignment(ui::TextAnchor::MiddleCenter);
    label->Color(color);
    // The label covers its whole parent, so it must not take the pointer from the image or button
    // behind it.
    label->RaycastTarget(false);
    return label;
}

void DestroyIfAlive(const engine::Ref<engine::SceneObject>& object) {
    if (object.IsAlive()) engine::Destroy(object.Get());
}

}  // namespace

// The drawn side of the ads. The references do not keep their objects alive, so each use checks
// them first: a scene change may have taken the objects.
class SimulatedAdMediation::Screen {
public:
    ~Screen() {
        HideInterstitial();
        HideBanner();
        DestroyIfAlive(root);
    }

    // The strip is anchored along the bottom edge with its pivot there, so it spans the full width
    // and a change of height moves only its top edge.
    void ShowBanner(float heightPixels) {
        HideBanner();
        engine::SceneObject* canvas = Root();
        auto* strip = ui::CreateUiObject("TestBanner", canvas->GetTransform());
        auto* rt = ui::RectOf(strip);
        rt->AnchorMin({0, 0});
        rt->AnchorMax({1, 0});
        rt->Pivot({0.5f, 0});
        rt->AnchoredPosition({0, 0});
        strip->AddComponent<ui::Image>()->Color(BANNER_COLOR);
        // The font size of 1 is a placeholder; ResizeBanner sets the real one from the height.
        bannerLabel = AddCentredLabel(strip, "Test banner", 1, DARK_TEXT);
        // Must be set before ResizeBanner, which finds the strip and the label through these
        // members.
        banner = strip;
        ResizeBanner(heightPixels);
    }

    // Keeps the strip `heightPixels` high on screen, whatever the overlay's scale is now.
    void ResizeBanner(float heightPixels) {
        engine::SceneObject* strip = Live(banner);
        if (!strip) return;
        float scale = Root()->GetComponent<ui::Canvas>()->ScaleFactor();
        // Converts pixels to canvas units: 150 pixels at a scale of 1.5 make 100 units, and a
        // label size of 40. A scale that is not positive counts as 1, which avoids dividing by
        // zero, and a negative height counts as 0.
        float height = std::max(0.0f, heightPixels) / (scale > 0 ? scale : 1.0f);
        auto* rt = ui::RectOf(strip);
        // Tick calls this in each update while a banner shows, so an unchanged height leaves the
        // layout alone.
        if (rt->SizeDelta().y == height) return;
        rt->SizeDelta({0, height});
        if (ui::Label* label = bannerLabel.Get()) label->FontSize(std::max(1.0f, height * 0.4f));
    }

    void HideBanner() {
        DestroyIfAlive(banner);
        banner.Reset();
        bannerLabel.Reset();
    }

    void ShowInterstitial(std::function<void()> onClose) {
        HideInterstitial();
        engine::SceneObject* canvas = Root();
        auto* panel = ui::CreateUiObject("TestInterstitial", canvas->GetTransform());
        Stretch(ui::RectOf(panel));
        panel->AddComponent<ui::Image>()->Color(INTERSTITIAL_COLOR);  // takes every click under it
        AddCentredLabel(panel, "Test interstitial", 64, LIGHT_TEXT);

        auto* close = ui::CreateUiObject("Close", panel->GetTransform());
        auto* rt = ui::RectOf(close);
        // Anchors and pivot all sit at the top right corner, so the offset below keeps the button
        // 40 units in from both edges at any screen size.
        rt->AnchorMin({1, 1});
        rt->AnchorMax({1, 1});
        rt->Pivot({1, 1});
        rt->SizeDelta({240, 120});
        rt->AnchoredPosition({-40, -40});
        auto* image = close->AddComponent<ui::Image>();
        image->Color(CLOSE_COLOR);
        auto* button = close->AddComponent<ui::Button>();
        button->TargetGraphic(image);
        AddCentredLabel(close, "Close", 48, DARK_TEXT);
        // The handle is kept because HideInterstitial needs it to take the handler off again.
        closeHandle = button->OnClick().Add(std::move(onClose));

        interstitial = panel;
        closeButton = button;
    }

    void HideInterstitial() {
        // The handler goes with the button: no click reaches the SDK after this.
        if (auto* button = closeButton.Get()) button->OnClick().Remove(closeHandle);
        closeButton.Reset();
        DestroyIfAlive(interstitial);
        interstitial.Reset();
    }

    engine::SceneObject* Banner() const { return Live(banner); }
    engine::SceneObject* Interstitial() const { return Live(interstitial); }
    // A button whose destruction has been asked for counts as gone, even while its reference still
    // reaches it.
    engine::SceneObject* CloseButton() const {
        ui::Button* button = closeButton.Get();
        return button && !button->IsDestroyRequested() ? button->Owner() : nullptr;
    }

private:
    static engine::SceneObject* Live(const engine::Ref<engine::SceneObject>& object) {
        return object.IsAlive() ? object.Get() : nullptr;
    }

    // The overlay canvas, made on first use and again if a scene change took it.
    engine::SceneObject* Root() {
        if (root.IsAlive()) return root.Get();
        auto* object = ui::CreateUiObject("SimulatedAds");
        object->AddComponent<ui::Canvas>()->SortingOrder(OVERLAY_SORTING_ORDER);
        object->MarkPersistent();
        root = object;
        return object;
    }

    engine::Ref<engine::SceneObject> root, banner, interstitial;
    engine::Ref<ui::Button> closeButton;
    engine::Ref<ui::Label> bannerLabel;
    engine::Event<>::Handle closeHandle = 0;
};

// ---------------------------------------------------------------------------------------
// The SDK
// ---------------------------------------------------------------------------------------

SimulatedAdMediation::SimulatedAdMediation(SimulatedAdOptions opts)
    : options(opts), delivery(std::make_unique<Delivery>()) {
    engine::Engine& engine = engine::Engine::Current();
    // The engine and its run number are kept so that the destructor can tell whether the hooks
    // still belong to a live run.
    hookEngine = &engine;
    hookRun = engine::Engine::RunId();
    // Capturing `this` is safe: the destructor removes the hook while the engine still runs,
    // and a stopped engine calls no hooks.
    hookId = engine.AddPhaseHook(engine::FramePhase::Update, [this] { Tick(); });
    // Escape closes the ad as the Close button does. It is read in the Input phase and taken only
    // while an interstitial shows; at other times the key is left for the application.
    keyHookId = engine.AddPhaseHook(engine::FramePhase::Input, [this] {
        if (!interstitialVisible || !engine::Input::GetKeyDown(engine::KeyCode::Escape)) return;
        engine::Input::TakeKey(engine::KeyCode::Escape);
        CloseInterstitial();
    });
    if (options.drawOnCanvas == DrawOnCanvas::Yes) screen = std::make_unique<Screen>();
}

SimulatedAdMediation::~SimulatedAdMediation() {
    // The address alone is not enough, since a later engine may sit at the same one; the run
    // number tells them apart. Without a match, the stored pointer is not used.
    if (engine::Engine::TryCurrent() == hookEngine && engine::Engine::RunId() == hookRun) {
        hookEngine->RemovePhaseHook(hookId);
        hookEngine->RemovePhaseHook(keyHookId);
    }
}

void SimulatedAdMediation::Initialize(const std::string& appKey, AdTypes types, bool hasConsent) {
    // Nothing is stored in this case, so an SDK that was not initialised stays so: CanShow keeps
    // answering false and Cache does nothing.
    if (appKey.empty()) {
        engine::LogWarning("simulated ads: initialise without an application key is ignored");
        return;
    }
    configuration.initialized = true;
    configuration.hasConsent = hasConsent;
    configuration.initializedTypes = types;
    engine::LogInfo(std::string("simulated ads: initialised for ") + AdTypesText(types) +
                    (hasConsent ? ", with consent" : ", without consent"));
    // A requested type without automatic caching loads nothing here; a later Cache call can start
    // it.
    for (AdType type : {AdType::Interstitial, AdType::BannerBottom})
        if (types.Has(type) && Slot(type).autoCache) StartLoad(type);
}

void SimulatedAdMediation::UpdateConsent(bool hasConsent) {
    configuration.hasConsent = hasConsent;
    engine::LogInfo(std::string("simulated ads: consent updated, ") +
                    (hasConsent ? "personalised ads allowed" : "personalised ads not allowed"));
}

void SimulatedAdMediation::SetBannerCallbacks(IBannerCallbacks* receiver) {
    // Waits for a callback in progress to end, which is what lets the caller destroy the old
    // receiver afterwards. The mutex is not recursive, so a receiver must not call this from its
    // own callback.
    std::lock_guard lock(delivery->receiverMutex);
    delivery->bannerReceiver = receiver;
}

void SimulatedAdMediation::SetInterstitialCallbacks(IInterstitialCallbacks* receiver) {
    std::lock_guard lock(delivery->receiverMutex);
    delivery->interstitialReceiver = receiver;
}

bool SimulatedAdMediation::CanShow(AdType type) {
    if (!configuration.initialized || !configuration.initializedTypes.Has(type)) return false;
    if (type == AdType::BannerBottom) return true;
    if (interstitialVisible) return false;
    // The first interstitial is exempt from the cap. After that the time counts from when the last
    // one was shown, not closed: with a cap of 30 seconds, one shown at second 100 holds back the
    // next until second 130.
    return !interstitialShownOnce || engine::Time::UnscaledNow() - lastInterstitialAt >= options.interstitialCap;
}

bool SimulatedAdMediation::Show(AdType type) {
    if (type == AdType::BannerBottom) {
        if (bannerVisible) return true;  // already on screen: nothing new to report
        // A refusal is told twice: by the return value now and by the callback later on the
        // callback thread.
        if (!CanShow(type) || !banner.loaded) {
            DeliverBanner([](IBannerCallbacks& r) { r.OnBannerShowFailed(); });
            return false;
        }
        // The banner stays loaded after it is shown, unlike an interstitial, so it can be hidden
        // and shown again without a new load.
        bannerVisible = true;
        if (screen) screen->ShowBanner(BannerHeightPixels());
        DeliverBanner([](IBannerCallbacks& r) { r.OnBannerShown(); });
        return true;
    }

    if (!CanShow(type) || !interstitial.loaded) {
        DeliverInterstitial([](IInterstitialCallbacks& r) { r.OnInterstitialShowFailed(); });
        return false;
    }
    // An interstitial is used up by one showing. The flag has to be cleared before the StartLoad
    // below, which does nothing while a full ad is loaded.
    interstitial.loaded = false;
    interstitial.precache = false;
    interstitialVisible = true;
    interstitialShownOnce = true;
    lastInterstitialAt = engine::Time::UnscaledNow();
    // Safe: the screen, and with it the button's handler, goes before the SDK.
    if (screen) screen->ShowInterstitial([this] { CloseInterstitial(); });
    DeliverInterstitial([](IInterstitialCallbacks& r) { r.OnInterstitialShown(); });
    // StartLoad only sets a due time, so the shown callback is queued ahead of the loaded callback
    // of the next ad.
    if (interstitial.autoCache) StartLoad(AdType::Interstitial);
    return true;
}

void SimulatedAdMediation::CloseInterstitial() {
    // The button and the Escape key both lead here; the check gives one closed callback for each
    // showing.
    if (!interstitialVisible) return;
    interstitialVisible = false;
    if (screen) screen->HideInterstitial();
    DeliverInterstitial([](IInterstitialCallbacks& r) { r.OnInterstitialClosed(); });
}

void SimulatedAdMediation::Cache(AdType type) {
    if (configuration.initialized && configuration.initializedTypes.Has(type)) StartLoad(type);
}

// Sends no callback, as the banner interface has none for hiding. The ad stays loaded.
void SimulatedAdMediation::HideBanner() {
    bannerVisible = false;
    if (screen) screen->HideBanner();
}

engine::SceneObject* SimulatedAdMediation::BannerObject() const { return screen ? screen->Banner() : nullptr; }
engine::SceneObject* SimulatedAdMediation::InterstitialObject() const {
    return screen ? screen->Interstitial() : nullptr;
}
engine::SceneObject* SimulatedAdMediation::CloseButtonObject() const {
    return screen ? screen->CloseButton() : nullptr;
}

void SimulatedAdMediation::StartLoad(AdType type) {
    TypeSlot& slot = Slot(type);
    // One load at a time per type; a loaded full ad is kept until it is shown.
    if (slot.loading || (slot.loaded && !slot.precache)) return;
    slot.loading = true;
    // Nothing waits here; Tick finishes the load in the first update at or after this time. A
    // precache ad already in the slot can still be shown until then.
    slot.readyAt = engine::Time::UnscaledNow() + options.loadDelay;
}

float SimulatedAdMediation::BannerHeightPixels() const {
    // The function, when given, wins over the fixed number and is asked afresh each time, so the
    // height can change while the banner shows.
    return options.bannerHeight ? options.bannerHeight() : static_cast<float>(options.bannerHeightPixels);
}

void SimulatedAdMediation::Tick() {
    engine::Micros now = engine::Time::UnscaledNow();
    for (AdType type : {AdType::Interstitial, AdType::BannerBottom}) {
        if (Slot(type).loading && now >= Slot(type).readyAt) FinishLoad(type);
        // Tested again rather than in an else, because FinishLoad may have started another load.
        // The request makes sure that a frame is due at the new time. Each type finishes at most
        // one load per update, so a zero delay cannot loop here.
        if (Slot(type).loading) engine::FrameDemand::At(Slot(type).readyAt, engine::TimeBase::Unscaled);
    }
    // The height or the canvas scale may have changed since the last update.
    if (bannerVisible && screen) screen->ResizeBanner(BannerHeightPixels());
}

void SimulatedAdMediation::FinishLoad(AdType type) {
    TypeSlot& slot = Slot(type);
    slot.loading = false;
    // With a fill rate of 0.9, a draw of 0.5 fills the slot and a draw of 0.95 fails. The precache
    // share is applied to a second draw, made only when the slot was filled.
    bool filled = engine::Random::Value() < options.fillRate;
    if (filled) {
        bool precache = engine::Random::Value() < options.precacheShare;
        slot.loaded = true;
        slot.precache = precache;
        if (type == AdType::Interstitial) {
            DeliverInterstitial([precache](IInterstitialCallbacks& r) { r.OnInterstitialLoaded(precache); });
        } else {
            // Read and rounded here, on the main thread, and captured by value, so that the
            // callback thread does not call the height function. A height of 149.6 is reported as
            // 150.
            int height = static_cast<int>(std::lround(BannerHeightPixels()));
            DeliverBanner([height, precache](IBannerCallbacks& r) { r.OnBannerLoaded(height, precache); });
        }
        // A precache ad stands in until a full one has loaded.
        if (precache && slot.autoCache) StartLoad(type);
        return;
    }
    // A banner on screen (a precache stand-in waiting for its full ad) stays there when the
    // load behind it fails: reporting that failure would tell the application that no banner
    // shows, and it would give its band back while the strip still covers the bottom.
    if (type == AdType::Interstitial)
        DeliverInterstitial([](IInterstitialCallbacks& r) { r.OnInterstitialFailedToLoad(); });
    else if (!bannerVisible)
        DeliverBanner([](IBannerCallbacks& r) { r.OnBannerFailedToLoad(); });
    if (slot.autoCache) StartLoad(type);
}

// The receiver is looked up when the call runs, not when it is queued: one registered in between
// gets the call, and with none registered the call is dropped.
void SimulatedAdMediation::DeliverInterstitial(std::function<void(IInterstitialCallbacks&)> call) {
    Delivery* d = delivery.get();  // outlives every call it runs: its thread is joined in its destructor
    d->Post([d, call = std::move(call)] {
        std::lock_guard lock(d->receiverMutex);
        if (d->interstitialReceiver) call(*d->interstitialReceiver);
    });
}

// Shares the queue with DeliverInterstitial, so banner and interstitial callbacks keep the order
// in which they were posted.
void SimulatedAdMediation::DeliverBanner(std::function<void(IBannerCallbacks&)> call) {
    Delivery* d = delivery.get();
    d->Post([d, call = std::move(call)] {
        std::lock_guard lock(d->receiverMutex);
        if (d->bannerReceiver) call(*d->bannerReceiver);
    });
}

}  // namespace platform
