/*
 * Works out where a draw command's glyphs land on the canvas, which shapes lie under or over them,
 * and how strongly two colours contrast. Ink lays text out through a TextCache on a small software
 * renderer; place() puts a cached entry in canvas coordinates, and points() and box() both build
 * on it. The free functions share one hit test, paints(): colourBehind() walks the list up to an
 * index and blends, coveredAt() walks on from it and stops at the first hit. Blended colours come
 * out opaque, as contrastRatio() needs them.
 */
#include "support/Legibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "desktop/Renderer.h"

namespace quibbix::test {

// Each failed step records a test failure and returns with texts_ still null. place() checks for
// that, so points() and box() then give empty results.
Ink::Ink() {
    std::string error;
    fonts_ = Fonts::open(error);
    if (fonts_ == nullptr) {
        ADD_FAILURE() << error;
        return;
    }
    // Textures only hold the glyphs' coverage: a tiny software target will do.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = surface_ != nullptr ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (renderer_ == nullptr) {
        ADD_FAILURE() << "no software renderer: " << SDL_GetError();
        return;
    }
    texts_ = std::make_unique<TextCache>(renderer_, *fonts_);
}

Ink::~Ink() {
    // The cache was built on the renderer, so it goes first, and the surface goes last because the
    // renderer draws into it.
    texts_.reset();
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
    if (surface_ != nullptr) {
        SDL_FreeSurface(surface_);
    }
}

Ink::Placed Ink::place(const DrawCommand& command) {
    Placed placed;
    if (texts_ == nullptr || command.text.empty()) {
        return placed;
    }
    const int pixelSize = static_cast<int>(std::lround(command.fontSize));
    const CanvasRect& rect = command.rect;
    if (command.kind == DrawKind::InputField) {
        // One line from the left, inside a small padding.
        const float padding = 0.04F * rect.w;
        // The field's own alignment is ignored. In a field 500 wide at x 0 the text starts at x
        // 20.
        placed.entry = texts_->get(command.text, pixelSize, command.bold, 0, TextAlign::Left);
        if (placed.entry != nullptr) {
            placed.x = rect.x + padding;
            placed.y = rect.y + (rect.h - static_cast<float>(placed.entry->height)) / 2.0F;
        }
        return placed;
    }
    // The width is kept to at least 1, since a rect narrower than a pixel would truncate to 0, the
    // width passed above for an input field's single line.
    placed.entry =
        texts_->get(command.text, pixelSize, command.bold, std::max(static_cast<int>(rect.w), 1), command.alignment);
    if (placed.entry == nullptr) {
        return placed;
    }
    const auto width = static_cast<float>(placed.entry->width);
    // An entry 100 wide in a rect 300 wide at x 10 lands at 110 when centred, 210 when
    // right-aligned and 10 otherwise.
    placed.x = command.alignment == TextAlign::Center  ? rect.x + (rect.w - width) / 2.0F
               : command.alignment == TextAlign::Right ? rect.x + rect.w - width
                                                       : rect.x;
    placed.y = rect.y + (rect.h - static_cast<float>(placed.entry->height)) / 2.0F;
    placed.x = std::round(placed.x);
    placed.y = std::round(placed.y);
    return placed;
}

std::vector<Vec2> Ink::points(const DrawCommand& command, int step) {
    std::vector<Vec2> inked;
    const Placed placed = place(command);
    if (placed.entry == nullptr) {
        return inked;
    }
    const TextCache::Entry& entry = *placed.entry;
    const std::vector<std::uint8_t> coverage = texts_->coverageOf(entry);
    if (coverage.empty()) {
        return inked;
    }
    // `step` must be positive, or the loops never advance. The coverage is read row by row, ink.w
    // values to a row, and 128 of 255 is the "at least half" limit.
    for (int y = 0; y < entry.ink.h; y += step) {
        for (int x = 0; x < entry.ink.w; x += step) {
            if (coverage[static_cast<std::size_t>(y * entry.ink.w + x)] >= 128) {
                // The ink box is an offset inside the entry, and the added half moves the point
                // from the pixel's corner to its centre.
                inked.push_back(Vec2{placed.x + static_cast<float>(entry.ink.x + x) + 0.5F,
                                     placed.y + static_cast<float>(entry.ink.y + y) + 0.5F});
            }
        }
    }
    return inked;
}

CanvasRect Ink::box(const DrawCommand& command) {
    const Placed placed = place(command);
    if (placed.entry == nullptr || placed.entry->ink.w <= 0) {
        return {};
    }
    const SDL_Rect& ink = placed.entry->ink;
    return CanvasRect{placed.x + static_cast<float>(ink.x), placed.y + static_cast<float>(ink.y),
                      static_cast<float>(ink.w), static_cast<float>(ink.h)};
}

namespace {

// Clamping the point to the rect shrunk by the radius gives the nearest point of that inner rect,
// and the distance to it decides. With a 100 by 40 rect at the origin and radius 10, (2, 2) is
// measured from (10, 10): 64 + 64 exceeds 100, so it is outside, while (2, 20) gives 64 and is
// inside.
bool insideRounded(const CanvasRect& rect, float radius, float x, float y) {
    if (!rect.contains(x, y)) {
        return false;
    }
    // Capping the radius at half the shorter side keeps the lower clamp bounds from passing the
    // upper ones.
    const float r = std::min({radius, rect.w / 2.0F, rect.h / 2.0F});
    const float cx = std::clamp(x, rect.x + r, rect.x + rect.w - r);
    const float cy = std::clamp(y, rect.y + r, rect.y + rect.h - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Fills that run leftwards or upwards keep the far edge fixed. A bar 200 wide at x 50, a quarter
// full from the right, gives a part 50 wide at x 200.
CanvasRect filledPart(const DrawCommand& command) {
    const float amount = std::clamp(command.fillAmount, 0.0F, 1.0F);
    CanvasRect part = command.rect;
    switch (command.direction) {
    case FillDirection::LeftToRight:
        part.w *= amount;
        break;
    case FillDirection::RightToLeft:
        part.w *= amount;
        part.x = command.rect.x + command.rect.w - part.w;
        break;
    case FillDirection::TopToBottom:
        part.h *= amount;
        break;
    case FillDirection::BottomToTop:
        part.h *= amount;
        part.y = command.rect.y + command.rect.h - part.h;
        break;
    }
    return part;
}

// Alpha plays no part here, so a translucent colour has to be blended with over() first.
double luminance(const Color& c) {
    auto linear = [](float channel) {
        const double v = std::clamp(static_cast<double>(channel), 0.0, 1.0);
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

}  // namespace

bool paints(const DrawCommand& command, float x, float y) {
    switch (command.kind) {
    case DrawKind::Image:
        return insideRounded(command.rect, command.cornerRadius, x, y);
    case DrawKind::Fill:
        // The corners are rounded on the filled part, not on the whole bar, so a short fill gets a
        // smaller radius.
        return insideRounded(filledPart(command), command.cornerRadius, x, y);
    case DrawKind::Slider:
        return insideRounded(command.rect, command.rect.h / 2.0F, x, y);
    case DrawKind::Text:
    case DrawKind::InputField:
        return false;
    }
    return false;
}

Color shownColour(const DrawCommand& command) {
    Color colour = command.color;
    if (command.disabled) {
        colour.a *= Renderer::kDisabledAlpha;
    }
    return colour;
}

Color colourBehind(const DrawList& list, std::size_t index, float x, float y) {
    Color behind = Renderer::barColor(list);
    // An index past the end of the list takes in every command.
    for (std::size_t i = 0; i < index && i < list.commands.size(); ++i) {
        const DrawCommand& command = list.commands[i];
        if (!paints(command, x, y)) {
            continue;
        }
        // A slider paints its track first and its own colour over it, so both are blended in that
        // order.
        if (command.kind == DrawKind::Slider) {
            behind = over(command.trackColor, behind);
        }
        behind = over(shownColour(command), behind);
    }
    return behind;
}

bool coveredAt(const DrawList& list, std::size_t index, float x, float y) {
    for (std::size_t i = index + 1; i < list.commands.size(); ++i) {
        const DrawCommand& command = list.commands[i];
        // The dimmed alpha counts, so a disabled shape can drop below the limit and no longer
        // cover.
        if (shownColour(command).a > 0.05F && paints(command, x, y)) {
            return true;
        }
    }
    return false;
}

// The bottom's alpha is ignored and the result is opaque, so calls can be chained. White at alpha
// 0.25 over black gives 0.25 in each channel.
Color over(const Color& top, const Color& bottom) {
    const float a = std::clamp(top.a, 0.0F, 1.0F);
    return Color{top.r * a + bottom.r * (1.0F - a), top.g * a + bottom.g * (1.0F - a),
                 top.b * a + bottom.b * (1.0F - a), 1.0F};
}

double contrastRatio(const Color& a, const Color& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments doesn't matter. White and
    // black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace quibbix::test
