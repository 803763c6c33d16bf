// The UI dump: the visible UI tree as JSON, for people checking a catalogue and for tests.
//
//     {"screen": {"width": 540, "height": 960},
//      "nodes": [{"path": "Canvas/Menu/Title", "rect": {"x": 0, "y": 40, "width": 540, "height": 80},
//                 "text": "Menu", "alpha": 1.0, "interactable": false, "visible": true}, ...]}
//
// Rects are screen pixels from the top-left corner (window coordinates). "clip" is the part
// of "rect" inside every mask above the object (what can show of it). "text" is there for
// labels, with "textRect", where their laid-out text stands (past "rect" when it does not
// fit); "image" for images with a sprite or texture name; "columnRect" for a reading column,
// the part its children stand in; "control": true for buttons and text fields.
//
// Threading: any thread; pure functions.
#pragma once

#include "shell/Options.h"
#include "shell/Stage.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shell {

std::string UiDumpJson(const std::vector<UiNode>& nodes, Size screen);
// Writes the dump (creating the parent directory); returns the error.
std::optional<std::string> WriteUiDump(const std::filesystem::path& file, const std::vector<UiNode>& nodes, Size screen);

}  // namespace shell
