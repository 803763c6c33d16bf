// Every example file of the docs (a fenced block after `<!-- example: PATH -->`) checks
// clean with `vellor check`, in the starter guide of `vellor new` with the shipped pictures
// and videos, and is read by that check (a fault put into it is reported in it).
#include "shell/Check.h"
#include "shell/Starter.h"

#include "ShellTestSupport.h"

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

const std::filesystem::path REPOSITORY = std::filesystem::path(__FILE__).parent_path() / "../..";

// PATH → text of each example block of a docs file, in order.
std::vector<std::pair<std::string, std::string>> Examples(const std::filesystem::path& doc) {
    std::ifstream in(doc);
    std::vector<std::pair<std::string, std::string>> found;
    std::string line, path;
    const std::string MARK = "<!-- example: ";
    while (std::getline(in, line)) {
        if (line.starts_with(MARK) && line.ends_with(" -->")) {
            path = line.substr(MARK.size(), line.size() - MARK.size() - 4);
            continue;
        }
        if (path.empty() || !line.starts_with("```")) continue;
        std::string text;
        while (std::getline(in, line) && !line.starts_with("```")) text += line + "\n";
        found.emplace_back(path, text);
        path.clear();
    }
    return found;
}

void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The same file with an unknown field: in its front matter (Markdown) or at its top level.
std::string WithFault(const std::string& path, const std::string& text) {
    if (!path.ends_with(".md")) return text + "\nnoSuchField: 1\n";
    if (text.starts_with("---\n")) return "---\nnoSuchField: 1\n" + text.substr(4);
    return "---\nnoSuchField: 1\n---\n" + text;
}

TEST(DocsExamples, EveryExampleChecksCleanAndIsRead) {
    int examples = 0;
    for (const auto& doc : std::filesystem::directory_iterator(REPOSITORY / "docs")) {
        auto files = Examples(doc.path());
        if (files.empty()) continue;
        SCOPED_TRACE(doc.path().filename().string());
        vtest::RunDirectory dir;
        const auto guide = dir.Path() / "guide";
        ASSERT_FALSE(shell::WriteStarterGuide(guide));
        for (const char* folder : {"Pictures", "Videos"})
            std::filesystem::copy(REPOSITORY / "resources" / folder, guide / folder,
                                  std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        for (const auto& [path, text] : files) {
            ASSERT_FALSE(path.empty() || path.find("..") != std::string::npos) << path;
            Write(guide / path, text);
        }
        for (const auto& d : shell::CheckGuide(guide))
            if (d.severity == shell::Severity::Error) ADD_FAILURE() << shell::FormatText(d);
        for (const auto& [path, text] : files) {
            SCOPED_TRACE(path);
            ++examples;
            Write(guide / path, WithFault(path, text));
            bool reported = false;
            for (const auto& d : shell::CheckGuide(guide))
                reported |= d.file == path && d.message.find("noSuchField") != std::string::npos;
            EXPECT_TRUE(reported) << "the check does not read the example";
            Write(guide / path, text);
        }
    }
    EXPECT_GT(examples, 0);
}

}  // namespace

namespace {

// The fields the loader knows, as its message about an unknown one lists them.
std::vector<std::string> KnownFields(const std::string& message) {
    std::size_t from = message.find("(known: ");
    std::vector<std::string> names;
    if (from == std::string::npos) return names;
    std::stringstream list(message.substr(from + 8, message.rfind(')') - from - 8));
    for (std::string name; std::getline(list, name, ',');) names.push_back(name.substr(name.find_first_not_of(' ')));
    return names;
}

TEST(DocsExamples, EveryFieldAnAuthorMayWriteIsDocumented) {
    std::ifstream in(REPOSITORY / "docs/catalogue.md");
    std::stringstream docs;
    docs << in.rdbuf();
    vtest::RunDirectory dir;
    const auto guide = dir.Path() / "guide";
    ASSERT_FALSE(shell::WriteStarterGuide(guide));
    std::ofstream(guide / "AppSettings.yaml", std::ios::app) << "noSuchField: 1\n";
    std::ofstream(guide / "Catalogue/Guide.yaml", std::ios::app) << "  - {id: extra, noSuchField: 1}\n";
    Write(guide / "pages/sec/index.md", "---\nnoSuchField: 1\n---\n");
    Write(guide / "pages/sec/page.md", "---\nnoSuchField: 1\n---\n");
    std::map<std::string, std::vector<std::string>> known;  // what → fields
    for (const auto& d : shell::CheckGuide(guide))
        if (d.message.find("noSuchField") != std::string::npos) known[d.file + ": " + d.message.substr(0, 40)] = KnownFields(d.message);
    EXPECT_EQ(known.size(), 4u);
    for (const auto& [what, fields] : known) {
        EXPECT_FALSE(fields.empty()) << what;
        for (const std::string& field : fields)
            EXPECT_NE(docs.str().find("`" + field + "`"), std::string::npos) << what << ": `" << field << "` is not in docs/catalogue.md";
    }
}

}  // namespace
