/*
 * Turns chord text into a KeyChord and a chord into engine key events. ActionOf alone decides
 * whether a chord quits, goes back or is passed on, and both feeding functions ask it, so press
 * and release agree as long as they get the same chord and text entry state. The modifier table
 * serves parsing, and its shorter form FED serves naming and feeding.
 */
#include "shell/Keys.h"

#include "engine/Application.h"
#include "engine/SceneObject.h"
#include "shell/Script.h"
#include "ui/InputField.h"
#include "ui/Pointer.h"

#include <cctype>

namespace shell {

using engine::KeyCode;
using engine::KeyMods;

namespace {

struct ModifierName {
    const char* name;
    KeyMods mod;
    KeyCode key;  // the key fed for it
};
constexpr ModifierName MODIFIERS[] = {
    {"Ctrl", KeyMods::Ctrl, KeyCode::LeftControl},
    {"Control", KeyMods::Ctrl, KeyCode::LeftControl},
    {"Shift", KeyMods::Shift, KeyCode::LeftShift},
    {"Alt", KeyMods::Alt, KeyCode::LeftAlt},
};

// Ignores case for ASCII names; the casts are needed because tolower is undefined for negative
// char values.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The modifier keys in the order they go down (and the reverse when they come up).
constexpr ModifierName FED[] = {MODIFIERS[0], MODIFIERS[2], MODIFIERS[3]};

}  // namespace

std::optional<KeyChord> ParseChord(std::string_view text) {
    KeyChord chord;
    while (true) {
        // Searching from index 1 leaves a leading '+' alone: "Ctrl++" splits off "Ctrl", and the
        // remaining "+" is looked up as the key.
        std::size_t plus = text.find('+', 1);  // "+" alone (or "Ctrl++") is the Plus key
        if (plus == std::string_view::npos) break;
        std::string_view part = text.substr(0, plus);
        const ModifierName* found = nullptr;
        for (const auto& m : MODIFIERS)
            if (SameWord(part, m.name)) found = &m;
        if (!found) return std::nullopt;
        chord.mods = chord.mods | found->mod;
        text.remove_prefix(plus + 1);
    }
    auto key = KeyFromName(text);
    // A modifier cannot be the final key, so "Ctrl+Shift" yields nothing.
    if (!key || engine::ModifierOf(*key) != KeyMods::None) return std::nullopt;
    chord.key = *key;
    return chord;
}

std::string ChordName(const KeyChord& chord) {
    std::string name;
    // Going through FED gives one spelling and order: "shift+control+..." is named
    // "Ctrl+Shift+...".
    for (const auto& m : FED)
        if (engine::Has(chord.mods, m.mod)) name += std::string(m.name) + "+";
    return name + KeyName(chord.key);
}

ChordAction ActionOf(const KeyChord& chord, TextEntry entry) {
    // Modifiers must match exactly here, so Ctrl+Shift+Q is fed as an ordinary chord. Escape below
    // goes back with any modifiers.
    if (chord.key == engine::Letter('q') && chord.mods == KeyMods::Ctrl) return ChordAction::Quit;
    if (chord.key == KeyCode::Escape) return ChordAction::Back;
    if (chord.key == KeyCode::LeftArrow && chord.mods == KeyMods::Alt) return ChordAction::Back;
    if (chord.key == KeyCode::Backspace && chord.mods == KeyMods::None && entry == TextEntry::None)
        return ChordAction::Back;
    return ChordAction::Feed;
}

void FeedChordDown(const KeyChord& chord, TextEntry entry) {
    switch (ActionOf(chord, entry)) {
        case ChordAction::Quit: engine::Application::Quit(); return;
        case ChordAction::Back: engine::InputFeed::KeyDown(KeyCode::Escape); return;
        case ChordAction::Feed: break;
    }
    for (const auto& m : FED)
        if (engine::Has(chord.mods, m.mod)) engine::InputFeed::KeyDown(m.key);
    engine::InputFeed::KeyDown(chord.key);
}

// Needs the `entry` used for the press. If Backspace went down as back and focus then moved into a
// field, a fresh value would release Backspace and leave Escape held.
void FeedChordUp(const KeyChord& chord, TextEntry entry) {
    switch (ActionOf(chord, entry)) {
        case ChordAction::Quit: return;
        case ChordAction::Back: engine::InputFeed::KeyUp(KeyCode::Escape); return;
        case ChordAction::Feed: break;
    }
    engine::InputFeed::KeyUp(chord.key);
    // Modifiers come up after the key and in reverse order, so the chord is still whole when its
    // key is released.
    for (auto it = std::rbegin(FED); it != std::rend(FED); ++it)
        if (engine::Has(chord.mods, it->mod)) engine::InputFeed::KeyUp(it->key);
}

TextEntry CurrentTextEntry() {
    engine::SceneObject* selected = ui::EventSystem::Selected();
    auto* field = selected ? selected->GetComponent<ui::InputField>() : nullptr;
    // A selected field that is not focused or not interactable does not count, so Backspace then
    // goes back.
    return field && field->IsFocused() && field->IsInteractable() ? TextEntry::Focused : TextEntry::None;
}

}  // namespace shell
