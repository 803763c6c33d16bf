/*
 * Loads the application's settings for the current engine run, optionally reads the catalogue on a
 * worker, and answers lookups by id from lists derived on demand. Static reads go through
 * Instance(), which hands out the asset as soon as its own fields are parsed. Whatever needs
 * catalogue items also passes WaitForCatalogue(), which blocks until the worker is done and
 * finishes the load on the calling thread. The section and page lists are built from the root
 * items after that and share one hash index. A failed catalogue read drops the asset, so the next
 * read starts again with a plain load.
 */
#include "app/AppSettings.h"

#include "app/AppSettingsLoader.h"
#include "ui/Layout.h"
#include "app/Contents/Catalogue.h"
#include "app/Contents/CompiledCatalogue.h"
#include "app/Contents/SearchIndex.h"
#include "app/UI/VelButton.h"
#include "app/UI/VelPicture.h"
#include "app/UI/VelTextContent.h"
#include "app/UI/VelVideo.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/Tasks.h"

#include <malloc.h>

#include <condition_variable>
#include <exception>
#include <mutex>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

using Vellor::Contents::Catalogue;
using Vellor::Contents::ContentItem;
using Vellor::Contents::Item;
using Vellor::Contents::SectionItem;

namespace {

// Every id of the derived lists with the first section and the first page of that id, so
// that one probe answers both kinds. Open addressing with linear probing; each slot keeps
// its id's hash, so most probes never read the id text. The ids stay where the items keep
// them (items live for the whole run and their ids do not change).
class IdIndex {
public:
    struct Entry {
        SectionItem* section = nullptr;
        ContentItem* page = nullptr;
    };

    // `kind` selects which half of the entry this list fills. Room is reserved before the loop
    // because Insert does not grow the table. The sum counts an id twice when it is both a section
    // and a page, which only leaves more space: 10 sections give 32 slots, and 8 pages after them
    // reserve for 18 ids, which gives 64.
    template <class T>
    void Add(const std::vector<T*>& sorted, T* Entry::*kind) {
        ClearKind(kind);
        Reserve(used + sorted.size());
        for (T* item : sorted) {
            Entry& entry = Insert(item->Id);
            if (!(entry.*kind)) entry.*kind = item;  // the first in sorted order wins
        }
    }

    // The probe ends at the first empty slot. That is enough because ids are never removed, and it
    // always comes because at least half of the slots are empty. An entry found may still have a
    // null section or page, so callers must check the half they want.
    const Entry* Find(const std::string& id) const {
        if (slots.empty()) return nullptr;
        std::size_t hash = Hash(id);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (!slot.id) return nullptr;
            if (slot.hash == hash && slot.Holds(id)) return &slot.entry;
        }
    }

private:
    // A short id is copied into its slot, so that a hit reads no memory beyond the slot.
    static constexpr std::size_t INLINE_ID = 16;
    struct Slot {
        std::size_t hash = 0;
        const std::string* id = nullptr;
        Entry entry;
        std::uint8_t inlineSize = 0xFF;  // 0xFF: the id is longer than INLINE_ID
        char inlineId[INLINE_ID] = {};

        // `kept` must outlive the index, since the slot stores the pointer and not the text of a
        // long id. An id of 16 characters still fits inline; one of 17 leaves inlineSize at 0xFF
        // and is compared through the pointer.
        void Keep(const std::string* kept) {
            id = kept;
            if (kept->size() > INLINE_ID) return;
            inlineSize = static_cast<std::uint8_t>(kept->size());
            std::memcpy(inlineId, kept->data(), kept->size());
        }
        bool Holds(const std::string& wanted) const {
            if (inlineSize == 0xFF) return *id == wanted;
            return wanted.size() == inlineSize && std::memcmp(inlineId, wanted.data(), inlineSize) == 0;
        }
    };

    static std::size_t Hash(const std::string& id) { return std::hash<std::string_view>{}(id); }

    template <class T>
    void ClearKind(T* Entry::*kind) {
        // Only the item pointers are cleared. The ids stay in their slots, because emptying one in
        // the middle of a probe chain would hide the ids placed behind it.
        for (Slot& slot : slots) slot.entry.*kind = nullptr;
    }

    // Room for `count` ids at a load of at most one half.
    void Reserve(std::size_t count) {
        std::size_t capacity = slots.size();
        if (count * 2 <= capacity) return;
        // The capacity starts at 16 and only doubles, so it stays a power of two and `hash & mask`
        // can stand for the remainder. For 20 ids it goes 16, 32, 64, as 40 slots are needed.
        if (capacity == 0) capacity = 16;
        while (count * 2 > capacity) capacity *= 2;
        std::vector<Slot> old = std::move(slots);
        slots.assign(capacity, Slot{});
        mask = capacity - 1;
        // Each id's place depends on the mask, so every kept slot is placed anew. The stored hash
        // is reused and the id text is not read.
        for (const Slot& slot : old)
            if (slot.id) Place(slot);
    }

    void Place(const Slot& moved) {
        std::size_t i = moved.hash & mask;
        while (slots[i].id) i = (i + 1) & mask;
        slots[i] = moved;
    }

    Entry& Insert(const std::string& id) {
        std::size_t hash = Hash(id);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            // Reaching an empty slot proves that the id is not in the table yet, so it is claimed
            // here. The returned reference holds until the next Reserve that grows the table.
            if (!slot.id) {
                slot.hash = hash;
                slot.Keep(&id);
                ++used;
                return slot.entry;
            }
            if (slot.hash == hash && slot.Holds(id)) return slot.entry;
        }
    }

    std::vector<Slot> slots;
    std::size_t mask = 0;
    // Counts distinct ids, not items: a section and a page with the same id share one slot and
    // count once.
    std::size_t used = 0;
};

}  // namespace

// The derived lists and their index. A list is kept only once it is not empty: an empty
// derivation is repeated at the next read.
struct AppSettings::Derived {
    std::vector<SectionItem*> sections;
    std::vector<ContentItem*> pages;
    IdIndex index;
};

namespace {

// The loaded asset of the current engine run.
struct RunState {
    std::uint64_t runId = 0;
    engine::Ref<AppSettings> instance;
    bool inBackground = false;    // the first load reads the catalogue on a worker
    bool backgroundTried = false;  // later loads (after a problem) are plain ones
    std::filesystem::path cacheFile;
};

// The state is reset in place when the engine's run id changes, so an asset, a background request
// or a cache path from an earlier run is not carried over.
RunState& State() {
    static RunState current;
    if (current.runId != engine::Engine::RunId()) current = RunState{engine::Engine::RunId()};
    return current;
}

}  // namespace

// The catalogue read on a worker: the load's steps and the worker's outcome.
struct AppSettings::Background {
    std::unique_ptr<Vellor::SettingsLoad> load;
    std::mutex mutex;
    std::condition_variable finished;
    // Guarded by `mutex`. The worker writes `problem` and `documents` before it sets this flag, so
    // the main thread may read them once it has seen the flag set under the lock.
    bool done = false;
    std::exception_ptr problem;
    std::shared_ptr<std::vector<Vellor::Contents::SearchDocument>> documents;

    bool Done() {
        std::lock_guard<std::mutex> lock(mutex);
        return done;
    }
};

// Constructor and destructor are defined here because the header only declares Derived, and the
// unique_ptr needs the complete type to delete it.
AppSettings::AppSettings() = default;
AppSettings::~AppSettings() = default;

// Starts nothing by itself: it only marks the state, and the next Instance() that has to load acts
// on it. Call it before the first read of the settings, or that read loads the catalogue plainly.
void AppSettings::LoadCatalogueInBackground(std::filesystem::path cacheFile) {
    RunState& state = State();
    state.inBackground = true;
    state.cacheFile = std::move(cacheFile);
}

AppSettings* AppSettings::Instance() {
    RunState& state = State();
    if (AppSettings* loaded = state.instance.Get()) return loaded;
    engine::TextAsset* text = engine::Resources::Load<engine::TextAsset>("AppSettings");
    std::string fileName = "AppSettings.yaml";
    if (!text->SourcePath().empty()) fileName = engine::Resources::Shown(text->SourcePath());
    AppSettings* settings = nullptr;
    if (state.inBackground && !state.backgroundTried) {
        // Set before the attempt, so that a failure in Begin or on the worker makes the following
        // loads of this run plain ones.
        state.backgroundTried = true;
        auto background = std::make_shared<Background>();
        background->load = std::make_unique<Vellor::SettingsLoad>(fileName, state.cacheFile);
        try {
            settings = background->load->Begin(text->Text());
        } catch (...) {
            // A problem of the settings' own fields: the plain load below reports whatever it
            // would have met first.
            background->load->Abandon();
            settings = nullptr;
        }
        if (settings) {
            settings->background = background;
            // The lambda holds its own reference to `background`, so the load steps stay alive
            // even if the asset goes away while the worker runs.
            engine::Tasks::Run<bool>(
                [background](engine::CancellationToken cancel) {
                    std::exception_ptr problem;
                    try {
                        background->load->ReadCatalogue(cancel);
                        // The search's documents from the same records, off the main thread too.
                        if (const Vellor::Contents::CompiledCatalogue* records = background->load->Records())
                            background->documents = std::make_shared<std::vector<Vellor::Contents::SearchDocument>>(
                                Vellor::Contents::SearchIndex::DocumentsOf(*records, background->load->RootIds()));
                    } catch (...) {
                        // The exception is kept for the main thread, which rethrows it in
                        // WaitForCatalogue(). It must not leave the lambda here, or `done` would
                        // stay false and a waiting reader would block forever.
                        problem = std::current_exception();
                    }
                    std::lock_guard<std::mutex> lock(background->mutex);
                    background->problem = problem;
                    background->done = true;
                    background->finished.notify_all();
                    return true;
                },
                {});
        }
    }
    // Reached when no background read was asked for, when one was already tried, or when Begin
    // failed. If this throws, no instance is stored and the next read tries again.
    if (!settings) settings = Load(text->Text(), fileName);
    state.instance = settings;
    ui::LayoutGroup::ReadingColumnWidth(settings->readingColumnWidth);
    return settings;
}

// Moving out of the member leaves it null, so a second call returns nullptr. A plain load never
// fills it.
std::shared_ptr<std::vector<Vellor::Contents::SearchDocument>> AppSettings::TakeSearchDocuments() {
    return std::move(Catalogued()->searchDocuments);
}

// A null `background` means that the catalogue came with a plain load or that the worker's result
// has already been taken over.
bool AppSettings::CatalogueReady() {
    AppSettings* settings = Instance();
    return !settings->background || settings->background->Done();
}

// Asks CatalogueReady() first so that Catalogued() does not wait for the worker. Once the worker
// is done, this call also finishes the load, on the calling thread.
std::exception_ptr AppSettings::LoadProblem() {
    try {
        if (CatalogueReady()) Catalogued();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

AppSettings* AppSettings::Catalogued() {
    AppSettings* settings = Instance();
    settings->WaitForCatalogue();
    return settings;
}

void AppSettings::WaitForCatalogue() {
    if (!background) return;
    // Taking the pointer out of the member makes later calls return at once. The local copy also
    // keeps the load and its problem alive while the asset itself is being abandoned below.
    std::shared_ptr<Background> read = std::move(background);
    {
        std::unique_lock<std::mutex> lock(read->mutex);
        // The predicate covers both a worker that finished before this wait began and a spurious
        // wake-up.
        read->finished.wait(lock, [&] { return read->done; });
    }
    try {
        if (read->problem) std::rethrow_exception(read->problem);
        read->load->Finish();
    } catch (...) {
        // Gone with its catalogue: the next read loads again, plainly.
        RunState& state = State();
        // UseInstance() may have put another asset in place meanwhile, and that one must stay. The
        // asset is destroyed on this path, so no member may be touched after Abandon().
        if (state.instance.Get() == this) state.instance = nullptr;
        read->load->Abandon();
        throw;
    }
    searchDocuments = std::move(read->documents);
    // The records and the file they came from are gone: give that memory back to the system.
    ::malloc_trim(0);
    // The cache after a clean load, written off the main thread.
    engine::Tasks::Run<bool>(
        [read](engine::CancellationToken) {
            // The captured `read` keeps the load alive until the cache is written, although the
            // asset no longer refers to it.
            read->load->WriteCache();
            return true;
        },
        {});
}

AppSettings* AppSettings::Load(std::string_view yamlText, const std::string& fileName) {
    return Vellor::SettingsLoader::Load(yamlText, fileName);
}

void AppSettings::UseInstance(AppSettings* settings) { State().instance = settings; }

// ---- Plain getters ----------------------------------------------------------------------

const std::vector<engine::Ref<Item>>& AppSettings::RootItems() { return Catalogued()->rootItems; }
// The getters from here on read the settings' own fields, which are ready when Instance() returns,
// so unlike RootItems() they do not wait for the catalogue.
Vellor::UI::VelButton* AppSettings::PrefabAppButton() { return Instance()->prefabAppButton.Get(); }
Vellor::UI::VelDescription* AppSettings::PrefabDescription() { return Instance()->prefabDescription.Get(); }
Vellor::UI::VelNotice* AppSettings::PrefabNotice() { return Instance()->prefabNotice.Get(); }
Vellor::UI::VelPicture* AppSettings::PrefabPicture() { return Instance()->prefabPicture.Get(); }
Vellor::UI::VelVideo* AppSettings::PrefabVideo() { return Instance()->prefabVideo.Get(); }
Vellor::UI::VelButton* AppSettings::PrefabMenuAppButton() { return Instance()->prefabMenuAppButton.Get(); }
int AppSettings::CountObjectInInitialPool() { return Instance()->countObjectInInitialPool; }
unsigned AppSettings::DelayInstantiateContentPrefabsInMS() { return Instance()->delayInstantiateContentPrefabsInMS; }
const std::string& AppSettings::ChatChannelName() { return Instance()->chatChannelName; }
bool AppSettings::ChatIsEnableSocks5() { return Instance()->chatIsEnableSocks5; }
const std::string& AppSettings::ChatHostName() { return Instance()->chatHostName; }
bool AppSettings::HasChat() { return !Instance()->chatHostName.empty(); }
bool AppSettings::ChatIsEnableTls() { return Instance()->chatIsEnableTls; }
int AppSettings::ChatHostPort() {
    const AppSettings* s = Instance();
    // The field's default of 6667 cannot be told from an authored 6667 by its value, hence the
    // separate flag: TLS with no port named gives 6697, TLS with 6667 named gives 6667.
    if (s->chatIsEnableTls && !s->chatHostPortGiven) return TLS_PORT_DEFAULT;
    return static_cast<int>(s->chatHostPort);
}
const std::string& AppSettings::ChatSocks5HostName() { return Instance()->chatSocks5HostName; }
int AppSettings::ChatSocks5HostPort() { return static_cast<int>(Instance()->chatSocks5HostPort); }
const std::string& AppSettings::ChatWindowNickMessageDefault() { return Instance()->chatWindowNickMessageDefault; }
const std::string& AppSettings::ChatWindowNickMessageAlreadyInUse() { return Instance()->chatWindowNickMessageAlreadyInUse; }
const std::string& AppSettings::ChatPrefixUserCount() { return Instance()->chatPrefixUserCount; }
const Vellor::ExternalServices::Chat::ChatLimits& AppSettings::ChatBounds() { return Instance()->chatLimits; }
bool AppSettings::YandexIsNeedLog() { return Instance()->yandexIsNeedLog; }
const std::string& AppSettings::YandexApiKey() { return Instance()->yandexApiKey; }
unsigned AppSettings::YandexSessionTimeoutSec() { return Instance()->yandexSessionTimeoutSec; }
bool AppSettings::YandexLocationTracking() { return Instance()->yandexLocationTracking; }
float AppSettings::ADSBannerHeight() { return Instance()->adsBannerHeight; }
AppodealLogLevel AppSettings::ADSAppodealLogLevel() { return Instance()->adsAppodealLogLevel; }
const std::string& AppSettings::PrivacyPolicyURL() { return Instance()->adsAppodealPrivacyPolicyURL; }

int AppSettings::ADSCountTransitionForShowInterstitial() const { return Instance()->adsCountTransitionForShowInterstitial; }
void AppSettings::ADSCountTransitionForShowInterstitial(int value) { Instance()->adsCountTransitionForShowInterstitial = value; }
int AppSettings::ADSDelaySecBetwenShowInterstitial() const { return Instance()->adsDelaySecBetwenShowInterstitial; }
void AppSettings::ADSDelaySecBetwenShowInterstitial(int value) { Instance()->adsDelaySecBetwenShowInterstitial = value; }

// ---- Catalogue ----------------------------------------------------------------------------

AppSettings::Derived& AppSettings::Lists() {
    if (!derived) derived = std::make_unique<Derived>();
    return *derived;
}

// Waits first because rootItems is empty until the catalogue is read. The list and its half of the
// index are filled together, so a non-empty list is also an indexed one.
const std::vector<SectionItem*>& AppSettings::SectionItems() {
    WaitForCatalogue();
    Derived& d = Lists();
    if (d.sections.empty()) {
        d.sections = Catalogue::Sections(rootItems);
        d.index.Add(d.sections, &IdIndex::Entry::section);
    }
    return d.sections;
}

const std::vector<ContentItem*>& AppSettings::ContentItems() {
    WaitForCatalogue();
    Derived& d = Lists();
    if (d.pages.empty()) {
        // The pages are derived from the section list, so SectionItems() runs first and its ids
        // are already in the index when the pages are added.
        d.pages = Catalogue::Pages(rootItems, SectionItems());
        d.index.Add(d.pages, &IdIndex::Entry::page);
    }
    return d.pages;
}

// The call to SectionItems() is made for its effect: it creates `derived` and fills the index. An
// id that only a page has can yield an entry here, but its section is null, so the result is
// nullptr.
SectionItem* AppSettings::FindSection(const std::string& itemId) {
    SectionItems();
    const IdIndex::Entry* entry = derived->index.Find(itemId);
    return entry ? entry->section : nullptr;
}

ContentItem* AppSettings::FindPage(const std::string& itemId) {
    ContentItems();
    const IdIndex::Entry* entry = derived->index.Find(itemId);
    return entry ? entry->page : nullptr;
}

// Both lists must be derived before the probe, or a page could be missed just because nobody had
// asked for pages yet. When a section and a page share an id, the section is returned; FindPage()
// still reaches the page.
Item* AppSettings::GetItemByID(const std::string& itemId) {
    AppSettings* settings = Catalogued();
    settings->SectionItems();
    settings->ContentItems();
    const IdIndex::Entry* entry = settings->derived->index.Find(itemId);
    if (!entry) return nullptr;
    if (entry->section) return entry->section;
    return entry->page;
}
