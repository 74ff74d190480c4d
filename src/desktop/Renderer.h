#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "desktop/Letterbox.h"
#include "desktop/TextCache.h"
#include "engine/DrawList.h"

namespace quibbix {

class Button;

// Draws a draw list onto an SDL renderer's current target, letterboxed. One
// switch over the command kinds; it never looks at the scene.
class Renderer {
public:
    struct Looks {
        // The button the pointer holds down: drawn darker and a little smaller.
        const Button* pressed = nullptr;
        // The input field's caret, in its on phase.
        bool caretOn = true;
        // Clear to transparent instead of the bars' colour.
        bool transparent = false;
    };

    Renderer(SDL_Renderer* renderer, const Fonts& fonts);

    void draw(const DrawList& list, const Letterbox& box, const Looks& looks);

    TextCache& texts() { return texts_; }
    // The bars' colour: the background's darkest shade.
    static Color barColor(const DrawList& list);
    // Whether the list's first command paints the whole canvas opaquely.
    static bool coversCanvas(const DrawList& list);

    static constexpr float kPressedScale = 0.95F;
    static constexpr float kPressedShade = 0.8F;
    static constexpr float kDisabledAlpha = 0.45F;

private:
    void fillRect(const PixelRect& rect, float radius, SDL_Color color);
    void drawText(const DrawCommand& command, const PixelRect& rect, SDL_Color color, float fontScale);
    void drawFill(const DrawCommand& command, const PixelRect& rect, SDL_Color color);
    void drawSlider(const DrawCommand& command, const PixelRect& rect, SDL_Color color, float alpha);
    void drawInputField(const DrawCommand& command, const PixelRect& rect, SDL_Color color, float fontScale,
                        bool caretOn);

    SDL_Renderer* renderer_;
    TextCache texts_;
    float scale_ = 1.0F;
    // Reused every frame: a steady frame allocates nothing.
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
};

SDL_Color toSdl(const Color& color);

}  // namespace quibbix
