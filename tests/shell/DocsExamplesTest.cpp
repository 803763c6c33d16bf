// Every example file of the docs (a fenced block after `<!-- example: PATH -->`, or after
// `<!-- example: PATH (append) -->` for lines added at the end of the starter's file) checks
// clean with `vellor check`, in the starter guide of `vellor new` with the shipped pictures
// and videos, and is read by that check (a fault put into it is reported in it). The
// README's authoring commands run as written.
#include "shell/Check.h"
#include "shell/Starter.h"

#include "ProcessRunner.h"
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

constexpr std::string_view APPEND = " (append)";

// The same file with an unknown field: in its front matter (Markdown) or at its top level;
// in the last item of lines appended to a list of items.
std::string WithFault(const std::string& path, const std::string& text) {
    if (path.ends_with(APPEND)) return text + "    noSuchField: 1\n";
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
        // The guide's files with the examples in place (one of them with its fault): an
        // example file replaces the starter's, appended lines go after what it holds.
        std::map<std::string, std::string> starter;
        auto fileOf = [](const std::string& path) {
            return path.ends_with(APPEND) ? path.substr(0, path.size() - APPEND.size()) : path;
        };
        for (const auto& [path, text] : files) {
            ASSERT_FALSE(path.empty() || path.find("..") != std::string::npos) << path;
            std::ifstream in(guide / fileOf(path));
            std::stringstream was;
            was << in.rdbuf();
            starter.emplace(fileOf(path), was.str());
        }
        auto writeAll = [&](std::size_t faulty) {
            std::map<std::string, std::string> whole;
            for (std::size_t i = 0; i < files.size(); ++i) {
                const auto& [path, text] = files[i];
                std::string example = i == faulty ? WithFault(path, text) : text;
                if (!path.ends_with(APPEND)) whole[path] = example;
                else whole.try_emplace(fileOf(path), starter[fileOf(path)]).first->second += example;
            }
            for (const auto& [file, text] : whole) Write(guide / file, text);
        };
        writeAll(files.size());
        for (const auto& d : shell::CheckGuide(guide))
            if (d.severity == shell::Severity::Error) ADD_FAILURE() << shell::FormatText(d);
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].first);
            ++examples;
            writeAll(i);
            bool reported = false;
            for (const auto& d : shell::CheckGuide(guide))
                reported |= d.file == fileOf(files[i].first) && d.message.find("noSuchField") != std::string::npos;
            EXPECT_TRUE(reported) << "the check does not read the example";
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

namespace {

// The README's `vellor new` and `vellor check` lines, run as written on a folder of their own.
TEST(DocsExamples, TheReadmesAuthoringCommandsRunAsWritten) {
    std::ifstream in(REPOSITORY / "README.md");
    vtest::RunDirectory dir;
    const std::string guide = (dir.Path() / "my-guide").string();
    std::vector<std::string> ran;
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("```")) fenced = !fenced;
        const std::string PROGRAM = "build/release/vellor ";
        if (!fenced || !line.starts_with(PROGRAM)) continue;
        std::stringstream words(line.substr(PROGRAM.size(), line.find('#') - PROGRAM.size()));
        std::vector<std::string> args = {VELLOR_BINARY};
        for (std::string word; words >> word;) args.push_back(word == "~/my-guide" ? guide : word);
        if (args[1] != "new" && args[1] != "check") continue;
        SCOPED_TRACE(line);
        auto r = vtest::RunProcess(args, std::chrono::seconds(60));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ran.push_back(args[1]);
    }
    EXPECT_THAT(ran, ::testing::ElementsAre("new", "check"));
}

}  // namespace
