// The disposable: something that can be ended once. Subscriptions of the reactive layer,
// timers and hook registrations are disposables; a scene object ends those bound to it
// (see Object::BindToLifetime) before its memory goes.
//
// Threading: main thread only.
#pragma once

#include <memory>

namespace engine {

class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual bool IsDisposed() const = 0;
    virtual void Dispose() = 0;
};

using DisposablePtr = std::shared_ptr<IDisposable>;

}  // namespace engine
