#include "shell/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

namespace shell {

std::optional<unsigned long> X11WindowId(SDL_Window* window) {
    SDL_SysWMinfo info;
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
    static auto internAtom = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
    static auto changeProperty = reinterpret_cast<ChangeProperty>(dlsym(xlib, "XChangeProperty"));
    static auto flush = reinterpret_cast<Flush>(dlsym(xlib, "XFlush"));
    if (!internAtom || !changeProperty || !flush) return false;
    Display* display = info.info.x11.display;
    const Atom utf8 = internAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    for (const char* name : {"_NET_WM_NAME", "WM_NAME", "_NET_WM_ICON_NAME", "WM_ICON_NAME"})
        changeProperty(display, info.info.x11.window, internAtom(display, name, False), utf8, 8, PropModeReplace, bytes,
                       length);
    flush(display);
    return true;
#else
    (void)window, (void)title;
    return false;
#endif
}

}  // namespace shell
