// ServicesView: the start-up screen. When it has finished showing it starts the services hub
// and, one frame after the hub is first seen initialised, broadcasts "ServicesInitiliazed"
// (the view flow then moves to the main menu). When it starts to hide it reports the
// application start to analytics.
//
// Threading: main thread only. Lifetime: the watches end with the view's scene object.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"

namespace Vellor::Holders {

class ServicesView : public engine::Cloneable<ServicesView, UIViewChildAbstract> {
public:
    void OnFinishShow() override;
    void OnStartHide() override;
};

}  // namespace Vellor::Holders
