/*
 * Fits the portrait canvas into a drawable and converts between window points, pixels and canvas
 * units. The constructor works out one scale and two offsets, and the conversions and the bars
 * derive from them. While the scale is 0 nothing is visible, and a conversion to the canvas gives
 * no point.
 */
#include "desktop/Letterbox.h"

#include <algorithm>
#include <cmath>

namespace quibbix {

Letterbox::Letterbox(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight)
    : windowWidth_(windowWidth),
      windowHeight_(windowHeight),
      drawableWidth_(std::max(drawableWidth, 0)),
      drawableHeight_(std::max(drawableHeight, 0)) {
    if (windowWidth_ <= 0 || windowHeight_ <= 0 || drawableWidth_ <= 0 || drawableHeight_ <= 0) {
        return;
    }
    const auto dw = static_cast<float>(drawableWidth_);
    const auto dh = static_cast<float>(drawableHeight_);
    // The smaller ratio lets both sides fit. With a canvas of 1080 by 1920, a drawable of 1920 by
    // 1080 gives min(1.78, 0.5625) = 0.5625, an area 607.5 wide and an x offset of floor(656.25) =
    // 656.
    scale_ = std::min(dw / kCanvasWidth, dh / kCanvasHeight);
    // Whole-pixel offsets keep the canvas's edges and text on the pixel grid.
    offsetX_ = std::floor((dw - kCanvasWidth * scale_) / 2.0F);
    offsetY_ = std::floor((dh - kCanvasHeight * scale_) / 2.0F);
}

Letterbox Letterbox::scaled(float scale, int width, int height) {
    Letterbox box;
    box.windowWidth_ = width;
    box.windowHeight_ = height;
    box.drawableWidth_ = width;
    box.drawableHeight_ = height;
    box.scale_ = scale;
    return box;
}

std::optional<Vec2> Letterbox::pixelToCanvas(float px, float py) const {
    if (!visible()) {
        return std::nullopt;
    }
    const float x = (px - offsetX_) / scale_;
    const float y = (py - offsetY_) / scale_;
    // Written as a negated range so that a NaN is turned away too; the right and bottom edges
    // count as outside.
    if (!(x >= 0.0F && y >= 0.0F && x < kCanvasWidth && y < kCanvasHeight)) {
        return std::nullopt;
    }
    return Vec2{x, y};
}

std::optional<Vec2> Letterbox::windowToCanvas(float windowX, float windowY) const {
    // Tested before the divisions, since a box that is not visible may have a window side of 0.
    if (!visible()) {
        return std::nullopt;
    }
    const float ratioX = static_cast<float>(drawableWidth_) / static_cast<float>(windowWidth_);
    const float ratioY = static_cast<float>(drawableHeight_) / static_cast<float>(windowHeight_);
    return pixelToCanvas(windowX * ratioX, windowY * ratioY);
}

std::optional<Vec2> Letterbox::normalizedToCanvas(float x, float y) const {
    return pixelToCanvas(x * static_cast<float>(drawableWidth_), y * static_cast<float>(drawableHeight_));
}

PixelRect Letterbox::toPixels(const CanvasRect& rect) const {
    return PixelRect{offsetX_ + rect.x * scale_, offsetY_ + rect.y * scale_, rect.w * scale_, rect.h * scale_};
}

std::array<PixelRect, 2> Letterbox::bars() const {
    const auto dw = static_cast<float>(drawableWidth_);
    const auto dh = static_cast<float>(drawableHeight_);
    if (!visible()) {
        return {PixelRect{0.0F, 0.0F, dw, dh}, PixelRect{}};
    }
    const PixelRect area = canvasArea();
    // The second test catches a single spare pixel: the floored left offset is then 0 and the
    // right bar alone has area.
    if (area.x > 0.0F || area.x + area.w < dw) {
        return {PixelRect{0.0F, 0.0F, area.x, dh}, PixelRect{area.x + area.w, 0.0F, dw - area.x - area.w, dh}};
    }
    return {PixelRect{0.0F, 0.0F, dw, area.y}, PixelRect{0.0F, area.y + area.h, dw, dh - area.y - area.h}};
}

}  // namespace quibbix
