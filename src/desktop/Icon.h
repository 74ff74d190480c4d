#pragma once

#include <string>

#include "desktop/Png.h"
#include "desktop/TextCache.h"

namespace quibbix {

// The game's icon, drawn by the game's own renderer: a yellow
// disc with a question mark on the navy tile, and a green tick.
RgbaImage drawIcon(int size, const Fonts& fonts);

}  // namespace quibbix
