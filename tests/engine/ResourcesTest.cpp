/*
 * Checks how resources are found by name and turned into typed objects. The fixture writes a small
 * throwaway tree, starts an engine on it, and the tests compare what Resources returns with the
 * bytes that were written. Resources is reached through static calls, so an engine has to be alive
 * around them; the last two tests start their own engine with other options. Files are written
 * before the engine starts, and the tree is deleted after it has ended.
 */
#include "engine/Engine.h"
#include "engine/Resources.h"
#include "support/FrameFixture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::ResourceError;
using engine::Resources;
using ::testing::HasSubstr;

// An output stream does not create missing folders, so they are made first. The temporary stream
// closes at the end of its statement, which puts the bytes on disk before the caller goes on.
void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A 3 × 2 PNG: red, green, blue on the top row; white, black, half-transparent grey below.
void WritePicture(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    // RGBA32 means the bytes lie in memory as R, G, B, A on any machine, so the array below can be
    // copied without swapping channels.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_RGBA32);
    // ASSERT macros return from the function, which compiles in a void helper like this one but
    // not in a constructor.
    ASSERT_NE(s, nullptr);
    const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                   255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 128};
    // Rows are copied one by one because the surface's pitch may be larger than the 3 × 4 = 12
    // bytes of a row. Row 1 starts at byte 12 of the array but at byte `pitch` of the surface.
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<std::uint8_t*>(s->pixels) + y * s->pitch, pixels + y * 12, 12);
    ASSERT_EQ(IMG_SavePNG(s, file.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);
}

class ResourcesTest : public ::testing::Test {
protected:
    ResourcesTest() {
        WriteFile(directory / "AppSettings.yaml", "settings: 1\n");
        WriteFile(directory / "Both.txt", "from txt");
        WriteFile(directory / "Both.json", "{\"from\": \"json\"}");
        WriteFile(directory / "Data" / "doc.json", "{}");
        // An empty file is no playable video, so loading it as a clip succeeds just because the
        // file is not opened.
        WriteFile(directory / "Clips" / "intro.webm", "");
        WriteFile(directory / "Broken.png", "not a png at all");
        // Lies one level above the resources directory, so that "../outside" names a file that
        // exists. A refusal then comes from the path check and not from a missing file.
        WriteFile(directory.parent_path() / "outside.txt", "secret");
        WritePicture(directory / "Pictures" / "cat.png");
        engine::EngineOptions options;
        options.resourcesDirectory = directory;
        run = std::make_unique<vtest::TestEngine>(options);
    }
    // The engine goes first, while its files still exist. The parent is removed because it is the
    // temporary directory itself and also holds outside.txt.
    ~ResourcesTest() override {
        run.reset();
        std::filesystem::remove_all(directory.parent_path());
    }

    std::filesystem::path directory = vtest::MakeTempDirectory("vellor-resources") / "resources";
    std::unique_ptr<vtest::TestEngine> run;
};

// "Both" exists as .txt and as .json, and the text tells which was picked. Name() is the last part
// of the path, so "Data/doc" gives "doc".
TEST_F(ResourcesTest, LoadsTextsByNameInExtensionOrder) {
    auto* settings = Resources::Load<engine::TextAsset>("AppSettings");
    EXPECT_EQ(settings->Text(), "settings: 1\n");
    EXPECT_EQ(settings->SourcePath(), directory / "AppSettings.yaml");
    EXPECT_EQ(settings->Name(), "AppSettings");
    EXPECT_EQ(Resources::Load<engine::TextAsset>("Both")->Text(), "from txt");
    EXPECT_EQ(Resources::Load<engine::TextAsset>("Data/doc")->Name(), "doc");
}

TEST_F(ResourcesTest, DecodesPicturesIntoRgbaFromTheTopRow) {
    auto* texture = Resources::Load<engine::Texture2D>("Pictures/cat");
    ASSERT_EQ(texture->Width(), 3);
    ASSERT_EQ(texture->Height(), 2);
    EXPECT_EQ(texture->GetPixel(0, 0), (engine::Color32{255, 0, 0, 255}));
    EXPECT_EQ(texture->GetPixel(2, 0), (engine::Color32{0, 0, 255, 255}));
    // Bottom right pixel: byte 1 × 12 + 2 × 4 = 20 of the array. The colour stays 128 beside an
    // alpha of 128, so it was not multiplied by alpha on the way.
    EXPECT_EQ(texture->GetPixel(2, 1), (engine::Color32{128, 128, 128, 128}));
    EXPECT_FALSE(texture->HasPendingChanges());

    auto* sprite = Resources::Load<engine::Sprite>("Pictures/cat");
    EXPECT_EQ(sprite->Texture(), texture);  // one texture per name
    EXPECT_EQ(sprite->Rect(), (engine::Rect{0, 0, 3, 2}));
    EXPECT_EQ(sprite->Pivot(), (engine::Vector2{0.5f, 0.5f}));
    EXPECT_EQ(sprite->PixelsPerUnit(), 100.0f);
}

TEST_F(ResourcesTest, FindsVideoClipsWithoutOpeningThem) {
    auto* clip = Resources::Load<engine::VideoClip>("Clips/intro");
    EXPECT_EQ(clip->Path(), directory / "Clips" / "intro.webm");
    // AppSettings exists as .yaml, yet not as a clip: the requested type decides which extensions
    // count.
    EXPECT_THROW(Resources::Load<engine::VideoClip>("AppSettings"), ResourceError);
}

TEST_F(ResourcesTest, CachesByNameUntilTheObjectIsDestroyed) {
    auto* first = Resources::Load<engine::Sprite>("Pictures/cat");
    EXPECT_EQ(Resources::Load<engine::Sprite>("Pictures/cat"), first);
    engine::Ref<engine::Sprite> kept = first;
    // Destruction happens at the end of the frame, hence the one frame run below. After it `first`
    // dangles, and the Ref is what can still be asked.
    engine::Destroy(first);
    run->RunFrames(1);
    ASSERT_FALSE(kept);
    // The new pointer is not compared with `first`, since a new object may well get the old
    // address. Reading the rectangle shows that the sprite was really built again.
    auto* again = Resources::Load<engine::Sprite>("Pictures/cat");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Rect().width, 3.0f);
}

TEST_F(ResourcesTest, FailsClearlyForMissingRefusedAndBrokenResources) {
    // `reason` is a part of the expected message, and `asSprite` picks the requested type and with
    // it the extensions that are tried.
    struct Case {
        const char* name;
        const char* reason;
        bool asSprite;
    } cases[] = {
        {"Missing", "looked for Missing.yaml", false},
        {"../outside", "inside the resources directory", false},
        {"Pictures/../../outside", "inside the resources directory", false},
        {"", "inside the resources directory", false},
        {"Pictures/", "inside the resources directory", false},
        {"Broken", "cannot decode", true},
        {"Pictures/dog", "looked for Pictures/dog.png", true},
    };
    // Depends on the temporary directory, so it is built at run time and checked apart from the
    // table.
    std::string absolute = (directory.parent_path() / "outside").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            if (c.asSprite) Resources::Load<engine::Sprite>(c.name);
            else Resources::Load<engine::TextAsset>(c.name);
            // Records the failure and goes on with the next case, where FAIL would leave the test.
            ADD_FAILURE() << "loaded";
        } catch (const ResourceError& e) {
            EXPECT_EQ(e.Name(), c.name);
            EXPECT_EQ(e.Directory(), directory);
            EXPECT_THAT(e.what(), HasSubstr(std::string("\"") + c.name + "\""));
            EXPECT_THAT(e.what(), HasSubstr(directory.string()));
            EXPECT_THAT(e.what(), HasSubstr(c.reason));
        }
    }
    EXPECT_THROW(Resources::Load<engine::TextAsset>(absolute), ResourceError);
}

// A guide of its own (settings only) in front of the built-in scene and templates.
TEST(ResourcesLookupOrder, TheGuideFirstThenTheBuiltInFoldersOnly) {
    std::filesystem::path top = vtest::MakeTempDirectory("vellor-lookup");
    WriteFile(top / "guide" / "AppSettings.yaml", "guide");
    WriteFile(top / "guide" / "Templates" / "Own.yaml", "own");
    WriteFile(top / "guide" / "Templates" / "Widgets.yaml", "guide widgets");
    WriteFile(top / "shipped" / "AppSettings.yaml", "shipped");
    WriteFile(top / "shipped" / "Scenes" / "Main.yaml", "shipped scene");
    WriteFile(top / "shipped" / "Templates" / "Widgets.yaml", "shipped widgets");
    WriteFile(top / "shipped" / "Templates" / "Icons" / "Chat.yaml", "chat");
    WriteFile(top / "shipped" / "Pictures" / "cat.yaml", "a shipped picture's stand-in");
    engine::EngineOptions options;
    options.resourcesDirectory = top / "guide";
    options.builtInResourcesDirectory = top / "shipped";
    // "Pictures" is left out on purpose of the check below: shipped/Pictures/cat.yaml exists but
    // must not be found.
    options.builtInFolders = {"Scenes", "Templates"};
    {
        // The inner block ends the engine before the tree is removed.
        vtest::TestEngine run(options);
        EXPECT_EQ(Resources::Load<engine::TextAsset>("AppSettings")->Text(), "guide");
        EXPECT_EQ(Resources::Load<engine::TextAsset>("Templates/Widgets")->Text(), "guide widgets");
        EXPECT_EQ(Resources::Load<engine::TextAsset>("Scenes/Main")->Text(), "shipped scene");
        EXPECT_EQ(Resources::FileOf("Scenes/Main.yaml"), top / "shipped" / "Scenes" / "Main.yaml");
        // FileOf takes the extension along and answers an unknown name with an empty path, where
        // Load throws.
        EXPECT_EQ(Resources::FileOf("Scenes/Other.yaml"), std::filesystem::path());
        // Outside the built-in folders a missing name stays missing.
        EXPECT_THROW(Resources::Load<engine::TextAsset>("Pictures/cat"), ResourceError);
        // Names from both trees are merged, sorted and stripped of the extension, subfolders
        // included. Widgets exists in both and is listed once.
        EXPECT_EQ(Resources::NamesUnder("Templates", ".yaml"),
                  (std::vector<std::string>{"Templates/Icons/Chat", "Templates/Own", "Templates/Widgets"}));
        EXPECT_TRUE(Resources::NamesUnder("Pictures", ".yaml").empty());
    }
    std::filesystem::remove_all(top);
}

TEST(ResourcesWithoutDirectory, FailNamingTheResource) {
    vtest::TestEngine run;
    try {
        Resources::Load<engine::TextAsset>("AppSettings");
        FAIL() << "loaded";
    } catch (const ResourceError& e) {
        EXPECT_THAT(e.what(), HasSubstr("AppSettings"));
        EXPECT_THAT(e.what(), HasSubstr("no resources directory"));
    }
}

}  // namespace
