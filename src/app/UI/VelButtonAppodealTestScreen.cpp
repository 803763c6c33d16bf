/*
 * Destroys the scene object the component sits on during its creation.
 */
#include "app/UI/VelButtonAppodealTestScreen.h"

#include "engine/SceneObject.h"

namespace Vellor::UI {

void VelButtonAppodealTestScreen::OnCreate() { engine::Destroy(Owner()); }

}  // namespace Vellor::UI
