// TopBarView: the bar above the content screens — a back button ("GoBack"), a chat button
// ("OpenChat") and a title showing the item on top of the navigation history.
//
// The buttons are bound in one call, so they share one 250 ms click window. The title is set
// when the bar starts to show (empty with an empty history) and not updated while it stays
// visible; a bar without a title label still binds its buttons.
//
// Threading: main thread only.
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
};

}  // namespace Vellor::Holders
