#pragma once

#include <array>
#include <optional>

#include "engine/DrawList.h"
#include "engine/Vec.h"

namespace quibbix {

// A rectangle in drawable (output) pixels.
struct PixelRect {
    float x = 0.0F;
    float y = 0.0F;
    float w = 0.0F;
    float h = 0.0F;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// How the portrait canvas sits in a window: uniformly scaled to fit the
// drawable, centred, the rest covered by bars. The window size is in window
// points and the drawable in pixels, which differ on a high-density display;
// events arrive in points, drawing happens in pixels.
class Letterbox {
public:
    Letterbox() = default;
    Letterbox(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);
    // Canvas units times `scale` from the top-left corner, for pictures that
    // are not windows (the icon).
    static Letterbox scaled(float scale, int width, int height);

    // Zero for a window too small to show anything (minimised, a sliver).
    float scale() const { return scale_; }
    float offsetX() const { return offsetX_; }
    float offsetY() const { return offsetY_; }
    int drawableWidth() const { return drawableWidth_; }
    int drawableHeight() const { return drawableHeight_; }
    bool visible() const { return scale_ > 0.0F; }

    // A point in window points to the canvas; nothing when it lies on a bar
    // or outside the window.
    std::optional<Vec2> windowToCanvas(float windowX, float windowY) const;
    // A touch position, 0..1 across the window, to the canvas.
    std::optional<Vec2> normalizedToCanvas(float x, float y) const;

    PixelRect toPixels(const CanvasRect& rect) const;
    float toPixels(float canvasLength) const { return canvasLength * scale_; }
    // The canvas's own area in pixels.
    PixelRect canvasArea() const { return toPixels(CanvasRect{0.0F, 0.0F, kCanvasWidth, kCanvasHeight}); }
    // The two bars either side (left and right, or top and bottom); an empty
    // bar has no area.
    std::array<PixelRect, 2> bars() const;

    friend bool operator==(const Letterbox&, const Letterbox&) = default;

private:
    std::optional<Vec2> pixelToCanvas(float px, float py) const;

    int windowWidth_ = 0;
    int windowHeight_ = 0;
    int drawableWidth_ = 0;
    int drawableHeight_ = 0;
    float scale_ = 0.0F;
    float offsetX_ = 0.0F;
    float offsetY_ = 0.0F;
};

}  // namespace quibbix
