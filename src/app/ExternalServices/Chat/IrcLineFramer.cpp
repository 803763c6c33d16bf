/*
 * Splits a byte stream into lines and, separately, repairs text that is not valid UTF-8. Feed
 * keeps the unfinished line and two flags between calls, so the lines come out the same however
 * the bytes are divided among calls. It works on bytes alone and never calls RepairUtf8, so a cut
 * line may end inside a character.
 */
#include "app/ExternalServices/Chat/IrcLineFramer.h"

#include <algorithm>
#include <cstdint>

namespace Vellor::ExternalServices::Chat {

namespace {

bool IsTerminator(char c) { return c == '\n' || c == '\r'; }

bool IsAscii(std::string_view text) {
    unsigned char any = 0;
    // The top bit stays set once one byte has it, so a single test at the end covers the whole
    // text.
    for (char c : text) any |= static_cast<unsigned char>(c);
    return (any & 0x80) == 0;
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is malformed
// (overlong forms, surrogates and values above U+10FFFF included).
std::size_t SequenceLength(std::string_view s) {
    // Reads s[0] unchecked, so `s` must not be empty; RepairUtf8's loop ensures that.
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    std::uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the malformed case.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The tighter ranges reject overlong forms after 0xE0 and surrogates after 0xED.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

void RepairUtf8(std::string& text) {
    if (IsAscii(text)) return;
    std::string repaired;
    repaired.reserve(text.size() + 8);
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t n = SequenceLength(rest);
        if (n == 0) {
            repaired += "\xEF\xBF\xBD";
            // Skipping a single byte lets the next valid character be found: E2 82 41 becomes two
            // U+FFFD and then "A".
            rest.remove_prefix(1);
        } else {
            repaired.append(rest.substr(0, n));
            rest.remove_prefix(n);
        }
    }
    text.swap(repaired);
}

std::size_t IrcLineFramer::Feed(std::string_view bytes, std::vector<std::string>& out) {
    std::size_t cut = 0;
    while (!bytes.empty()) {
        if (afterCarriageReturn) {
            afterCarriageReturn = false;
            if (bytes.front() == '\n') {
                bytes.remove_prefix(1);
                continue;
            }
        }
        auto end = std::find_if(bytes.begin(), bytes.end(), IsTerminator);
        std::size_t length = static_cast<std::size_t>(end - bytes.begin());
        if (!discarding) {
            // Cannot underflow, as `partial` never exceeds the limit. With 8190 bytes held and 5
            // more before the terminator, 2 are kept and 3 dropped; a line of exactly 8192 is not
            // cut.
            std::size_t room = MAX_LINE_BYTES - partial.size();
            if (length > room) {
                // Too long: deliver what fits, drop the rest of this line.
                partial.append(bytes.substr(0, room));
                out.push_back(std::move(partial));
                // A moved-from string has unspecified contents, so it is emptied explicitly.
                partial.clear();
                discarding = true;
                ++cut;
            } else {
                partial.append(bytes.substr(0, length));
            }
        }
        if (end == bytes.end()) return cut;
        // A terminator ends the current line (or the dropped tail of a cut one).
        if (discarding) {
            discarding = false;
        } else {
            // Blank lines are delivered too, as empty strings.
            out.push_back(std::move(partial));
            partial.clear();
        }
        afterCarriageReturn = *end == '\r';
        bytes.remove_prefix(length + 1);
    }
    return cut;
}

}  // namespace Vellor::ExternalServices::Chat
