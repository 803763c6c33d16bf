/*
 * Encodes small catalogues to bytes, decodes them again and checks that a result comes back only
 * when bytes, settings and recorded inputs all still agree. Encoded writes two input files to a
 * temporary folder, builds the records by hand and encodes them together with what CatalogueInputs
 * recorded; Decoded hands the bytes to DecodeCatalogue with a fresh CatalogueInputs. The tests
 * then alter one thing at a time, such as a byte, a setting, a file on disk or a record, and
 * expect an empty optional. The last test covers writing and reading the catalogue file itself.
 */
#include "app/Contents/CompiledCatalogue.h"

#include "support/FrameFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using Vellor::Contents::CatalogueInputs;
using Vellor::Contents::CompiledCatalogue;

namespace {

// Encoded and the default argument of Decoded share this value, so a settings mismatch arises only
// where a test passes another number.
constexpr std::uint64_t PARAMS = 42;

class CompiledCatalogueTest : public ::testing::Test {
protected:
    // The destructor removes the folder with everything the test wrote, so a test that stops at a
    // failed ASSERT still leaves nothing behind.
    ~CompiledCatalogueTest() override { std::filesystem::remove_all(dir); }

    // Creates the parent folders first, because opening "pages/a.md" for writing fails while
    // "pages" is absent. The stream is a temporary, so it is flushed and closed when the statement
    // ends and the file can be read at once.
    void Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
    }

    // A section listing a page of two blocks, its texts partly equal; made from one file and
    // one folder listing.
    std::string Encoded() {
        Write("Cat.yaml", "sections: ...");
        Write("pages/a.md", "# A");
        CatalogueInputs inputs;
        // The file and the folder must be on disk before these two calls, since Recorded later
        // gives the encoder what they noted; DecodeCatalogue checks that record against the disk.
        inputs.Read(dir / "Cat.yaml");
        inputs.List(dir / "pages");
        CompiledCatalogue c;
        CompiledCatalogue::ItemRecord section;
        section.id = c.Intern("S");
        section.title = c.Intern("Birds");
        section.flags = CompiledCatalogue::HAS_LIST | CompiledCatalogue::HIDE_ICON;
        section.color[1] = 0.5f;
        section.first = 0;
        section.count = 1;
        section.idPlace = {c.FileIndex("Cat.yaml"), 2, 7};
        CompiledCatalogue::ItemRecord page;
        page.kind = CompiledCatalogue::Kind::Page;
        page.id = c.Intern("P");
        // The section title above interned the same text, so this call should return the same
        // place in the arena. The next test compares the two offsets to prove it.
        page.title = c.Intern("Birds");  // stored once
        page.first = 0;
        page.count = 2;
        page.idPlace = {c.FileIndex("pages/a.md"), 1, 1};
        c.items = {section, page};
        c.children = {1};
        CompiledCatalogue::BlockRecord text;
        text.text = c.Intern("Robins sing.");
        text.direction = 2;
        CompiledCatalogue::BlockRecord picture;
        picture.kind = CompiledCatalogue::BlockKind::Picture;
        picture.text = c.Intern("Pictures/robin");
        picture.hasMedia = 1;
        // File number 1 is "pages/a.md": FileIndex was asked for "Cat.yaml" first, which took 0.
        // Swapping those calls would make this literal point at the other file.
        picture.place = {1, 3, 4};
        c.blocks = {text, picture};
        return EncodeCatalogue(c, PARAMS, inputs.Recorded());
    }

    std::optional<CompiledCatalogue> Decoded(std::string_view bytes, std::uint64_t params = PARAMS) {
        CatalogueInputs inputs;
        return DecodeCatalogue(bytes, params, inputs);
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's files.
    std::filesystem::path dir = vtest::MakeTempDirectory("vellor-compiled");
};

TEST_F(CompiledCatalogueTest, TheFileGivesBackEveryRecordWithEqualTextsStoredOnce) {
    std::optional<CompiledCatalogue> c = Decoded(Encoded());
    ASSERT_TRUE(c);
    ASSERT_EQ(c->items.size(), 2u);
    EXPECT_EQ(c->files, (std::vector<std::string>{"Cat.yaml", "pages/a.md"}));
    const auto& section = c->items[0];
    const auto& page = c->items[1];
    EXPECT_EQ(c->View(section.id), "S");
    EXPECT_EQ(c->View(page.title), "Birds");
    EXPECT_EQ(section.title.offset, page.title.offset);
    EXPECT_EQ(section.flags, CompiledCatalogue::HAS_LIST | CompiledCatalogue::HIDE_ICON);
    EXPECT_FLOAT_EQ(section.color[1], 0.5f);
    EXPECT_EQ(section.idPlace.line, 2);
    EXPECT_EQ(section.idPlace.column, 7);
    EXPECT_EQ(c->files[page.idPlace.file], "pages/a.md");
    EXPECT_EQ(c->children, (std::vector<std::uint32_t>{1}));
    ASSERT_EQ(c->blocks.size(), 2u);
    EXPECT_EQ(c->View(c->blocks[0].text), "Robins sing.");
    EXPECT_EQ(c->blocks[0].direction, 2);
    EXPECT_EQ(c->blocks[1].kind, CompiledCatalogue::BlockKind::Picture);
    EXPECT_EQ(c->View(c->blocks[1].text), "Pictures/robin");
    EXPECT_EQ(c->blocks[1].place.line, 3);
}

TEST_F(CompiledCatalogueTest, ADamagedFileIsNotTrusted) {
    const std::string good = Encoded();
    ASSERT_TRUE(Decoded(good));
    // Cut short anywhere: nothing comes back, and nothing is read beyond the bytes.
    for (std::size_t size = 0; size < good.size(); size += 1 + size / 8) {
        // The step grows with the size: 0 to 8 one by one, then 10, 12, 14, 16, 19. Short cuts,
        // which end inside the first fields, are tried densely and long ones sparsely, which keeps
        // the number of decodes small.
        SCOPED_TRACE(size);
        EXPECT_FALSE(Decoded(std::string_view(good).substr(0, size)));
    }
    std::string longer = good + "x";
    EXPECT_FALSE(Decoded(longer));
    // One byte changed anywhere in the header or the records.
    for (std::size_t at : {std::size_t{0}, std::size_t{9}, good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(at);
        std::string bent = good;
        // XOR with 0x20 flips exactly one bit, so the byte is sure to differ from the good one
        // whatever it held.
        bent[at] = static_cast<char>(bent[at] ^ 0x20);
        EXPECT_FALSE(Decoded(bent));
    }
    EXPECT_FALSE(Decoded(good, PARAMS + 1)) << "made under other settings";
}

TEST_F(CompiledCatalogueTest, AFileMadeFromInputsThatChangedSinceIsStale) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a file's content", [&] { Write("Cat.yaml", "sections: []"); }},
        {"a file gone", [&] { std::filesystem::remove(dir / "Cat.yaml"); }},
        {"a folder's entries", [&] { Write("pages/b.md", "# B"); }},
        {"a folder gone", [&] { std::filesystem::remove_all(dir / "pages"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Encoding again rewrites both input files and records the folder as it now stands, which
        // undoes the previous case. The "pages/b.md" added by the third case stays, but is then
        // part of the fourth case's listing.
        const std::string bytes = Encoded();
        ASSERT_TRUE(Decoded(bytes));
        c.change();
        EXPECT_FALSE(Decoded(bytes));
    }
}

TEST_F(CompiledCatalogueTest, RecordsReachingOutsideTheirArraysAreRefused) {
    // Written whole and with a right checksum, but not sound: a writer's fault or a crafted file.
    struct Case {
        const char* what;
        std::function<void(CompiledCatalogue&)> bend;
    };
    // The base catalogue has one file, two items, one child and one block, and a bend pushes a
    // value just outside what that allows: child 7 of two items, a run of 3 over one child, file 9
    // of one. Direction 3 is refused while 2 is accepted in the round trip above.
    const Case cases[] = {
        {"a text past the arena", [](CompiledCatalogue& c) { c.items[0].title = {0, 1000}; }},
        {"a child index past the items", [](CompiledCatalogue& c) { c.children = {7}; }},
        {"a section's run past the children", [](CompiledCatalogue& c) { c.items[0].count = 3; }},
        {"a page's run past the blocks", [](CompiledCatalogue& c) { c.items[1].first = 1, c.items[1].count = 1u << 31; }},
        {"a place in no file", [](CompiledCatalogue& c) { c.items[1].idPlace.file = 9; }},
        {"an unknown item kind", [](CompiledCatalogue& c) { c.items[0].kind = static_cast<CompiledCatalogue::Kind>(5); }},
        {"an unknown block kind", [](CompiledCatalogue& c) { c.blocks[0].kind = static_cast<CompiledCatalogue::BlockKind>(9); }},
        {"an unknown direction", [](CompiledCatalogue& c) { c.blocks[0].direction = 3; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CompiledCatalogue c;
        c.files = {"Cat.yaml"};
        CompiledCatalogue::ItemRecord section, page;
        section.id = c.Intern("S");
        section.count = 1;
        page.kind = CompiledCatalogue::Kind::Page;
        page.id = c.Intern("P");
        page.count = 1;
        c.items = {section, page};
        c.children = {1};
        c.blocks = {CompiledCatalogue::BlockRecord{}};
        // The untouched catalogue has to decode first; otherwise the refusal below could come from
        // something other than the bend. No inputs are recorded, so staleness cannot be the cause
        // either.
        ASSERT_TRUE(Decoded(EncodeCatalogue(c, PARAMS, {})));
        k.bend(c);
        EXPECT_FALSE(Decoded(EncodeCatalogue(c, PARAMS, {})));
    }
}

TEST_F(CompiledCatalogueTest, WritingReplacesTheFileWhole) {
    // The "cache" folder does not exist yet, so the first write has to create it.
    const std::filesystem::path file = dir / "cache" / "catalogue.bin";
    ASSERT_TRUE(Vellor::Contents::WriteCatalogueFile(file, "first"));
    ASSERT_TRUE(Vellor::Contents::WriteCatalogueFile(file, "second, longer"));
    EXPECT_EQ(Vellor::Contents::ReadCatalogueFile(file), "second, longer");
    // Nothing left beside it.
    int entries = 0;
    // exists() adds 1 per entry, so a temporary file left beside the catalogue would make the
    // count 2.
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) entries += entry.exists();
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(Vellor::Contents::ReadCatalogueFile(dir / "none.bin"));
}

}  // namespace
