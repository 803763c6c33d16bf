// The catalogue read in steps: from the cache of the last clean load, and on a worker while
// the first frames run.
#include "app/AppSettings.h"
#include "app/AppSettingsLoader.h"
#include "app/Contents/SearchIndex.h"
#include "assets/AuthoringError.h"
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "support/FrameFixture.h"
#include "support/TinyPng.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

using Vellor::Contents::ContentItem;
using Vellor::Contents::Item;
using Vellor::Contents::SectionItem;

namespace {

// The sources are two YAML files and a folder of Markdown pages, so a load crosses both formats.
// The 7 is a mark by which tests see that the settings' own fields were read.
const char* SETTINGS = "catalogue: [Catalogue/Guide, Catalogue/More, Pages]\nrootItems: [S, Lone]\ncountObjectInInitialPool: 7\n";
// P is listed by S and by T, and T sits inside S, so the page is reached by two paths. S also
// lists wren, which the Markdown folder supplies. The null picture and the right-to-left notice
// are values the cache must carry over unchanged.
const char* GUIDE = R"(sections:
  - id: S
    title: Birds
    color: "#FF8000"
    icon: Pictures/robin
    hideIconForModer: true
    fillingItems: [P, T, wren]
  - id: T
    fillingItems: [P]
  - id: Empty
pages:
  - id: P
    title: Robin
    image: Pictures/robin
    info:
      - description: Small and loud.
      - picture: Pictures/robin
      - notice: {text: "שלום", direction: rtl}
      - video: Videos/song
      - picture: ~
)";
// Tests rewrite this small file to change or break the catalogue while Guide.yaml stays as it is.
// Lone is a root, so a new title shows in the described text.
const char* MORE = "pages:\n  - {id: Lone, title: Alone, info: [{description: Small and loud.}]}\n";

engine::EngineOptions WithResources(const std::filesystem::path& dir) {
    engine::EngineOptions options;
    options.resourcesDirectory = dir;
    return options;
}

// Everything a reader can see of the catalogue under the roots, as text.
std::string Describe(const std::vector<engine::Ref<Item>>& items, int depth = 0) {
    // Pictures and clips are written by name rather than by address, so texts from separate loads
    // can be compared. A shared item is written again under each section that lists it, and the
    // recursion ends only if the sections form no cycle.
    std::string out;
    for (const auto& ref : items) {
        const Item* item = ref.Get();
        out += std::string(depth * 2, ' ') + item->Id + " '" + item->Title + "' " + std::to_string(item->Color.r) + "," +
               std::to_string(item->Color.g) + " icon=" + (item->Icon ? item->Icon->Name() : "-") +
               " image=" + (item->Image ? item->Image->Name() : "-") + " hide=" + std::to_string(item->HideIconForModer) +
               std::to_string(item->HideImageForModer);
        if (auto* section = dynamic_cast<const SectionItem*>(item)) {
            out += section->HasFillingList() ? " list\n" : " no list\n";
            out += Describe(section->FillingItems(), depth + 1);
        } else if (auto* page = dynamic_cast<const ContentItem*>(item)) {
            out += "\n";
            for (const auto& block : page->info) {
                out += std::string(depth * 2 + 2, ' ');
                if (auto* d = dynamic_cast<const ContentItem::Description*>(block.get()))
                    out += "description " + d->text + " " + std::to_string(static_cast<int>(d->direction));
                else if (auto* n = dynamic_cast<const ContentItem::Notice*>(block.get()))
                    out += "notice " + n->text + " " + std::to_string(static_cast<int>(n->direction));
                else if (auto* p = dynamic_cast<const ContentItem::Picture*>(block.get()))
                    out += "picture " + (p->image ? p->image->Name() : std::string("-"));
                else if (auto* v = dynamic_cast<const ContentItem::Video*>(block.get()))
                    out += "video " + (v->clip ? v->clip->Path().filename().string() : std::string("-"));
                out += "\n";
            }
        }
    }
    return out;
}

// Each test gets a fresh resources folder and engine. The constructor writes the files once the
// members below are built, when the folder already exists.
class CatalogueLoadTest : public ::testing::Test {
protected:
    CatalogueLoadTest() {
        Write("Pictures/robin.png", vtest::TinyPng());
        Write("Videos/song.mp4", "");
        Write("Catalogue/Guide.yaml", GUIDE);
        Write("Catalogue/More.yaml", MORE);
        Write("Pages/wren.md", "---\ntitle: Wren\n---\nTiny. [Robin](P)\n");
        Write("AppSettings.yaml", SETTINGS);
    }
    // The engine is stopped by hand because run is destroyed only after this body ends, by which
    // time its resources folder is gone.
    ~CatalogueLoadTest() override {
        run.Stop();
        std::filesystem::remove_all(resources);
    }

    // Replaces a file that is already there. Binary mode keeps the line ends as written, and the
    // temporary stream closes with the statement, so a load right after it reads the whole file.
    void Write(const std::string& name, const std::string& text) {
        std::filesystem::path path = resources / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    struct Loaded {
        std::string described;
        bool fromCache = false;
    };
    // One load through the steps, the cache written after it.
    Loaded LoadInSteps(const std::string& settings = SETTINGS) {
        Vellor::SettingsLoad load("AppSettings.yaml", cache);
        // Begin handles the settings' own fields alone: the 7 is there at once, while rootItems
        // stays empty until the later steps.
        AppSettings* s = load.Begin(settings);
        EXPECT_EQ(s->countObjectInInitialPool, 7) << "the settings' own fields come first";
        EXPECT_TRUE(s->rootItems.empty());
        // ReadCatalogue gets the records from the cache or the files and Finish fills the settings
        // from them. WriteCache comes last, since a load that failed must leave no cache.
        load.ReadCatalogue();
        load.Finish();
        load.WriteCache();
        return {Describe(s->rootItems), load.CatalogueFromCache()};
    }

    // Gives the message of the one-call load, which tests take as the right wording for the same
    // problem met in steps or in the background.
    std::string PlainLoadProblem(const std::string& settings = SETTINGS) {
        try {
            AppSettings::Load(settings, "AppSettings.yaml");
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(none)";
    }

    // The order of these members matters: the engine is given this folder, and the cache path is
    // asked of the engine.
    std::filesystem::path resources = vtest::MakeTempDirectory("vellor-catalogue-load");
    vtest::TestEngine run{WithResources(resources)};
    std::filesystem::path cache = run.DataDirectory() / "cache" / "catalogue.bin";
};

// The same files are loaded three times: in one call for the reference text, in steps with no
// cache yet, and in steps from the cache that the second load wrote.
TEST_F(CatalogueLoadTest, TheCacheOfACleanLoadGivesTheSameCatalogueAsTheFiles) {
    const std::string plain = Describe(AppSettings::Load(SETTINGS, "AppSettings.yaml")->rootItems);
    ASSERT_NE(plain.find("notice שלום 2"), std::string::npos) << plain;

    Loaded first = LoadInSteps();
    EXPECT_FALSE(first.fromCache);
    EXPECT_EQ(first.described, plain);
    ASSERT_TRUE(std::filesystem::exists(cache));

    Loaded second = LoadInSteps();
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.described, plain);
}

// Search documents can be built from the records before Finish has run, or from the finished
// items. Both ways must give the same id, title, path and text in the same order.
TEST_F(CatalogueLoadTest, TheSearchDocumentsOfTheRecordsAreThoseOfTheItems) {
    using Vellor::Contents::SearchDocument;
    using Vellor::Contents::SearchIndex;
    auto text = [](const std::vector<SearchDocument>& documents) {
        std::string out;
        for (const SearchDocument& d : documents) out += d.id + "|" + d.title + "|" + d.path + "|" + d.text + "\n";
        return out;
    };
    for (int pass = 0; pass < 2; ++pass) {  // from the files, then from the cache
        SCOPED_TRACE(pass);
        Vellor::SettingsLoad load("AppSettings.yaml", cache);
        AppSettings* s = load.Begin(SETTINGS);
        load.ReadCatalogue();
        ASSERT_NE(load.Records(), nullptr);
        const std::string fromRecords = text(SearchIndex::DocumentsOf(*load.Records(), load.RootIds()));
        load.Finish();
        load.WriteCache();
        const std::string fromItems = text(SearchIndex::DocumentsOf(s->rootItems));
        EXPECT_EQ(fromRecords, fromItems);
        // Paths under sections, the page listed twice once, a link's text without its target.
        EXPECT_NE(fromItems.find("P|Robin|Birds|Small and loud."), std::string::npos) << fromItems;
        EXPECT_NE(fromItems.find("wren|Wren|Birds|Tiny. Robin\n"), std::string::npos) << fromItems;
        EXPECT_EQ(fromItems.find("P|Robin|Birds › T"), std::string::npos) << fromItems;
    }
}

// Each case makes one change that must turn the cache down, then loads twice. The cases build on
// one another, as a file edited by an earlier case stays edited, so their order matters.
TEST_F(CatalogueLoadTest, AChangedFileOrSettingOrADamagedCacheIsReadFromTheFilesAgain) {
    LoadInSteps();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string settings;
        const char* seen;
    };
    // From the third case on Lone is titled Changed, since nothing restores More.yaml. The last
    // two cases differ in maxTextBlockCharacters alone, so that setting by itself must make the
    // cache unfit. Their settings keep the 7 because LoadInSteps checks for it.
    const Case cases[] = {
        {"a Markdown page edited", [&] { Write("Pages/wren.md", "---\ntitle: Jenny Wren\n---\n"); }, SETTINGS,
         "wren 'Jenny Wren'"},
        {"a Markdown page added to its folder", [&] { Write("Pages/robin.md", "# Robin\n"); }, SETTINGS, "wren 'Jenny Wren'"},
        {"a catalogue file edited", [&] { Write("Catalogue/More.yaml", "pages:\n  - {id: Lone, title: Changed}\n"); },
         SETTINGS, "Lone 'Changed'"},
        {"the cache cut short", [&] { std::filesystem::resize_file(cache, std::filesystem::file_size(cache) / 2); }, SETTINGS,
         "Lone 'Changed'"},
        {"the cache overwritten", [&] { std::ofstream(cache, std::ios::binary) << "not a catalogue"; }, SETTINGS,
         "Lone 'Changed'"},
        {"another list of files", [] {}, "catalogue: Catalogue/More\nrootItems: [Lone]\ncountObjectInInitialPool: 7\n",
         "Lone 'Changed'"},
        {"another text limit", [] {}, "catalogue: Catalogue/More\nrootItems: [Lone]\ncountObjectInInitialPool: 7\nmaxTextBlockCharacters: 5\n",
         "Lone 'Changed'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        Loaded again = LoadInSteps(c.settings);
        EXPECT_FALSE(again.fromCache);
        EXPECT_NE(again.described.find(c.seen), std::string::npos) << again.described;
        // Besides proving the rewrite, this leaves a valid cache for the next case to spoil; with
        // none there, a reading from the files would prove nothing.
        EXPECT_TRUE(LoadInSteps(c.settings).fromCache) << "written again";
    }
}

// A load in steps must fail with the very message of the one-call load, wherever the problem lies,
// and must not leave a cache for a later load to take up.
TEST_F(CatalogueLoadTest, AProblemIsThePlainLoadsAndLeavesNoCache) {
    const std::string broken[] = {
        "pages:\n  - {id: Lone, titel: x}\n",                   // while reading the files
        "pages:\n  - {id: Lone, info: [picture: Pictures/none]}\n",  // while making the items
        "sections:\n  - {id: Lone, fillingItems: [Lone]}\n",    // a cycle
    };
    for (const std::string& more : broken) {
        SCOPED_TRACE(more);
        std::filesystem::remove(cache);
        Write("Catalogue/More.yaml", more);
        const std::string expected = PlainLoadProblem();
        // Without this check, a catalogue that loaded well both ways would compare (none) with
        // (none) and pass.
        ASSERT_NE(expected, "(none)");
        Vellor::SettingsLoad load("AppSettings.yaml", cache);
        load.Begin(SETTINGS);
        std::string problem = "(none)";
        try {
            load.ReadCatalogue();
            load.Finish();
        } catch (const std::exception& e) {
            problem = e.what();
            load.Abandon();
        }
        EXPECT_EQ(problem, expected);
        // Called even after Abandon, to show that it then writes nothing.
        load.WriteCache();
        EXPECT_FALSE(std::filesystem::exists(cache));
    }
}

// The token is cancelled before the reading begins, so the outcome does not hang on timing.
TEST_F(CatalogueLoadTest, AReadingCancelledStopsWithoutRecords) {
    Vellor::SettingsLoad load("AppSettings.yaml", cache);
    load.Begin(SETTINGS);
    engine::CancellationSource stop;
    stop.Cancel();
    EXPECT_THROW(load.ReadCatalogue(stop.Token()), std::runtime_error);
    load.Abandon();
    EXPECT_FALSE(std::filesystem::exists(cache));
}

// The count is read right after the call, without waiting for the catalogue. P is in sections but
// is no root, so finding it by id shows that the lookup reaches below the roots.
TEST_F(CatalogueLoadTest, InTheBackgroundTheSettingsComeAtOnceAndTheCatalogueWhenItIsRead) {
    AppSettings::LoadCatalogueInBackground(cache);
    EXPECT_EQ(AppSettings::CountObjectInInitialPool(), 7);
    ASSERT_TRUE(run.RunUntilReal([] { return AppSettings::CatalogueReady(); }, std::chrono::seconds(20)));
    ASSERT_EQ(AppSettings::RootItems().size(), 2u);
    EXPECT_EQ(AppSettings::RootItems()[0]->Title, "Birds");
    EXPECT_NE(AppSettings::GetItemByID("P"), nullptr);
    // The cache is written on a worker after the clean load.
    EXPECT_TRUE(run.RunUntilReal([&] { return std::filesystem::exists(cache); }, std::chrono::seconds(20)));
}

// A catalogue that failed also counts as ready, so the wait below ends; the error is thrown when
// the root items are asked for.
TEST_F(CatalogueLoadTest, InTheBackgroundAProblemIsReportedAtTheFirstCatalogueReadAndAtEveryReadAfter) {
    Write("Catalogue/More.yaml", "pages:\n  - {id: Lone, titel: x}\n");
    const std::string expected = PlainLoadProblem();
    AppSettings::LoadCatalogueInBackground(cache);
    EXPECT_EQ(AppSettings::CountObjectInInitialPool(), 7);
    ASSERT_TRUE(run.RunUntilReal([] { return AppSettings::CatalogueReady(); }, std::chrono::seconds(20)));
    // Read twice because the first throw must not use the problem up.
    for (int read = 0; read < 2; ++read) {
        try {
            AppSettings::RootItems();
            ADD_FAILURE() << "a broken catalogue was read";
        } catch (const assets::AuthoringError& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
    // Mended, the next read loads it.
    Write("Catalogue/More.yaml", MORE);

    // This read picks up the mended file without another call to LoadCatalogueInBackground, and no
    // cache exists after it.
    EXPECT_EQ(AppSettings::RootItems().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(cache));
}

}  // namespace
