#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
//
// On a target surface that keeps its pixels between frames (the window's),
// a frame after the first is compared with the last one drawn, command by
// command as drawn (place, colour, text, looks): only the rectangles where a
// command appeared, went or changed are drawn again, clipped, with every
// command that touches them, and only those need presenting. Where most of
// the canvas changed, and after `redrawAll`, the whole frame is drawn.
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
    // The next frame is drawn whole: the target lost its pixels or shows
    // them anew (a new size, an expose, a restore).
    void redrawAll() { kept_ = false; }
    // What the last `draw` changed: everything, or these rectangles of the
    // target (none when nothing changed).
    bool drewAll() const { return drewAll_; }
    // Bytes held for what lies under a popup's backdrop while it fades.
    std::size_t underlayBytes() const { return underlay_.pixels.capacity() * sizeof(Uint32); }
    // The draws that blended that kept image instead of drawing what it holds.
    std::uint64_t framesFromUnderlay() const { return framesFromUnderlay_; }
    std::span<const SDL_Rect> drawnRects() const { return damage_; }
    // The draws that changed a pixel: the frames a player sees.
    std::uint64_t framesWithPixels() const { return framesWithPixels_; }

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

    // Damage covering more than this share of the canvas draws it whole.
    static constexpr float kMostOfTheCanvas = 0.5F;
    // Damaged rectangles merged down to at most this many passes.
    static constexpr std::size_t kMostRects = 6;

private:
    // One command as drawn: its looks resolved (pressed, disabled, the
    // caret, hidden under a cover) and the pixels it touched.
    struct Drawn {
        PixelRect rect;
        SDL_Color color{0, 0, 0, 0};
        float fontScale = 1.0F;
        float fontSize = 0.0F;
        float cornerRadius = 0.0F;
        float fillAmount = 0.0F;
        float value01 = 0.0F;
        Color trackColor;
        std::uint32_t textStart = 0;
        std::uint32_t textLength = 0;
        DrawKind kind = DrawKind::Image;
        TextAlign alignment = TextAlign::Center;
        FillDirection direction = FillDirection::LeftToRight;
        bool shown = false;
        bool pressed = false;
        bool disabled = false;
        bool bold = false;
        bool shrinkToFit = false;
        bool caret = false;
        // Within the canvas; empty when nothing is drawn.
        SDL_Rect bounds{0, 0, 0, 0};
        // The label it drew, kept in the cache while it stays on screen.
        const TextCache::Entry* label = nullptr;
    };

    void resolve(const DrawList& list, const Letterbox& box, const Looks& looks, std::size_t first);
    bool sameLook(const Drawn& now, const Drawn& before) const;
    static bool sameLook(const Drawn& a, std::string_view aText, const Drawn& b, std::string_view bText);
    // The damage from the last frame to this one, merged; false when it is
    // most of the canvas.
    bool findDamage(const DrawList& list);
    void measure(const DrawCommand& command, Drawn& drawn);
    void addDamage(const SDL_Rect& rect);
    void mergeDamage();
    void drawCommand(const DrawCommand& command, const Drawn& drawn);
    void fillRect(const PixelRect& rect, float radius, SDL_Color color);
    void plainFill(const SDL_Rect* rects, int count, SDL_Color color);
    // The target when it can be written directly: 32 bits a pixel, no lock,
    // the renderer's own size. Null otherwise.
    SDL_Surface* writableTarget() const;
    // Opaque rectangles written into `surface_`, within `clip_`.
    void writeRects(const SDL_Rect* rects, int count, SDL_Color color);
    void writePixels(const SDL_Rect* rects, int count, Uint32 value);
    // Translucent rectangles blended into `surface_`, within `clip_`.
    void blendRects(const SDL_Rect* rects, int count, SDL_Color color);
    struct BlendStep {
        Uint32 src = 0;
        Uint32 keep = 0;
        unsigned inverse = 0;
    };
    BlendStep blendStep(SDL_Color color) const;
    // A popup's backdrop: the first translucent image after the background
    // `first` that covers the canvas, or 0. Only when both are written here.
    std::size_t findVeil(const DrawList& list, std::size_t first) const;
    // The background, what lies on it and the veil over both, within `clip_`;
    // every command's bounds known. With `underlay_` in use it is blended
    // from there; else drawn, and kept there when `keepUnder` and the clip
    // is the whole canvas.
    void drawVeiled(const DrawList& list, std::size_t first, std::size_t veil, bool keepUnder);
    // Whether `underlay_` holds the pixels of commands `first` to `veil` - 1
    // as this frame draws them.
    bool underlayFits(std::size_t first, std::size_t veil) const;
    void keepUnderlay(std::size_t first, std::size_t veil);
    void dropUnderlay();
    static bool blendable(const SDL_PixelFormat* format);
    // A label whose box has its top left corner at (x, y).
    void copyInk(const TextCache::Entry& entry, int x, int y, Uint8 alpha);
    // The same label shrunk by `scale`, its box's top left corner at (x, y).
    void copyInkScaled(const TextCache::Entry& entry, float x, float y, float scale, Uint8 alpha);
    void placeInk(const TextCache::Entry& entry, const SDL_Rect& target, Uint8 alpha);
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
    SDL_Rect canvasClip_{0, 0, 0, 0};
    // The pixels each fill and copy touches are gathered in `bounds_`; only
    // measured, not drawn, without `painting_`.
    bool gather_ = false;
    bool painting_ = true;
    SDL_Rect bounds_{0, 0, 0, 0};
    const TextCache::Entry* label_ = nullptr;

    // This frame's commands as drawn and the last frame's, with their texts.
    std::vector<Drawn> now_;
    std::vector<Drawn> before_;
    std::string nowText_;
    std::string beforeText_;
    std::vector<SDL_Rect> damage_;
    // Under the veil: the parts something lies on, for `drawVeiled`, and
    // the rectangle of `underlay_` each is part of.
    std::vector<SDL_Rect> covered_;
    std::vector<std::size_t> coveredIn_;
    // While a popup's backdrop fades over a screen that stays still, every
    // pixel changes every frame: what lies under the backdrop is kept as
    // pixels, where something lies on the background, and blended with the
    // backdrop in one pass instead of being drawn again. Kept only while the
    // backdrop moves: freed once it has stayed put for two draws or gone.
    struct Underlay {
        bool inUse = false;
        // The background and what lies on it, as drawn into `pixels`.
        std::vector<Drawn> drawn;
        std::string text;
        // Disjoint, sorted by their left edges; their pixels one after
        // another, row by row.
        std::vector<SDL_Rect> rects;
        std::vector<std::size_t> offsets;
        std::vector<Uint32> pixels;
        SDL_Rect canvas{0, 0, 0, 0};
        Uint32 format = 0;
        std::uint64_t textClears = 0;
    };
    Underlay underlay_;
    SDL_Color lastVeil_{0, 0, 0, 0};
    bool hadVeil_ = false;
    int veilStill_ = 0;
    // Whether the target still holds the last frame, drawn in `keptBox_`
    // over bars of `keptBar_`.
    bool kept_ = false;
    Letterbox keptBox_;
    SDL_Color keptBar_{0, 0, 0, 0};
    std::uint64_t keptTextClears_ = 0;
    bool drewAll_ = true;
    std::uint64_t framesWithPixels_ = 0;
    std::uint64_t framesFromUnderlay_ = 0;
};

SDL_Color toSdl(const Color& color);

}  // namespace quibbix
