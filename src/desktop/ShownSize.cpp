/*
 * Asks the X server itself for a window's width and height, through the handle SDL gives out, and
 * returns nothing on failure or in a build without X11.
 */
#include "desktop/ShownSize.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace quibbix {

std::optional<SDL_Point> shownWindowSize(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    // SDL checks this version before it fills the struct, so it must be set first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    // Xlib is SDL's, already loaded: looked up there rather than linked.
    using GetAttributes = Status (*)(Display*, Window, XWindowAttributes*);
    // Looked up once, a miss included, and only after the check above has shown SDL running on
    // X11.
    static const auto getAttributes = []() -> GetAttributes {
        void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<GetAttributes>(dlsym(library, "XGetWindowAttributes")) : nullptr;
    }();
    XWindowAttributes attributes{};
    if (getAttributes == nullptr || getAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0 ||
        attributes.width <= 0 || attributes.height <= 0) {
        return std::nullopt;
    }
    return SDL_Point{attributes.width, attributes.height};
#else
    (void)window;
    return std::nullopt;
#endif
}

}  // namespace quibbix
