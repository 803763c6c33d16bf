// VelPopUpSearch: "Search the guide". A field, then the pages and sections that match as the
// reader types (150 ms after the last key), best first: each with its title, the sections
// above it and a piece of its text with the matched words in bold. A tap (or Return, for the
// first) opens it as navigation does; Back from there brings the results back.
//
//     AppSettings::PopUpSearch()->Show();
//
// The index is built on a worker when the guide starts (GuideSearch) and cached in the data
// directory; until it is ready the hint says "Preparing the search…" and the query waits.
//
// Authored fields: txtInput (the field), txtHint (a line under it), content (the column the
// result rows go in), btnClose; rows are made from the template VelSearchResult.
//
// VelSearchResult: one result row (txtTitle, txtPath, txtSnippet; a Button on its object;
// btnRemove, optional, shown on bookmarks: it removes the bookmark and the row).
// With nothing typed, the list shows the reader's bookmarks (in the order they were added)
// and then the pages read recently, newest first; opened as the bookmarks list
// (ShowBookmarks), only the bookmarks, or "No bookmarks yet" when there are none.
//
// VelButtonSearch: a button that opens the popup. Ctrl+F, and "/" while no text field has
// the keys, open it from any screen (one button of the scene answers them).
// VelButtonBookmarks: a button that opens the popup as the bookmarks list.
// VelButtonBookmark: the top bar's star: on a page it shows whether the page is bookmarked
// ("★") or not ("☆") and switches it; it also notes each page opened as read recently.
// GuideSearch: the index of the running guide, built once per run.
//
// Threading: main thread only.
#pragma once

#include "app/Holders/UIViewChildAbstract.h"
#include "engine/Component.h"
#include "rx/Observable.h"

#include <memory>
#include <string>
#include <vector>

namespace flow {
class Popup;
}
namespace ui {
class Button;
class InputField;
class Label;
}  // namespace ui
namespace Vellor::Contents {
class SearchIndex;
struct SearchHit;
}  // namespace Vellor::Contents

namespace Vellor::UI {

class GuideSearch {
public:
    // Starts building (or opening) the index for the catalogue, once per engine run.
    static void Prepare();
    // The index once it is ready, else nullptr.
    static Contents::SearchIndex* Ready();
};

class VelSearchResult : public engine::Cloneable<VelSearchResult> {
public:
    VelSearchResult() : Cloneable(engine::FrameUpdates::No) {}
    // `removable`: the row is a bookmark that its remove button may take away.
    void Show(const Contents::SearchHit& hit, bool removable = false);
    const std::string& ItemId() const { return itemId; }
    void RemapReferences(const engine::CloneContext& context) override;

    engine::Ref<ui::Label> txtTitle;
    engine::Ref<ui::Label> txtPath;
    engine::Ref<ui::Label> txtSnippet;
    engine::Ref<ui::Button> btnRemove;

private:
    std::string itemId;
};

class VelPopUpSearch : public engine::Cloneable<VelPopUpSearch, Vellor::Holders::UIViewChildAbstract> {
public:
    static constexpr const char* TEXT_PREPARING = "Preparing the search…";
    static constexpr const char* TEXT_NO_MATCH = "No page matches";
    static constexpr const char* TEXT_BOOKMARKED = "Bookmarked";
    static constexpr const char* TEXT_RECENT = "Read recently";
    static constexpr const char* TEXT_NO_BOOKMARKS = "No bookmarks yet";
    static constexpr const char* ROW_TEMPLATE = "VelSearchResult";
    static constexpr int DEBOUNCE_MS = 150;
    static constexpr int MAX_RESULTS = 50;

    // Opens the search (with nothing typed: the bookmarks, then the pages read recently).
    void Show();
    // Opens it as the bookmarks list: the field empty, only the bookmarks until one types.
    void ShowBookmarks();
    void OnFinishShow() override;
    void OnStartHide() override;
    void RemapReferences(const engine::CloneContext& context) override;

    engine::Ref<ui::InputField> txtInput;
    engine::Ref<ui::Label> txtHint;
    engine::Ref<engine::Transform> content;
    engine::Ref<ui::Button> btnClose;

protected:
    void OnCreate() override;

private:
    enum class Kept { BookmarksAndRecent, Bookmarks };
    void Reopen();
    void Schedule();
    void RunQuery();
    void Open(const std::string& itemId);
    void RemoveBookmark(const std::string& itemId);
    flow::Popup* Popup();

    engine::Ref<flow::Popup> popup;
    std::vector<engine::Ref<VelSearchResult>> rows;
    rx::Subscription pending;
    // The navigation depth when a result was opened: Back to it shows the results again.
    int openedFromDepth = -1;
    bool waitingForIndex = false;
    Kept kept = Kept::BookmarksAndRecent;  // what an empty field lists
};

class VelButtonBookmark : public engine::Cloneable<VelButtonBookmark> {
public:
    static constexpr const char* TEXT_ON = "★";
    static constexpr const char* TEXT_OFF = "☆";
    VelButtonBookmark() : Cloneable(engine::FrameUpdates::No) {}
    engine::Ref<ui::Label> txtLabel;
    void RemapReferences(const engine::CloneContext& context) override;

protected:
    void OnCreate() override;

private:
    void Refresh();
    std::string pageId;  // the page on top of the history, or empty
};

class VelButtonSearch : public engine::Cloneable<VelButtonSearch> {
public:
    VelButtonSearch() : Cloneable(engine::FrameUpdates::No) {}

protected:
    void OnCreate() override;
};

class VelButtonBookmarks : public engine::Cloneable<VelButtonBookmarks> {
public:
    VelButtonBookmarks() : Cloneable(engine::FrameUpdates::No) {}

protected:
    void OnCreate() override;
};

void RegisterSearchTypes();

}  // namespace Vellor::UI
