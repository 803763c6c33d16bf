/*
 * Forwards each call to the clipboard last given to Use, or, while that pointer is null, to an
 * in-memory one built on first need.
 */
#include "engine/Clipboard.h"

namespace engine {

namespace {
MemoryClipboard& Fallback() {
    static MemoryClipboard clipboard;
    return clipboard;
}
IClipboard* used = nullptr;
}  // namespace

void Clipboard::SetText(const std::string& utf8) { Current().SetText(utf8); }
std::string Clipboard::Text() { return Current().Text(); }
void Clipboard::Use(IClipboard* clipboard) { used = clipboard; }
IClipboard& Clipboard::Current() { return used ? *used : Fallback(); }

}  // namespace engine
