#pragma once

#include <optional>

#include <SDL.h>

namespace quibbix {

// The size a window has on the screen, in points, as the display server
// says, when that can differ from SDL's own idea: under X11 with no window
// manager, SDL takes a fullscreen window for the screen's size while the
// window keeps the size it had. Nothing elsewhere.
std::optional<SDL_Point> shownWindowSize(SDL_Window* window);

}  // namespace quibbix
