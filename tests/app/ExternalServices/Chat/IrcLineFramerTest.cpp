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

TEST(IrcLineFramer, DeliversTheBytesAsTheyCame) {
    // Not text, or not valid UTF-8: a PING's token must go back unchanged, so the framer
    // repairs nothing (what is shown is repaired later).
    IrcLineFramer framer;
    const std::string odd = std::string("PING :\x00\xff\xC3", 9);
    Lines lines = FeedAll(framer, {odd, "\r\n"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], odd);
}
