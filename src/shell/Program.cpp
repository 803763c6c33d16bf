#include "shell/Program.h"

#include "assets/AuthoringError.h"
#include "engine/Application.h"
#include "engine/CrashReports.h"
#include "engine/Device.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Random.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Tasks.h"
#include "shell/CanvasStage.h"
#include "shell/Check.h"
#include "shell/Starter.h"
#include "shell/FramePacing.h"
#include "shell/Installation.h"
#include "shell/Renderer.h"
#include "shell/ScriptRunner.h"
#include "shell/StopSignals.h"
#include "shell/Watch.h"
#include "shell/Window.h"
#include "ui/Canvas.h"
#include "ui/DrawList.h"
#include "ui/FrameRateCounter.h"
#include "ui/Graphic.h"
#include "ui/Pointer.h"
#include "ui/RectTransform.h"
#include "ui/Text.h"
#include "ui/text/Faces.h"

#if __has_include("app/Registration.h")
#include "app/ExternalServices/Advertisement/DummyADS.h"
#include "app/ExternalServices/AppSettingsServices.h"
#include "app/ExternalServices/Services.h"
#include "app/ReadingTheme.h"
#include "app/Registration.h"
#include "app/TextSize.h"
#include "assets/Document.h"
#include "platform/ads/SimulatedAdMediation.h"
#include "platform/analytics/JsonLinesAnalyticsReporter.h"
#include "platform/browser/DesktopInAppBrowser.h"
#include "platform/browser/HeadlessInAppBrowser.h"
#define VELLOR_HAS_APPLICATION 1
#elif __has_include("assets/Document.h")
#include "assets/Document.h"
#define VELLOR_HAS_SCENE_FILES 1
#endif
#if __has_include("platform/video/FfmpegVideoDecoder.h")
#include "platform/video/FfmpegVideoDecoder.h"
#define VELLOR_HAS_VIDEO_DECODER 1
#endif

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>

#ifndef VELLOR_VERSION
#define VELLOR_VERSION "0"
#endif

namespace shell {

namespace {

// --watch: how often a window with nothing to do looks at the guide, how long a check may
// take, and how much faster than real time a reload runs until the open page is back.
constexpr engine::Micros WATCH_POLL{20'000};
constexpr std::chrono::milliseconds WATCH_CHECK_TIMEOUT{30'000};
constexpr engine::Micros RESTORE_JUMP{250'000};  // engine time added to each frame of a reload

// The real clock, moved ahead while a reload brings the open page back: the start-up and the
// transitions then take a few frames instead of a second, so that the edit shows at once.
class JumpingClock final : public engine::Clock {
public:
    explicit JumpingClock(engine::Clock& real) : base(real) {}
    engine::Micros Now() const override { return base.Now() + ahead; }
    void WaitUntil(engine::Micros until) override { base.WaitUntil(until - ahead); }
    void Jump(engine::Micros by) { ahead += by; }

private:
    engine::Clock& base;
    engine::Micros ahead{0};
};

// The stop signals of the current run (RunProgram installs them for its length).
const StopSignals* stopSignals = nullptr;
bool Interrupted() { return stopSignals && stopSignals->Requested(); }

int Code(ExitCode code) { return static_cast<int>(code); }

// The application on the scene of the resources. Resources without one are a configuration
// error: a run would show nothing at all.
void DefaultScene() {
    // The guide's own scene, else the shipped one (engine::Resources' lookup order).
    std::filesystem::path scene = engine::Resources::FileOf(std::string(MAIN_SCENE_RESOURCE) + ".yaml");
    if (scene.empty())
        throw std::runtime_error("no scene to show: " +
                                 (engine::Resources::Directory() / (std::string(MAIN_SCENE_RESOURCE) + ".yaml")).string() +
                                 " is missing");
#if defined(VELLOR_HAS_APPLICATION)
    // The shipped scene stands behind a guide without one, but the settings are the guide's
    // own: without them every screen would fail on its own, so the run stops with one message.
    if (scene.parent_path().parent_path() != engine::Resources::Directory() &&
        engine::Resources::FileOf(std::string(SETTINGS_RESOURCE) + ".yaml").empty())
        throw std::runtime_error("no settings: " + (engine::Resources::Directory() / SETTINGS_RESOURCE).string() +
                                 ".yaml is missing (the shipped scene runs on the guide's settings)");
    Vellor::LoadApplicationScene(MAIN_SCENE_RESOURCE);
#elif defined(VELLOR_HAS_SCENE_FILES)
    assets::RegisterSceneResource(MAIN_SCENE_NAME, MAIN_SCENE_RESOURCE);
    engine::SceneManager::LoadScene(MAIN_SCENE_NAME);
#else
    throw std::runtime_error("no scene to show: this build cannot read scene files");
#endif
}

// --show-fps: a frame-rate counter on a canvas of its own above the application's, in the
// top-left corner ("60 fps", updated twice a second).
void ShowFrameRate() {
    auto* overlay = ui::CreateUiObject("FrameRate");
    overlay->AddComponent<ui::Canvas>()->SortingOrder(FRAME_RATE_SORTING_ORDER);
    overlay->MarkPersistent();
    auto* corner = ui::CreateUiObject("Counter", overlay->GetTransform());
    auto* rect = ui::RectOf(corner);
    rect->AnchorMin({0, 1});
    rect->AnchorMax({0, 1});
    rect->Pivot({0, 1});
    rect->AnchoredPosition({12, -12});
    rect->SizeDelta({220, 64});
    corner->AddComponent<ui::Image>()->Color({0, 0, 0, 0.6f});
    auto* text = ui::CreateUiObject("Text", corner->GetTransform());
    auto* textRect = ui::RectOf(text);
    textRect->AnchorMin({0, 0});
    textRect->AnchorMax({1, 1});
    textRect->SizeDelta({0, 0});
    auto* label = text->AddComponent<ui::Label>();
    label->FontSize(40);
    label->Alignment(ui::TextAnchor::MiddleCenter);
    label->Color({1, 1, 1, 1});
    label->RaycastTarget(false);
    corner->GetComponent<ui::Image>()->RaycastTarget(false);
    corner->AddComponent<ui::FrameRateCounter>()->label = label;
}

#if defined(VELLOR_HAS_APPLICATION)
// The outside world the services talk to on this machine. Set before the scene is made:
// the services take their parts when start-up makes them.
void UseServicesPlatform(const Options& options, const DesktopWindow* window) {
    namespace services = Vellor::ExternalServices;
    services::Platform::Parts parts;
    if (options.ads == AdsChoice::Simulated) {
        platform::SimulatedAdOptions ads;
        // The strip is as high on screen as the band the content holder keeps free for it.
        ads.bannerHeight = [] { return services::Advertisement::DummyADS::BannerAreaPixels(); };
        parts.adMediation = std::make_shared<platform::SimulatedAdMediation>(std::move(ads));
    }
    if (options.analyticsLog)
        parts.analyticsReporter = std::make_shared<platform::JsonLinesAnalyticsReporter>(*options.analyticsLog);
    // The browser's window stands over ours.
    if (window) parts.inAppBrowser = std::make_shared<platform::DesktopInAppBrowser>(platform::DefaultBrowserProgram(), window->X11Id());
    else parts.inAppBrowser = std::make_shared<platform::HeadlessInAppBrowser>();
    parts.chatTlsCaFile = options.chatTlsCaFile.string();
    services::Platform::Use(std::move(parts));
    if (options.promoBase) AppSettings::PromoEndpointBaseAddress(*options.promoBase);
}
#endif

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// Everything a run holds, torn down in reverse order (the engine last).
class Run {
public:
    Run(const Options& o, const ProgramSetup& s) : options(o), setup(s) {}

    int Start() {
        std::optional<Script> script;
        if (options.script) {
            auto text = ReadFile(*options.script);
            if (!text) return Error("cannot read the script '" + options.script->string() + "'");
            ParseResult parsed = ParseScript(*text);
            for (const ScriptError& e : parsed.errors)
                std::fprintf(setup.err, "%s:%d: %s\n", options.script->string().c_str(), e.line, e.message.c_str());
            if (!parsed.Ok()) return Error("the script has errors; nothing was run");
            script = std::move(parsed.script);
        }

        engine::Device::OverrideLocale(options.locale);
        scripted = script.has_value();
        StartEngine();
        // While the window opens, workers parse the scene's files and open the fonts, so
        // that the first frame follows the window at once.
#if defined(VELLOR_HAS_APPLICATION)
        if (!setup.buildScene) Vellor::PrefetchApplicationScene(MAIN_SCENE_RESOURCE);
#endif
        fontsOpened = std::async(std::launch::async, [] { ui::text::Faces::Prepare(); });
        if (setup.installCrashHandler) engine::CrashReports::InstallHandler();
        if (options.watch) watch = std::make_unique<GuideWatch>(options.resources, engine::Paths::DataDirectory());
        // A window a person opens comes back where it was; scripted runs keep their size.
        rememberPlacement = !options.headless && !script && !options.sizeGiven;
        if (!options.headless) {
            try {
                if (rememberPlacement) {
                    std::optional<Placement> last = ReadStoredPlacement();
                    window = std::make_unique<DesktopWindow>(
                        [&](const std::vector<DesktopRect>& screens) { return OpeningRect(last, screens); },
                        last && last->maximised);
                } else {
                    window = std::make_unique<DesktopWindow>(options.width, options.height);
                }
                // The guide's own icon, else the shipped one.
                const std::filesystem::path icon = std::filesystem::path("Icons") / "vellor-64.png";
                if (!window->Icon(engine::Resources::Directory() / icon))
                    window->Icon(std::filesystem::path(VELLOR_DEFAULT_RESOURCES) / icon);
            } catch (const std::exception& e) {
                // A machine without a display still runs the application (as --headless).
                std::fprintf(setup.err, "vellor: %s; running headless\n", e.what());
            }
            DrawEachFrame();
        }
        const int width = window ? window->Width() : options.width;
        const int height = window ? window->Height() : options.height;
        ui::Screen::SetSize(width, height);
        renderer = MakeRenderer();
        if (!watch) {
            try {
                StartApplication();
            } catch (const assets::AuthoringError& e) {
                return GuideDoesNotLoad(e.what());
            }
        } else {
            // A watched guide that does not load yet shows why and waits for the mend.
            std::vector<Diagnostic> errors = CheckInChild("/proc/self/exe", options.resources, WATCH_CHECK_TIMEOUT);
            try {
                StartApplication();
            } catch (const std::exception& e) {
                // The check has said why already, unless it found nothing.
                if (errors.empty()) errors.push_back({options.resources.string(), 0, 0, Severity::Error, e.what()});
            }
            for (const Diagnostic& d : errors) std::fprintf(setup.err, "%s\n", FormatText(d).c_str());
            if (!errors.empty()) ShowLoadProblems(errors, Shown::Nothing);
        }

        if (script) {
            RunnerHost host;
            host.screenshot = [this](const std::filesystem::path& file) { return Screenshot(file); };
            host.picture = [this]() -> std::optional<Pixels> {
                Draw(DrawWhen::Always);
                return InWindowCoordinates(renderer->ReadPixels());
            };
            if (window) host.pointer = &window->Pointer();
            runner = std::make_unique<ScriptRunner>(std::move(*script), options.script->string(), stage, host,
                                                    Size{width, height}, setup.err);
        }
        int code = Loop();
        if (window && rememberPlacement) StorePlacement(window->CurrentPlacement());
        return code;
    }

private:
    // The engine of one run of the guide (a reload makes a new one).
    void StartEngine() {
        engine::EngineOptions eo;
        eo.clock = scripted ? static_cast<engine::Clock*>(&manualClock) : &jumpingClock;
        eo.platform = options.headless ? engine::RuntimePlatform::Headless : engine::RuntimePlatform::LinuxPlayer;
        eo.dataDirectory = options.dataDir;
        eo.resourcesDirectory = options.resources.empty() ? ShippedResourcesDirectory() : options.resources;
        // A guide needs no scene or templates of its own: the shipped ones stand behind it.
        eo.builtInResourcesDirectory = ShippedResourcesDirectory();
        eo.builtInFolders = {BUILT_IN_FOLDERS.begin(), BUILT_IN_FOLDERS.end()};
        engine = std::make_unique<engine::Engine>(std::move(eo));
        if (options.seed) engine::Random::Seed(*options.seed);
#if defined(VELLOR_HAS_APPLICATION)
        if (options.theme)
            Vellor::OverrideReadingTheme(*options.theme == "light"  ? Vellor::ReadingTheme::Light
                                         : *options.theme == "dark" ? Vellor::ReadingTheme::Dark
                                                                    : Vellor::ReadingTheme::System);
#endif
    }

    // The run owns the engine, so the hook cannot outlive `this`.
    void DrawEachFrame() {
        if (window) engine->AddPhaseHook(engine::FramePhase::Render, [this] { Draw(DrawWhen::Changed); });
    }

    // The services' platform, the text size and the scene, on the engine that runs.
    void StartApplication() {
#if defined(VELLOR_HAS_APPLICATION)
        // The first screens draw while the catalogue is read; its records are kept for the
        // next start in the data directory (none without one).
        std::filesystem::path catalogueCache;
        try {
            catalogueCache = engine::Paths::DataDirectory() / "cache" / "catalogue.bin";
        } catch (const std::exception&) {
        }
        AppSettings::LoadCatalogueInBackground(catalogueCache);
        UseServicesPlatform(options, window.get());
        if (options.textSize) Vellor::TextSize::Use(*options.textSize);
        else Vellor::TextSize::Restore();
        if (window) {
            window->OnShortcut([](DesktopWindow::Shortcut s) {
                switch (s) {
                    case DesktopWindow::Shortcut::TextLarger: Vellor::TextSize::Larger(); break;
                    case DesktopWindow::Shortcut::TextSmaller: Vellor::TextSize::Smaller(); break;
                    case DesktopWindow::Shortcut::TextReset: Vellor::TextSize::Reset(); break;
                }
            });
        }
#endif
        (setup.buildScene ? setup.buildScene : DefaultScene)();
        if (options.showFps) ShowFrameRate();
    }

    // ---- --watch ----------------------------------------------------------------------------

    // Between frames: a settled change starts a check of the guide; a clean check starts the
    // guide again, a failed one shows its errors over the guide that runs.
    void Watch() {
        const auto steadyNow = std::chrono::steady_clock::now();
        if (watch->Settled(steadyNow)) {
            // From the moment the change was first seen, its settling included.
            changeAt = realClock.Now() - std::chrono::duration_cast<engine::Micros>(steadyNow - watch->SettledBurstBegan());
            if (checking.valid()) recheck = true;  // what is being checked is old already
            else StartCheck();
        }
        if (!checking.valid() || checking.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        std::vector<Diagnostic> errors = checking.get();
        if (recheck) {
            recheck = false;
            StartCheck();
            return;
        }
        if (!errors.empty()) {
            for (const Diagnostic& d : errors) std::fprintf(setup.err, "%s\n", FormatText(d).c_str());
            ShowLoadProblems(errors, Shown::LastGood);
            return;
        }
        Reload();
    }

    void StartCheck() {
        checking = std::async(std::launch::async, CheckInChild, std::filesystem::path("/proc/self/exe"), options.resources,
                              WATCH_CHECK_TIMEOUT);
    }

    // The guide again, in a new engine on the same window, with what was open opened again.
    void Reload() {
        OpenPlace place = CaptureOpenPlace();
        restorer.reset();
        engine.reset();
#if defined(VELLOR_HAS_APPLICATION)
        Vellor::ExternalServices::Platform::Use({});
#endif
        StartEngine();
        DrawEachFrame();
        const int width = window ? window->Width() : options.width;
        const int height = window ? window->Height() : options.height;
        ui::Screen::SetSize(width, height);
        renderer = MakeRenderer();
        redrawNeeded = true;
        try {
            StartApplication();
        } catch (const std::exception& e) {
            // The check passed but the start did not: say so where the guide would be.
            std::fprintf(setup.err, "vellor: %s\n", e.what());
            ShowLoadProblems({{options.resources.string(), 0, 0, Severity::Error, e.what()}}, Shown::Nothing);
            return;
        }
        restorer = std::make_unique<PlaceRestorer>(std::move(place));
    }

    // A reload is bringing the open items back (its frames run at once, its clock jumps).
    bool Reopening() const { return restorer && !restorer->Opened(); }

    void Restore() {
        if (!restorer) return;
        if (Reopening()) {
            if (scripted) manualClock.Advance(RESTORE_JUMP);
            else jumpingClock.Jump(RESTORE_JUMP);
        }
        bool wasOpened = restorer->Opened();
        bool more = restorer->Step();
        if (!wasOpened && (restorer->Opened() || !more)) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(realClock.Now() - changeAt).count();
            std::fprintf(setup.err, "vellor: the guide changed; shown again %lld ms after the change\n", static_cast<long long>(ms));
        }
        if (!more) {
            restorer.reset();
        }
    }

    int Error(const std::string& message) {
        std::fprintf(setup.err, "vellor: %s\n", message.c_str());
        return Code(ExitCode::UsageError);
    }

    // Draws the canvases; with Changed only when they show something else than the picture
    // drawn last (or the picture was lost). True when it drew.
    enum class DrawWhen { Always, Changed };
    bool Draw(DrawWhen when) {
        building.Clear();
        ui::BuildDrawList(building);
        // What changed is drawn again (all of it after a resize or a lost picture).
        std::optional<engine::Rect> changed;
        if (!redrawNeeded) changed = ChangedArea(list, building);
        if (when == DrawWhen::Changed && changed && (changed->width <= 0 || changed->height <= 0)) return false;
        std::swap(building, list);
        if (changed && changed->width > 0 && changed->height > 0) renderer->Draw(list, *changed);
        else renderer->Draw(list);
        redrawNeeded = false;
        drawn = true;
        unpresented = Covering(unpresented, renderer->LastDrawn());
        return true;
    }

    // The smallest pixel rect holding both.
    static PixelRect Covering(const PixelRect& a, const PixelRect& b) {
        if (a.Empty()) return b;
        if (b.Empty()) return a;
        int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
        int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // Shows what was drawn since the last present; all of it when the window lost its picture.
    void Present(bool whole) {
        if (whole) window->Present(*renderer);
        else if (!unpresented.Empty()) window->Present(*renderer, &unpresented);
        unpresented = {};
    }

    // The picture is drawn at the window's pixels (more than its coordinates on a
    // high-density screen); without a window at the run's size.
    std::unique_ptr<Renderer> MakeRenderer() const {
        if (window) return std::make_unique<Renderer>(window->PixelWidth(), window->PixelHeight(), window->PixelScale());
        return std::make_unique<Renderer>(options.width, options.height);
    }

    // Screenshots and the pictures scripts judge are in window coordinates, as `where` is.
    Pixels InWindowCoordinates(const Pixels& picture) const {
        if (!window) return picture;
        return ScaledDown(picture, window->Width(), window->Height());
    }

    std::optional<std::string> Screenshot(const std::filesystem::path& file) {
        Draw(DrawWhen::Always);  // the scene as the last frame left it
        if (window) {
            Present(true);
            return WritePng(file, InWindowCoordinates(window->ReadPixels()));
        }
        return WritePng(file, renderer->ReadPixels());
    }

    int Loop() {
        const engine::Micros started = realClock.Now();
        engine::Micros next = realClock.Now();
        while (!Interrupted()) {
            engine::Micros interval = FrameInterval(engine::Application::TargetFrameRate());
            if (window) {
                window->PumpEvents(*engine, runner ? DesktopWindow::Touches::FromScript : DesktopWindow::Touches::FromWindow);
                if (rememberPlacement && window->TakePlacementSettled()) StorePlacement(window->CurrentPlacement());
                if (window->TakeResized()) {
                    ui::Screen::SetSize(window->Width(), window->Height());
                    renderer->Resize(window->PixelWidth(), window->PixelHeight(), window->PixelScale());
                    if (runner) runner->ScreenSize({window->Width(), window->Height()});
                    redrawNeeded = true;
                }
            }
            if (runner && runner->BeforeFrame() != ScriptRunner::State::Running) break;
            if (runner) {
                engine::Micros step = runner->NextStep(interval);
                manualClock.Advance(step);
                // The outside world runs in real time: give it the time the script does. A
                // window shows the script at the speed it says, for the person watching.
                // Frames keep to deadlines, so the frame's own work does not add up; a run
                // that fell behind starts again from now rather than rushing.
                // A reload runs its frames at once (see RESTORE_JUMP).
                if ((window || watch || engine::Tasks::Running() > 0) && !Reopening()) {
                    next += step;
                    engine::Micros now = realClock.Now();
                    if (next < now) next = now;
                    if (window) window->WaitEvents(*engine, next, realClock);
                    else realClock.WaitUntil(next);
                }
            }
            // On the manual clock, hand-offs from threads the engine does not own land before
            // the next frame, however busy the machine (bounded, so a stuck thread cannot hang).
            if (runner && !window) engine::OutsideWork::WaitUntilIdle(OUTSIDE_WORK_WAIT);
            const engine::Micros frameStarted = realClock.Now();
            if (std::optional<std::string> problem = GuideProblem()) return GuideDoesNotLoad(*problem);
            drawn = false;
            engine->RunFrame();
            // Only a changed picture is presented, and a lost one shown again.
            if (window) {
                bool exposed = window->TakeExposed();
                if (exposed || drawn) Present(exposed);
            }
            if (window) window->Title(engine::Application::Title());
            if (window) window->HandCursor(ui::EventSystem::PointerOverPressable());
            if (engine->QuitRequested()) break;
            if (watch) {
                Restore();
                Watch();
            }
            if (options.quitAfterMs && realClock.Now() - started >= std::chrono::milliseconds(*options.quitAfterMs))
                break;
            if (!runner && window) {
                WaitForNextFrame(frameStarted, interval);
            } else if (!runner) {
                next += interval;
                engine::Micros now = realClock.Now();
                if (next < now) next = now;  // a late frame does not make the next ones rush
                realClock.WaitUntil(next);
            }
        }
        if (!runner) return Code(ExitCode::Ok);
        // The application may end the run itself (its quit counts as the script's end);
        // a signal or --quit-after cuts the script short, which is a failure.
        bool cutShort = runner->GetState() == ScriptRunner::State::Running && !engine->QuitRequested();
        if (cutShort) std::fprintf(setup.err, "vellor: the run ended before the script did\n");
        if (runner->Failures() > 0)
            std::fprintf(setup.err, "vellor: %d failure%s in %s\n", runner->Failures(),
                         runner->Failures() == 1 ? "" : "s", options.script->string().c_str());
        return Code(cutShort || runner->Failures() > 0 ? ExitCode::ExpectationFailed : ExitCode::Ok);
    }

    int GuideDoesNotLoad(const std::string& problem) {
        std::fprintf(setup.err, "vellor: %s\nvellor: the guide does not load (vellor check %s lists every problem)\n",
                     problem.c_str(), options.resources.empty() ? "DIR" : options.resources.string().c_str());
        return Code(ExitCode::UsageError);
    }

    // The guide's settings and catalogue, until they have loaded: what stops them loading (the settings, or
    // the catalogue once the worker has read it) ends the run, as any mistake of the guide's
    // files does; otherwise the start-up screen would wait for it for ever. A watched guide
    // shows its problems instead.
    std::optional<std::string> GuideProblem() {
#if defined(VELLOR_HAS_APPLICATION)
        if (guideLoaded || watch || setup.buildScene) return std::nullopt;
        // A guide's own scene may need no settings; without them there is nothing to wait for.
        if (engine::Resources::FileOf(std::string(SETTINGS_RESOURCE) + ".yaml").empty()) {
            guideLoaded = true;
            return std::nullopt;
        }
        std::exception_ptr problem = AppSettings::LoadProblem();
        if (!problem) {
            guideLoaded = AppSettings::CatalogueReady();
            return std::nullopt;
        }
        try {
            std::rethrow_exception(problem);
        } catch (const std::exception& e) {
            return std::string(e.what());
        } catch (...) {
            return std::string("the guide does not load");
        }
#else
        return std::nullopt;
#endif
    }

    // The window sleeps until the next frame is wanted (FramePacing.h): at the frame rate
    // while something moves, otherwise until input, posted work or the engine's due time.
    void WaitForNextFrame(engine::Micros frameStarted, engine::Micros interval) {
        std::optional<engine::Micros> due = engine->NextFrameDue();
        // A picture that changed may go on changing (an animation nobody announced): look
        // again next frame. Input the window holds back for later frames wants them too.
        if ((drawn && !window->Minimised()) || window->InputInFlight()) due = frameStarted;
        // A watched guide is looked at now and then, and a reload runs at the frame rate.
        if (watch) due = Reopening() ? frameStarted : std::min(due.value_or(frameStarted + WATCH_POLL), frameStarted + WATCH_POLL);
        if (window->Minimised()) interval = std::max(interval, engine::Micros{1'000'000 / MINIMISED_FRAME_RATE});
        PacedFrame pace = PaceNextFrame(frameStarted, interval, due);
        window->WaitEvents(*engine, pace.notBefore, realClock);
        if (!window->EventsPending())
            window->WaitEvents(*engine, pace.wakeAt, realClock, DesktopWindow::WaitEnd::AtFirstEvent);
    }

    const Options& options;
    const ProgramSetup& setup;
    engine::RealClock realClock;
    engine::ManualClock manualClock;
    JumpingClock jumpingClock{realClock};
    // Declared so that they go before the engine does: they read its objects.
    std::unique_ptr<engine::Engine> engine;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<DesktopWindow> window;
    CanvasStage stage;
    std::unique_ptr<ScriptRunner> runner;
    ui::DrawList list, building;  // the picture shown; the one the frame makes
    bool redrawNeeded = true;
    bool drawn = false;  // in the frame that runs
    PixelRect unpresented;  // drawn, not yet shown in the window
    bool rememberPlacement = false;
    bool scripted = false;
    std::unique_ptr<GuideWatch> watch;
    bool guideLoaded = false;  // the guide's settings and catalogue have loaded
    std::future<std::vector<Diagnostic>> checking;
    bool recheck = false;  // the guide changed again while it was checked
    engine::Micros changeAt{};  // when the latest change was first seen
    std::unique_ptr<PlaceRestorer> restorer;
    // The workers of the start, ended before the run is (and the libraries they use with it).
    std::future<void> fontsOpened;
#if defined(VELLOR_HAS_APPLICATION)
    struct PrefetchEnd {
        ~PrefetchEnd() { assets::Document::EndPrefetches(); }
    } prefetchEnd;
#endif
};

}  // namespace

engine::Micros FrameInterval(int targetFrameRate) {
    int fps = targetFrameRate <= 0 ? MAX_FRAME_RATE : std::min(targetFrameRate, MAX_FRAME_RATE);
    return engine::Micros{1'000'000 / fps};
}

int RunProgram(const Options& options, const ProgramSetup& setup) {
    if (auto problem = CheckPaths(options)) {
        std::fprintf(setup.err, "vellor: %s\n", problem->c_str());
        return Code(ExitCode::UsageError);
    }
#ifdef VELLOR_HAS_VIDEO_DECODER
    platform::InstallVideoDecoder();
#endif
    StopSignals stop;
    stopSignals = &stop;
    int code;
    try {
        Run run(options, setup);
        code = run.Start();
    } catch (const std::exception& e) {
        std::fprintf(setup.err, "vellor: %s\n", e.what());
        code = Code(ExitCode::UsageError);
    }
#if defined(VELLOR_HAS_APPLICATION)
    // The engine has gone with the run; the parts go now (a later run makes its own).
    Vellor::ExternalServices::Platform::Use({});
#endif
    stopSignals = nullptr;
    engine::Device::OverrideLocale(std::nullopt);
    return code;
}

int Main(int argc, char** argv, const ProgramSetup& setup) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The authoring commands come first on the command line.
    if (!args.empty() && args.front() == "check")
        return RunCheck(std::vector<std::string>(args.begin() + 1, args.end()), stdout, setup.err);
    if (!args.empty() && args.front() == "new")
        return RunNew(std::vector<std::string>(args.begin() + 1, args.end()), stdout, setup.err);
    ParsedOptions parsed = ParseOptions(args);
    switch (parsed.outcome) {
        case ParseOutcome::Help:
            std::fputs(USAGE, stdout);
            return Code(ExitCode::Ok);
        case ParseOutcome::Version:
            std::printf("vellor %s\nshipped guide: %s\n", VELLOR_VERSION, ShippedResourcesDirectory().c_str());
            return Code(ExitCode::Ok);
        case ParseOutcome::Error:
            std::fprintf(setup.err, "vellor: %s\n(see vellor --help)\n", parsed.message.c_str());
            return Code(ExitCode::UsageError);
        case ParseOutcome::Run:
            break;
    }
    return RunProgram(parsed.options, setup);
}

}  // namespace shell
