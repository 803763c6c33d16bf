// VelButtonAppodealTestScreen: stands where an entry to the ad SDK's test screen would be.
// There is no such screen here, so the component removes its own scene object (with all
// that is on it) as soon as it is created.
//
// Threading: main thread only.
#pragma once

#include "engine/Component.h"

namespace Vellor::UI {

class VelButtonAppodealTestScreen : public engine::Cloneable<VelButtonAppodealTestScreen> {
public:
    VelButtonAppodealTestScreen() : Cloneable(engine::FrameUpdates::No) {}

protected:
    void OnCreate() override;
};

}  // namespace Vellor::UI
