/*
 * Turns a list of UI nodes into JSON text and, on request, saves it to a file. UiDumpJson builds
 * the whole document in memory, and WriteUiDump only adds the file handling and error texts.
 */
#include "shell/UiDump.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace shell {

namespace {
// ordered_json keeps keys in insertion order instead of sorting them.
nlohmann::ordered_json Json(const ScreenRect& r) {
    return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}
}  // namespace

std::string UiDumpJson(const std::vector<UiNode>& nodes, Size screen) {
    nlohmann::ordered_json doc;
    doc["screen"] = {{"width", screen.width}, {"height", screen.height}};
    // Starting from an array gives [] when there are no nodes. `list` points into `doc`, so add no
    // further keys to `doc` while it is in use.
    auto& list = doc["nodes"] = nlohmann::ordered_json::array();
    for (const UiNode& n : nodes) {
        nlohmann::ordered_json j;
        j["path"] = n.path;
        j["rect"] = Json(n.rect);
        j["clip"] = Json(n.clip);
        // Tests the flag, not the string: an empty label still gets "text": "".
        if (n.hasText) j["text"] = n.text;
        if (n.textRect) j["textRect"] = Json(*n.textRect);
        if (n.columnRect) j["columnRect"] = Json(*n.columnRect);
        if (!n.image.empty()) j["image"] = n.image;
        j["alpha"] = n.alpha;
        j["interactable"] = n.interactable;
        if (n.control) j["control"] = true;
        j["visible"] = n.visible;
        list.push_back(std::move(j));
    }
    // Labels may hold any bytes; replace what is not UTF-8 rather than fail the dump.
    return doc.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<std::string> WriteUiDump(const std::filesystem::path& file, const std::vector<UiNode>& nodes,
                                       Size screen) {
    std::error_code ec;
    // `ec` goes unread because a folder that could not be made shows up as a failed open below.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write '" + file.string() + "': " + std::strerror(errno);
    out << UiDumpJson(nodes, screen);
    out.close();
    if (!out) return "cannot write '" + file.string() + "'";
    return std::nullopt;
}

}  // namespace shell
