#include "assets/Yaml.h"

#include "assets/AuthoringError.h"

#include <optional>
#include <vector>

namespace assets {

namespace {

std::string TooDeep() { return "nested deeper than " + std::to_string(MAX_NESTING) + " levels"; }

[[noreturn]] void FailAt(const std::string& fileName, const YAML::Mark& mark, const std::string& problem) {
    throw AuthoringError(fileName, mark.line + 1, mark.column + 1, problem);
}

// Where flow collections ("[", "{") first open deeper than MAX_NESTING, skipping quoted
// text and comments; the parser's own guard only knows where it gave up.
std::optional<YAML::Mark> DeepFlowPlace(std::string_view text) {
    int depth = 0, line = 0, column = 0;
    char quote = 0;
    bool comment = false;
    for (std::size_t i = 0; i < text.size(); ++i, ++column) {
        char c = text[i];
        if (c == '\n') {
            line++, column = -1, comment = false;
            continue;
        }
        if (comment) continue;
        if (quote) {
            if (quote == '"' && c == '\\') ++i, ++column;
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') quote = c;
        else if (c == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) comment = true;
        else if ((c == '[' || c == '{') && ++depth > MAX_NESTING) {
            YAML::Mark mark;
            mark.line = line;
            mark.column = column;
            return mark;
        } else if ((c == ']' || c == '}') && depth > 0) --depth;
    }
    return std::nullopt;
}

}  // namespace

YAML::Node ParseAuthoredYaml(std::string_view text, const std::string& fileName) {
    YAML::Node root;
    try {
        root = YAML::Load(std::string(text));
    } catch (const YAML::DeepRecursion& e) {
        // The parser's own guard is deeper than ours; its message ("bad file") says nothing.
        FailAt(fileName, DeepFlowPlace(text).value_or(e.mark), TooDeep());
    } catch (const YAML::ParserException& e) {
        FailAt(fileName, e.mark, e.msg);
    }
    // An explicit stack: the walk itself must not be what a deep file overflows.
    struct Pending {
        YAML::Node node;
        int depth;
    };
    std::vector<Pending> stack{{root, 0}};
    while (!stack.empty()) {
        Pending top = stack.back();
        stack.pop_back();
        if (top.depth > MAX_NESTING) FailAt(fileName, top.node.Mark(), TooDeep());
        if (top.node.IsSequence()) {
            for (const YAML::Node& child : top.node) stack.push_back({child, top.depth + 1});
        } else if (top.node.IsMap()) {
            for (const auto& kv : top.node) {
                stack.push_back({kv.first, top.depth + 1});
                stack.push_back({kv.second, top.depth + 1});
            }
        }
    }
    return root;
}

}  // namespace assets
