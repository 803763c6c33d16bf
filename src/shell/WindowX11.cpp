#include "shell/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>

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

}  // namespace shell
