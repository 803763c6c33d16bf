#include "platform/desktop/DesktopColorScheme.h"

#include <gio/gio.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

namespace platform {

namespace {

// Without an address GDBus may try to start a bus (dbus-launch autolaunch): only use a bus
// that is already there.
bool SessionBusExists() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

// GIO is loaded when the question is first asked, so that a start that never asks (an
// explicit theme, a headless run) does not pay for loading it.
struct Gio {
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
    bool ok = false;
};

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
        gio.ok = get(gio.busGetSync, "g_bus_get_sync") && get(gio.callSync, "g_dbus_connection_call_sync") &&
                 get(gio.objectUnref, "g_object_unref") && get(gio.errorFree, "g_error_free") &&
                 get(gio.variantNew, "g_variant_new") && get(gio.childValue, "g_variant_get_child_value") &&
                 get(gio.isOfType, "g_variant_is_of_type") && get(gio.getVariant, "g_variant_get_variant") &&
                 get(gio.getUint32, "g_variant_get_uint32") && get(gio.variantUnref, "g_variant_unref") &&
                 get(gio.typeNew, "g_variant_type_new") && get(gio.typeFree, "g_variant_type_free");
    });
    return gio;
}

}  // namespace

std::optional<bool> DesktopPrefersDark(std::chrono::milliseconds timeout) {
    if (!SessionBusExists()) return std::nullopt;
    const Gio& gio = LoadGio();
    if (!gio.ok) return std::nullopt;
    GError* error = nullptr;
    GDBusConnection* bus = gio.busGetSync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) gio.errorFree(error);
        return std::nullopt;
    }
    GVariantType* replyType = gio.typeNew("(v)");
    GVariant* reply = gio.callSync(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                   "org.freedesktop.portal.Settings", "Read",
                                   gio.variantNew("(ss)", "org.freedesktop.appearance", "color-scheme"), replyType,
                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(timeout.count()), nullptr, &error);
    gio.typeFree(replyType);
    gio.objectUnref(bus);
    if (!reply) {
        if (error) gio.errorFree(error);
        return std::nullopt;
    }
    // The portal wraps the value once more than it documents: (v) holding v holding u.
    std::optional<bool> answer;
    GVariant* value = gio.childValue(reply, 0);
    GVariantType* variantType = gio.typeNew("v");
    GVariantType* uintType = gio.typeNew("u");
    while (value && gio.isOfType(value, variantType)) {
        GVariant* inner = gio.getVariant(value);
        gio.variantUnref(value);
        value = inner;
    }
    if (value && gio.isOfType(value, uintType)) {
        const guint32 scheme = gio.getUint32(value);
        if (scheme == 1) answer = true;
        else if (scheme == 2) answer = false;
    }
    gio.typeFree(variantType);
    gio.typeFree(uintType);
    if (value) gio.variantUnref(value);
    gio.variantUnref(reply);
    return answer;
}

}  // namespace platform
