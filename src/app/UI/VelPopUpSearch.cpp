/*
 * Full-text search over the guide, with the popup that shows its results and the buttons that open
 * it or bookmark pages. GuideSearch::Prepare waits for the catalogue, then has a worker open the
 * index; until that ends Ready returns null and RunQuery shows a preparing hint for typed text.
 * Typing goes through Schedule to RunQuery, which fills reusable rows from the index, or from the
 * reading store when the field is blank. Opening a row hides the popup, hands the item to the
 * ContentWizard and remembers the stack depth, so that coming back to that depth brings the
 * results up again. Index state and the owner of the keys are kept per engine run and start afresh
 * when the run id changes.
 */
#include "app/UI/VelPopUpSearch.h"

#include "app/UI/CachedPopup.h"
#include "app/AppSettings.h"
#include "app/ContentWizard.h"
#include "app/Contents/Item.h"
#include "app/Contents/ReadingStore.h"
#include "app/Contents/SearchIndex.h"
#include "app/ExternalServices/Analytics/IAnalytics.h"
#include "app/ExternalServices/Services.h"
#include "assets/Document.h"
#include "assets/Registry.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/SceneObject.h"
#include "engine/Tasks.h"
#include "flow/Popup.h"
#include "rx/Rx.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/InputField.h"
#include "ui/Pointer.h"
#include "ui/Streams.h"
#include "ui/Text.h"

#include <chrono>
#include <stdexcept>

namespace Vellor::UI {

using Vellor::Contents::SearchHit;
using Vellor::Contents::SearchIndex;
using Vellor::ExternalServices::Services;

// ---- GuideSearch ------------------------------------------------------------------------

namespace {

// What the search holds for one engine run. `started` is set once the index has been asked for and
// `waiting` while a watch for the catalogue is pending; either makes Prepare return at once, so
// repeated calls do not start a second index.
struct SearchRun {
    std::uint64_t runId = 0;
    bool started = false;
    bool waiting = false;  // for the catalogue, read in the background
    std::shared_ptr<SearchIndex> index;
};

SearchRun& Run() {
    static SearchRun state;
    // A static outlives an engine run, so a changed run id replaces the whole state, which also
    // drops this holder's share of the old index.
    if (state.runId != engine::Engine::RunId()) state = SearchRun{engine::Engine::RunId()};
    return state;
}

}  // namespace

// Can be called by every component that needs the search: the popup and each search button do so
// when they are created, and the first call does the work. It returns before the index exists;
// callers look at Ready() for that.
void GuideSearch::Prepare() {
    SearchRun& state = Run();
    if (state.started || state.waiting) return;
    if (!AppSettings::CatalogueReady()) {
        // Asked again once the catalogue is there, rather than waiting for it here.
        state.waiting = true;
        // This watch is given no owning component to end with, so the run id is captured and
        // compared when it fires; a watch left from an earlier run then does nothing.
        const std::uint64_t run = engine::Engine::RunId();
        rx::ObserveEveryValueChanged([] { return AppSettings::CatalogueReady(); })
            .Where([](bool ready) { return ready; })
            .Take(1)
            .Subscribe([run](bool) {
                if (run != engine::Engine::RunId()) return;
                // Cleared before the call below, because Prepare returns at once while `waiting`
                // is set.
                Run().waiting = false;
                Prepare();
            });
        return;
    }
    // Set before the task is queued and left set if the task fails, so the index is tried once per
    // run.
    state.started = true;
    // The documents come from the worker that read the catalogue, else from the items here,
    // on the main thread; the index's worker sees only plain strings.
    auto documents = AppSettings::TakeSearchDocuments();
    // TakeSearchDocuments may give nothing; the documents are then built from the root items. This
    // has to happen before the task starts, since the lambda passed to the worker captures just
    // the finished documents and the file path.
    if (!documents)
        documents = std::make_shared<std::vector<Contents::SearchDocument>>(SearchIndex::DocumentsOf(AppSettings::RootItems()));
    std::filesystem::path file;
    try {
        file = engine::Paths::DataDirectory() / "search.sqlite";
    } catch (const std::exception&) {
        // No data directory: the index lives in memory.
    }
    const std::uint64_t run = engine::Engine::RunId();
    engine::Tasks::Run<std::shared_ptr<SearchIndex>>(
        [documents, file](engine::CancellationToken) { return std::shared_ptr<SearchIndex>(SearchIndex::Open(file, *documents)); },
        [run](engine::TaskResult<std::shared_ptr<SearchIndex>> result) {
            // A result that arrives after the run has changed must not be stored, or the new run
            // would get an index built from the old run's catalogue.
            if (run != engine::Engine::RunId()) return;
            // On failure the index stays null, so Ready() keeps returning null for this run, while
            // bookmarks and recent pages can still be listed because they do not need it.
            if (!result.Ok()) {
                engine::LogWarning("search: the index could not be made: " + result.error);
                return;
            }
            Run().index = *result.value;
        });
}

// Null until the worker's result has been stored. The pointer is borrowed from the run's state, so
// ask again for each use instead of keeping it across frames or runs.
SearchIndex* GuideSearch::Ready() { return Run().index.get(); }

namespace {

// Bookmarks, then (unless only bookmarks are asked for) the recent pages that are not
// bookmarks; ids gone from the catalogue are left out.
std::vector<SearchHit> KeptPages(bool withRecent) {
    std::vector<SearchHit> hits;
    // Adds an id unless it is already listed. Bookmarks go in first, so a page that is both keeps
    // the bookmark label: bookmarks a, b and recent b, c give a and b as bookmarked and c as
    // recent. The label goes into the hit's path, which RunQuery later compares to decide whether
    // a row gets a remove button.
    auto add = [&hits](const std::string& id, const char* what) {
        for (const SearchHit& h : hits)
            if (h.id == id) return;
        if (const Contents::Item* item = AppSettings::GetItemByID(id)) hits.push_back({id, item->Title, what, {}});
    };
    for (const std::string& id : Contents::ReadingStore::Bookmarks()) add(id, VelPopUpSearch::TEXT_BOOKMARKED);
    if (withRecent)
        for (const std::string& id : Contents::ReadingStore::Recent()) add(id, VelPopUpSearch::TEXT_RECENT);
    return hits;
}

}  // namespace

// ---- VelButtonBookmark ----------------------------------------------------------------------

void VelButtonBookmark::RemapReferences(const engine::CloneContext& context) { txtLabel = context.Map(txtLabel); }

// Sets up three subscriptions, each tied to this component: the page on top of the wizard's stack,
// that page's bookmark state, and clicks. The callbacks hold a Ref and check it before use instead
// of capturing `this`.
void VelButtonBookmark::OnCreate() {
    engine::Ref<VelButtonBookmark> self(this);
    // The page on top of the history: it is read now, and the star is its. The watch compares
    // the item itself each frame; its id is read only when it changes.
    rx::ObserveEveryValueChanged(
        []() -> const Contents::Item* {
            ::ContentWizard* wizard = ::ContentWizard::Instance();
            if (!wizard || wizard->Stack().empty()) return nullptr;
            const Contents::Item* top = wizard->Stack().top().Get();
            // Anything on top that is not a ContentItem counts as no page, which leaves pageId
            // empty and hides the star.
            return dynamic_cast<const Contents::ContentItem*>(top) ? top : nullptr;
        },
        this)
        .Subscribe([self](const Contents::Item* page) {
            VelButtonBookmark* button = self.Get();
            if (!button) return;
            const std::string id = page ? page->Id : std::string();
            button->pageId = id;
            // Coming to a page is what records it as read, so this button also feeds the recent
            // pages that the search popup lists.
            if (!id.empty()) Contents::ReadingStore::Read(id);
            button->Refresh();
        })
        .AddTo(this);
    // A bookmark removed elsewhere (the bookmarks list) shows at once.
    rx::ObserveEveryValueChanged(
        [self] {
            VelButtonBookmark* button = self.Get();
            return button && !button->pageId.empty() && Contents::ReadingStore::IsBookmarked(button->pageId);
        },
        this)
        .Subscribe([self](bool) {
            if (VelButtonBookmark* button = self.Get()) button->Refresh();
        })
        .AddTo(this);
    ui::OnClickAsObservable(GetComponent<ui::Button>())
        .ThrottleFirst(std::chrono::milliseconds(Vellor::Holders::UIViewChildAbstract::BUTTONS_THROTTLE_MS))
        .Subscribe([self](rx::Unit) {
            // ThrottleFirst lets the first click through and drops those that follow within the
            // interval, so a quick double click does not toggle the bookmark on and straight off
            // again.
            VelButtonBookmark* button = self.Get();
            if (!button || button->pageId.empty()) return;
            // Toggle returns the new state, which is what analytics is told: true for a bookmark
            // added, false for one removed.
            const bool now = Contents::ReadingStore::Toggle(button->pageId);
            if (auto* analytics = Services::Analytics()) analytics->Bookmark(now, button->pageId);
            button->Refresh();
        })
        .AddTo(this);
}

// Redraws the star from pageId and the reading store, so pageId has to be set before the call. The
// button's graphic and the label are each optional.
void VelButtonBookmark::Refresh() {
    // Only pages are bookmarked: on a section the star is not there.
    if (auto* graphic = GetComponent<ui::Graphic>()) graphic->Enabled(!pageId.empty());
    if (ui::Label* label = txtLabel.Get()) {
        label->Enabled(!pageId.empty());
        label->Text(Contents::ReadingStore::IsBookmarked(pageId) ? TEXT_ON : TEXT_OFF);
    }
}

// ---- VelSearchResult ----------------------------------------------------------------------

void VelSearchResult::RemapReferences(const engine::CloneContext& context) {
    txtTitle = context.Map(txtTitle);
    txtPath = context.Map(txtPath);
    txtSnippet = context.Map(txtSnippet);
    btnRemove = context.Map(btnRemove);
}

// Fills a row for one hit. Rows are reused, so each part is set again on every call, including
// switching the remove button, path and snippet back on or off; otherwise something from the
// previous hit could remain.
void VelSearchResult::Show(const SearchHit& hit, bool removable) {
    itemId = hit.id;
    if (ui::Button* remove = btnRemove.Get()) remove->Owner()->SetActive(removable);
    Owner()->Name(hit.id);
    if (ui::Label* title = txtTitle.Get()) {
        title->RichText(false);  // the guide's words as written
        title->Text(hit.title);
    }
    if (ui::Label* path = txtPath.Get()) {
        path->RichText(false);
        path->Owner()->SetActive(!hit.path.empty());
        path->Text(hit.path);
    }
    if (ui::Label* snippet = txtSnippet.Get()) {
        // Unlike the title and path, the snippet keeps its rich text setting, because its markup
        // is meant to be rendered. Kept pages have an empty snippet, so their rows hide this
        // label.
        snippet->Owner()->SetActive(!hit.snippet.empty());
        snippet->Text(hit.snippet);  // <b> marks the matched words
    }
}

// ---- VelPopUpSearch -----------------------------------------------------------------------

void VelPopUpSearch::RemapReferences(const engine::CloneContext& context) {
    txtInput = context.Map(txtInput);
    txtHint = context.Map(txtHint);
    content = context.Map(content);
    btnClose = context.Map(btnClose);
}

// Wires the close button, the input field and the wizard's stack depth. The close button and the
// field are optional; without a field RunQuery sees an empty query and lists the kept pages.
void VelPopUpSearch::OnCreate() {
    GuideSearch::Prepare();
    engine::Ref<VelPopUpSearch> self(this);
    if (btnClose)
        AddButtonsListenersAction({{btnClose, [self] {
                                        if (VelPopUpSearch* s = self.Get())
                                            if (flow::Popup* p = s->Popup()) p->Hide();
                                    }}});
    if (ui::InputField* field = txtInput.Get()) {
        ui::OnValueChangedAsObservable(field)
            .Subscribe([self](const std::string&) {
                if (VelPopUpSearch* s = self.Get()) s->Schedule();
            })
            .AddTo(this);
        // Return opens the best result.
        ui::OnSubmitAsObservable(field)
            .Subscribe([self](const std::string&) {
                VelPopUpSearch* s = self.Get();
                if (!s) return;
                // The debounce may still be pending when Return is pressed, so the rows could
                // belong to earlier text. Querying now makes the first active row match what is in
                // the field.
                s->RunQuery();
                for (const auto& row : s->rows)
                    if (VelSearchResult* r = row.Get(); r && r->Owner()->ActiveSelf()) return s->Open(r->ItemId());
            })
            .AddTo(this);
    }
    // Back from a page opened here, to where the search was, brings the results back.
    rx::ObserveEveryValueChanged(
        [] {
            ::ContentWizard* wizard = ::ContentWizard::Instance();
            return wizard ? static_cast<int>(wizard->Stack().size()) : -1;
        },
        this)
        .Subscribe([self](int depth) {
            VelPopUpSearch* s = self.Get();
            // openedFromDepth is -1 when no page opened from here is being followed. Opened at
            // depth 3, the page takes the stack to 4 and nothing happens; back at 3 the search
            // reopens; a jump straight to 1 just clears the mark.
            if (!s || s->openedFromDepth < 0 || depth > s->openedFromDepth) return;
            const bool back = depth == s->openedFromDepth;
            // Cleared before Reopen, so one opened page brings the search back once.
            s->openedFromDepth = -1;
            if (back) s->Reopen();
        })
        .AddTo(this);
}

flow::Popup* VelPopUpSearch::Popup() {
    if (!popup) popup = GetComponent<flow::Popup>();
    return popup.Get();
}

// Leaves the text in the field, so an earlier query is run again; bookmarks and recent pages
// appear if the field is blank.
void VelPopUpSearch::Show() {
    kept = Kept::BookmarksAndRecent;
    Reopen();
}

void VelPopUpSearch::ShowBookmarks() {
    kept = Kept::Bookmarks;
    // Kept pages are listed only while nothing is typed, so leftover text would show search
    // results instead of the bookmarks.
    if (ui::InputField* field = txtInput.Get()) field->Text("");
    Reopen();
}

// Shows the popup without changing `kept` or the text, which lets the way back from a page restore
// the same list. The query is run again because bookmarks and recent pages may have changed
// meanwhile.
void VelPopUpSearch::Reopen() {
    if (flow::Popup* p = Popup()) p->Show();
    RunQuery();
}

void VelPopUpSearch::OnFinishShow() {
    if (ui::InputField* field = txtInput.Get()) field->ActivateInputField();
}

void VelPopUpSearch::OnStartHide() {
    // Keys go back to the screens (Escape, Backspace) once the search has gone.
    if (ui::InputField* field = txtInput.Get()) field->DeactivateInputField();
}

// Debounces typing: each change disposes the pending timer and starts a new one, so several
// characters typed less than DEBOUNCE_MS apart lead to one query after the last. Unscaled time
// keeps the delay independent of the engine's time scale.
void VelPopUpSearch::Schedule() {
    pending.Dispose();
    engine::Ref<VelPopUpSearch> self(this);
    pending = rx::Timer(std::chrono::milliseconds(DEBOUNCE_MS), rx::TimeKind::Unscaled)
                  .Subscribe([self](std::int64_t) {
                      if (VelPopUpSearch* s = self.Get()) s->RunQuery();
                  })
                  .AddTo(this);
}

// Brings the hint and rows in line with the field's current text. Besides the debounce timer, it
// is called directly by Return, Reopen, RemoveBookmark and the index becoming ready, so it first
// drops any pending timer to avoid running the same query twice.
void VelPopUpSearch::RunQuery() {
    pending.Dispose();
    const std::string query = txtInput ? txtInput->Text() : std::string();
    SearchIndex* index = GuideSearch::Ready();
    std::vector<SearchHit> hits;
    if (index) hits = index->Query(query, MAX_RESULTS);
    const bool nothingTyped = query.find_first_not_of(" \t") == std::string::npos;
    // Blank input replaces whatever the index gave with the kept pages. This works without an
    // index, so the popup has something to show while the index is being made.
    if (nothingTyped) hits = KeptPages(kept == Kept::BookmarksAndRecent);
    if (!index && !query.empty() && !waitingForIndex) {
        // Asked before the index was ready: ask again once it is.
        waitingForIndex = true;
        engine::Ref<VelPopUpSearch> self(this);
        rx::ObserveEveryValueChanged([] { return GuideSearch::Ready() != nullptr; }, this)
            .Where([](bool ready) { return ready; })
            .Take(1)
            .Subscribe([self](bool) {
                if (VelPopUpSearch* s = self.Get()) {
                    s->waitingForIndex = false;
                    s->RunQuery();
                }
            })
            .AddTo(this);
    }
    if (ui::Label* hint = txtHint.Get()) {
        // With "abc" typed, a missing index gives the preparing text and an index without hits
        // gives the no-match text. With an empty field, a hint appears just for an empty bookmarks
        // list; the empty string in the last case hides the label.
        const char* text = !index && !query.empty()                 ? TEXT_PREPARING
                           : index && hits.empty() && !query.empty()  ? TEXT_NO_MATCH
                           : nothingTyped && hits.empty() && kept == Kept::Bookmarks ? TEXT_NO_BOOKMARKS
                                                                      : "";
        hint->Text(text);
        hint->Owner()->SetActive(*text != 0);
    }
    // Rows are kept and reused; those beyond the hits are switched off.
    engine::Transform* column = content.Get();
    for (std::size_t i = 0; i < hits.size() && column; ++i) {
        // The index moves up one at a time, so a missing row is always the next one to append.
        // With 3 rows and 5 hits, rows 3 and 4 are made; if 2 hits follow, rows 2 to 4 are
        // switched off below and kept for later.
        if (i == rows.size()) {
            engine::SceneObject* made = assets::TemplateLibrary::Get(ROW_TEMPLATE).Instantiate(column);
            VelSearchResult* row = made->GetComponent<VelSearchResult>();
            // A template without the component is an authoring error, reported by name here
            // instead of surfacing later as a null row.
            if (!row) throw std::runtime_error(std::string("The template '") + ROW_TEMPLATE + "' has no VelSearchResult");
            engine::Ref<VelPopUpSearch> self(this);
            engine::Ref<VelSearchResult> rowRef(row);
            if (auto* button = made->GetComponent<ui::Button>())
                AddButtonsListenersAction({{button, [self, rowRef] {
                                                // The listener is added once, when the row is made,
                                                // but the row shows different hits over time. The id
                                                // is therefore read at the click and not captured
                                                // here.
                                                VelPopUpSearch* s = self.Get();
                                                VelSearchResult* r = rowRef.Get();
                                                if (s && r) s->Open(r->ItemId());
                                            }}});
            if (ui::Button* remove = row->btnRemove.Get())
                AddButtonsListenersAction({{remove, [self, rowRef] {
                                                VelPopUpSearch* s = self.Get();
                                                VelSearchResult* r = rowRef.Get();
                                                if (s && r) s->RemoveBookmark(r->ItemId());
                                            }}});
            rows.emplace_back(row);
        }
        if (VelSearchResult* row = rows[i].Get()) {
            row->Owner()->SetActive(true);
            // Removal is offered just for kept pages labelled as bookmarks. The check for blank
            // input matters because a search result's path is ordinary text from the index.
            row->Show(hits[i], nothingTyped && hits[i].path == TEXT_BOOKMARKED);
        }
    }
    for (std::size_t i = hits.size(); i < rows.size(); ++i)
        if (VelSearchResult* row = rows[i].Get()) row->Owner()->SetActive(false);
    // Analytics gets the number of hits, not the words typed, and only for a real query answered
    // by the index. The count is limited by the MAX_RESULTS passed to Query.
    if (query.find_first_not_of(" \t") != std::string::npos && index)
        if (auto* analytics = Services::Analytics()) analytics->Search(static_cast<int>(hits.size()));
}

// The check comes first because Toggle works both ways: called for a page that is no longer
// bookmarked, it would add the bookmark back. After the new query the page can still be listed as
// recent if the popup is showing recent pages too.
void VelPopUpSearch::RemoveBookmark(const std::string& itemId) {
    if (!Contents::ReadingStore::IsBookmarked(itemId)) return;
    Contents::ReadingStore::Toggle(itemId);
    if (auto* analytics = Services::Analytics()) analytics->Bookmark(false, itemId);
    RunQuery();
}

void VelPopUpSearch::Open(const std::string& itemId) {
    ::ContentWizard* wizard = ::ContentWizard::Instance();
    Contents::Item* item = AppSettings::GetItemByID(itemId);
    // Without a wizard, for an id that is not in the catalogue, or while the wizard is in a
    // transition, nothing changes and the popup stays open.
    if (!wizard || !item || wizard->TransitionState()) return;
    // Taken before the wizard is told to open the item, so it is the depth of the screen the
    // search was opened over. The depth watch in OnCreate compares against it.
    openedFromDepth = static_cast<int>(wizard->Stack().size());
    if (auto* analytics = Services::Analytics()) analytics->SearchOpen(itemId);
    if (flow::Popup* p = Popup()) p->Hide();
    wizard->OnBtnClick.Execute(engine::Ref<Contents::Item>(item));
}

// ---- VelButtonSearch ----------------------------------------------------------------------

namespace {

// The search button that answers the keys in this run: the first one made.
struct KeysRun {
    std::uint64_t runId = 0;
    engine::Ref<VelButtonSearch> owner;
};

KeysRun& Keys() {
    static KeysRun state;
    // As with Run(), a new engine run starts with no owner, so its first search button can claim
    // the keys.
    if (state.runId != engine::Engine::RunId()) state = KeysRun{engine::Engine::RunId()};
    return state;
}

// Whether a text field has the keys (then "/" is a character like any other).
bool TextFieldHasKeys() {
    // The selected object may be something other than a text field, and a selected field may not
    // be focused; both count as the keys being free.
    engine::SceneObject* selected = ui::EventSystem::Selected();
    auto* field = selected ? selected->GetComponent<ui::InputField>() : nullptr;
    return field && field->IsFocused();
}

bool SearchKeyPressed() {
    // Tested before the text field check, so Ctrl+F also works while typing, whereas "/" is left
    // to the field.
    if (engine::Input::GetKeyDown(engine::Letter('f'), engine::KeyMods::Ctrl)) return true;
    if (TextFieldHasKeys() || engine::Has(engine::Input::Modifiers(), engine::KeyMods::Ctrl | engine::KeyMods::Alt)) return false;
    // "/" by its key, or by its character where a layout puts it on another key.
    return engine::Input::GetKeyDown(engine::KeyCode::Slash) || engine::Input::TypedText() == "/";
}

}  // namespace

void VelButtonSearch::OnCreate() {
    GuideSearch::Prepare();
    // Ctrl+F or "/", wherever the reader is; one button of the scene answers them.
    if (!Keys().owner) {
        Keys().owner = this;
        // The watched value is whether the key went down this frame, so the filter keeps the
        // change to true and drops the change back to false.
        rx::ObserveEveryValueChanged([] { return SearchKeyPressed(); }, this)
            .Where([](bool down) { return down; })
            .Subscribe([](bool) {
                // Not again while it is open: its field may have just lost the keys.
                VelPopUpSearch* search = AppSettings::PopUpSearch();
                flow::Popup* popup = search ? search->GetComponent<flow::Popup>() : nullptr;
                if (!search) return;
                for (flow::Popup* visible : flow::Popup::VisiblePopups())
                    if (visible == popup) return;
                search->Show();
            })
            .AddTo(this);
    }
    ui::OnClickAsObservable(GetComponent<ui::Button>())
        .ThrottleFirst(std::chrono::milliseconds(Vellor::Holders::UIViewChildAbstract::BUTTONS_THROTTLE_MS))
        .Subscribe([](rx::Unit) {
            if (VelPopUpSearch* search = AppSettings::PopUpSearch()) search->Show();
        })
        .AddTo(this);
}

// Opens the same cached popup as the search button, but through ShowBookmarks, which empties the
// field and leaves recent pages out.
void VelButtonBookmarks::OnCreate() {
    ui::OnClickAsObservable(GetComponent<ui::Button>())
        .ThrottleFirst(std::chrono::milliseconds(Vellor::Holders::UIViewChildAbstract::BUTTONS_THROTTLE_MS))
        .Subscribe([](rx::Unit) {
            if (VelPopUpSearch* search = AppSettings::PopUpSearch()) search->ShowBookmarks();
        })
        .AddTo(this);
}

// Registers the components by name together with the references their templates author. A
// reference added here also needs a line in its type's RemapReferences, so that a cloned object
// points at its own parts and not at those of the source.
void RegisterSearchTypes() {
    assets::RegisterComponent<VelSearchResult>("VelSearchResult", [](assets::Fields<VelSearchResult>& f) {
        f.Field("txtTitle", &VelSearchResult::txtTitle)
            .Field("txtPath", &VelSearchResult::txtPath)
            .Field("txtSnippet", &VelSearchResult::txtSnippet)
            .Field("btnRemove", &VelSearchResult::btnRemove);
    });
    assets::RegisterComponent<VelPopUpSearch>("VelPopUpSearch", [](assets::Fields<VelPopUpSearch>& f) {
        f.Field("txtInput", &VelPopUpSearch::txtInput)
            .Field("txtHint", &VelPopUpSearch::txtHint)
            .Field("content", &VelPopUpSearch::content)
            .Field("btnClose", &VelPopUpSearch::btnClose);
    });
    assets::RegisterComponent<VelButtonSearch>("VelButtonSearch");
    assets::RegisterComponent<VelButtonBookmarks>("VelButtonBookmarks");
    assets::RegisterComponent<VelButtonBookmark>("VelButtonBookmark", [](assets::Fields<VelButtonBookmark>& f) {
        f.Field("txtLabel", &VelButtonBookmark::txtLabel);
    });
}

}  // namespace Vellor::UI

// Declared with the settings asset; the popup is made from the popup database on first use.
Vellor::UI::VelPopUpSearch* AppSettings::PopUpSearch() {
    return Vellor::UI::CachedPopup<Vellor::UI::VelPopUpSearch>(Instance()->popUpSearch, NamePopup::SEARCH);
}
