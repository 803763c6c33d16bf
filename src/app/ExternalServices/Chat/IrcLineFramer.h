// Turns the bytes a server sends into lines, with a bound on the length of a line.
//
//     IrcLineFramer framer;
//     std::vector<std::string> lines;
//     framer.Feed("PING :a\r\n:srv 001 bob :Welcome\n", lines);   // two lines
//
// A line ends at a line feed, a carriage return, or a carriage return followed by a line
// feed (also when the pair is split between two Feed calls); the terminator is not part
// of the line. A line that grows past MAX_LINE_BYTES without a terminator is delivered cut
// to that length, and the rest up to the next terminator is dropped, so memory never grows
// with the length of a server's line. Lines hold the bytes exactly as they came (a PING's
// token goes back unchanged); what is shown of them is made valid UTF-8 by RepairUtf8
// (through ShownText, IrcLineRules.h).
//
// Threading: one framer per connection, used from one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Vellor::ExternalServices::Chat {

class IrcLineFramer {
public:
    static constexpr std::size_t MAX_LINE_BYTES = 8192;

    // Appends every line completed by `bytes` to `out`. Returns how many of them were cut.
    std::size_t Feed(std::string_view bytes, std::vector<std::string>& out);

    // Bytes of the line not yet terminated (never more than MAX_LINE_BYTES).
    std::size_t PendingBytes() const { return partial.size(); }

private:
    std::string partial;
    bool afterCarriageReturn = false;  // a line feed right now belongs to the last line end
    bool discarding = false;           // dropping the rest of a cut line
};

// Replaces each malformed UTF-8 sequence of `text` with U+FFFD (in place).
void RepairUtf8(std::string& text);

}  // namespace Vellor::ExternalServices::Chat
