// ReadingStore: what the reader keeps — bookmarked pages, in the order they were added, the
// last pages read, and where the reader is (the navigation path and the open page's scroll,
// for the next start) — in SQLite in the data directory (reading.sqlite).
//
//     ReadingStore::Toggle("pictures-zoom");             // bookmarked, or not any more
//     for (const std::string& id : ReadingStore::Bookmarks()) ...
//     ReadingStore::Read("pictures-zoom");               // the newest of the recent pages
//     ReadingStore::KeepPath({"guide-pictures", "pictures-zoom"});
//     ReadingStore::KeepScroll(840);                     // of the page at the path's end
//
// Each change is one transaction, so a kill at any moment leaves the store as it was before
// or after it. Ids are kept as given: ones that have left the catalogue are the caller's to
// skip. When the store cannot be opened or written (a read-only data directory) the lists
// live in memory for the run, and a warning says so once.
//
// Threading: main thread only, with an engine running (one store per engine run).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Vellor::Contents {

class ReadingStore {
public:
    static constexpr int RECENT_LIMIT = 20;

    static bool IsBookmarked(const std::string& id);
    // Adds the page at the end of the bookmarks, or removes it; returns whether it now is one.
    static bool Toggle(const std::string& id);
    static std::vector<std::string> Bookmarks();
    // The page was opened: it becomes the newest recent page (at most RECENT_LIMIT kept).
    static void Read(const std::string& id);
    // Newest first.
    static std::vector<std::string> Recent();
    // Forgets bookmarks, recent pages and the place.
    static void Clear();

    // Where the reader is: the ids of the navigation history, the first opened from the main
    // menu first, the open item last (empty on the main menu), and the scroll offset of the
    // open item's screen in canvas units from its top.
    struct Place {
        std::vector<std::string> path;
        float scroll = 0;
    };
    static Place LastPlace();
    // A new path; its scroll starts at 0.
    static void KeepPath(const std::vector<std::string>& path);
    static void KeepScroll(float offset);
    // Whether the next start reopens the place (the reader's setting; on until turned off).
    static bool ResumeEnabled();
    static void ResumeEnabled(bool value);
};

}  // namespace Vellor::Contents
