/*
 * Works out the desktop's scale and reaches through SDL to an X11 window for its id and title.
 * X11DesktopScale gathers the environment variable and the display's resources, and DesktopScale
 * decides from those texts alone. Xlib's functions are looked up at run time instead of being
 * linked. Where SDL has no X11 support, there is no id, SetX11Title returns false and the scale
 * comes from GDK_SCALE or is 1.
 */
#include "shell/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace shell {

namespace {

// The number a whole text is, if it is one.
std::optional<double> Number(const std::string& text) {
    // On empty text strtod stops where it starts, which is also the text's end, so the check below
    // would accept it as 0.
    if (text.empty()) return std::nullopt;
    // strtod sets errno on a range error but does not clear it on success, so an older error would
    // look like a failure here.
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The end check turns down "2x"; isfinite turns down "inf" and "nan", which strtod reads as
    // numbers.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string Trimmed(std::string_view text) {
    const char* space = " \t\r";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

// GDK_SCALE's value when it is a whole number of 1 or more.
std::optional<double> GdkScale(const char* text) {
    if (!text) return std::nullopt;
    std::optional<double> v = Number(Trimmed(text));
    // A fraction such as "1.5" gives none, so the caller goes on to Xft.dpi.
    if (v && *v >= 1 && *v == std::floor(*v)) return v;
    return std::nullopt;
}

}  // namespace

float DesktopScale(const char* gdkScale, std::string_view xResources) {
    // 72 dpi is 0.75 and becomes 1; a GDK_SCALE of 8 becomes 4.
    auto kept = [](double v) { return static_cast<float>(std::clamp(v, 1.0, static_cast<double>(MAX_DESKTOP_SCALE))); };
    if (std::optional<double> v = GdkScale(gdkScale)) return kept(*v);
    // Resources are lines "name:\tvalue"; the last one of a name counts.
    std::optional<double> dpi;
    for (std::size_t at = 0; at < xResources.size();) {
        // Without a final newline find gives npos, the largest size, and min turns it into the
        // text's end.
        std::size_t end = std::min(xResources.find('\n', at), xResources.size());
        std::string_view line = xResources.substr(at, end - at);
        at = end + 1;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || Trimmed(line.substr(0, colon)) != "Xft.dpi") continue;
        // A later line replaces an earlier one only if its value is a positive number. 144 gives
        // 144 / 96 = 1.5.
        if (std::optional<double> v = Number(Trimmed(line.substr(colon + 1))); v && *v > 0) dpi = v;
    }
    return dpi ? kept(*dpi / 96.0) : 1.0f;
}

float X11DesktopScale() {
    const char* gdk = std::getenv("GDK_SCALE");
    // A usable GDK_SCALE settles the answer before a display connection is opened.
    if (GdkScale(gdk)) return DesktopScale(gdk, {});
    std::string resources;
#if defined(SDL_VIDEO_DRIVER_X11)
    // Xlib is loaded already (SDL's X11 backend uses it). A short connection of our own: the
    // scale is needed before the window that would have one is made.
    static void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (xlib) {
        using Open = Display* (*)(const char*);
        using Close = int (*)(Display*);
        using ResourceString = char* (*)(Display*);
        auto open = reinterpret_cast<Open>(dlsym(xlib, "XOpenDisplay"));
        auto close = reinterpret_cast<Close>(dlsym(xlib, "XCloseDisplay"));
        auto resourceString = reinterpret_cast<ResourceString>(dlsym(xlib, "XResourceManagerString"));
        if (open && close && resourceString) {
            if (Display* display = open(nullptr)) {
                // The text belongs to the display and goes with it on close, so it is copied
                // first.
                if (const char* text = resourceString(display)) resources = text;  // Xlib's own
                close(display);
            }
        }
    }
#endif
    return DesktopScale(gdk, resources);
}

std::optional<unsigned long> X11WindowId(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version the caller was built with from this field, so it must be filled before
    // SDL_GetWindowWMInfo.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info)) return std::nullopt;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
    return std::nullopt;
}

bool SetX11Title(SDL_Window* window, const std::string& title) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // Xlib is loaded already (SDL's X11 backend uses it): this finds it, it adds nothing.
    static void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!xlib) return false;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using ChangeProperty = int (*)(Display*, ::Window, Atom, Atom, int, int, const unsigned char*, int);
    using Flush = int (*)(Display*);
    // Static, so the lookups run on the first call that gets this far and later calls reuse the
    // results.
    static auto internAtom = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
    static auto changeProperty = reinterpret_cast<ChangeProperty>(dlsym(xlib, "XChangeProperty"));
    static auto flush = reinterpret_cast<Flush>(dlsym(xlib, "XFlush"));
    if (!internAtom || !changeProperty || !flush) return false;
    Display* display = info.info.x11.display;
    const Atom utf8 = internAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    // Window managers that know the _NET names read those, older ones the plain names. With format
    // 8 the length counts bytes, not characters.
    for (const char* name : {"_NET_WM_NAME", "WM_NAME", "_NET_WM_ICON_NAME", "WM_ICON_NAME"})
        changeProperty(display, info.info.x11.window, internAtom(display, name, False), utf8, 8, PropModeReplace, bytes,
                       length);
    // Xlib buffers requests; without the flush the title could wait until something else sends
    // them. No reply is awaited, so true means sent.
    flush(display);
    return true;
#else
    (void)window, (void)title;
    return false;
#endif
}

}  // namespace shell
