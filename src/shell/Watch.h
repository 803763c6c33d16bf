// `vellor --watch`: the parts of a live preview of a guide.
//
//     GuideWatch watch(guideFolder);                  // inotify on the folder and its subfolders
//     if (watch.Settled(std::chrono::steady_clock::now())) { /* check, then reload */ }
//
// A reload goes: the guide changed and the changes settled → `vellor check` runs on it in a
// child process (the engine runs one guide at a time, and a guide that fails must not take
// the running one down) → with an error, ShowLoadProblems puts the messages over the window
// and the guide that runs stays; without one, the program starts the guide again and a
// PlaceRestorer opens the pages that were open (by id) and puts their scroll back.
//
// Threading: main thread, but CheckInChild, which may run on a thread of its own.
#pragma once

#include "shell/Check.h"

#include "engine/Math.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace shell {

// A burst of changes (an editor writing a file in several steps, a copy of many files) is
// one change once nothing has moved for WATCH_QUIET, or at the latest WATCH_LONGEST after it began.
constexpr std::chrono::milliseconds WATCH_QUIET{30};
constexpr std::chrono::milliseconds WATCH_LONGEST{100};

class GuideWatch {
public:
    // Throws std::runtime_error when the folder cannot be watched. `leftOut` (the program's
    // data directory, when a person put it inside the guide) is not watched: what the run
    // writes there is no change of the guide, and would start it again and again.
    explicit GuideWatch(std::filesystem::path folder, std::filesystem::path leftOut = {});
    ~GuideWatch();
    GuideWatch(const GuideWatch&) = delete;
    GuideWatch& operator=(const GuideWatch&) = delete;

    // Reads the changes so far (never blocks); true once a burst has settled at `now`.
    bool Settled(std::chrono::steady_clock::time_point now);
    // When the burst that settled last was first seen (what a reload's delay counts from).
    std::chrono::steady_clock::time_point SettledBurstBegan() const { return settledBegan; }

private:
    void Add(const std::filesystem::path& folder);
    void Read(std::chrono::steady_clock::time_point now);

    int fd = -1;
    std::filesystem::path leftOut;  // canonical
    std::unordered_map<int, std::filesystem::path> folders;  // by watch descriptor
    std::optional<std::chrono::steady_clock::time_point> first, last;
    std::chrono::steady_clock::time_point settledBegan;
};

// The errors `program check --format json folder` finds (its warnings are left out); a check
// that could not run or ran past `timeout` is one error that says so.
std::vector<Diagnostic> CheckInChild(const std::filesystem::path& program, const std::filesystem::path& folder,
                                     std::chrono::milliseconds timeout);

// The open pages and scroll positions of the running guide.
struct OpenPlace {
    std::vector<std::string> stack;  // ids of the items opened, first to last
    std::vector<std::pair<std::string, engine::Vector2>> scrolls;  // content position by scroll view path
};
OpenPlace CaptureOpenPlace();

// Opens again, in a new run of the guide, the items of an OpenPlace that still exist, one per
// finished transition, then puts the scroll views back. Step() runs once a frame and says
// whether there is more to do; it gives up after RESTORE_FRAMES frames.
class PlaceRestorer {
public:
    static constexpr int RESTORE_FRAMES = 600;
    // Frames the scroll positions are kept for once the content holds them.
    static constexpr int SCROLL_FRAMES = 10;

    explicit PlaceRestorer(OpenPlace open) : place(std::move(open)) {}
    bool Step();
    // Every item is open again (the scroll positions may still be put back).
    bool Opened() const { return reopened; }

private:
    OpenPlace place;
    std::size_t opened = 0;
    bool reopened = false;
    int frames = 0, scrollFrames = 0;
};

// The messages over the window (a panel of its own above everything), and away again.
// `shown` says whether the guide under them is the last one that loaded.
enum class Shown { LastGood, Nothing };
void ShowLoadProblems(const std::vector<Diagnostic>& problems, Shown shown);
void HideLoadProblems();

}  // namespace shell
