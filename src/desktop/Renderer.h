#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <SDL.h>

#include "desktop/Letterbox.h"
#include "desktop/TextCache.h"
#include "engine/DrawList.h"

namespace quibbix {

// Discs of whole-pixel radii in a colour, their coverage in alpha, whose
// quarters are a rounded rectangle's corners. The colour is painted in rather
// than modulated: the software renderer's modulated copy is several times
// slower. Discs not drawn for a while are dropped.
class DiscCache {
public:
    explicit DiscCache(SDL_Renderer* renderer) : renderer_(renderer) {}
    ~DiscCache();
    DiscCache(const DiscCache&) = delete;
    DiscCache& operator=(const DiscCache&) = delete;

    // A 2r x 2r texture in `color`'s red, green and blue, or null when SDL
    // cannot make one.
    SDL_Texture* get(int radius, SDL_Color color);
    void endFrame();
    void clear();
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUsed = 0;
    };
    SDL_Renderer* renderer_;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::uint64_t frame_ = 0;
};

// Draws a draw list onto an SDL renderer's current target, letterboxed. One
// switch over the command kinds; it never looks at the scene.
class Renderer {
public:
    // How to draw; what each command looks like (pressed, disabled,
    // focused) is the command's own.
    struct Looks {
        // The input field's caret, in its on phase.
        bool caretOn = true;
        // Clear to transparent instead of the bars' colour.
        bool transparent = false;
        // Every command drawn and every fill left to SDL: the reference the
        // quick path must match pixel for pixel.
        bool plain = false;
    };

    // `target`, when given, is the surface the software renderer draws on:
    // fills are then written straight into it, row by row, the translucent
    // ones blended as SDL blends them. SDL's own
    // fill uses streaming stores that bypass the cache, which costs more than
    // it saves on a frame whose pixels are blended and presented right after.
    Renderer(SDL_Renderer* renderer, const Fonts& fonts, std::function<SDL_Surface*()> target = {});

    void draw(const DrawList& list, const Letterbox& box, const Looks& looks);

    TextCache& texts() { return texts_; }
    // The bars' colour: the background's darkest shade.
    static Color barColor(const DrawList& list);
    // Whether the list's first command paints the whole canvas opaquely.
    static bool coversCanvas(const DrawList& list);
    // The first command left visible: the last that paints the whole canvas
    // opaquely as it is drawn, or 0. Everything before it is hidden.
    static std::size_t firstShown(const DrawList& list);

    static constexpr float kPressedScale = 0.95F;
    static constexpr float kPressedShade = 0.8F;
    static constexpr float kDisabledAlpha = 0.45F;

private:
    void fillRect(const PixelRect& rect, float radius, SDL_Color color);
    void plainFill(const SDL_Rect* rects, int count, SDL_Color color);
    // The target when it can be written directly: 32 bits a pixel, no lock,
    // the renderer's own size. Null otherwise.
    SDL_Surface* writableTarget() const;
    // Opaque rectangles written into `surface_`, within `clip_`.
    void writeRects(const SDL_Rect* rects, int count, SDL_Color color);
    // Translucent rectangles blended into `surface_`, within `clip_`.
    void blendRects(const SDL_Rect* rects, int count, SDL_Color color);
    static bool blendable(const SDL_PixelFormat* format);
    // A label whose box has its top left corner at (x, y).
    void copyInk(const TextCache::Entry& entry, int x, int y, Uint8 alpha);
    void drawText(const DrawCommand& command, const PixelRect& rect, SDL_Color color, float fontScale);
    void drawFill(const DrawCommand& command, const PixelRect& rect, SDL_Color color);
    void drawSlider(const DrawCommand& command, const PixelRect& rect, SDL_Color color, float alpha);
    void drawInputField(const DrawCommand& command, const PixelRect& rect, SDL_Color color, float fontScale,
                        bool caretOn);

    SDL_Renderer* renderer_;
    TextCache texts_;
    DiscCache discs_;
    float scale_ = 1.0F;
    std::function<SDL_Surface*()> target_;
    // For the frame being drawn.
    SDL_Surface* surface_ = nullptr;
    SDL_Rect clip_{0, 0, 0, 0};
};

SDL_Color toSdl(const Color& color);

}  // namespace quibbix
