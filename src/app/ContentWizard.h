// ContentWizard: the navigation controller of the catalogue — the history of opened items,
// clicks on item buttons turned into the game events that show the items list or the item
// view, going back (the "GoBack" event and the device back key), the chat on "OpenChat",
// and the transition lock.
//
//     ContentWizard::Instance()->OnBtnClick.Execute(item);   // an item button was clicked
//     ContentWizard::Instance()->OnFinishShow.Execute();     // a screen has finished showing
//     Item* current = wizard->Stack().top().Get();
//
// From an accepted navigation until some screen executes OnFinishShow, TransitionState is
// true: clicks, back requests and "OpenChat" are dropped (not queued) and every canvas group
// under the master canvas ignores pointer input from the next frame on. Keys are not lost:
// from the navigation on they are held back (engine::Input::HoldKeys) until the groups take
// pointers again, then reach the new screen one per frame, the back key too. The wizard
// starts locked and stays so until the first OnFinishShow (the main menu's first finished
// show), which runs its set-up (keys are not held before it). Clicks are thinned to one per 250 ms (engine clock),
// and so is the back key.
//
// Threading: main thread only. Lifetime: a persistent singleton placed in the start scene (or
// made by Instance()); its subscriptions end with its scene object.
#pragma once

#include "app/Contents/Item.h"
#include "app/Contents/ResolverShowByLanguageCode.h"
#include "app/PersistentSingleton.h"
#include "engine/Object.h"
#include "rx/Rx.h"

#include <cstdint>
#include <functional>
#include <stack>
#include <string>
#include <vector>

namespace flow {
class GameEventMessage;
}
namespace ui {
class GestureRecognizer;
}

class ContentWizard : public PersistentSingleton<ContentWizard> {
public:
    // Where an accepted click leads, as the analytics transition report names it.
    enum class TransitionDestination { Section, Content };
    // The services hub installs its analytics report here when it starts; without the hub
    // the hook is empty and a click only navigates. Tests install a recorder.
    using TransitionReport = std::function<void(TransitionDestination, const std::string& id)>;
    static void AnalyticsTransitionHook(TransitionReport report);

    ContentWizard();

    std::stack<engine::Ref<Vellor::Contents::Item>>& Stack() { return stack; }
    rx::ReactiveCommand<> OnFinishShow;
    rx::ReactiveCommand<engine::Ref<Vellor::Contents::Item>> OnBtnClick;
    bool TransitionState() const { return transitionState; }
    bool isCanGoBack = true;

    // Opens the last item of `path` with the others as the history below it (Back walks them
    // down to the main menu), as an accepted click does but without a click's report; false
    // (nothing done) while a transition runs, before the set-up, or for an empty path.
    bool OpenPath(const std::vector<engine::Ref<Vellor::Contents::Item>>& path);

    // Whether pictures and videos may be shown: the language resolver, fetched once.
    static bool IsCanShowExtendedContent();

    // Click and back-key window.
    static constexpr std::int64_t CLICK_THROTTLE_MS = 250;
    static constexpr int TARGET_FRAME_RATE = 300;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    void Init();
    void SetupGestures();
    void GoToItem(Vellor::Contents::Item* item);
    void OpenChat();
    void OnGameEventMessage(const flow::GameEventMessage* msg);
    void TransitionState(bool value);

    std::stack<engine::Ref<Vellor::Contents::Item>> stack;
    bool transitionState = false;
    bool pointersLocked = false;  // the canvas groups were last told to ignore pointers
    engine::Ref<ui::GestureRecognizer> gestureRecognizer;
    Vellor::Contents::IResolverShowExtendedContent* resolverShowExtendedContent = nullptr;
    std::uint64_t gameEventListener = 0;
    bool listening = false;
};
