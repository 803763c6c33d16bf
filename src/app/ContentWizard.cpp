#include "app/ContentWizard.h"

#include "app/ExternalServices/Advertisement/InterstitialActivator.h"
#include "app/UI/AppSettingsChat.h"
#include "app/UI/VelPopUpChat.h"

#include "app/AppSettings.h"
#include "app/ReadingPlace.h"
#include "app/EssentialExtensions.h"
#include "app/ObservableExtensions.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "flow/GameEvents.h"
#include "flow/MasterCanvas.h"
#include "flow/Popup.h"
#include "ui/Canvas.h"
#include "ui/Gestures.h"

#include <chrono>

using Vellor::Contents::ContentItem;
using Vellor::Contents::Item;
using Vellor::Contents::SectionItem;

namespace {

// The transition report of the current engine run.
struct HookState {
    std::uint64_t runId = 0;
    ContentWizard::TransitionReport report;
};

HookState& Hook() {
    static HookState current;
    if (current.runId != engine::Engine::RunId()) current = HookState{engine::Engine::RunId()};
    return current;
}

constexpr engine::Micros CLICK_WINDOW = std::chrono::milliseconds(ContentWizard::CLICK_THROTTLE_MS);
constexpr const char* WINDOW_TITLE = "Vellor";

}  // namespace

void ContentWizard::AnalyticsTransitionHook(TransitionReport report) { Hook().report = std::move(report); }

ContentWizard::ContentWizard() = default;

void ContentWizard::OnCreate() {
    PersistentSingleton::OnCreate();
    if (IsDestroyRequested() || Owner()->IsDestroyRequested()) return;  // a duplicate: it goes
    engine::Application::TargetFrameRate(TARGET_FRAME_RATE);
    TransitionState(true);  // nothing navigates until Init has run
    engine::Ref<ContentWizard> self(this);
    OnFinishShow.Take(1)
        .Subscribe([self](rx::Unit) {
            if (ContentWizard* wizard = self.Get()) wizard->Init();
        })
        .AddTo(this);
    SetupGestures();
}

void ContentWizard::SetupGestures() {
    gestureRecognizer = EssentialExtensions::GetOrAddComponent<ui::GestureRecognizer>(this);
    // No UI element under a touch keeps a gesture from being recognized: the picture popup's
    // pinch runs over UI elements.
    if (ui::GestureRecognizer* global = ui::GestureRecognizer::Instance())
        global->SetCaptureTest([](const engine::Touch&, engine::SceneObject*) -> std::optional<bool> { return false; });
}

void ContentWizard::Init() {
    engine::Ref<ContentWizard> self(this);

    // 1. The device back key: a popup on screen is hidden first; otherwise it is "GoBack".
    ObservableExtensions::InputHelper::KeyDownAsObservable(engine::KeyCode::Escape)
        .Where([self](const rx::Unit&) {
            ContentWizard* wizard = self.Get();
            return wizard && !wizard->transitionState && wizard->isCanGoBack;
        })
        .ThrottleFirst(CLICK_WINDOW)
        .Subscribe([self](rx::Unit) {
            ContentWizard* wizard = self.Get();
            if (!wizard) return;
            if (!flow::Popup::VisiblePopups().empty()) {
                flow::Popup::HideLastVisible();
                return;
            }
            flow::GameEventMessage back(AppSettings::EVENT_GO_BACK);
            wizard->OnGameEventMessage(&back);
        })
        .AddTo(this);

    // 2, 3. While a transition runs, no canvas group under the master canvas takes pointers.
    rx::ObserveEveryValueChanged([self] { return self.Get() ? self.Get()->transitionState : false; }, this)
        .Subscribe([self](bool locked) {
            for (ui::CanvasGroup* group : flow::MasterCanvas::CanvasGroups()) group->BlocksRaycasts(!locked);
            if (ContentWizard* wizard = self.Get()) wizard->pointersLocked = locked;
            engine::Input::HoldKeys(locked);
        })
        .AddTo(this);

    // The window's title names the item on top of the history; the main menu is the
    // application's own name.
    rx::ObserveEveryValueChanged(
        [self]() -> std::string {
            ContentWizard* wizard = self.Get();
            Vellor::Contents::Item* top = wizard && !wizard->stack.empty() ? wizard->stack.top().Get() : nullptr;
            return top ? top->Title : std::string();
        },
        this)
        .Subscribe([](const std::string& title) {
            engine::Application::Title(title.empty() ? std::string(WINDOW_TITLE) : title + " \u2014 " + WINDOW_TITLE);
        })
        .AddTo(this);

    // 4. Every game event. The listener is removed in OnDestroy, before the wizard goes.
    gameEventListener = flow::GameEvents::AddListener([self](const flow::GameEventMessage& msg) {
        if (ContentWizard* wizard = self.Get()) wizard->OnGameEventMessage(&msg);
    });
    listening = true;

    // 5. A screen has finished showing: the transition is over.
    OnFinishShow
        .Subscribe([self](rx::Unit) {
            if (ContentWizard* wizard = self.Get()) wizard->TransitionState(false);
        })
        .AddTo(this);

    // 6. Item clicks.
    OnBtnClick
        .Where([self](const engine::Ref<Item>&) {
            ContentWizard* wizard = self.Get();
            return wizard && !wizard->transitionState;
        })
        .ThrottleFirst(CLICK_WINDOW)
        .Subscribe([self](const engine::Ref<Item>& clicked) {
            ContentWizard* wizard = self.Get();
            if (!wizard) return;
            wizard->TransitionState(true);
            wizard->stack.push(clicked);
            Item* item = clicked.Get();
            if (const TransitionReport& report = Hook().report; report && item) {
                bool section = dynamic_cast<SectionItem*>(item) != nullptr;
                report(section ? TransitionDestination::Section : TransitionDestination::Content, item->Id);
            }
            wizard->GoToItem(item);
        })
        .AddTo(this);

    // 7. Open for navigation.
    TransitionState(false);

    // 8-9. The interstitial pacing counts each transition (its object belongs to this wizard).
    Vellor::ExternalServices::Advertisement::StartInterstitialPacing(*this);

    // 10. Where the reader was at the last start, and where they go from now on.
    Vellor::ReadingPlace::Start(*this);
}

void ContentWizard::TransitionState(bool value) {
    transitionState = value;
    // Keys wait from the navigation on, and until the screens take pointers again (the new
    // screen's buttons can take the focus then).
    if (listening) engine::Input::HoldKeys(value || pointersLocked);
}

bool ContentWizard::OpenPath(const std::vector<engine::Ref<Item>>& path) {
    if (!listening || transitionState || path.empty() || !path.back()) return false;
    stack = {};
    for (const auto& item : path)
        if (item) stack.push(item);
    TransitionState(true);
    GoToItem(stack.top().Get());
    return true;
}

void ContentWizard::GoToItem(Item* item) {
    if (dynamic_cast<SectionItem*>(item)) flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEMS_LIST);
    else flow::GameEvents::Send(AppSettings::EVENT_GO_TO_ITEM_VIEW);
}

void ContentWizard::OnGameEventMessage(const flow::GameEventMessage* msg) {
    if (!msg || transitionState) return;
    const std::string& name = msg->EventName();
    if (name == AppSettings::EVENT_GO_BACK) {
        if (!stack.empty()) {
            stack.pop();
            TransitionState(true);
            if (!stack.empty()) GoToItem(stack.top().Get());
            else flow::GameEvents::Send(AppSettings::EVENT_GO_TO_MAIN_MENU);
        } else {
            flow::GameEvents::Send(AppSettings::EVENT_GO_TO_MAIN_MENU);
        }
    } else if (name == AppSettings::EVENT_OPEN_CHAT) {
        OpenChat();
    }
}

void ContentWizard::OpenChat() {
    if (Vellor::UI::VelPopUpChat* chat = AppSettings::PopUpChat()) chat->Show();
}

bool ContentWizard::IsCanShowExtendedContent() {
    ContentWizard* wizard = Instance();
    if (!wizard) return Vellor::Contents::ResolverShowByLanguageCode::Instance()->IsCanShow();
    if (!wizard->resolverShowExtendedContent)
        wizard->resolverShowExtendedContent = Vellor::Contents::ResolverShowByLanguageCode::Instance();
    return wizard->resolverShowExtendedContent->IsCanShow();
}

void ContentWizard::OnDestroy() {
    PersistentSingleton::OnDestroy();
    if (listening) {
        flow::GameEvents::RemoveListener(gameEventListener);
        engine::Input::HoldKeys(false);
    }
    listening = false;
}

namespace Vellor::Contents {

// Declared with the page; defined here, where the wizard's answer is known.
const ContentItem::Blocks& ContentItem::Info() const { return Info(ContentWizard::IsCanShowExtendedContent()); }

}  // namespace Vellor::Contents
