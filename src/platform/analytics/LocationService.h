// The device's location service: the analytics SDK's location tracking reads the position
// it provides, so the application starts it when tracking is switched on.
//
//     if (AppSettings::YandexLocationTracking()) Platform::LocationService().Start();
//
// Implementations: NullLocationService (this platform has no position to give: it only
// remembers that it was started) and whatever a test records with.
//
// Threading: main thread only.
#pragma once

namespace platform {

class ILocationService {
public:
    virtual ~ILocationService() = default;
    // Starts delivering positions; a second start changes nothing.
    virtual void Start() = 0;
    virtual bool IsStarted() const = 0;
};

class NullLocationService final : public ILocationService {
public:
    void Start() override { started = true; }
    bool IsStarted() const override { return started; }

private:
    bool started = false;
};

}  // namespace platform
