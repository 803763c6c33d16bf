// Popups: views made on demand from the popup database, shown above everything else.
//
//     flow::PopupDatabase::Register("VelPopUpPicture", makePicturePopup);  // at start-up
//     flow::Popup* p = flow::PopupDatabase::GetPopup("VelPopUpPicture");   // a new one, hidden
//     p->Data().SetButtonCallbacks({[] { ... }});   // its first content button runs this
//     p->Data().SetImageSprites({sprite});          // its first content image shows this
//     p->Show();
//
// The popup database maps names to factories that build a popup's scene object (assets/
// registers the authored popup templates). Each GetPopup call makes a new popup under the
// master canvas; a factory's template is read once and kept, so later calls build quickly.
// Caching the popup made is the caller's business.
//
// Content references: the popup lists its content buttons and content images (authored, in
// order). A list of button callbacks goes to the buttons in order (callback i runs on a
// click of button i, replacing what an earlier list bound); a list of sprites goes to the
// images in order. Extra entries on either side are left alone.
//
// Keyboard focus: a popup that starts to show traps the focus (ui::Focus::Trap), one that
// starts to hide releases it, giving it back to the control that had it before.
//
// Visible popups: those whose last request was Show, in the order of those requests (the
// most recent last). A popup that starts to show is moved to the top of the drawing order.
// The popup-action callback hears every popup whose show or hide animation starts, with
// the kind of that animation, after the hooks of the popup's children have run. Listeners
// and button callbacks that throw are reported to the log as exceptions.
//
// Threading: main thread only.
#pragma once

#include "engine/Assets.h"
#include "flow/Showable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Button;
class Image;
}  // namespace ui

namespace flow {

enum class AnimationKind { Show, Hide };

class Popup;

class ContentReferences {
public:
    ContentReferences() = default;
    ContentReferences(const ContentReferences& other);  // authored lists only; no bindings
    ContentReferences& operator=(const ContentReferences&) = delete;
    ~ContentReferences();

    std::vector<engine::Ref<ui::Button>> buttons;  // content buttons, authored
    std::vector<engine::Ref<ui::Image>> images;    // content images, authored

    void SetButtonCallbacks(std::vector<std::function<void()>> callbacks);
    void SetImageSprites(const std::vector<engine::Sprite*>& sprites);

private:
    void Unbind();
    struct Binding {
        engine::Ref<ui::Button> button;
        std::uint64_t handle;
    };
    std::vector<Binding> bindings;
};

class Popup : public engine::Cloneable<Popup, Showable> {
public:
    using ActionListener = std::function<void(Popup&, AnimationKind)>;

    Popup() = default;
    Popup(const Popup& other) : Cloneable(other), content(other.content) {}

    ContentReferences& Data() { return content; }
    // The database name it was made from (empty for a popup placed in a scene by hand).
    const std::string& PopupName() const { return popupName; }

    static std::vector<Popup*> VisiblePopups();
    static Popup* LastVisible();
    // Hides the most recently shown visible popup; returns false when none is visible.
    static bool HideLastVisible();

    static std::uint64_t AddActionListener(ActionListener listener);
    // Unknown handles, and those of an earlier engine run, are ignored.
    static void RemoveActionListener(std::uint64_t handle);

    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnCreate() override;
    void OnAnimationStarted(Visibility state) override;

private:
    friend class PopupDatabase;
    ContentReferences content;
    std::string popupName;
};

class PopupDatabase {
public:
    // Builds a popup's scene object under `parent`; returns its root.
    using Factory = std::function<engine::SceneObject*(engine::Transform* parent)>;

    // Registering a name again replaces its factory.
    static void Register(std::string name, Factory factory);
    static bool Contains(std::string_view name);
    static std::vector<std::string> Names();
    // A new popup made from the entry `name` under the master canvas, hidden. Fails with a
    // runtime error naming the popup when the name is unknown, when there is no master
    // canvas, or when the made object carries no Popup component.
    static Popup* GetPopup(std::string_view name);
};

}  // namespace flow
