/*
 * Loads a guide in an engine of its own and gathers what is wrong with it in one list, rather than
 * giving up at the first problem. CheckGuide starts the engine, listens to its log, registers
 * types and then templates, and loads the settings; once it has settings, separate checks run over
 * them, using the loader's LoadReport to give their findings a place. All of them write into one
 * Collector, which is sorted at the end. RunCheck is the command around this: it parses arguments,
 * prints the diagnostics and derives the exit status. The order inside CheckGuide matters, because
 * later checks read the settings instance and templates set up before them.
 */
#include "shell/Check.h"

#include "app/AppSettings.h"
#include "app/AppSettingsLoader.h"
#include "app/Contents/Item.h"
#include "app/Holders/GuideHeader.h"
#include "app/Holders/MainMenuView.h"
#include "app/Registration.h"
#include "app/UI/VelButton.h"
#include "assets/AuthoringError.h"
#include "assets/Document.h"
#include "assets/Standard.h"
#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/ImageDecode.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/Tasks.h"
#include "platform/video/FfmpegVideoDecoder.h"
#include "shell/Installation.h"
#include "shell/Program.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <set>
#include <tuple>
#include <unordered_set>

namespace shell {

namespace {

using Vellor::Contents::ContentItem;
using Vellor::Contents::Item;
using Vellor::Contents::SectionItem;

// Gathers diagnostics in the order they are found and hands them out sorted. Line and column 0
// stand for a problem without a place in the file.
class Collector {
public:
    void Add(std::string file, int line, int column, Severity severity, std::string message) {
        found.push_back({std::move(file), line, column, severity, std::move(message)});
    }
    void Add(const Vellor::LoadReport::Place& at, Severity severity, std::string message) {
        Add(at.file, at.line, at.column, severity, std::move(message));
    }
    void Add(const assets::AuthoringError& e) { Add(e.File(), e.Line(), e.Column(), Severity::Error, e.Problem()); }
    // A warning the loader logged as "file:line:col: message".
    void AddLogged(const std::string& text) {
        // Compiled once and kept. "Birds.yaml:20:9: no blocks" splits into file, 20, 9 and
        // message. "note: 3:4: x" does not match, because digits must follow the first colon
        // directly. A text with a line break does not match either, since '.' stops there, and is
        // then recorded whole against the guide.
        static const std::regex placed(R"(^([^:\s][^:]*):(\d+):(\d+): (.*)$)");
        std::smatch m;
        if (std::regex_match(text, m, placed))
            Add(m[1], std::stoi(m[2]), std::stoi(m[3]), Severity::Warning, m[4]);
        else
            Add(".", 0, 0, Severity::Warning, text);  // of the guide as a whole
    }
    std::vector<Diagnostic> Sorted() {
        // A stable sort, so problems at the same place stay in the order they were found. Lines
        // compare as numbers: 9 comes before 14, and 0, the whole file, before both.
        std::stable_sort(found.begin(), found.end(), [](const Diagnostic& a, const Diagnostic& b) {
            return std::tie(a.file, a.line, a.column) < std::tie(b.file, b.line, b.column);
        });
        // Moves the list out, so the collector must not be asked for it again. The explicit move
        // is needed because a member is not moved implicitly on return.
        return std::move(found);
    }

private:
    std::vector<Diagnostic> found;
};

// A file's name as the guide's author sees it: relative to the guide's folder.
std::string Relative(const std::string& file) {
    std::filesystem::path path(file);
    if (path.is_absolute()) {
        std::filesystem::path relative = path.lexically_relative(engine::Resources::Directory());
        if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
    }
    return file;
}

// Runs `work`, recording what it throws against `file`.
template <class F>
void Guarded(Collector& out, const std::string& file, F&& work) {
    // An AuthoringError brings its own file and position, which may differ from `file`; any other
    // standard exception has none and is put against `file` as a whole. Neither leaves this
    // function, so the caller goes on to its next step and must cope with `work` having ended
    // halfway.
    try {
        work();
    } catch (const assets::AuthoringError& e) {
        out.Add(Relative(e.File()), e.Line(), e.Column(), Severity::Error, e.Problem());
    } catch (const std::exception& e) {
        out.Add(file, 0, 0, Severity::Error, e.what());
    }
}

// Walks the sections from the root items and warns about catalogue items the walk never met. The
// same pass over the catalogue also warns about content pages without blocks, whether they are
// reachable or not.
void CheckReachable(const AppSettings& settings, const Vellor::LoadReport& report, Collector& out) {
    // An item enters `reached` when it is pushed, not when it is popped. It is therefore pushed at
    // most once, even if several sections list it, and sections that contain each other cannot
    // keep the loop running.
    std::unordered_set<const Item*> reached;
    std::vector<const Item*> open;
    for (const auto& root : settings.rootItems)
        if (root && reached.insert(root.Get()).second) open.push_back(root.Get());
    // Depth first with a stack of its own, so deeply nested sections do not use up the call stack.
    // Only a SectionItem has children to follow; other items end their branch.
    while (!open.empty()) {
        const Item* item = open.back();
        open.pop_back();
        if (auto* section = dynamic_cast<const SectionItem*>(item))
            for (const auto& child : section->FillingItems())
                if (child && reached.insert(child.Get()).second) open.push_back(child.Get());
    }
    for (const auto& ref : settings.catalogueItems) {
        const Item* item = ref.Get();
        if (!item) continue;
        // An item the report has no place for is passed over, since a warning about it could not
        // name a line.
        auto at = report.items.find(item);
        if (at == report.items.end()) continue;
        if (!reached.count(item))
            out.Add(at->second, Severity::Warning,
                    "'" + item->Id + "' cannot be reached from the main menu (it is in no section under rootItems)");
        if (auto* page = dynamic_cast<const ContentItem*>(item); page && page->info.empty())
            out.Add(at->second, Severity::Warning, "the page '" + item->Id + "' has no blocks");
    }
}

// An item's colour is its button's background (on the screen's): its title, in the button
// template's text colour, must stand out, in the light theme the colours are written for and
// in the dark one, on the item's own dark colour or its colour adapted for dark.
void CheckItemColours(const AppSettings& settings, const Vellor::LoadReport& report, Collector& out) {
    // Empty when the template is missing or has no title, which drops that comparison. The missing
    // template itself is reported by CheckTemplates.
    auto titleColour = [](Vellor::UI::VelButton* button) -> std::optional<engine::Color> {
        if (!button || !button->txtTitle) return std::nullopt;
        return button->txtTitle->Color();
    };
    std::unordered_set<const Item*> roots;
    for (const auto& root : settings.rootItems) roots.insert(root.Get());
    // Shared by both themes, so an item gets at most one warning. Light comes first: an item that
    // fails there is not measured again in dark.
    std::unordered_set<const Item*> warned;
    // The theme is global state and the loop switches it, so the one in use is remembered here and
    // put back after the loop.
    const ui::ThemeMode inUse = ui::Theme::Current();
    for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
        ui::Theme::Use(mode);
        // Looked up after the switch to `mode` and inside the loop, so that a title colour which
        // follows the theme is read as that theme shows it.
        std::optional<engine::Color> listed = titleColour(AppSettings::PrefabAppButton());
        std::optional<engine::Color> menu = titleColour(AppSettings::PrefabMenuAppButton());
        if (!menu) menu = listed;
        const engine::Color screen = ui::Theme::Resolve(mode, ui::Theme::BACKGROUND);
        const bool dark = mode == ui::ThemeMode::Dark;
        for (const auto& ref : settings.catalogueItems) {
            const Item* item = ref.Get();
            auto at = item ? report.items.find(item) : report.items.end();
            if (at == report.items.end() || warned.count(item)) continue;
            // In the dark theme an item's own ColorDark wins; without one its light colour is
            // adapted as a surface. The light theme ignores ColorDark.
            const engine::Color own = !dark            ? item->Color
                                      : item->ColorDark ? *item->ColorDark
                                                        : ui::Theme::AdaptForDark(item->Color, ui::ColorAdapt::Surface);
            // Contrast counts between colours as they are seen, so a translucent item colour is
            // first laid over the screen's background, and the text colour then over that result.
            const engine::Color below = ui::Over(own, screen);
            // Every item is measured with the listed button's title colour, and a root item also
            // with the main menu button's. The first failing pair is reported and ends the inner
            // loop.
            for (const auto& text : {listed, roots.count(item) ? menu : std::nullopt}) {
                if (!text) continue;
                double ratio = ui::ContrastRatio(ui::Over(*text, below), below);
                // The limit itself passes: a ratio of 3.0 is accepted, 2.5 is reported as "2.5:1".
                if (ratio >= MIN_ITEM_TITLE_CONTRAST) continue;
                char figure[16];
                std::snprintf(figure, sizeof figure, "%.1f:1", ratio);
                out.Add(at->second, Severity::Warning,
                        "the title of '" + item->Id + "' in " + ui::Hex(*text) + " can hardly be read on its " +
                            (dark ? "colour in the dark theme " : "colour ") + ui::Hex(below) + " (contrast " + figure +
                            ", at least 3:1 is needed" + (dark && item->ColorDark ? "; see its colorDark)" : ")"));
                warned.insert(item);
                break;
            }
        }
    }
    ui::Theme::Use(inUse);
}

// Opens each picture and video the loader recorded, to find files that exist but cannot be shown.
// Objects of other kinds are ignored.
void CheckMedia(const Vellor::LoadReport& report, Collector& out) {
    std::set<const engine::Object*> seen;
    for (const auto& [at, name, object] : report.media) {
        // Several places may use the same object. It is examined once, and a problem is reported
        // at the first place recorded for it.
        if (!seen.insert(object).second) continue;
        if (dynamic_cast<const engine::Sprite*>(object)) {
            // The file's own size: the run decodes large pictures scaled down.
            std::optional<engine::ImageHeader> header;
            std::filesystem::path file;
            // The recorded name has no extension, so the candidates are tried in this order and
            // the first one that yields a header is kept: with both a.png and a.jpg present, a.png
            // is judged. If none yields a header, both branches below are skipped and nothing is
            // reported here.
            for (const char* extension : {".png", ".jpg", ".jpeg"})
                if (auto found = engine::Resources::FileOf(name + extension); !found.empty() && !header) {
                    header = engine::ReadImageHeader(found);
                    file = found;
                }
            // Either side alone is enough: 4096x4096 passes, 4097x10 is an error. A picture that
            // is too large is not decoded as well, so it gets one diagnostic and the cost of
            // decoding is saved.
            if (header && (header->width > MAX_PICTURE_SIDE || header->height > MAX_PICTURE_SIDE)) {
                out.Add(at, Severity::Error,
                        "the picture is " + std::to_string(header->width) + "x" + std::to_string(header->height) +
                            " pixels; at most " + std::to_string(MAX_PICTURE_SIDE) + " a side are shown");
            } else if (header) {
                // A run decodes a picture only when a page shows it: decode it here, so that a
                // damaged file is found now rather than as an empty picture.
                try {
                    engine::DecodeImage(file);
                } catch (const std::exception& e) {
                    out.Add(at, Severity::Error, "cannot decode " + engine::Resources::Shown(file) + ": " + e.what());
                }
            }
        } else if (auto* clip = dynamic_cast<const engine::VideoClip*>(object)) {
            // Opened and one picture decoded, as the video block would.
            try {
                platform::FfmpegVideoDecoder decoder;
                decoder.Open(clip->Path(), 64, 64, engine::CancellationToken());
                engine::VideoFrame frame;
                // A file can open without trouble and still yield no picture, which Next tells by
                // returning false. Failures that throw are caught below and worded differently.
                if (!decoder.Next(frame)) out.Add(at, Severity::Error, "the video has no picture that can be decoded here");
            } catch (const std::exception& e) {
                out.Add(at, Severity::Error, std::string("the video cannot be played here: ") + e.what());
            }
        }
    }
}

// Every screen makes its widgets from the prefab templates the settings name (or the
// shipped names): one that resolves to nothing fails as soon as the screen fills its pools.
void CheckTemplates(const std::string& settingsFile, Collector& out) {
    using Names = AppSettings::DefaultTemplate;
    // Each row holds whether the template was found, the settings field that names it, and the
    // shipped name to fall back on. The accessors read the settings instance and the registered
    // templates, so both must be in place before this runs. The main menu's own button is not
    // listed, as CheckItemColours makes do with the ordinary one for it.
    const std::tuple<bool, const char*, const char*> fields[] = {
        {AppSettings::PrefabAppButton() != nullptr, "prefabAppButton", Names::BUTTON},
        {AppSettings::PrefabDescription() != nullptr, "prefabDescription", Names::DESCRIPTION},
        {AppSettings::PrefabNotice() != nullptr, "prefabNotice", Names::NOTICE},
        {AppSettings::PrefabPicture() != nullptr, "prefabPicture", Names::PICTURE},
        {AppSettings::PrefabVideo() != nullptr, "prefabVideo", Names::VIDEO},
    };
    for (const auto& [found, field, name] : fields)
        if (!found)
            out.Add(settingsFile, 0, 0, Severity::Error,
                    std::string("no template for ") + field + ": the settings name none and no template is called '" + name + "'");
}

// The scene as the application would build it, under an inactive holder so that no
// component starts; then what the main menu needs of it.
void CheckScene(Collector& out) {
    std::string resource = std::string(MAIN_SCENE_RESOURCE);
    // Asked before building, so that a missing scene gets a message of its own instead of whatever
    // Document would throw.
    if (engine::Resources::FileOf(resource + ".yaml").empty()) {
        out.Add(resource + ".yaml", 0, 0, Severity::Error, "no scene: neither the guide nor the shipped resources have one");
        return;
    }
    Guarded(out, resource + ".yaml", [&] {
        engine::SceneObject* holder = engine::SceneObject::Create("Check");
        // Must come before Build: objects created under an active holder could start their
        // components.
        holder->SetActive(false);
        assets::Document::FromResource(resource).Build(holder->GetTransform());
        // Inactive objects have to be included here and for the buttons below. Everything hangs
        // under the inactive holder, so a search among active objects would find nothing.
        for (auto* menu : holder->GetComponentsInChildren<Vellor::Holders::MainMenuView>(engine::IncludeInactive::Yes)) {
            if (!menu->buttonsByHand && !menu->content)
                out.Add(resource + ".yaml", 0, 0, Severity::Error,
                        "the main menu needs `content` (where its buttons from rootItems go) or `buttonsByHand: true`");
            // Only a menu with hand-placed buttons is compared with rootItems. One that fills
            // `content` makes its buttons from that list.
            if (!menu->buttonsByHand) continue;
            std::vector<Item*> items;
            for (auto* button : menu->Owner()->GetComponentsInChildren<Vellor::UI::VelButton>(engine::IncludeInactive::Yes))
                items.push_back(button->ItemSettings());
            for (const std::string& problem : Vellor::Holders::MenuButtonProblems(AppSettings::RootItems(), items))
                out.Add(resource + ".yaml", 0, 0, Severity::Warning, "main menu: " + problem);
        }
        engine::Destroy(holder);
    });
}

}  // namespace

std::vector<Diagnostic> CheckGuide(const std::filesystem::path& directory) {
    Collector out;
    // The engine is given a pointer to this clock, so the clock is declared first and thereby
    // outlives it.
    engine::ManualClock clock;
    engine::EngineOptions options;
    options.clock = &clock;
    options.resourcesDirectory = directory;
    options.builtInResourcesDirectory = ShippedResourcesDirectory();
    options.builtInFolders = {BUILT_IN_FOLDERS.begin(), BUILT_IN_FOLDERS.end()};
    engine::Engine run(std::move(options));
    // Subscribed before anything is registered or loaded, so that warnings from those steps are
    // caught too. Other log types are not taken from here: errors arrive as exceptions or in the
    // report's problems.
    auto logged = engine::Application::LogMessageReceived().Add(
        [&](const std::string& message, const std::string&, engine::LogType type) {
            if (type == engine::LogType::Warning) out.AddLogged(message);
        });

    // The component and application types must be known before template files that use them are
    // read.
    assets::RegisterStandardComponents();
    Vellor::RegisterApplicationTypes();
    // Each template file is guarded by itself, so one broken file does not keep the others from
    // being registered and checked.
    for (const std::string& name : engine::Resources::NamesUnder("Templates", ".yaml"))
        Guarded(out, name + ".yaml", [&] { assets::Document::FromResource(name).Register(); });

    const std::string settingsFile = std::string(SETTINGS_RESOURCE) + ".yaml";
    // Stays null when the file is missing or Load throws, and the checks that need settings are
    // then skipped.
    AppSettings* settings = nullptr;
    Vellor::LoadReport report;
    if (engine::Resources::FileOf(settingsFile).empty()) {
        out.Add(settingsFile, 0, 0, Severity::Error, "the guide has no settings file");
    } else {
        Guarded(out, settingsFile, [&] {
            engine::TextAsset* text = engine::Resources::Load<engine::TextAsset>(SETTINGS_RESOURCE);
            settings = Vellor::SettingsLoader::Load(text->Text(), settingsFile, report);
        });
        // Outside the guard on purpose: problems the loader had already noted are kept even when
        // Load ended in an exception.
        for (const auto& problem : report.problems) out.Add(problem);
    }
    if (settings) {
        // Must precede the checks: the AppSettings accessors that several of them call are static
        // and read this instance.
        AppSettings::UseInstance(settings);
        CheckReachable(*settings, report, out);
        CheckItemColours(*settings, report, out);
        CheckMedia(report, out);
        CheckTemplates(settingsFile, out);
        CheckScene(out);
    }
    // The handler holds a reference to `out`, so it is removed before the list is moved out and
    // the collector goes away.
    engine::Application::LogMessageReceived().Remove(logged);
    return out.Sorted();
}

std::string FormatText(const Diagnostic& d) {
    std::string place = d.file;
    // The column is shown only together with a line: 14 and 22 give "a.yaml:14:22", 14 and 0 give
    // "a.yaml:14", and 0 gives just "a.yaml".
    if (d.line > 0) place += ":" + std::to_string(d.line) + (d.column > 0 ? ":" + std::to_string(d.column) : "");
    return place + ": " + (d.severity == Severity::Error ? "error" : "warning") + ": " + d.message;
}

std::string FormatJson(const Diagnostic& d) {
    nlohmann::json j = {{"file", d.file},
                        {"line", d.line},
                        {"column", d.column},
                        {"severity", d.severity == Severity::Error ? "error" : "warning"},
                        {"message", d.message}};
    // Indent -1 keeps the object on one line, as JSON lines require. Bytes that are not valid
    // UTF-8, which a message may quote from a file, are replaced; the default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int RunCheck(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    std::filesystem::path directory = ".";
    bool json = false, named = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--format" || a.rfind("--format=", 0) == 0) {
            // Both spellings are accepted: the separate form consumes the next argument, the
            // joined one is cut after the nine characters of "--format=". A trailing "--format"
            // gives an empty value and so a usage error.
            std::string value = a == "--format" ? (i + 1 < args.size() ? args[++i] : "") : a.substr(9);
            if (value != "text" && value != "json") {
                std::fprintf(err, "vellor check: --format needs text or json, not '%s'\n", value.c_str());
                return static_cast<int>(ExitCode::UsageError);
            }
            json = value == "json";
        } else if (!a.empty() && a[0] != '-' && !named) {
            directory = a;
            named = true;
        } else {
            std::fprintf(err, "vellor check: unknown argument '%s'\n(usage: vellor check [DIR] [--format text|json])\n", a.c_str());
            return static_cast<int>(ExitCode::UsageError);
        }
    }
    std::error_code ec;
    // The error_code overload makes an unreadable path count as no folder instead of throwing.
    if (!std::filesystem::is_directory(directory, ec)) {
        std::fprintf(err, "vellor check: the guide folder '%s' does not exist\n", directory.string().c_str());
        return static_cast<int>(ExitCode::UsageError);
    }
    // Every warning the load logs is one of the lines below: not printed twice.
    engine::SetStderrThreshold(engine::LogType::Error);
    std::vector<Diagnostic> found = CheckGuide(directory);
    int errors = 0, warnings = 0;
    for (const Diagnostic& d : found) {
        std::fprintf(out, "%s\n", (json ? FormatJson(d) : FormatText(d)).c_str());
        (d.severity == Severity::Error ? errors : warnings)++;
    }
    // The summary goes to `err`, so `out` carries nothing but diagnostics. In JSON mode it is left
    // out.
    if (!json)
        std::fprintf(err, "%d error%s, %d warning%s\n", errors, errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s");
    // Warnings alone leave the status at 0.
    return errors > 0 ? 1 : 0;
}

}  // namespace shell
