/*
 * Checks how chord text becomes a key with modifiers, which action a chord stands for, and what a
 * fed chord leaves in the engine's input. The first two tests are tables over pure functions and
 * need no engine. The fixture tests feed downs and ups, run frames and then read Input, so a key
 * check made before RunFrames would look at the previous frame.
 */
#include "shell/Keys.h"

#include "engine/Application.h"
#include "engine/Input.h"
#include "support/FrameFixture.h"

#include <gtest/gtest.h>

namespace {

using engine::KeyCode;
using engine::KeyMods;
using shell::ChordAction;
using shell::KeyChord;
using shell::TextEntry;

TEST(KeyChords, ParseModifiersThenOneKey) {
    struct Case {
        const char* text;
        std::optional<KeyChord> chord;
    } cases[] = {
        {"Tab", KeyChord{KeyCode::Tab, KeyMods::None}},
        {"Shift+Tab", KeyChord{KeyCode::Tab, KeyMods::Shift}},
        {"ctrl+f", KeyChord{engine::Letter('f'), KeyMods::Ctrl}},
        {"Control+Shift+Z", KeyChord{engine::Letter('z'), KeyMods::Ctrl | KeyMods::Shift}},
        {"Alt+Left", KeyChord{KeyCode::LeftArrow, KeyMods::Alt}},
        {"Ctrl++", KeyChord{KeyCode::Plus, KeyMods::Ctrl}},
        {"Ctrl+0", KeyChord{KeyCode::Alpha0, KeyMods::Ctrl}},
        {"PageDown", KeyChord{KeyCode::PageDown, KeyMods::None}},
        {"Ctrl+", std::nullopt},
        {"Hyper+F", std::nullopt},
        {"Ctrl+Shift", std::nullopt},
        {"F13", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::ParseChord(c.text), c.chord) << c.text;
        // The round trip compares chords rather than spelling, because several texts give one
        // chord: "ctrl+f" here and "Ctrl+F" further down both mean the letter f with Ctrl.
        if (c.chord) EXPECT_EQ(shell::ParseChord(shell::ChordName(*c.chord)), c.chord) << c.text;
    }
}

TEST(KeyChords, BackKeysQuitAndTheRestGoToTheApplication) {
    struct Case {
        const char* chord;
        TextEntry entry;
        ChordAction action;
    } cases[] = {
        {"Escape", TextEntry::None, ChordAction::Back},
        {"Escape", TextEntry::Focused, ChordAction::Back},
        {"Alt+Left", TextEntry::Focused, ChordAction::Back},
        {"Backspace", TextEntry::None, ChordAction::Back},
        {"Backspace", TextEntry::Focused, ChordAction::Feed},  // deletes in the field
        {"Left", TextEntry::None, ChordAction::Feed},
        {"Ctrl+Q", TextEntry::Focused, ChordAction::Quit},
        {"Q", TextEntry::None, ChordAction::Feed},
        {"Ctrl+Shift+Q", TextEntry::None, ChordAction::Feed},
    };
    // The parse result is dereferenced unchecked, so a chord added to this table must be one that
    // ParseChord accepts.
    for (const Case& c : cases) EXPECT_EQ(shell::ActionOf(*shell::ParseChord(c.chord), c.entry), c.action) << c.chord;
}

class FedChords : public vtest::FrameFixture {};

TEST_F(FedChords, ReadAsTheKeyWithExactlyItsModifiers) {
    const KeyChord ctrlF = *shell::ParseChord("Ctrl+F");
    shell::FeedChordDown(ctrlF, TextEntry::None);
    shell::FeedChordUp(ctrlF, TextEntry::None);  // both between two frames
    RunFrames(1);
    // The press keeps the modifiers it was made with. Ctrl is already up when the frame runs, yet
    // the key still matches Ctrl, while Modifiers() below reports the state after the release.
    EXPECT_TRUE(engine::Input::GetKeyDown(engine::Letter('f'), KeyMods::Ctrl));
    EXPECT_FALSE(engine::Input::GetKeyDown(engine::Letter('f'), KeyMods::None));
    EXPECT_FALSE(engine::Input::GetKeyDown(engine::Letter('f'), KeyMods::Ctrl | KeyMods::Shift));
    EXPECT_TRUE(engine::Input::GetKeyDown(engine::Letter('f'))) << "without modifiers asked: any";
    EXPECT_EQ(engine::Input::Modifiers(), KeyMods::None) << "Ctrl went up too";

    // Held across frames, as on the keyboard: the modifier stays held for the next key.
    const KeyChord shiftTab = *shell::ParseChord("Shift+Tab");
    shell::FeedChordDown(shiftTab, TextEntry::None);
    RunFrames(1);
    EXPECT_TRUE(engine::Input::GetKeyDown(KeyCode::Tab, KeyMods::Shift));
    EXPECT_EQ(engine::Input::Modifiers(), KeyMods::Shift);
    shell::FeedChordUp(shiftTab, TextEntry::None);
    RunFrames(1);
    EXPECT_EQ(engine::Input::Modifiers(), KeyMods::None);
}

TEST_F(FedChords, BackChordsPressTheBackKeyAndCtrlQQuits) {
    for (const char* back : {"Alt+Left", "Backspace", "Escape"}) {
        const KeyChord chord = *shell::ParseChord(back);
        shell::FeedChordDown(chord, TextEntry::None);
        RunFrames(1);
        EXPECT_TRUE(engine::Input::GetKeyDown(KeyCode::Escape)) << back;
        // Backspace outside a text field is fed as the back key, so the frame must show Escape and
        // no Backspace press.
        EXPECT_FALSE(engine::Input::GetKeyDown(KeyCode::Backspace)) << back;
        shell::FeedChordUp(chord, TextEntry::None);
        // The release needs its own frame; otherwise Escape would still be held when the next
        // chord in the loop is pressed.
        RunFrames(1);
        EXPECT_FALSE(engine::Input::GetKey(KeyCode::Escape)) << back;
    }
    // Checked after the three back chords, so that the request seen below can come from Ctrl+Q
    // alone.
    EXPECT_FALSE(Run().Engine().QuitRequested());
    // Quitting is requested while the chord is fed, with no frame in between, and a focused text
    // field does not hold it back.
    shell::FeedChordDown(*shell::ParseChord("Ctrl+Q"), TextEntry::Focused);
    EXPECT_TRUE(Run().Engine().QuitRequested());
}

}  // namespace
