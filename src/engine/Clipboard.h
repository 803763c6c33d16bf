// The clipboard: text that copy and cut put aside and paste takes back.
//
//     engine::Clipboard::SetText("copied");            // Ctrl+C in a text field
//     std::string text = engine::Clipboard::Text();    // Ctrl+V
//
// What it talks to is the front end's: the desktop window puts its system clipboard in with
// Use(&sdlClipboard) while it is open; everything else (headless runs, tests) has an
// in-memory clipboard, one per process, which automation scripts can fill and read. It lives
// in the engine rather than among the platform services because the UI's own widgets (the
// input field, selectable text) copy and paste.
//
// Threading: main thread only. Lifetime: a clipboard given to Use must outlive its use; the
// owner calls Use(nullptr) before it goes.
#pragma once

#include <string>

namespace engine {

class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual void SetText(const std::string& utf8) = 0;
    // "" when the clipboard holds no text.
    virtual std::string Text() = 0;
};

// The clipboard of a process without a desktop: a string.
class MemoryClipboard final : public IClipboard {
public:
    void SetText(const std::string& utf8) override { text = utf8; }
    std::string Text() override { return text; }

private:
    std::string text;
};

class Clipboard {
public:
    static void SetText(const std::string& utf8);
    static std::string Text();
    // The clipboard used from now on; nullptr returns to the process's in-memory one.
    static void Use(IClipboard* clipboard);
    static IClipboard& Current();
};

}  // namespace engine
