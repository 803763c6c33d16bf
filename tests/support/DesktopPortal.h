// A session bus and an XDG desktop portal of the test's own, for the desktop colour scheme.
//
//     const std::string& bus = vtest::PrivateBus::SessionBus();   // this process's session bus
//     if (bus.empty()) GTEST_SKIP() << "no dbus-daemon";
//     vtest::FakePortal portal(bus, vtest::FakePortal::Reply::Scheme, 1);  // prefers dark
//     portal.Switch(2);                              // the desktop switches to light
//
// The portal serves org.freedesktop.portal.Settings.Read for the appearance colour scheme
// (answering with the scheme, never, or "not found") and sends SettingChanged on Switch; it
// runs on a thread of its own and leaves the bus when destroyed. A process's session bus is
// the one GDBus connects to first: SessionBus() starts one bus for the whole process and makes
// it the session bus (DBUS_SESSION_BUS_ADDRESS) before any question is asked.
//
// Threading: construct and destroy on one thread; Switch from any.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/types.h>

namespace vtest {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    // "unix:path=...", or empty when no bus could be started.
    const std::string& Address() const { return address; }
    // The address of the process's own session bus, started on the first call (empty: none).
    static const std::string& SessionBus();

private:
    pid_t pid = -1;
    std::filesystem::path dir;
    std::string address;
};

class FakePortal {
public:
    enum class Reply { Scheme, Silent, NotFound };
    FakePortal(const std::string& address, Reply reply, std::uint32_t scheme);
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // Whether it owns the portal's name on the bus.
    bool Owned() const;
    // A SettingChanged of the colour scheme (flushed to the bus before it returns).
    void Switch(std::uint32_t scheme);
    // A SettingChanged of another appearance key.
    void SwitchOther();

    struct State;

private:
    std::unique_ptr<State> state;
};

}  // namespace vtest
