// Authored YAML text parsed into nodes, with the failures named at their place.
//
//     YAML::Node root = assets::ParseAuthoredYaml(text, "Catalogue/Guide.yaml");
//
// A syntax error fails with AuthoringError at its line and column, and so does a document
// nested deeper than MAX_NESTING levels ("nested deeper than 256 levels"), however deep: no
// authored file needs that many, and the readers of the nodes walk them recursively.
//
// Threading: any.
#pragma once

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <string>
#include <string_view>

namespace assets {

constexpr int MAX_NESTING = 256;

YAML::Node ParseAuthoredYaml(std::string_view text, const std::string& fileName);

}  // namespace assets
