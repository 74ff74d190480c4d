#pragma once

// What a player sees of a draw list's texts, measured without a window:
//
//   test::Ink ink;                                   // the game's two faces
//   for (const auto& point : ink.points(command, 3)) { ... }   // canvas pixels the glyphs cover
//   Color behind = test::colourBehind(list, i, x, y); // the shapes under it, blended
//   double ratio = test::contrastRatio(command.color, behind);

#include <SDL.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "desktop/TextCache.h"
#include "engine/DrawList.h"
#include "engine/Vec.h"

namespace quibbix::test {

// Lays a Text or InputField command out as the window's renderer does, at one
// window pixel per canvas pixel.
class Ink {
public:
    Ink();
    ~Ink();
    Ink(const Ink&) = delete;
    Ink& operator=(const Ink&) = delete;

    // Every `step`-th canvas pixel, across and down, that the glyphs cover at
    // least half; empty for a label of blanks.
    std::vector<Vec2> points(const DrawCommand& command, int step = 1);
    // The box around the glyphs, in canvas pixels; no area for blanks.
    CanvasRect box(const DrawCommand& command);

private:
    struct Placed {
        const TextCache::Entry* entry = nullptr;
        float x = 0.0F;  // the entry's top-left corner
        float y = 0.0F;
    };
    Placed place(const DrawCommand& command);

    std::unique_ptr<Fonts> fonts_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<TextCache> texts_;
};

// Whether a shape command (an image, a bar's filled part, a slider) paints
// the canvas point, rounded corners included.
bool paints(const DrawCommand& command, float x, float y);
// The colour a command paints with, dimmed as the renderer dims a disabled one.
Color shownColour(const DrawCommand& command);
// The shapes listed before command `index` that paint the point, blended in
// order over the letterbox bars' colour. Texts are left out.
Color colourBehind(const DrawList& list, std::size_t index, float x, float y);
// Whether a shape listed after command `index` paints the point with more
// than a trace of alpha: a popup's backdrop or body lies over it.
bool coveredAt(const DrawList& list, std::size_t index, float x, float y);

// `top` blended over the opaque `bottom` by top's alpha.
Color over(const Color& top, const Color& bottom);
// WCAG 2 contrast of two opaque colours by their sRGB relative luminance, 1 to 21.
double contrastRatio(const Color& a, const Color& b);

}  // namespace quibbix::test
