// Key chords and what the shell does with them before the application sees a key.
//
//     auto chord = shell::ParseChord("Ctrl+Shift+Tab");   // modifiers, then one key name
//     shell::FeedChordDown(*chord, shell::TextEntry::Focused);  // the frame it goes down
//     shell::FeedChordUp(*chord, ...);                          // the next frame
//
// The window and automation scripts both go through here, so a script's `key Alt+Left`
// does what the keyboard's does:
//   Ctrl+Q                                   quits (the run ends after the frame)
//   Escape, Alt+Left, Backspace outside a    the device back key (engine KeyCode::Escape);
//   text field, the mouse's back button      the window maps its back button itself
//   anything else                            the modifier keys and the key, as engine keys:
//                                            Input::GetKeyDown(key, mods) reads the chord
//
// Threading: main thread only.
#pragma once

#include "engine/Input.h"

#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct KeyChord {
    engine::KeyCode key = engine::KeyCode::None;
    engine::KeyMods mods = engine::KeyMods::None;
    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// "Tab", "Shift+Tab", "ctrl+f", "Alt+Left": modifiers Ctrl (Control), Shift and Alt joined by
// '+', then one key name (KeyFromName). None when a part is unknown or the key is missing.
std::optional<KeyChord> ParseChord(std::string_view text);
std::string ChordName(const KeyChord& chord);

enum class TextEntry { None, Focused };
enum class ChordAction { Feed, Back, Quit };
ChordAction ActionOf(const KeyChord& chord, TextEntry entry);

// Feeds a chord as pressed (ActionOf decides what that is) and released. A back chord
// feeds the back key; Quit asks the application to quit on the press.
void FeedChordDown(const KeyChord& chord, TextEntry entry);
void FeedChordUp(const KeyChord& chord, TextEntry entry);

// Whether a text field has the keyboard now.
TextEntry CurrentTextEntry();

}  // namespace shell
