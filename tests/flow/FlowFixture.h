// A running engine with a master canvas, and helpers to make views, popups and buttons.
#pragma once

#include "engine/Input.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "flow/MasterCanvas.h"
#include "flow/Popup.h"
#include "flow/View.h"
#include "flow/ViewChild.h"
#include "support/FrameFixture.h"
#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"
#include "ui/RectTransform.h"

#include <string>
#include <vector>

namespace vtest {

// Writes "<name>.<Hook>@<unscaled ms>" into a shared log for each hook it hears.
class HookRecorder : public engine::Component, public flow::IViewChild {
public:
    // The log is borrowed, not owned, so it must outlive the recorder. Recorders given the same
    // log interleave their entries in call order, which lets tests check order across objects; the
    // tag tells them apart.
    HookRecorder(std::vector<std::string>* into, std::string tag)
        : Component(engine::FrameUpdates::No), log(into), name(std::move(tag)) {}
    void OnStartShow() override { Note("StartShow"); }
    void OnFinishShow() override { Note("FinishShow"); }
    void OnStartHide() override { Note("StartHide"); }
    void OnFinishHide() override { Note("FinishHide"); }

private:
    void Note(const char* hook) {
        // The division drops the part below a millisecond: a count of 300000 is written as "@300".
        log->push_back(name + "." + hook + "@" + std::to_string(engine::Time::UnscaledNow().count() / 1000));
    }
    std::vector<std::string>* log;
    std::string name;
};

class FlowFixture : public FrameFixture {
protected:
    FlowFixture() {
        // Built in the constructor, so the constructors of derived fixtures can already place
        // views under it.
        canvas = ui::CreateUiObject("MasterCanvas");
        canvas->AddComponent<ui::Canvas>();
        canvas->AddComponent<flow::MasterCanvas>();
    }

    // A full-screen element under `parent` (the canvas when nullptr).
    engine::SceneObject* FullScreen(const std::string& name, engine::SceneObject* parent = nullptr) {
        auto* o = ui::CreateUiObject(name, (parent ? parent : canvas)->GetTransform());
        auto* rt = ui::RectOf(o);
        // Anchors on opposite corners with no extra size make the element follow its parent's
        // size.
        rt->AnchorMin({0, 0});
        rt->AnchorMax({1, 1});
        rt->SizeDelta({0, 0});
        return o;
    }

    flow::View* MakeView(const std::string& name, float showSeconds = 0.3f, float hideSeconds = 0.2f) {
        auto* o = FullScreen(name);
        auto* v = o->AddComponent<flow::View>();
        // The category is fixed, so a view named "Menu" is found as "Test" and "Menu", or
        // "Test/Menu" in a flow node. Names need not be unique; two calls with one name make two
        // views.
        v->category = "Test";
        v->viewName = name;
        v->showAnimation.duration = showSeconds;
        v->hideAnimation.duration = hideSeconds;
        return v;
    }

    // A full-screen button under `parent` that counts its clicks.
    ui::Button* MakeButton(engine::SceneObject* parent, int* clicks, const std::string& name = "Button") {
        auto* o = FullScreen(name, parent);
        o->AddComponent<ui::Image>();
        auto* b = o->AddComponent<ui::Button>();
        // The button keeps the pointer, so the counter must outlive its last click. A null pointer
        // leaves the button without a listener.
        if (clicks) b->OnClick().Add([clicks] { ++*clicks; });
        return b;
    }

    void ClickCentre() {
        // One frame runs after the click is fed, so tests can read their counters straight after
        // the call.
        engine::InputFeed::Click({540, 960});
        RunFrames(1);
    }

    engine::SceneObject* canvas = nullptr;
    std::vector<std::string> log;
};

}  // namespace vtest
