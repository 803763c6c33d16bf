#include "app/ExternalServices/Chat/IrcLineFramer.h"

#include <gtest/gtest.h>

using namespace Vellor::ExternalServices::Chat;

namespace {

std::vector<std::string> FeedAll(IrcLineFramer& framer, std::initializer_list<std::string_view> chunks,
                                 std::size_t* cut = nullptr) {
    std::vector<std::string> lines;
    std::size_t n = 0;
    for (std::string_view chunk : chunks) n += framer.Feed(chunk, lines);
    if (cut) *cut = n;
    return lines;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(IrcLineFramer, EndsLinesAtLineFeedCarriageReturnOrBoth) {
    struct Case {
        std::initializer_list<std::string_view> chunks;
        Lines lines;
        std::size_t pending;
    } cases[] = {
        {{"a\nb\r\nc\rd"}, {"a", "b", "c"}, 1},
        {{"a\r", "\nb\n"}, {"a", "b"}, 0},           // CR LF split between reads
        {{"a\r", "b\n"}, {"a", "b"}, 0},             // a lone CR ends a line too
        {{"x\r\r\n"}, {"x", ""}, 0},                 // CR, then CR LF: one empty line
        {{"\n", "\r\n"}, {"", ""}, 0},               // empty lines are kept (they mean a loss)
        {{"PING :a", "b", "c\n"}, {"PING :abc"}, 0}, // a line across three reads
        {{""}, {}, 0},
    };
    for (const Case& c : cases) {
        IrcLineFramer framer;
        EXPECT_EQ(FeedAll(framer, c.chunks), c.lines) << *c.chunks.begin();
        EXPECT_EQ(framer.PendingBytes(), c.pending) << *c.chunks.begin();
    }
}

TEST(IrcLineFramer, CutsAnOverlongLineAndDropsItsRest) {
    const std::size_t max = IrcLineFramer::MAX_LINE_BYTES;
    IrcLineFramer framer;
    std::size_t cut = 0;
    std::string exact(max, 'e');
    std::string overlong = std::string(max, 'a') + std::string(100, 'b');
    Lines lines = FeedAll(framer, {exact, "\n", overlong, "\r\nnext\n"}, &cut);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], exact);
    EXPECT_EQ(lines[1], std::string(max, 'a'));
    EXPECT_EQ(lines[2], "next");
    EXPECT_EQ(cut, 1u);
}

TEST(IrcLineFramer, KeepsMemoryBoundedWhateverTheLineLength) {
    IrcLineFramer framer;
    Lines lines;
    std::string chunk(64 * 1024, ':');
    std::size_t cut = 0;
    for (int i = 0; i < 64; ++i) {  // 4 MiB without a line end
        cut += framer.Feed(chunk, lines);
        ASSERT_LE(framer.PendingBytes(), IrcLineFramer::MAX_LINE_BYTES);
    }
    framer.Feed("tail\nPING :x\n", lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), IrcLineFramer::MAX_LINE_BYTES);
    EXPECT_EQ(lines[1], "PING :x");
    EXPECT_EQ(cut, 1u);
}

TEST(IrcLineFramer, DeliversValidUtf8) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"h\xC3\xA9llo \xF0\x9F\x98\x80", "h\xC3\xA9llo \xF0\x9F\x98\x80"},  // valid stays
        {"caf\xC3", "caf\xEF\xBF\xBD"},                                      // truncated sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                            // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},            // surrogate
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
    };
    for (const Case& c : cases) {
        IrcLineFramer framer;
        Lines lines = FeedAll(framer, {c.in, "\n"});
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.out) << c.in;
    }
    // A cut in the middle of a two-byte letter leaves no broken sequence behind.
    IrcLineFramer framer;
    std::string letters;
    while (letters.size() < IrcLineFramer::MAX_LINE_BYTES + 10) letters += "\xC3\xA9";
    std::string odd = "x" + letters;
    Lines lines = FeedAll(framer, {odd, "\n"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("\xC3\xA9\xEF\xBF\xBD"));
}
