#pragma once

#include "engine/DrawList.h"

namespace quibbix {

// An object's rectangle in its parent's unscaled space (y up, from the
// canvas's bottom-left corner), and the map from that space to the canvas:
// canvas = scale * point + offset on each axis. The canvas itself by default.
struct LayoutFrame {
    float x = 0.0F;
    float y = 0.0F;
    float w = kCanvasWidth;
    float h = kCanvasHeight;
    float scaleX = 1.0F;
    float scaleY = 1.0F;
    float offsetX = 0.0F;
    float offsetY = 0.0F;
};

}  // namespace quibbix
