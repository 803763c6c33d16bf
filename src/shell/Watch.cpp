/*
 * Watches a guide folder through inotify, has a child process check the changed guide, and carries
 * the reader's open pages and scroll positions over to a new run. The watcher is polled: Settled
 * drains the queued events and reports a burst once, when it has gone quiet or lasted long enough.
 * CheckInChild then returns a list of errors, where an empty list means the guide may load.
 * CaptureOpenPlace has to run while the old guide still stands; the PlaceRestorer made from its
 * result is stepped in the new one. The error overlay is tied to its object name alone, so showing
 * and hiding share no pointer.
 */
#include "shell/Watch.h"

#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"
#include "ui/RectTransform.h"
#include "ui/ScrollView.h"
#include "ui/Text.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn, so the check runs with this process's environment.
extern char** environ;

namespace shell {

namespace {

// IN_CLOSE_WRITE reports a file when its writer closes it, not at each write. IN_CREATE and
// IN_MOVED_TO are also how Read learns of new subfolders.
constexpr std::uint32_t EVENTS = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF;
// Above the application's canvases, below the frame-rate counter.
constexpr int OVERLAY_SORTING_ORDER = 1 << 19;
// HideLoadProblems finds the overlay by this name.
constexpr const char* OVERLAY_NAME = "WatchOverlay";
// The messages shown at most; the rest are counted.
constexpr std::size_t OVERLAY_LINES = 8;

// Editors' swap, backup and temporary files say nothing about the guide.
bool Ignored(std::string_view name) {
    // An event about the watched folder itself carries no name and counts as ignored here, which
    // is why Read lets IN_DELETE_SELF past this test. Add uses the same test, so hidden folders
    // are not watched either.
    return name.empty() || name.front() == '.' || name.back() == '~' || name.ends_with(".swp") || name.ends_with(".swx") ||
           name == "4913";
}

}  // namespace

// ---- GuideWatch ------------------------------------------------------------------------------

GuideWatch::GuideWatch(std::filesystem::path folder, std::filesystem::path left) {
    std::error_code error;
    // Set before Add runs, since Add compares each folder with it. If the path cannot be resolved
    // it stays empty and nothing is left out.
    if (!left.empty()) leftOut = std::filesystem::weakly_canonical(left, error);
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("cannot watch the guide: ") + std::strerror(errno));
    Add(folder);
    // An empty map means that not even the top folder got a watch. The destructor does not run for
    // a constructor that throws, so the descriptor is closed here.
    if (folders.empty()) {
        close(fd);
        throw std::runtime_error("cannot watch the guide folder " + folder.string());
    }
}

GuideWatch::~GuideWatch() {
    if (fd >= 0) close(fd);
}

// Watches the folder, then calls itself for the folders inside. The watch comes before the
// listing: a subfolder made in between is then listed, reported as an event, or both. Both is
// harmless, as inotify gives the same descriptor for the same folder and the map entry is just
// written again.
void GuideWatch::Add(const std::filesystem::path& folder) {
    std::error_code error;
    if (!leftOut.empty() && std::filesystem::weakly_canonical(folder, error) == leftOut) return;
    int wd = inotify_add_watch(fd, folder.c_str(), EVENTS | IN_ONLYDIR);
    if (wd < 0) return;  // gone already, or not a folder
    folders[wd] = folder;
    // Not into links: a folder outside the guide is not the guide's.
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error) && !Ignored(it->path().filename().string())) Add(it->path());
}

void GuideWatch::Read(std::chrono::steady_clock::time_point now) {
    // Room for 16 events with the longest name: 16 * (16 + 255 + 1) = 4352 bytes. A read fails if
    // the next event does not fit, and the cast below needs the alignment.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return;  // EAGAIN: nothing more now
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // len includes the padding after the name. Stepping on before any `continue` keeps the
            // loop from meeting the same event twice.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            std::string name = event->len ? std::string(event->name) : std::string();
            // Tested first because this event has no name and would otherwise be dropped as
            // ignored.
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: count it as a change of everything.
            } else if (event->mask & IN_IGNORED) {
                // The kernel has removed this watch, for instance because the folder was deleted,
                // so its descriptor no longer stands for a path.
                folders.erase(event->wd);
                continue;
            } else if (Ignored(name) && !(event->mask & IN_DELETE_SELF)) {
                continue;
            }
            // An inotify watch does not reach into subfolders, so a new one needs its own; Add
            // also takes in the folders it already holds.
            if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR)) {
                auto folder = folders.find(event->wd);
                if (folder != folders.end()) Add(folder->second / name);
            }
            if (!first) first = now;
            last = now;
        }
    }
}

// Changes seen at 0 and 20 ms settle at the first call from 50 ms on. Changes seen every 20 ms
// never leave a 30 ms gap, so they settle at 100 ms. The times are those of the calls, not of the
// events, so this has to be called often.
bool GuideWatch::Settled(std::chrono::steady_clock::time_point now) {
    Read(now);
    if (!first) return false;
    // Read sets `first` and `last` together and they are reset together, so `last` holds a value
    // here.
    if (now - *last < WATCH_QUIET && now - *first < WATCH_LONGEST) return false;
    settledBegan = *first;
    first.reset();
    last.reset();
    return true;
}

// ---- The check in a child process -----------------------------------------------------------

std::vector<Diagnostic> CheckInChild(const std::filesystem::path& program, const std::filesystem::path& folder,
                                     std::chrono::milliseconds timeout) {
    // A failure becomes an error in the list, because an empty list would read as a guide without
    // errors.
    auto failed = [&](const std::string& why) {
        return std::vector<Diagnostic>{{folder.string(), 0, 0, Severity::Error, "the guide could not be checked: " + why}};
    };
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes as its
    // standard output stays open.
    if (pipe2(out, O_CLOEXEC) != 0) return failed(std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The folder is one argument of its own: no shell ever reads it.
    std::vector<std::string> args = {program.string(), "check", "--format", "json", folder.string()};
    // These point into the strings of `args`, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the read below would never see the end of the output.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return failed(std::strerror(spawned));
    }
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    for (;;) {
        // Taken anew each round, so the timeout covers the whole check and not each wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        // A timeout or an interrupted wait goes back to the deadline test.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        ssize_t got = read(out[0], chunk, sizeof chunk);
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    close(out[0]);
    // Killed before waitpid, which would otherwise block until the overdue child ended by itself.
    // The wait is needed in either case to reap the child.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) return failed("the check took longer than " + std::to_string(timeout.count()) + " ms");
    // Exit codes 0 and 1 both count as a finished check; a signal or a higher code does not.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return failed("the check ended with status " + std::to_string(status));

    std::vector<Diagnostic> errors;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // One JSON object per line. With exceptions off, a line that does not parse gives a value
        // that is no object and is skipped below.
        nlohmann::json line = nlohmann::json::parse(text.substr(at, end - at), nullptr, false);
        at = end + 1;
        if (!line.is_object() || line.value("severity", "") != "error") continue;
        errors.push_back({line.value("file", ""), line.value("line", 0), line.value("column", 0), Severity::Error,
                          line.value("message", "")});
    }
    return errors;
}

// ---- The open place -------------------------------------------------------------------------

namespace {

// Joins the names from the root down, as in "Root/Page/List". Names still match in a new run where
// pointers would not; siblings of the same name share a path.
std::string PathOf(const engine::SceneObject* object) {
    std::string path;
    for (const engine::Transform* t = object->GetTransform(); t; t = t->Parent())
        path = t->Owner()->Name() + (path.empty() ? "" : "/" + path);
    return path;
}

// Views without content are passed over, so callers may use Content() unchecked.
template <class F>
void ForEachScrollView(F&& each) {
    for (auto& object : engine::Engine::Current().SceneObjects()) {
        if (!object->ActiveInHierarchy()) continue;
        if (auto* scroll = object->GetComponent<ui::ScrollView>(); scroll && scroll->Content()) each(PathOf(object.get()), *scroll);
    }
}

// The ids of the items open, first to last.
std::vector<std::string> StackIds(ContentWizard& wizard) {
    std::vector<std::string> ids;
    auto stack = wizard.Stack();  // a copy, emptied from the top
    // With C on B on A, the pops give C, B, A, and inserting at the front turns that into A, B, C.
    for (; !stack.empty(); stack.pop())
        if (auto* item = stack.top().Get()) ids.insert(ids.begin(), item->Id);
    return ids;
}

}  // namespace

OpenPlace CaptureOpenPlace() {
    OpenPlace place;
    if (auto* wizard = engine::FindFirstActive<ContentWizard>()) place.stack = StackIds(*wizard);
    ForEachScrollView([&](const std::string& path, ui::ScrollView& scroll) {
        place.scrolls.emplace_back(path, scroll.Content()->AnchoredPosition());
    });
    return place;
}

// Each call does one stage at most: wait for the wizard, open one item, or set the scroll
// positions.
bool PlaceRestorer::Step() {
    if (++frames > RESTORE_FRAMES) return false;
    auto* wizard = engine::FindFirstActive<ContentWizard>();
    // Until the main menu has shown, and between two transitions, the wizard takes no clicks.
    if (!wizard || wizard->TransitionState()) return true;
    // What is open already counts: the start may have reopened the reader's place itself.
    std::vector<std::string> open = StackIds(*wizard);
    // What is open must be the beginning of the saved stack. For a saved A, B, C, an open A goes
    // on with B, while A, D ends the restore. The size test comes first, as std::equal would read
    // past the shorter saved stack.
    if (open.size() > place.stack.size() || !std::equal(open.begin(), open.end(), place.stack.begin()))
        return false;  // the reader went elsewhere
    opened = open.size();
    if (opened < place.stack.size()) {
        auto* item = AppSettings::GetItemByID(place.stack[opened]);
        if (!item) return false;  // gone from the guide: what is open stays
        wizard->OnBtnClick.Execute(engine::Ref<Vellor::Contents::Item>(item));
        ++opened;
        return true;
    }
    reopened = true;
    // A page fills block by block: a position is put back once the content is long enough to
    // hold it (the scroll view would clamp it before), then kept a few frames.
    bool waiting = false;
    ForEachScrollView([&](const std::string& path, ui::ScrollView& scroll) {
        for (const auto& [where, position] : place.scrolls) {
            if (where != path) continue;
            const float room = scroll.Content()->Height() - scroll.Viewport()->Height();
            // Content 900 high in a viewport of 600 has room for 300, so a saved 500 still waits.
            // Positions near the top need no room.
            if (position.y > 0.5f && room + 0.5f < position.y) waiting = true;
            scroll.Content()->AnchoredPosition(position);
        }
    });
    // Only views that exist can hold this up; a saved path with no match does not.
    if (!waiting) ++scrollFrames;
    return scrollFrames < SCROLL_FRAMES;
}

// ---- The problems over the window -----------------------------------------------------------

void ShowLoadProblems(const std::vector<Diagnostic>& problems, Shown shown) {
    // Clears an earlier overlay first, so new messages replace the old ones.
    HideLoadProblems();
    auto* overlay = ui::CreateUiObject(OVERLAY_NAME);
    overlay->AddComponent<ui::Canvas>()->SortingOrder(OVERLAY_SORTING_ORDER);
    overlay->MarkPersistent();
    auto* panel = ui::CreateUiObject("Panel", overlay->GetTransform());
    auto* rect = ui::RectOf(panel);
    rect->AnchorMin({0, 0});
    rect->AnchorMax({1, 1});
    rect->SizeDelta({0, 0});
    panel->AddComponent<ui::Image>()->Color({0.08f, 0.02f, 0.02f, 0.9f});
    auto* text = ui::CreateUiObject("Message", panel->GetTransform());
    auto* textRect = ui::RectOf(text);
    textRect->AnchorMin({0, 0});
    textRect->AnchorMax({1, 1});
    textRect->SizeDelta({-60, -120});
    std::string message = shown == Shown::LastGood ? "The guide does not load; the one shown is the last that did.\n"
                                                   : "The guide does not load yet; it starts once it does.\n";
    // With 11 problems, 8 are listed and the line after them says 3 more.
    for (std::size_t i = 0; i < problems.size() && i < OVERLAY_LINES; ++i) message += "\n" + FormatText(problems[i]);
    if (problems.size() > OVERLAY_LINES) message += "\n… and " + std::to_string(problems.size() - OVERLAY_LINES) + " more (vellor check)";
    auto* label = text->AddComponent<ui::Label>();
    label->RichText(false);  // the messages quote the guide's text as it is
    label->Text(message);
    label->FontSize(30);
    label->Wrap(true);
    label->Alignment(ui::TextAnchor::UpperLeft);
    label->Color({1, 0.93f, 0.9f, 1});
}

// Matches root objects only, which is how ShowLoadProblems creates the overlay. Does nothing when
// none is shown.
void HideLoadProblems() {
    for (auto& object : engine::Engine::Current().SceneObjects())
        if (object->Name() == OVERLAY_NAME && !object->GetTransform()->Parent()) engine::Destroy(object.get());
}

}  // namespace shell
