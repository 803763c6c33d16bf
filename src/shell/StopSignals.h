// Ctrl+C (SIGINT) and SIGTERM: the program ends within a second, also while its main thread
// is busy with one long frame.
//
//     shell::StopSignals stop;              // installed for the lifetime of the object
//     while (!stop.Requested()) RunFrame();  // the normal way out: the loop sees the flag
//
// A signal sets the flag that the frame loop reads between frames. A watchdog thread gives
// the loop GRACE to end; when it has not (a frame still running), or when a second signal
// comes, it ends the process the way the signal would have without a handler. Stored
// preferences are safe then: each write is its own durable transaction.
//
// Threading: one object at a time, made and destroyed on the main thread; the handler only
// sets an atomic flag and writes one byte to a pipe.
#pragma once

#include <chrono>
#include <thread>

namespace shell {

class StopSignals {
public:
    static constexpr std::chrono::milliseconds GRACE{700};

    explicit StopSignals(std::chrono::milliseconds grace = GRACE);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // True once SIGINT or SIGTERM arrived.
    bool Requested() const;

private:
    void Watch(std::chrono::milliseconds grace);

    std::thread watchdog;
};

}  // namespace shell
