/*
 * Runs a dbus-daemon as a child process on a socket in a fresh temporary directory, and puts a
 * fake settings portal on a given bus. The portal's thread has its own GLib main context, where
 * Read calls are dispatched, while change signals go out from the caller's thread over the same
 * connection. The portal's constructor returns once that thread has tried to connect, register its
 * object and claim the name. Its destructor makes the loop quit and joins the thread before the
 * shared state is freed.
 */
#include "support/DesktopPortal.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vtest {

namespace {

using namespace std::chrono_literals;

constexpr const char* INTROSPECTION = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>)";

}  // namespace

PrivateBus::PrivateBus() {
    const char* tmp = std::getenv("VELLOR_TEST_TMP");
    std::filesystem::path base = tmp && *tmp ? tmp : std::filesystem::temp_directory_path();
    std::error_code error;
    std::filesystem::create_directories(base, error);
    std::string pattern = (base / "bus.XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern then holds the real name. Returning here
    // leaves pid at -1 and dir and address empty, which the destructor takes as nothing to undo.
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    const std::string socket = (dir / "bus").string();
    const std::string listen = "--address=unix:path=" + socket;
    pid = fork();
    if (pid == 0) {
        // --nofork keeps the daemon in this very child, so pid is the process the destructor
        // signals and reaps.
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit skips the exit handlers and static destructors
        // copied from the test process.
        _exit(127);
    }
    // The socket file appearing is the sign of a started daemon. The wait is at most 400 x 25 ms =
    // 10 s and is skipped when fork failed.
    for (int i = 0; i < 400 && pid > 0 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(25ms);
    if (std::filesystem::exists(socket)) address = "unix:path=" + socket;
}

PrivateBus::~PrivateBus() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        // Reaps the child, so it is gone before its directory is removed.
        waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
}

const std::string& PrivateBus::SessionBus() {
    static PrivateBus bus;
    // Evaluated once, on the first call; a failed setenv counts as having no bus, since GDBus
    // would not find this one.
    static const bool set = !bus.Address().empty() && setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1) == 0;
    static const std::string none;
    return set ? bus.Address() : none;
}

struct FakePortal::State {
    Reply reply = Reply::Scheme;
    guint32 scheme = 0;
    std::vector<GDBusMethodInvocation*> held;
    // Run sets context, loop, connection and owned before it raises ready under the mutex, so
    // other threads may read them once the constructor's wait is over. held is touched on the
    // portal's thread alone.
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
    bool owned = false;
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    std::thread thread;

    static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer self) {
        auto* s = static_cast<State*>(self);
        const gchar *space = nullptr, *key = nullptr;
        // The & borrows the strings from parameters, so they are not freed here.
        g_variant_get(parameters, "(&s&s)", &space, &key);
        // Unknown keys get the error in Silent mode too; only the colour scheme question is left
        // hanging.
        if (std::string(method) != "Read" || std::string(space) != "org.freedesktop.appearance" ||
            std::string(key) != "color-scheme" || s->reply == Reply::NotFound) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such key");
            return;
        }
        if (s->reply == Reply::Silent) {
            // Returning an answer is what consumes an invocation, so a held one stays pending
            // until Run answers it after the loop.
            s->held.push_back(invocation);
            return;
        }
        // As the portal answers: the value wrapped in one variant more than documented.
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(s->scheme))));
    }

    void Run(const std::string& address) {
        context = g_main_context_new();
        // GDBus dispatches calls to a registered object in the context that is the thread default
        // at registration, so this must come first.
        g_main_context_push_thread_default(context);
        loop = g_main_loop_new(context, FALSE);
        // A connection of its own, not the process's shared one, so closing it does not disturb
        // other GDBus users. On failure it is null, and the portal still becomes ready, but not
        // owned.
        connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (connection) {
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTROSPECTION, nullptr);
            static const GDBusInterfaceVTable vtable = {&State::OnCall, nullptr, nullptr, {}};
            // Registered before the name is requested, so whoever sees the name taken also finds
            // the object.
            g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                              this, nullptr, nullptr);
            g_dbus_node_info_unref(node);
            // Replacing an earlier portal of the test whose leaving the bus has not seen yet.
            GVariant* result = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.portal.Desktop", 1u | 2u | 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
            // Of the request flags, 1 lets a later portal take the name, 2 takes it from such a
            // holder and 4 refuses to queue. A null result, as after the 5 s timeout, leaves owned
            // false.
            if (result) {
                guint32 code = 0;
                g_variant_get(result, "(u)", &code);
                owned = code == 1 || code == 4;  // the primary owner (now or already)
                g_variant_unref(result);
            }
        }
        {
            std::lock_guard lock(mutex);
            // Set even when the connection failed, or the constructor would wait forever.
            ready = true;
        }
        cv.notify_all();
        g_main_loop_run(loop);
        // Silent calls get their error while the connection is still open, which also releases the
        // invocations.
        for (GDBusMethodInvocation* call : held)
            g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.Failed", "the portal went away");
        held.clear();
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_loop_unref(loop);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    void Emit(const char* key, guint32 value) {
        if (!connection) return;
        // The null destination broadcasts to every subscriber. The value sits in a single variant
        // here, one fewer than in the Read reply: scheme 2 travels as <uint32 2>.
        g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                      "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance", key, g_variant_new_uint32(value)),
                                      nullptr);
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    }
};

FakePortal::FakePortal(const std::string& address, Reply reply, std::uint32_t scheme) : state(std::make_unique<State>()) {
    state->reply = reply;
    state->scheme = scheme;
    // reply and scheme are set before the thread starts, so OnCall reads them without a lock. The
    // address is copied because the thread may outlive the caller's string.
    state->thread = std::thread([s = state.get(), address] { s->Run(address); });
    std::unique_lock lock(state->mutex);
    state->cv.wait(lock, [this] { return state->ready; });
}

FakePortal::~FakePortal() {
    // The quit is queued on the portal's context. Called directly, it could come before
    // g_main_loop_run and be lost.
    g_main_context_invoke(
        state->context,
        [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        },
        state->loop);
    state->thread.join();
}

// The outcome at construction; it does not change if another portal takes the name later.
bool FakePortal::Owned() const { return state->owned; }

// Only announces the value: the scheme that Read answers with stays the constructor's.
void FakePortal::Switch(std::uint32_t scheme) { state->Emit("color-scheme", scheme); }

// The value 1 would also pass for a colour scheme, so a listener that ignores the key shows
// itself.
void FakePortal::SwitchOther() { state->Emit("accent-color", 1); }

}  // namespace vtest
