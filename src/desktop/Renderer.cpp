/*
 * Paints one frame of a draw list into an SDL renderer, touching as few pixels as it can. A frame
 * is first resolved into final rectangles and colours, then compared with the frame before. If
 * little differs, just the damaged rectangles are painted again, otherwise the whole canvas. Plain
 * fills go straight into the target's pixels when it offers a suitable surface, while labels and
 * rounded corners go through SDL as textures, so SDL's queue is flushed before pixels are read or
 * written directly. While a translucent full-canvas image fades over the background, the picture
 * beneath it is kept and blended afresh instead of redrawn.
 */
#include "desktop/Renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quibbix {

namespace {

// The bars' colour for a list with no opaque image that covers the canvas.
constexpr Color kDefaultBar{0.055F, 0.082F, 0.15F, 1.0F};

// Clamped before scaling, so a shaded or out-of-range value cannot wrap the byte. Rounded to
// nearest: 0.5 becomes 128, and an alpha of 0.001 becomes 0, which resolve takes as invisible.
Uint8 channel(float value) {
    return static_cast<Uint8>(std::lround(std::clamp(value, 0.0F, 1.0F) * 255.0F));
}

// Scales the distance of the corner from the fixed point as well as the size, so separate
// rectangles shrunk about one point keep their arrangement. With x 100, width 50, centre 125 and
// factor 0.9, x becomes 102.5 and the width 45.
PixelRect shrinkAbout(const PixelRect& rect, float cx, float cy, float factor) {
    return PixelRect{cx + (rect.x - cx) * factor, cy + (rect.y - cy) * factor, rect.w * factor, rect.h * factor};
}

// Four pixels a store from a 16-byte boundary on (two without SSE2). Plain
// stores, not streaming ones: the rows stay in the cache for the blending
// and the present that follow.
void fillRow(Uint32* first, std::size_t count, Uint32 value) {
#if defined(__SSE2__)
    constexpr std::uintptr_t kAlign = 15U;
    // Single pixels up to the boundary, because the aligned store below faults on any other
    // address. A pixel has four bytes, so this takes at most three steps: an address ending in 4
    // needs stores at 4, 8 and 12.
    for (; count > 0 && (reinterpret_cast<std::uintptr_t>(first) & kAlign) != 0U; --count) {
        *first++ = value;
    }
    const __m128i four = _mm_set1_epi32(static_cast<int>(value));
    for (; count >= 4; count -= 4, first += 4) {
        _mm_store_si128(reinterpret_cast<__m128i*>(first), four);
    }
#else
    if (count > 0 && (reinterpret_cast<std::uintptr_t>(first) & 7U) != 0U) {
        *first++ = value;
        --count;
    }
    // The same pixel in both halves, so the byte order of the machine does not matter.
    const std::uint64_t two = static_cast<std::uint64_t>(value) << 32U | value;
    std::fill_n(reinterpret_cast<std::uint64_t*>(first), count / 2, two);
    // Moves past the pixels written in pairs. What is left of count, 0 or 1, goes to the fill at
    // the end.
    first += count & ~std::size_t{1};
    count &= 1U;
#endif
    // The tail that the wide stores left over, at most three pixels, or nothing.
    std::fill_n(first, count, value);
}

// Each byte b of the pixels `from` becomes b * inverse / 255 + its byte of
// `src`, then masked by `keep`, written to `to` (which may be `from`).
// (t + 1 + (t >> 8)) >> 8 is t / 255 for every product of two bytes.
void blendRow(const Uint32* from, Uint32* to, std::size_t count, Uint32 src, Uint32 keep, unsigned inverse) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i factor = _mm_set1_epi16(static_cast<short>(inverse));
    const __m128i add = _mm_set1_epi32(static_cast<int>(src));
    const __m128i mask = _mm_set1_epi32(static_cast<int>(keep));
    // Works on bytes widened to 16 bits. The largest product is 255 * 255 = 65025, and adding 1
    // and 254 gives 65280, which still fits. For a byte of 200 and an inverse of 127, t is 25400
    // and the result (25400 + 1 + 99) >> 8 = 99, as the division in the loop below gives.
    const auto scale = [&](__m128i wide) {
        const __m128i t = _mm_mullo_epi16(wide, factor);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, one), _mm_srli_epi16(t, 8)), 8);
    };
    for (; count >= 4; count -= 4, from += 4, to += 4) {
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        // The scaled values are at most 255, so packing them back to bytes loses nothing. The
        // byte-wise addition wraps on overflow. It does not get there when src is premultiplied as
        // in blendStep, because the two parts are then at most 255 - a and a.
        const __m128i mixed = _mm_add_epi8(
            _mm_packus_epi16(scale(_mm_unpacklo_epi8(old, zero)), scale(_mm_unpackhi_epi8(old, zero))), add);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_and_si128(mixed, mask));
    }
#endif
    // The rest of the row, or all of it without SSE2, in the same arithmetic. The two loops must
    // agree to the bit, or the last pixels of a row would differ in shade from their neighbours.
    for (; count > 0; --count, ++from, ++to) {
        Uint32 out = 0;
        for (unsigned shift = 0; shift < 32U; shift += 8U) {
            const unsigned byte = ((*from >> shift) & 0xFFU) * inverse / 255U + ((src >> shift) & 0xFFU);
            out |= (byte & 0xFFU) << shift;
        }
        *to = out & keep;
    }
}

// A rounded rectangle snapped to whole pixels, so that the pieces tile
// without seams or overlaps: the straight parts are plain fills, only the
// corners (of radius r, 0 for none) blend.
struct Snapped {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int r = 0;
};

// Rounds both edges rather than an edge and a size, so rectangles that share an edge share it
// after rounding too. From x 10.4 with width 5.2 come 10 and 16, and a neighbour that starts at
// 15.6 also starts at 16.
Snapped snap(const PixelRect& rect, float radius) {
    Snapped out;
    out.x0 = static_cast<int>(std::lround(rect.x));
    out.y0 = static_cast<int>(std::lround(rect.y));
    // At least one pixel each way, so a hairline stays visible. An empty rectangle also becomes
    // one pixel here, so callers have to sort those out beforehand.
    out.x1 = std::max(static_cast<int>(std::lround(rect.x + rect.w)), out.x0 + 1);
    out.y1 = std::max(static_cast<int>(std::lround(rect.y + rect.h)), out.y0 + 1);
    // A radius is limited to half the shorter side, and one below 0.75 pixels counts as square.
    // The second limit, on the snapped size, keeps 2 * r within the rectangle, so the straight
    // parts in fillRect do not get a negative size.
    radius = std::min({radius, rect.w / 2.0F, rect.h / 2.0F});
    if (radius >= 0.75F) {
        out.r = std::max(
            0, std::min({static_cast<int>(std::lround(radius)), (out.x1 - out.x0) / 2, (out.y1 - out.y0) / 2}));
    }
    return out;
}

}  // namespace

SDL_Color toSdl(const Color& color) {
    return SDL_Color{channel(color.r), channel(color.g), channel(color.b), channel(color.a)};
}

// Blending is the resting state of the renderer's draw mode. Code here that switches it off for an
// opaque fill switches it back on afterwards.
Renderer::Renderer(SDL_Renderer* renderer, const Fonts& fonts, std::function<SDL_Surface*()> target)
    : renderer_(renderer), texts_(renderer, fonts), discs_(renderer), target_(std::move(target)) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

namespace {

// Looks at the shape alone, in canvas units and before any press is applied. Opacity is left to
// the callers, because both an opaque background and a translucent veil have this shape.
bool coversWholeCanvas(const DrawCommand& command) {
    return command.kind == DrawKind::Image && command.cornerRadius < 0.5F && command.rect.x <= 0.0F &&
           command.rect.y <= 0.0F && command.rect.x + command.rect.w >= kCanvasWidth &&
           command.rect.y + command.rect.h >= kCanvasHeight;
}

bool isBackground(const DrawCommand& command) {
    return coversWholeCanvas(command) && command.color.a >= 1.0F;
}

}  // namespace

Color Renderer::barColor(const DrawList& list) {
    // The first opaque image that covers the canvas is the background.
    for (const DrawCommand& command : list.commands) {
        if (isBackground(command)) {
            // The bars take the background's colour at 60 %, so a channel of 0.5 becomes 0.3, and
            // are opaque.
            constexpr float kShade = 0.6F;
            return Color{command.color.r * kShade, command.color.g * kShade, command.color.b * kShade, 1.0F};
        }
    }
    return kDefaultBar;
}

// Asks about the first command alone: if it holds, a full frame need not clear the canvas, since
// that command paints every pixel of it.
bool Renderer::coversCanvas(const DrawList& list) {
    // A pressed background shrinks and a disabled one fades: neither covers.
    return !list.commands.empty() && isBackground(list.commands.front()) && !list.commands.front().pressed &&
           !list.commands.front().disabled;
}

// Searches from the top down for the last opaque image over the whole canvas. Everything before it
// is hidden and need not be drawn. The result 0 covers both a background at the very bottom and
// none at all, in which case drawing starts at the first command anyway.
std::size_t Renderer::firstShown(const DrawList& list) {
    for (std::size_t i = list.commands.size(); i-- > 0;) {
        const DrawCommand& command = list.commands[i];
        if (isBackground(command) && !command.disabled && !command.pressed) {
            return i;
        }
    }
    return 0;
}

namespace {

// Compares the final bytes, so two float colours that round to the same bytes count as equal and
// cause no redraw.
bool sameColor(SDL_Color a, SDL_Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Widened before multiplying, so a large rectangle does not overflow an int. A rectangle without
// extent counts as 0.
long long area(const SDL_Rect& r) {
    return r.w > 0 && r.h > 0 ? static_cast<long long>(r.w) * r.h : 0;
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out;
    SDL_UnionRect(&a, &b, &out);
    return out;
}

// The pixels merging two rectangles into their union draws needlessly.
long long waste(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect both;
    const long long overlap = SDL_IntersectRect(&a, &b, &both) == SDL_TRUE ? area(both) : 0;
    // The overlap is subtracted with both areas, so it is added back once. Two 10 by 10 squares
    // with a gap of 10 between them have a union of 30 by 10, and the waste is 300 - 200 = 100.
    return area(unite(a, b)) - area(a) - area(b) + overlap;
}

// Fewer passes are worth this many pixels drawn twice over.
constexpr long long kMergeSlack = 4096;
// How far ahead a changed command is looked for in the other frame.
constexpr std::size_t kLookAhead = 64;

}  // namespace

// The order matters: resolve fills now_, which findVeil, underlayFits and findDamage read. Either
// the damaged parts or the whole canvas are then painted, and at the end now_ becomes before_ for
// the next call.
void Renderer::draw(const DrawList& list, const Letterbox& box, const Looks& looks) {
    const SDL_Color bar = toSdl(barColor(list));
    damage_.clear();
    drewAll_ = true;
    // With no visible canvas there is only the bar colour to show. before_ is not updated on this
    // path, so kept_ is cleared to make the next visible frame a whole one.
    if (!box.visible()) {
        SDL_SetRenderDrawColor(renderer_, bar.r, bar.g, bar.b, looks.transparent ? 0 : 255);
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        kept_ = false;
        ++framesWithPixels_;
        texts_.endFrame();
        discs_.endFrame();
        return;
    }
    scale_ = box.scale();
    // Whatever slides past the canvas's edge stays off the bars. The edges
    // are snapped as every fill's are: a canvas that ends part way into a
    // pixel leaves that pixel to the bar, not to a control parked beyond it.
    const PixelRect area = box.canvasArea();
    const int clipLeft = static_cast<int>(std::lround(area.x));
    const int clipTop = static_cast<int>(std::lround(area.y));
    const SDL_Rect clip{clipLeft, clipTop, static_cast<int>(std::lround(area.x + area.w)) - clipLeft,
                        static_cast<int>(std::lround(area.y + area.h)) - clipTop};
    // Without a surface, every fill goes through SDL, the veil gets no special treatment and no
    // frame is kept for a partial redraw.
    surface_ = looks.plain ? nullptr : writableTarget();
    canvasClip_ = clip;
    if (surface_ != nullptr) {
        const SDL_Rect bounds{0, 0, surface_->w, surface_->h};
        // Direct writes have no bounds check of their own, so the clip is cut to the surface here.
        // The damage rectangles come from bounds cut to this clip and therefore stay inside as
        // well.
        SDL_IntersectRect(&clip, &bounds, &canvasClip_);
    }
    const std::size_t first = looks.plain ? 0 : firstShown(list);
    resolve(list, box, looks, first);
    // Here 0 means no veil. That is unambiguous because a veil lies above the background at first,
    // so its index is at least 1.
    const std::size_t veil = surface_ != nullptr && blendable(surface_->format) ? findVeil(list, first) : 0;
    // The plain drawing is only a reference: it leaves the kept image alone.
    bool keepUnder = false;
    if (surface_ != nullptr) {
        // A frame may be drawn twice (an expose, a capture): a backdrop has
        // stopped fading once it stayed put for two draws.
        const bool still = veil != 0 && hadVeil_ && sameColor(now_[veil].color, lastVeil_);
        // Counts the draws in a row with an unchanged veil colour. With veil alphas of 40, 80, 80
        // and 80 it runs 0, 0, 1, 2. The first draw keeps the image, the second and third may
        // blend from it, and the fourth drops it.
        veilStill_ = still ? veilStill_ + 1 : 0;
        hadVeil_ = veil != 0;
        lastVeil_ = veil != 0 ? now_[veil].color : SDL_Color{0, 0, 0, 0};
        underlay_.inUse = veil != 0 && veilStill_ < 2 && underlayFits(first, veil);
        if (!underlay_.inUse) {
            dropUnderlay();
        }
        // An image is kept just when the veil is new or has changed colour and none that fits
        // exists. Under a veil that stands still the copy would not pay.
        keepUnder = veil != 0 && veilStill_ == 0 && !underlay_.inUse;
        if (underlay_.inUse) {
            ++framesFromUnderlay_;
            // Not drawn, yet on screen: their bounds are the kept ones, their
            // labels stay in the cache.
            for (std::size_t index = first; index < veil; ++index) {
                const Drawn& kept = underlay_.drawn[index - first];
                now_[index].bounds = kept.bounds;
                now_[index].label = kept.label;
                if (kept.label != nullptr) {
                    texts_.keep(*kept.label);
                }
            }
        }
    }

    // Only a surface written here keeps the last frame's pixels for sure.
    const bool keeps = surface_ != nullptr && !looks.transparent;
    // findDamage comes last because it relies on before_ matching the pixels on the surface, which
    // the other conditions establish. The count of text cache clears is among them because before_
    // holds pointers to that cache's entries.
    const bool partial = keeps && kept_ && box == keptBox_ && sameColor(bar, keptBar_) &&
                         texts_.clears() == keptTextClears_ && findDamage(list);
    if (partial) {
        drewAll_ = false;
        // Below the first command, what a whole frame starts from: the bars' colour.
        const bool ground = first == 0 && !coversCanvas(list);
        for (const SDL_Rect& rect : damage_) {
            // Two clips are set to the same rectangle: clip_ bounds the direct writes, SDL's own
            // clip bounds the textures and fills that pass through SDL.
            clip_ = rect;
            SDL_RenderSetClipRect(renderer_, &rect);
            if (ground) {
                writeRects(&rect, 1, SDL_Color{bar.r, bar.g, bar.b, 255});
            }
            if (veil != 0) {
                drawVeiled(list, first, veil, false);
            }
            // Every command that touches the rectangle is painted again, the unchanged ones too,
            // because the ground beneath them has just been repainted. With a veil, drawVeiled has
            // already dealt with everything up to and including it.
            for (std::size_t index = veil != 0 ? veil + 1 : first; index < list.commands.size(); ++index) {
                const Drawn& drawn = now_[index];
                if (drawn.shown && SDL_HasIntersection(&drawn.bounds, &rect) == SDL_TRUE) {
                    drawCommand(list.commands[index], drawn);
                }
            }
        }
    } else {
        // findDamage may have collected rectangles before it gave up. A whole frame reports none.
        damage_.clear();
        SDL_SetRenderDrawColor(renderer_, bar.r, bar.g, bar.b, looks.transparent ? 0 : 255);
        SDL_RenderSetClipRect(renderer_, nullptr);
        if (looks.transparent || !coversCanvas(list)) {
            SDL_RenderClear(renderer_);
        } else {
            // The background paints the canvas anyway: only the bars are cleared,
            // which spares a pass over every pixel of the window.
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            // The bars are rounded outwards and so may reach one pixel into the canvas: a side
            // that ends at 10.4 is filled up to 11, although the canvas may begin at 10. That does
            // no harm, because the background is painted afterwards.
            for (const PixelRect& side : box.bars()) {
                if (side.w > 0.0F && side.h > 0.0F) {
                    const SDL_Rect r{
                        static_cast<int>(std::floor(side.x)), static_cast<int>(std::floor(side.y)),
                        static_cast<int>(std::ceil(side.x + side.w)) - static_cast<int>(std::floor(side.x)),
                        static_cast<int>(std::ceil(side.y + side.h)) - static_cast<int>(std::floor(side.y))};
                    SDL_RenderFillRect(renderer_, &r);
                }
            }
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        }
        SDL_RenderSetClipRect(renderer_, &clip);
        clip_ = canvasClip_;
        if (veil != 0) {
            // drawVeiled finds the covered places from the commands' bounds, so these have to be
            // measured first. When the kept image is used, the commands below the veil already
            // have theirs and just the veil is measured.
            for (std::size_t index = underlay_.inUse ? veil : first; index <= veil; ++index) {
                measure(list.commands[index], now_[index]);
            }
            drawVeiled(list, first, veil, keepUnder);
        }
        // What each command touches, for the next frame to compare with.
        gather_ = keeps;
        for (std::size_t index = veil != 0 ? veil + 1 : first; index < list.commands.size(); ++index) {
            Drawn& drawn = now_[index];
            if (!drawn.shown) {
                continue;
            }
            // The bounds grow by union from an empty rectangle, which SDL_UnionRect ignores.
            // Without this reset a command would inherit the bounds of the one before it.
            bounds_ = SDL_Rect{0, 0, 0, 0};
            label_ = nullptr;
            drawCommand(list.commands[index], drawn);
            if (gather_) {
                SDL_IntersectRect(&bounds_, &canvasClip_, &drawn.bounds);
                drawn.label = label_;
            }
        }
        gather_ = false;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    // The pointer is asked for again on each draw and is not held between them, since the target
    // may hand out another surface.
    surface_ = nullptr;
    kept_ = keeps;
    keptBox_ = box;
    keptBar_ = bar;
    keptTextClears_ = texts_.clears();
    // A partial frame without damage has changed no pixel and is not counted.
    if (drewAll_ || !damage_.empty()) {
        ++framesWithPixels_;
    }
    // The commands and their text are swapped together, because textStart and textLength are
    // positions within that very string. Swapping also lets both buffers keep their memory from
    // frame to frame.
    std::swap(now_, before_);
    std::swap(nowText_, beforeText_);
    texts_.endFrame();
    discs_.endFrame();
}

// Turns each command into what will be on screen: pixels instead of canvas units, with press, fade
// and caret applied. Entries before first, and those that would not show, stay at their defaults
// with shown false, so the indices still match the list.
void Renderer::resolve(const DrawList& list, const Letterbox& box, const Looks& looks, std::size_t first) {
    now_.resize(list.commands.size());
    nowText_.clear();
    // The pressed button shrinks about its own centre, with everything on it.
    float pressedX = 0.0F;
    float pressedY = 0.0F;
    bool pressedFound = false;
    for (std::size_t index = 0; index < list.commands.size(); ++index) {
        const DrawCommand& command = list.commands[index];
        Drawn& drawn = now_[index];
        drawn = Drawn{};
        PixelRect rect = box.toPixels(command.rect);
        Color color = command.color;
        float fontScale = box.scale();
        const bool pressed = command.pressed;
        // All pressed commands shrink about one centre, that of the first of them in the list. If
        // each used its own, a label would drift against the button it lies on.
        if (pressed) {
            // A hidden first layer still sets the centre.
            if (!pressedFound) {
                pressedFound = true;
                pressedX = rect.x + rect.w / 2.0F;
                pressedY = rect.y + rect.h / 2.0F;
            }
            rect = shrinkAbout(rect, pressedX, pressedY, kPressedScale);
            fontScale *= kPressedScale;
            color.r *= kPressedShade;
            color.g *= kPressedShade;
            color.b *= kPressedShade;
        }
        if (command.disabled) {
            color.a *= kDisabledAlpha;
        }
        const SDL_Color sdl = toSdl(color);
        // A slider is kept even when its own colour is fully transparent, because its track and
        // knob have colours of their own.
        drawn.shown = index >= first && (sdl.a != 0 || command.kind == DrawKind::Slider);
        if (!drawn.shown) {
            continue;
        }
        drawn.rect = rect;
        drawn.color = sdl;
        drawn.fontScale = fontScale;
        drawn.fontSize = command.fontSize;
        drawn.cornerRadius = command.cornerRadius;
        drawn.fillAmount = command.fillAmount;
        drawn.value01 = command.value01;
        drawn.trackColor = command.trackColor;
        drawn.kind = command.kind;
        drawn.alignment = command.alignment;
        drawn.direction = command.direction;
        drawn.pressed = pressed;
        drawn.disabled = command.disabled;
        drawn.bold = command.bold;
        drawn.shrinkToFit = command.shrinkToFit;
        drawn.caret = command.focused && looks.caretOn;
        // Text is stored in one shared string and referred to by position, not by pointer, because
        // appending may move the string. Other kinds keep a length of 0 and so compare equal in
        // this respect.
        if (command.kind == DrawKind::Text || command.kind == DrawKind::InputField) {
            drawn.textStart = static_cast<std::uint32_t>(nowText_.size());
            drawn.textLength = static_cast<std::uint32_t>(command.text.size());
            nowText_.append(command.text);
        }
    }
}

bool Renderer::sameLook(const Drawn& now, const Drawn& before) const {
    return sameLook(now, nowText_, before, beforeText_);
}

// Two hidden commands look the same whatever else they hold, and a hidden one differs from a shown
// one. The floats are compared exactly: a slight movement counts as a change, which costs a redraw
// but leaves no stale pixels.
bool Renderer::sameLook(const Drawn& now, std::string_view nowText, const Drawn& before, std::string_view beforeText) {
    if (!now.shown || !before.shown) {
        return now.shown == before.shown;
    }
    return now.rect == before.rect && sameColor(now.color, before.color) && now.kind == before.kind &&
           now.fontScale == before.fontScale && now.fontSize == before.fontSize &&
           now.cornerRadius == before.cornerRadius && now.fillAmount == before.fillAmount &&
           now.value01 == before.value01 && now.trackColor == before.trackColor && now.alignment == before.alignment &&
           now.direction == before.direction && now.pressed == before.pressed && now.disabled == before.disabled &&
           now.bold == before.bold && now.shrinkToFit == before.shrinkToFit && now.caret == before.caret &&
           nowText.substr(now.textStart, now.textLength) == beforeText.substr(before.textStart, before.textLength);
}

// Returns false when a whole frame is the better choice. True with an empty damage_ means that
// nothing changed. It expects damage_ to be empty on entry, and on success every shown command of
// the new frame has its bounds, carried over or measured.
bool Renderer::findDamage(const DrawList& list) {
    // Commands of the two frames are paired in order; where a pixel is
    // touched only by paired commands that look the same, it stays as it
    // was. The rest, the bounds of every command left unpaired, is drawn.
    const long long most = static_cast<long long>(kMostOfTheCanvas * static_cast<float>(area(canvasClip_)));
    long long total = 0;
    // An unchanged command takes its bounds and label from the last frame. The label is reported
    // to the text cache as still in use, since an undamaged command is not drawn and so would not
    // ask for it.
    const auto carry = [&](std::size_t now, std::size_t before) {
        now_[now].bounds = before_[before].bounds;
        now_[now].label = before_[before].label;
        if (now_[now].label != nullptr) {
            texts_.keep(*now_[now].label);
        }
    };
    const auto fresh = [&](std::size_t now) {
        measure(list.commands[now], now_[now]);
        total += area(now_[now].bounds);
        addDamage(now_[now].bounds);
    };
    const auto gone = [&](std::size_t before) {
        total += area(before_[before].bounds);
        addDamage(before_[before].bounds);
    };
    std::size_t nowEnd = now_.size();
    std::size_t beforeEnd = before_.size();
    std::size_t head = 0;
    // Most frames differ in few places, so the equal start and the equal end are paired first.
    // From A B C to A X B C this leaves just X in the middle, and X alone is damage.
    for (; head < nowEnd && head < beforeEnd && sameLook(now_[head], before_[head]); ++head) {
        carry(head, head);
    }
    for (; nowEnd > head && beforeEnd > head && sameLook(now_[nowEnd - 1], before_[beforeEnd - 1]);
         --nowEnd, --beforeEnd) {
        carry(nowEnd - 1, beforeEnd - 1);
    }
    std::size_t now = head;
    std::size_t before = head;
    // Stops as soon as the damage exceeds the limit, as the rest of the comparison would then be
    // wasted.
    while ((now < nowEnd || before < beforeEnd) && total <= most) {
        if (now == nowEnd) {
            gone(before++);
            continue;
        }
        if (before == beforeEnd) {
            fresh(now++);
            continue;
        }
        if (sameLook(now_[now], before_[before])) {
            carry(now++, before++);
            continue;
        }
        // The nearest place the two frames agree again: commands that came,
        // or commands that went; else this one changed.
        bool found = false;
        // At each distance an inserted command is tried before a removed one. For P Q becoming N P
        // S, N is new because P follows one step later, P is carried, and Q and S find no partner
        // within reach, so both their bounds are damaged.
        for (std::size_t k = 1; k <= kLookAhead && !found; ++k) {
            if (now + k < nowEnd && sameLook(now_[now + k], before_[before])) {
                for (std::size_t i = 0; i < k; ++i) {
                    fresh(now++);
                }
                found = true;
            } else if (before + k < beforeEnd && sameLook(now_[now], before_[before + k])) {
                for (std::size_t i = 0; i < k; ++i) {
                    gone(before++);
                }
                found = true;
            } else if (now + k >= nowEnd && before + k >= beforeEnd) {
                break;
            }
        }
        if (!found) {
            // A changed command damages two places: where it was, to bring back what lay under it,
            // and where it is now.
            gone(before++);
            fresh(now++);
        }
    }
    if (total > most) {
        return false;
    }
    // The first total adds up single bounds and counts overlaps twice, while merging can also add
    // area between rectangles. So the limit is checked again on what would really be painted.
    mergeDamage();
    total = 0;
    for (const SDL_Rect& rect : damage_) {
        total += area(rect);
    }
    return total <= most;
}

// Runs the ordinary drawing code with painting switched off, so the bounds come from the same
// rounding as the pixels. This may make the text cache prepare a label. The flags are put back
// afterwards, because drawCommand paints only while painting_ is true.
void Renderer::measure(const DrawCommand& command, Drawn& drawn) {
    if (!drawn.shown) {
        return;
    }
    gather_ = true;
    painting_ = false;
    bounds_ = SDL_Rect{0, 0, 0, 0};
    label_ = nullptr;
    drawCommand(command, drawn);
    SDL_IntersectRect(&bounds_, &canvasClip_, &drawn.bounds);
    drawn.label = label_;
    gather_ = false;
    painting_ = true;
}

void Renderer::addDamage(const SDL_Rect& rect) {
    if (area(rect) > 0) {
        damage_.push_back(rect);
    }
}

void Renderer::mergeDamage() {
    // Overlapping ones always, close ones when that draws little more.
    for (bool merged = true; merged;) {
        // Starts again after each merge, because the grown rectangle may now touch one already
        // passed. Two 100 by 100 squares 50 apart waste 5000 pixels, more than the slack, and stay
        // separate. At 40 apart the waste is 4000 and they merge.
        merged = false;
        for (std::size_t a = 0; a < damage_.size() && !merged; ++a) {
            for (std::size_t b = a + 1; b < damage_.size() && !merged; ++b) {
                if (SDL_HasIntersection(&damage_[a], &damage_[b]) == SDL_TRUE ||
                    waste(damage_[a], damage_[b]) <= kMergeSlack) {
                    damage_[a] = unite(damage_[a], damage_[b]);
                    damage_.erase(damage_.begin() + static_cast<std::ptrdiff_t>(b));
                    merged = true;
                }
            }
        }
    }
    // Above the limit, the pair whose union wastes least is joined, whatever the cost. Each union
    // removes one rectangle, so both this loop and the recursive call come to an end.
    while (damage_.size() > kMostRects) {
        std::size_t bestA = 0;
        std::size_t bestB = 1;
        long long best = waste(damage_[0], damage_[1]);
        for (std::size_t a = 0; a < damage_.size(); ++a) {
            for (std::size_t b = a + 1; b < damage_.size(); ++b) {
                if (const long long w = waste(damage_[a], damage_[b]); w < best) {
                    best = w;
                    bestA = a;
                    bestB = b;
                }
            }
        }
        damage_[bestA] = unite(damage_[bestA], damage_[bestB]);
        damage_.erase(damage_.begin() + static_cast<std::ptrdiff_t>(bestB));
        // A union may now overlap another: those merge too.
        mergeDamage();
    }
}

// Position and colour come from the resolved entry, while text, radius and the like come from the
// command. The same function serves both measuring and painting, depending on the flags gather_
// and painting_.
void Renderer::drawCommand(const DrawCommand& command, const Drawn& drawn) {
    switch (command.kind) {
    case DrawKind::Image:
        fillRect(drawn.rect, command.cornerRadius * scale_ * (drawn.pressed ? kPressedScale : 1.0F), drawn.color);
        break;
    case DrawKind::Text:
        drawText(command, drawn.rect, drawn.color, drawn.fontScale);
        break;
    case DrawKind::Fill:
        drawFill(command, drawn.rect, drawn.color);
        break;
    case DrawKind::Slider:
        // The fade is passed separately, because the resolved colour carries it just for the
        // filled part, not for the track and the knob.
        drawSlider(command, drawn.rect, drawn.color, command.disabled ? kDisabledAlpha : 1.0F);
        break;
    case DrawKind::InputField:
        drawInputField(command, drawn.rect, drawn.color, drawn.fontScale, drawn.caret);
        break;
    }
}

// Offers the surface only if a pixel can be addressed directly as a 32-bit value: four bytes each,
// no locking needed, and the same size as the renderer's output, so that its coordinates fit.
// Otherwise null, and the drawing goes through SDL.
SDL_Surface* Renderer::writableTarget() const {
    SDL_Surface* surface = target_ ? target_() : nullptr;
    int width = 0;
    int height = 0;
    if (surface == nullptr || surface->format->BytesPerPixel != 4 || SDL_MUSTLOCK(surface) ||
        SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width != surface->w || height != surface->h) {
        return nullptr;
    }
    return surface;
}

void Renderer::writeRects(const SDL_Rect* rects, int count, SDL_Color color) {
    writePixels(rects, count, SDL_MapRGBA(surface_->format, color.r, color.g, color.b, 255));
}

void Renderer::writePixels(const SDL_Rect* rects, int count, Uint32 value) {
    // What SDL has queued goes first, so that the layers keep their order.
    SDL_RenderFlush(renderer_);
    for (int i = 0; i < count; ++i) {
        SDL_Rect part;
        // SDL's clip has no effect on direct writes, so each rectangle is cut to clip_ by hand.
        if (SDL_IntersectRect(&rects[i], &clip_, &part) == SDL_FALSE) {
            continue;
        }
        // The pitch is in bytes and may exceed the width of a row, so rows are stepped as bytes
        // and only columns as pixels.
        auto* row = static_cast<Uint8*>(surface_->pixels) + static_cast<std::ptrdiff_t>(part.y) * surface_->pitch;
        for (int y = 0; y < part.h; ++y, row += surface_->pitch) {
            Uint32* first = reinterpret_cast<Uint32*>(row) + part.x;
            fillRow(first, static_cast<std::size_t>(part.w), value);
        }
    }
}

// blendStep and blendRow treat each channel as a full byte, so a format with fewer bits per
// channel is turned down. One without an alpha channel will do.
bool Renderer::blendable(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0 &&
           (format->Amask == 0 || format->Aloss == 0);
}

Renderer::BlendStep Renderer::blendStep(SDL_Color color) const {
    // SDL's blend, in its integer steps: the colour premultiplied, then each
    // channel as src + dst * (255 - a) / 255 rounded down, the alpha channel
    // likewise. Every byte of a pixel takes the same step, so the channels'
    // order does not matter; a padding byte ends up 0, as SDL leaves it.
    const SDL_PixelFormat& f = *surface_->format;
    const unsigned a = color.a;
    BlendStep step;
    // With alpha 128, a channel of 200 gives 200 * 128 / 255 = 100 and an inverse of 127. A pixel
    // byte of 50 then becomes 24 + 100 = 124. An opaque pixel keeps its alpha: 127 + 128 = 255.
    step.inverse = 255U - a;
    step.src = (color.r * a / 255U) << f.Rshift | (color.g * a / 255U) << f.Gshift | (color.b * a / 255U) << f.Bshift |
               (f.Amask != 0 ? a << f.Ashift : 0U);
    step.keep = f.Rmask | f.Gmask | f.Bmask | f.Amask;
    return step;
}

// The rectangles must not overlap, or the shared pixels would be blended twice and come out too
// strong. Both callers' lists are disjoint: the bands of fillRect and the merged covered_.
void Renderer::blendRects(const SDL_Rect* rects, int count, SDL_Color color) {
    SDL_RenderFlush(renderer_);
    const BlendStep step = blendStep(color);
    for (int i = 0; i < count; ++i) {
        SDL_Rect part;
        if (SDL_IntersectRect(&rects[i], &clip_, &part) == SDL_FALSE) {
            continue;
        }
        auto* row = static_cast<Uint8*>(surface_->pixels) + static_cast<std::ptrdiff_t>(part.y) * surface_->pitch;
        for (int y = 0; y < part.h; ++y, row += surface_->pitch) {
            Uint32* pixels = reinterpret_cast<Uint32*>(row) + part.x;
            blendRow(pixels, pixels, static_cast<std::size_t>(part.w), step.src, step.keep, step.inverse);
        }
    }
}

// Finds the first translucent image over the whole canvas above an opaque, unpressed background.
// Without such a background it returns 0, since drawVeiled relies on one solid colour lying under
// everything else.
std::size_t Renderer::findVeil(const DrawList& list, std::size_t first) const {
    if (first >= list.commands.size() || !isBackground(list.commands[first]) || !now_[first].shown ||
        now_[first].pressed || now_[first].color.a != 255) {
        return 0;
    }
    for (std::size_t index = first + 1; index < list.commands.size(); ++index) {
        const DrawCommand& command = list.commands[index];
        const Drawn& drawn = now_[index];
        if (drawn.shown && !drawn.pressed && coversWholeCanvas(command) && drawn.color.a < 255) {
            return index;
        }
    }
    return 0;
}

void Renderer::drawVeiled(const DrawList& list, std::size_t first, std::size_t veil, bool keepUnder) {
    // Where nothing lies between the background and the veil, a pixel ends
    // up the background's colour blended once with the veil's: written so in
    // one pass. Only what lies between is drawn and then blended, in place,
    // or blended from the image kept of it.
    const bool kept = underlay_.inUse;
    covered_.clear();
    coveredIn_.clear();
    if (kept) {
        for (std::size_t i = 0; i < underlay_.rects.size(); ++i) {
            SDL_Rect part;
            // The parts are cut to the current clip, but the kept pixels are laid out by the whole
            // rectangle, so the index of its origin is remembered alongside.
            if (SDL_IntersectRect(&underlay_.rects[i], &clip_, &part) == SDL_TRUE) {
                covered_.push_back(part);
                coveredIn_.push_back(i);
            }
        }
    } else {
        for (std::size_t index = first + 1; index < veil; ++index) {
            SDL_Rect part;
            if (now_[index].shown && SDL_IntersectRect(&now_[index].bounds, &clip_, &part) == SDL_TRUE) {
                covered_.push_back(part);
            }
        }
        // Disjoint, so that no pixel is blended twice.
        for (bool merged = true; merged;) {
            merged = false;
            for (std::size_t a = 0; a < covered_.size() && !merged; ++a) {
                for (std::size_t b = a + 1; b < covered_.size() && !merged; ++b) {
                    if (SDL_HasIntersection(&covered_[a], &covered_[b]) == SDL_TRUE) {
                        covered_[a] = unite(covered_[a], covered_[b]);
                        covered_.erase(covered_.begin() + static_cast<std::ptrdiff_t>(b));
                        merged = true;
                    }
                }
            }
        }
        // The row loop below moves from left to right and fills the gap before each part, which
        // requires this order. The rectangles of the kept image were saved after this sort and
        // need no other.
        std::sort(covered_.begin(), covered_.end(), [](const SDL_Rect& a, const SDL_Rect& b) { return a.x < b.x; });
    }
    const SDL_Color ground = now_[first].color;
    const Uint32 plain = SDL_MapRGBA(surface_->format, ground.r, ground.g, ground.b, 255);
    Uint32 veiled = plain;
    const BlendStep step = blendStep(now_[veil].color);
    // The veiled background is computed with the same function that blends whole rows, so the
    // quick fill and the blended places match exactly. A black veil of alpha 128 turns a ground
    // byte of 200 into 99.
    blendRow(&veiled, &veiled, 1, step.src, step.keep, step.inverse);
    // Row by row, each pixel written once: the veiled colour, or where
    // something lies on the background the plain one, or the kept image
    // blended. Disjoint rectangles on one row come in the order of their
    // left edges.
    // Blended from the kept image, the solid middle of an opaque panel drawn
    // right over the veil is left to it: nothing under it shows.
    SDL_Rect hole{0, 0, 0, 0};
    if (kept && veil + 1 < list.commands.size()) {
        const Drawn& over = now_[veil + 1];
        if (over.shown && over.kind == DrawKind::Image && over.color.a == 255) {
            const Snapped solid =
                snap(over.rect, list.commands[veil + 1].cornerRadius * scale_ * (over.pressed ? kPressedScale : 1.0F));
            // Just the rows between the rounded corners count, because the panel covers these over
            // its full width. A panel from 100 to 500 with a corner radius of 20 gives rows 120 to
            // 480.
            const SDL_Rect middle{solid.x0, solid.y0 + solid.r, solid.x1 - solid.x0, solid.y1 - solid.y0 - 2 * solid.r};
            // fillRect draws nothing for a rectangle without extent, although snap would make it
            // one pixel. Leaving a hole for it would show old pixels.
            if (over.rect.w > 0.0F && over.rect.h > 0.0F && SDL_IntersectRect(&middle, &clip_, &hole) == SDL_FALSE) {
                hole = SDL_Rect{0, 0, 0, 0};
            }
        }
    }
    SDL_RenderFlush(renderer_);
    auto* row = static_cast<Uint8*>(surface_->pixels) + static_cast<std::ptrdiff_t>(clip_.y) * surface_->pitch;
    for (int y = clip_.y; y < clip_.y + clip_.h; ++y, row += surface_->pitch) {
        Uint32* pixels = reinterpret_cast<Uint32*>(row);
        const bool holed = y >= hole.y && y < hole.y + hole.h;
        // [from, to) of the row, less the hole.
        const auto around = [&](int from, int to, const auto& write) {
            // A stretch from 0 to 100 with a hole from 30 to 70 is written as 0 to 30 and 70 to
            // 100. One that lies wholly within the hole is not written at all.
            if (holed && from < hole.x + hole.w && to > hole.x) {
                if (from < hole.x) {
                    write(from, hole.x);
                }
                if (to > hole.x + hole.w) {
                    write(hole.x + hole.w, to);
                }
            } else if (to > from) {
                write(from, to);
            }
        };
        const auto dim = [&](int from, int to) { fillRow(pixels + from, static_cast<std::size_t>(to - from), veiled); };
        int x = clip_.x;
        for (std::size_t i = 0; i < covered_.size(); ++i) {
            const SDL_Rect& part = covered_[i];
            if (y < part.y || y >= part.y + part.h) {
                continue;
            }
            around(x, part.x, dim);
            if (kept) {
                const SDL_Rect& whole = underlay_.rects[coveredIn_[i]];
                // The start of the kept row: the rectangle's offset, then full rows of its width.
                // The column is counted from the left edge of the whole rectangle, as the clip may
                // have cut off its beginning.
                const Uint32* from = underlay_.pixels.data() + underlay_.offsets[coveredIn_[i]] +
                                     static_cast<std::size_t>(y - whole.y) * static_cast<std::size_t>(whole.w);
                around(part.x, part.x + part.w, [&](int start, int end) {
                    blendRow(from + (start - whole.x), pixels + start, static_cast<std::size_t>(end - start), step.src,
                             step.keep, step.inverse);
                });
            } else {
                // Unveiled for now: the commands in between are drawn onto this and the veil is
                // blended over the result at the end.
                fillRow(pixels + part.x, static_cast<std::size_t>(part.w), plain);
            }
            x = part.x + part.w;
        }
        around(x, clip_.x + clip_.w, dim);
    }
    if (kept) {
        return;
    }
    for (std::size_t index = first + 1; index < veil; ++index) {
        if (now_[index].shown && SDL_HasIntersection(&now_[index].bounds, &clip_) == SDL_TRUE) {
            drawCommand(list.commands[index], now_[index]);
        }
    }
    // A copy is taken only if the whole canvas was drawn, as a partial clip would leave gaps in
    // it. It has to happen before the blending below, otherwise the veil would be in the picture
    // already.
    if (keepUnder && SDL_RectEquals(&clip_, &canvasClip_) == SDL_TRUE) {
        keepUnderlay(first, veil);
    }
    blendRects(covered_.data(), static_cast<int>(covered_.size()), now_[veil].color);
}

// The kept image is valid only for the same commands, canvas, pixel format and state of the text
// cache. The veil itself is not compared, since its colour is what changes. After dropUnderlay the
// stored list is empty and the size check fails.
bool Renderer::underlayFits(std::size_t first, std::size_t veil) const {
    const Underlay& u = underlay_;
    if (u.drawn.size() != veil - first || !SDL_RectEquals(&u.canvas, &canvasClip_) ||
        u.format != surface_->format->format || u.textClears != texts_.clears()) {
        return false;
    }
    for (std::size_t index = first; index < veil; ++index) {
        if (!sameLook(now_[index], nowText_, u.drawn[index - first], u.text)) {
            return false;
        }
    }
    return true;
}

void Renderer::keepUnderlay(std::size_t first, std::size_t veil) {
    // What lies under the veil as drawn, before the veil is blended in.
    SDL_RenderFlush(renderer_);
    Underlay& u = underlay_;
    // The entries are copied with their bounds and labels, which draw hands back when it uses the
    // image. The whole text goes along, because the entries point into it by position.
    u.drawn.assign(now_.begin() + static_cast<std::ptrdiff_t>(first), now_.begin() + static_cast<std::ptrdiff_t>(veil));
    u.text = nowText_;
    u.rects = covered_;
    u.offsets.clear();
    std::size_t total = 0;
    for (const SDL_Rect& rect : u.rects) {
        // The rectangles lie one after another without padding. For sizes of 10 by 4 and 5 by 5
        // the offsets are 0 and 40, and the total is 65 pixels.
        u.offsets.push_back(total);
        total += static_cast<std::size_t>(rect.w) * static_cast<std::size_t>(rect.h);
    }
    u.pixels.resize(total);
    for (std::size_t i = 0; i < u.rects.size(); ++i) {
        const SDL_Rect& rect = u.rects[i];
        const auto* row =
            static_cast<const Uint8*>(surface_->pixels) + static_cast<std::ptrdiff_t>(rect.y) * surface_->pitch;
        Uint32* to = u.pixels.data() + u.offsets[i];
        for (int y = 0; y < rect.h; ++y, row += surface_->pitch, to += rect.w) {
            std::copy_n(reinterpret_cast<const Uint32*>(row) + rect.x, rect.w, to);
        }
    }
    u.canvas = canvasClip_;
    u.format = surface_->format->format;
    u.textClears = texts_.clears();
}

void Renderer::dropUnderlay() {
    // Its memory goes back too: it is kept only while a backdrop fades.
    underlay_ = Underlay{};
}

DiscCache::~DiscCache() {
    clear();
}

// The cache owns its textures. Clearing the map alone would not free them, so they are destroyed
// first.
void DiscCache::clear() {
    for (auto& [radius, entry] : entries_) {
        SDL_DestroyTexture(entry.texture);
    }
    entries_.clear();
}

SDL_Texture* DiscCache::get(int radius, SDL_Color color) {
    const Uint32 rgb = static_cast<Uint32>(color.r) << 16U | static_cast<Uint32>(color.g) << 8U | color.b;
    // The radius sits above the 24 colour bits: radius 12 with the colour FF8000 gives 0CFF8000.
    // Alpha is left out, since fillRect sets it on the texture for each use, and a fading panel
    // therefore keeps using the same disc.
    const std::uint64_t key = static_cast<std::uint64_t>(radius) << 24U | rgb;
    if (auto found = entries_.find(key); found != entries_.end()) {
        found->second.lastUsed = frame_;
        return found->second.texture;
    }
    // Each pixel is covered by how far its centre lies inside the circle,
    // which gives the edge a one-pixel ramp.
    const int size = 2 * radius;
    std::vector<Uint32> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    const auto r = static_cast<float>(radius);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // A square root, not std::hypot's call: a popup growing in needs
            // a disc of a new radius every frame.
            const float dx = static_cast<float>(x) + 0.5F - r;
            const float dy = static_cast<float>(y) + 0.5F - r;
            const float distance = std::sqrt(dx * dx + dy * dy);
            // Full cover up to half a pixel inside the edge, none from half a pixel outside it.
            // With radius 4, the corner pixel is 4.95 from the centre and gets 0, and the one at
            // column 3 of the top row is 3.54 away and gets 0.96.
            const float coverage = std::clamp(r + 0.5F - distance, 0.0F, 1.0F);
            pixels[static_cast<std::size_t>(y * size + x)] =
                static_cast<Uint32>(coverage * 255.0F + 0.5F) << 24U | rgb;
        }
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, size, size);
    // A failure is not stored, so the next call tries again.
    if (texture == nullptr) {
        return nullptr;
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), size * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    entries_.emplace(key, Entry{texture, frame_});
    return texture;
}

void DiscCache::endFrame() {
    ++frame_;
    // Unused discs are looked for once in 120 frames rather than each time. A disc therefore lives
    // somewhat longer than the limit, up to the next sweep.
    if (frame_ % 120 != 0) {
        return;
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > TextCache::kKeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

// Chooses one of three ways: opaque colours are written into the surface, translucent ones blended
// there if the format allows it, and the rest goes to SDL. An opaque write does not depend on the
// channel layout, because SDL_MapRGBA produces the value.
void Renderer::plainFill(const SDL_Rect* rects, int count, SDL_Color color) {
    if (color.a == 255 && surface_ != nullptr) {
        writeRects(rects, count, color);
        return;
    }
    if (surface_ != nullptr && blendable(surface_->format)) {
        blendRects(rects, count, color);
        return;
    }
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    // An opaque fill needs no blending: the software renderer then fills
    // whole rows at once instead of mixing every pixel.
    SDL_SetRenderDrawBlendMode(renderer_, color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderFillRects(renderer_, rects, count);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void Renderer::fillRect(const PixelRect& rect, float radius, SDL_Color color) {
    if (rect.w <= 0.0F || rect.h <= 0.0F) {
        return;
    }
    // The names are bound in the order of Snapped's fields, so a reordering there would silently
    // swap them here.
    const auto [x0, y0, x1, y1, r] = snap(rect, radius);
    // The bounds are recorded before the check of painting_, so that measuring and painting yield
    // the same rectangle.
    if (gather_) {
        const SDL_Rect whole{x0, y0, x1 - x0, y1 - y0};
        bounds_ = unite(bounds_, whole);
    }
    if (!painting_) {
        return;
    }
    if (r == 0) {
        // A thin line keeps one pixel rather than vanishing.
        const SDL_Rect whole{x0, y0, x1 - x0, y1 - y0};
        plainFill(&whole, 1, color);
        return;
    }
    // Three bands that leave out the corner squares: for 100 by 40 with a radius of 10 they are 80
    // by 10, 100 by 20 and 80 by 10. They do not overlap, so a translucent colour is blended once.
    const std::array<SDL_Rect, 3> parts{{{x0 + r, y0, x1 - x0 - 2 * r, r},
                                         {x0, y0 + r, x1 - x0, y1 - y0 - 2 * r},
                                         {x0 + r, y1 - r, x1 - x0 - 2 * r, r}}};
    int count = 0;
    std::array<SDL_Rect, 3> shown{};
    for (const SDL_Rect& part : parts) {
        // For a full circle the width equals 2 * r, and nothing remains of the bands. They are
        // dropped and just the quarters are drawn.
        if (part.w > 0 && part.h > 0) {
            shown[static_cast<std::size_t>(count++)] = part;
        }
    }
    plainFill(shown.data(), count, color);

    SDL_Texture* disc = discs_.get(r, color);
    if (disc == nullptr) {
        return;
    }
    SDL_SetTextureAlphaMod(disc, color.a);
    // Each row gives a source corner in the disc and its place in the rectangle. The disc is 2 * r
    // wide, so its quarters are copied one to one, without scaling.
    const std::array<std::array<int, 4>, 4> quarters{
        {{0, 0, x0, y0}, {r, 0, x1 - r, y0}, {0, r, x0, y1 - r}, {r, r, x1 - r, y1 - r}}};
    for (const auto& [sx, sy, dx, dy] : quarters) {
        const SDL_Rect from{sx, sy, r, r};
        const SDL_Rect to{dx, dy, r, r};
        SDL_RenderCopy(renderer_, disc, &from, &to);
    }
}

void Renderer::drawText(const DrawCommand& command, const PixelRect& rect, SDL_Color color, float fontScale) {
    // A label scaled down on its way in or out (every settled scale is 1) is
    // its label at rest, shrunk: fitted and rasterised once, not each frame.
    const float scale = command.scale > 0.0F && command.scale < 1.0F ? command.scale : 1.0F;
    // The box at rest, as it is truncated at rest: the slack absorbs the
    // rounding of the scaling there and back.
    const float slack = scale < 1.0F ? 1e-3F : 0.0F;
    // Truncation makes the slack necessary: if the division gives 199.9999 instead of 200, the
    // width would be 199 and the cache would be asked for another label than the one at rest.
    const int width = static_cast<int>(rect.w / scale + slack);
    const int height = static_cast<int>(rect.h / scale + slack);
    // The size at rest: a font size of 20 at a scale of 0.5 is rasterised as 40 times fontScale,
    // then drawn at half size.
    const int pixelSize = static_cast<int>(std::lround(command.fontSize / scale * fontScale));
    const int wrap = std::max(width, 1);
    const TextFit fit = command.shrinkToFit ? TextFit{std::max(width, 1), std::max(height, 1)} : TextFit{};
    const TextCache::Entry* entry =
        texts_.get(command.text, pixelSize, command.bold, wrap, command.alignment, color, fit);
    if (entry == nullptr) {
        return;
    }
    const float boxWidth = static_cast<float>(entry->width) * scale;
    float x = rect.x;
    if (command.alignment == TextAlign::Center) {
        x = rect.x + (rect.w - boxWidth) / 2.0F;
    } else if (command.alignment == TextAlign::Right) {
        x = rect.x + rect.w - boxWidth;
    }
    // The label is centred vertically in its box whatever its alignment. If it is taller than the
    // box, it extends equally far above and below.
    const float y = rect.y + (rect.h - static_cast<float>(entry->height) * scale) / 2.0F;
    if (scale < 1.0F) {
        copyInkScaled(*entry, x, y, scale, color.a);
        return;
    }
    // Glyphs on whole pixels stay sharp.
    copyInk(*entry, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), color.a);
}

void Renderer::copyInk(const TextCache::Entry& entry, int x, int y, Uint8 alpha) {
    if (entry.texture == nullptr) {
        return;
    }
    // The texture holds just the inked part of the label, so it is placed at that part's offset
    // within the label box.
    placeInk(entry, SDL_Rect{x + entry.ink.x, y + entry.ink.y, entry.ink.w, entry.ink.h}, alpha);
}

void Renderer::copyInkScaled(const TextCache::Entry& entry, float x, float y, float scale, Uint8 alpha) {
    if (entry.texture == nullptr) {
        return;
    }
    // All four edges are rounded, not a corner and a size, so that the label shrinks evenly about
    // its place. If it ends up with no whole pixel, it is neither drawn nor added to the bounds.
    const int left = static_cast<int>(std::lround(x + static_cast<float>(entry.ink.x) * scale));
    const int top = static_cast<int>(std::lround(y + static_cast<float>(entry.ink.y) * scale));
    const int right = static_cast<int>(std::lround(x + static_cast<float>(entry.ink.x + entry.ink.w) * scale));
    const int bottom = static_cast<int>(std::lround(y + static_cast<float>(entry.ink.y + entry.ink.h) * scale));
    if (right <= left || bottom <= top) {
        return;
    }
    placeInk(entry, SDL_Rect{left, top, right - left, bottom - top}, alpha);
}

// Both ways of drawing a label end here. Remembering the entry lets the next frame keep it in the
// cache even if the command is unchanged and is not drawn.
void Renderer::placeInk(const TextCache::Entry& entry, const SDL_Rect& target, Uint8 alpha) {
    if (gather_) {
        bounds_ = unite(bounds_, target);
        label_ = &entry;
    }
    if (!painting_) {
        return;
    }
    SDL_SetTextureAlphaMod(entry.texture, alpha);
    SDL_RenderCopy(renderer_, entry.texture, nullptr, &target);
}

void Renderer::drawFill(const DrawCommand& command, const PixelRect& rect, SDL_Color color) {
    // An amount outside 0 to 1 is clamped, so the fill does not leave its rectangle. At 0 the part
    // has no extent and fillRect draws nothing.
    const float amount = std::clamp(command.fillAmount, 0.0F, 1.0F);
    PixelRect part = rect;
    switch (command.direction) {
    case FillDirection::LeftToRight:
        part.w = rect.w * amount;
        break;
    case FillDirection::RightToLeft:
        part.w = rect.w * amount;
        // Fills from the right keep the right edge fixed: 200 wide at 0.25 gives a part of 50 that
        // starts 150 in. The fill from the bottom does likewise with the lower edge.
        part.x = rect.x + rect.w - part.w;
        break;
    case FillDirection::TopToBottom:
        part.h = rect.h * amount;
        break;
    case FillDirection::BottomToTop:
        part.h = rect.h * amount;
        part.y = rect.y + rect.h - part.h;
        break;
    }
    fillRect(part, command.cornerRadius * scale_, color);
}

void Renderer::drawSlider(const DrawCommand& command, const PixelRect& rect, SDL_Color color, float alpha) {
    const float value = std::clamp(command.value01, 0.0F, 1.0F);
    const float radius = rect.h / 2.0F;
    SDL_Color track = toSdl(command.trackColor);
    // The track and the knob have colours that resolve did not fade, so the alpha of a disabled
    // slider is applied to them here.
    track.a = static_cast<Uint8>(static_cast<float>(track.a) * alpha);
    fillRect(rect, radius, track);
    PixelRect filled = rect;
    // At least as wide as it is high, so that a value of 0 still shows a round end instead of a
    // sliver.
    filled.w = std::max(rect.w * value, rect.h);
    fillRect(filled, radius, color);
    // The knob: a light disc over the end of the filled part.
    const float knob = rect.h * 1.5F;
    // The knob's centre moves between the centres of the two round ends. For a width of 200 and a
    // height of 20 it runs from 10 to 190, and is at 100 for a value of 0.5. At 30 pixels the knob
    // is taller than the track, and its own fillRect adds that to the bounds.
    const float kx = rect.x + radius + (rect.w - 2.0F * radius) * value;
    const SDL_Color light{255, 255, 255, static_cast<Uint8>(255.0F * alpha)};
    fillRect(PixelRect{kx - knob / 2.0F, rect.y + rect.h / 2.0F - knob / 2.0F, knob, knob}, knob / 2.0F, light);
}

void Renderer::drawInputField(const DrawCommand& command, const PixelRect& rect, SDL_Color color, float fontScale,
                              bool caretOn) {
    // Four percent of the width on each side, so 12 pixels for a field of 300. The inner width is
    // kept at 1 or more.
    const float padding = 0.04F * rect.w;
    const PixelRect inner{rect.x + padding, rect.y, std::max(rect.w - 2.0F * padding, 1.0F), rect.h};
    const int pixelSize = static_cast<int>(std::lround(command.fontSize * fontScale));
    // Stays at the left edge if the field is empty or the cache returns no label. Otherwise the
    // caret stands two pixels after the text.
    float caretX = inner.x;
    if (!command.text.empty()) {
        // One line: the field scrolls no further than its own width.
        const TextCache::Entry* entry = texts_.get(command.text, pixelSize, command.bold, 0, TextAlign::Left, color);
        if (entry != nullptr) {
            copyInk(*entry, static_cast<int>(std::lround(inner.x)),
                    static_cast<int>(std::lround(inner.y + (inner.h - static_cast<float>(entry->height)) / 2.0F)),
                    color.a);
            caretX = inner.x + static_cast<float>(entry->width) + 2.0F;
        }
    }
    if (command.focused && caretOn) {
        const float height = static_cast<float>(pixelSize) * 1.1F;
        // The caret grows with the font but keeps at least two pixels: a size of 42 gives 3, a
        // size of 14 still gives 2.
        const float width = std::max(2.0F, static_cast<float>(pixelSize) / 14.0F);
        fillRect(PixelRect{caretX, inner.y + (inner.h - height) / 2.0F, width, height}, 0.0F, color);
    }
}

}  // namespace quibbix
