// VelButtonOpenChat: a stand-alone button that opens the chat. A click on the UI button of
// its own scene object broadcasts "OpenChat" (one per 250 ms), which the navigation
// controller handles. In a guide without a chat host it hides itself.
//
// Threading: main thread only.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"

namespace Vellor::Holders {

class VelButtonOpenChat : public engine::Cloneable<VelButtonOpenChat, UIViewChildAbstract> {
protected:
    void OnCreate() override;
};

}  // namespace Vellor::Holders
