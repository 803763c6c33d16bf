// A small canvas scene for the shell's end-to-end tests: a title, a button that opens a
// panel, a text field whose Return sets the title, Escape closing the panel, a label that
// appears half a second into the run, and a full-screen blocker that can be switched on.
//
//   Canvas                      root canvas, 1080 × 1920 reference (half scale at 540 × 960)
//     Background                dark grey, full screen
//     Title       "Menu"        label, top band
//     Open        button        blue, 400 × 120 at the centre; child Label "Open"
//     Name        input field   white, below the button; child Text (its label)
//     Panel       inactive      green, 600 × 300, top third; child Label "Opened N"
//     Late        inactive      label "Ready", active from 500 ms of engine time on
//     Blocker     inactive      full-screen, takes every click
//
// Threading: main thread, inside a running engine.
#pragma once

#include "shell/Png.h"

namespace vtest {

struct SceneColors {
    static constexpr shell::Rgba BACKGROUND{40, 40, 40, 255};
    static constexpr shell::Rgba BUTTON{0, 0, 255, 255};
    static constexpr shell::Rgba PANEL{0, 255, 0, 255};
};

void BuildTestScene();

}  // namespace vtest
