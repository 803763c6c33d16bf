/*
 * Reads one portal setting over D-Bus, either once or by following its change signal, with GIO's
 * functions looked up at run time. Both ways check for a bus, load GIO and turn the value into
 * dark, light or empty through SchemeOf. The watch runs a GLib main loop on a thread of its own.
 * That thread creates and releases the context, loop and subscription, and reports through `ready`
 * that it has tried to subscribe. The destructor waits for that report, asks the loop to quit and
 * joins the thread.
 */
#include "platform/desktop/DesktopColorScheme.h"

#include <gio/gio.h>

#include <dlfcn.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

namespace {

// Without an address GDBus may try to start a bus (dbus-launch autolaunch): only use a bus
// that is already there.
bool SessionBusExists() {
    // An address that is set but empty counts as missing, and the check goes on to the socket
    // named "bus" in the runtime directory.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    // The error_code overload turns a failed lookup into false instead of an exception.
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

// GIO is loaded when the question is first asked, so that a start that never asks (an
// explicit theme, a headless run) does not pay for loading it.
struct Gio {
    // Each pointer takes its type from the GIO headers, so calls are checked against the real
    // signatures although the functions are found by name at run time.
    decltype(&g_bus_get_sync) busGetSync = nullptr;
    decltype(&g_dbus_connection_call_sync) callSync = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
    decltype(&g_variant_new) variantNew = nullptr;
    decltype(&g_variant_get_child_value) childValue = nullptr;
    decltype(&g_variant_is_of_type) isOfType = nullptr;
    decltype(&g_variant_get_variant) getVariant = nullptr;
    decltype(&g_variant_get_uint32) getUint32 = nullptr;
    decltype(&g_variant_unref) variantUnref = nullptr;
    decltype(&g_variant_type_new) typeNew = nullptr;
    decltype(&g_variant_type_free) typeFree = nullptr;
    decltype(&g_variant_get_string) getString = nullptr;
    decltype(&g_dbus_connection_set_exit_on_close) setExitOnClose = nullptr;
    decltype(&g_dbus_connection_signal_subscribe) signalSubscribe = nullptr;
    decltype(&g_dbus_connection_signal_unsubscribe) signalUnsubscribe = nullptr;
    decltype(&g_main_context_new) contextNew = nullptr;
    decltype(&g_main_context_unref) contextUnref = nullptr;
    decltype(&g_main_context_push_thread_default) pushThreadDefault = nullptr;
    decltype(&g_main_context_pop_thread_default) popThreadDefault = nullptr;
    decltype(&g_main_context_invoke) contextInvoke = nullptr;
    decltype(&g_main_loop_new) loopNew = nullptr;
    decltype(&g_main_loop_run) loopRun = nullptr;
    decltype(&g_main_loop_quit) loopQuit = nullptr;
    decltype(&g_main_loop_unref) loopUnref = nullptr;
    // Set when every function was found. The pointers may be called only after checking it, since
    // a failed load leaves some or all of them null.
    bool ok = false;
};

// Loads once per process, and concurrent first callers wait for the same attempt. A failed attempt
// is not repeated. The library handle is never closed, so the pointers stay valid until the
// process ends.
const Gio& LoadGio() {
    static Gio gio;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        auto get = [lib](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        // The chain stops at the first missing name, which leaves that pointer and the later ones
        // null and ok false.
        gio.ok = get(gio.busGetSync, "g_bus_get_sync") && get(gio.callSync, "g_dbus_connection_call_sync") &&
                 get(gio.objectUnref, "g_object_unref") && get(gio.errorFree, "g_error_free") &&
                 get(gio.variantNew, "g_variant_new") && get(gio.childValue, "g_variant_get_child_value") &&
                 get(gio.isOfType, "g_variant_is_of_type") && get(gio.getVariant, "g_variant_get_variant") &&
                 get(gio.getUint32, "g_variant_get_uint32") && get(gio.variantUnref, "g_variant_unref") &&
                 get(gio.typeNew, "g_variant_type_new") && get(gio.typeFree, "g_variant_type_free") &&
                 get(gio.getString, "g_variant_get_string") &&
                 get(gio.setExitOnClose, "g_dbus_connection_set_exit_on_close") &&
                 get(gio.signalSubscribe, "g_dbus_connection_signal_subscribe") &&
                 get(gio.signalUnsubscribe, "g_dbus_connection_signal_unsubscribe") &&
                 get(gio.contextNew, "g_main_context_new") && get(gio.contextUnref, "g_main_context_unref") &&
                 get(gio.pushThreadDefault, "g_main_context_push_thread_default") &&
                 get(gio.popThreadDefault, "g_main_context_pop_thread_default") &&
                 get(gio.contextInvoke, "g_main_context_invoke") && get(gio.loopNew, "g_main_loop_new") &&
                 get(gio.loopRun, "g_main_loop_run") && get(gio.loopQuit, "g_main_loop_quit") &&
                 get(gio.loopUnref, "g_main_loop_unref");
    });
    return gio;
}

// The process's session bus connection. GDBus ends a process whose session bus goes away
// (raising SIGTERM); a guide open in its window has no reason to vanish with it.
GDBusConnection* SessionBus(const Gio& gio) {
    // GIO shares one session connection within the process and returns a new reference to it, so
    // each caller must unref what it gets. Null means that connecting failed.
    GDBusConnection* bus = gio.busGetSync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) gio.setExitOnClose(bus, FALSE);
    return bus;
}

// The preference in a portal value: a u inside any number of variants (1 dark, 2 light).
std::optional<bool> SchemeOf(const Gio& gio, GVariant* value) {
    if (!value) return std::nullopt;
    GVariantType* variantType = gio.typeNew("v");
    GVariantType* uintType = gio.typeNew("u");
    GVariant* at = value;
    std::optional<bool> answer;
    // A value v holding v holding u takes two rounds: the first leaves v holding u, the second
    // leaves u, and the type test then ends the loop. The depth limit bounds the work for a value
    // nested deeper than expected.
    for (int depth = 0; depth < 4 && gio.isOfType(at, variantType); ++depth) {
        GVariant* inner = gio.getVariant(at);
        // The variants unwrapped here are owned by this function, while `value` stays the caller's
        // and must not be released.
        if (at != value) gio.variantUnref(at);
        at = inner;
    }
    // Another type, or a number other than 1 and 2, leaves the answer empty, which callers read as
    // no preference.
    if (gio.isOfType(at, uintType)) {
        const guint32 scheme = gio.getUint32(at);
        if (scheme == 1) answer = true;
        else if (scheme == 2) answer = false;
    }
    if (at != value) gio.variantUnref(at);
    gio.typeFree(variantType);
    gio.typeFree(uintType);
    return answer;
}

constexpr const char* PORTAL_NAME = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SETTINGS_INTERFACE = "org.freedesktop.portal.Settings";
constexpr const char* APPEARANCE = "org.freedesktop.appearance";
constexpr const char* COLOR_SCHEME = "color-scheme";

}  // namespace

// Makes one blocking Read call to the portal. Each failure on the way ends in an empty result, so
// a caller cannot tell it from a desktop without a preference.
std::optional<bool> DesktopPrefersDark(std::chrono::milliseconds timeout) {
    if (!SessionBusExists()) return std::nullopt;
    const Gio& gio = LoadGio();
    if (!gio.ok) return std::nullopt;
    GDBusConnection* bus = SessionBus(gio);
    if (!bus) return std::nullopt;
    GError* error = nullptr;
    // GDBus fails the call when the reply has another type, so a reply that arrives is known to
    // have the child read below.
    GVariantType* replyType = gio.typeNew("(v)");
    // The new argument variant has a floating reference, which the call takes over, so it is not
    // released here. The no-auto-start flag keeps the bus from launching the portal.
    GVariant* reply = gio.callSync(bus, PORTAL_NAME, PORTAL_PATH, SETTINGS_INTERFACE, "Read",
                                   gio.variantNew("(ss)", APPEARANCE, COLOR_SCHEME), replyType,
                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(timeout.count()), nullptr, &error);
    gio.typeFree(replyType);
    // The reply has its own reference and outlives this one to the connection.
    gio.objectUnref(bus);
    if (!reply) {
        if (error) gio.errorFree(error);
        return std::nullopt;
    }
    // The portal wraps the value once more than it documents: (v) holding v holding u.
    GVariant* value = gio.childValue(reply, 0);
    const std::optional<bool> answer = SchemeOf(gio, value);
    gio.variantUnref(value);
    gio.variantUnref(reply);
    return answer;
}

// ---- Following the desktop's changes ---------------------------------------------------

struct DesktopColorSchemeWatch::State {
    // Set before the thread starts and not changed afterwards, so the thread reads it without the
    // mutex.
    std::function<void(std::optional<bool>)> changed;
    // Guards ready, watching and stop.
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;     // the thread has subscribed, or given up
    bool watching = false;
    bool stop = false;
    // The watch's thread creates the context and loop before it sets ready under the mutex.
    // Another thread may read them only after seeing ready.
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;

    // SettingChanged (namespace, key, value), on the watch's thread.
    static void OnSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                         gpointer self) {
        const Gio& gio = LoadGio();
        // The parameters come from another process, so their shape is checked before the children
        // are read by index.
        GVariantType* type = gio.typeNew("(ssv)");
        const bool shaped = gio.isOfType(parameters, type);
        gio.typeFree(type);
        if (!shaped) return;
        GVariant* space = gio.childValue(parameters, 0);
        GVariant* key = gio.childValue(parameters, 1);
        // The strings belong to their variants, so they are compared before those are released.
        // The subscription filters by namespace; the key is checked only here.
        const bool ours = std::strcmp(gio.getString(space, nullptr), APPEARANCE) == 0 &&
                          std::strcmp(gio.getString(key, nullptr), COLOR_SCHEME) == 0;
        gio.variantUnref(space);
        gio.variantUnref(key);
        if (!ours) return;
        GVariant* value = gio.childValue(parameters, 2);
        const std::optional<bool> dark = SchemeOf(gio, value);
        gio.variantUnref(value);
        // Called without the mutex held, so the callback may ask Watching. It must not destroy the
        // watch, because the destructor would then join its own thread.
        static_cast<State*>(self)->changed(dark);
    }

    // The thread's whole life: subscribe, report the outcome, run the loop until asked to quit,
    // then release everything in reverse. Without GIO or a bus it reports that it watches nothing
    // and ends.
    void Run() {
        const Gio& gio = LoadGio();
        GDBusConnection* bus = nullptr;
        guint subscription = 0;
        if (gio.ok && SessionBusExists()) {
            context = gio.contextNew();
            // This also makes the thread the context's owner, so a function invoked from another
            // thread is queued for the loop instead of running over there.
            gio.pushThreadDefault(context);
            bus = SessionBus(gio);
            // Signals are handed to the context that was the thread's default when subscribing.
            if (bus)
                subscription = gio.signalSubscribe(bus, PORTAL_NAME, SETTINGS_INTERFACE, "SettingChanged", PORTAL_PATH,
                                                   APPEARANCE, G_DBUS_SIGNAL_FLAGS_NONE, &State::OnSignal, this, nullptr);
            // The bus handles one connection's messages in order: once it answers this, the
            // subscription's match rule is in place and no switch after it is missed.
            if (subscription)
                if (GVariant* pong = gio.callSync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer",
                                                  "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr))
                    gio.variantUnref(pong);
            // Made even when subscribing failed, because the cleanup below releases the loop
            // whenever there is a context.
            loop = gio.loopNew(context, FALSE);
        }
        bool run = false;
        {
            std::lock_guard lock(mutex);
            ready = true;
            watching = subscription != 0;
            run = watching && !stop;
        }
        cv.notify_all();
        if (run) gio.loopRun(loop);
        // Unsubscribing needs the connection, so it comes before the connection's reference is
        // dropped.
        if (subscription) gio.signalUnsubscribe(bus, subscription);
        if (bus) gio.objectUnref(bus);
        if (context) {
            gio.loopUnref(loop);
            gio.popThreadDefault(context);
            gio.contextUnref(context);
        }
    }
};

DesktopColorSchemeWatch::DesktopColorSchemeWatch(std::function<void(std::optional<bool>)> changed)
    : state(std::make_unique<State>()) {
    // The callback must be in place before the thread starts, since the thread reads it without a
    // lock.
    state->changed = std::move(changed);
    // The thread holds a plain pointer to the state. The destructor joins before the state is
    // freed, which keeps that pointer valid.
    state->thread = std::thread([s = state.get()] { s->Run(); });
}

DesktopColorSchemeWatch::~DesktopColorSchemeWatch() {
    {
        std::unique_lock lock(state->mutex);
        // Before ready is set, the context and loop may not exist yet and watching is not decided.
        state->cv.wait(lock, [this] { return state->ready; });
        state->stop = true;
        // Quits the loop from inside it, also when it has not begun running yet.
        if (state->watching)
            LoadGio().contextInvoke(
                state->context,
                [](gpointer loop) -> gboolean {
                    LoadGio().loopQuit(static_cast<GMainLoop*>(loop));
                    // Removes the queued source after its one run.
                    return G_SOURCE_REMOVE;
                },
                state->loop);
    }
    // Joined with the mutex released, because a callback under way may be waiting for it in
    // Watching.
    state->thread.join();
}

bool DesktopColorSchemeWatch::Watching() const {
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [this] { return state->ready; });
    return state->watching;
}

}  // namespace platform
