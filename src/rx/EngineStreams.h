// Engine events as streams.
//
//     rx::OnDestroyAsObservable(servicesObject)
//         .Merge(rx::OnApplicationQuitAsObservable())
//         .Subscribe([this] { Shutdown(); });
//
//   OnDestroyAsObservable(object)  one Unit when the object's lifetime ends (after its
//                                  destruction hook), then completes; at once for nullptr
//                                  or an object already gone
//   OnApplicationQuitAsObservable  one Unit when the application quits (the engine's
//                                  quitting event, before the scene is torn down), then
//                                  completes
//   OnApplicationFocusAsObservable each focus change: true when gained
//   OnApplicationPauseAsObservable each pause change: true when paused
//
// The application streams listen to the engine that runs when they are subscribed; a
// subscription outliving that engine simply ends with it.
//
// Threading: main thread only.
#pragma once

#include "rx/Observable.h"

namespace engine {
class Object;
}

namespace rx {

Observable<Unit> OnDestroyAsObservable(engine::Object* object);
Observable<Unit> OnApplicationQuitAsObservable();
Observable<bool> OnApplicationFocusAsObservable();
Observable<bool> OnApplicationPauseAsObservable();

}  // namespace rx
