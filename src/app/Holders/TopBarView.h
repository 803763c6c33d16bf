// TopBarView: the bar above the content screens — a back button ("GoBack"), a chat button
// ("OpenChat") and a title showing the item on top of the navigation history.
//
// The buttons are bound in one call, so they share one 250 ms click window. The title is set
// when the bar starts to show (empty with an empty history). The bar is one view that stays
// up from one content screen to the next, so it also sets the title anew on every navigation
// to a screen ("GoItemsList", "GoItemView"), which arrives after the history has changed; it
// leaves the title alone on the way back to the main menu, where it fades out. A bar without
// a title label still binds its buttons.
//
// Threading: main thread only. Lifetime: the bindings and the navigation listener end with
// the component's scene object.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"

namespace ui {
class Label;
}

namespace Vellor::Holders {

class TopBarView : public engine::Cloneable<TopBarView, UIViewChildAbstract> {
public:
    void OnStartShow() override;

    engine::Ref<ui::Label> txtTitle;     // may be left empty
    engine::Ref<ui::Button> btnGoBack;
    engine::Ref<ui::Button> btnOpenChat;

    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnCreate() override;

private:
    // The title of the item on top of the history, or empty.
    void ShowTitle();
};

}  // namespace Vellor::Holders
