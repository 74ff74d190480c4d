#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/widgets/Text.h"

namespace quibbix {

// The two faces every label is set in, opened once.
class Fonts {
public:
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Opens DejaVuSans.ttf and DejaVuSans-Bold.ttf from `folder` (empty:
    // Debian's fonts-dejavu-core folder). Nothing and a one-line reason when
    // a face is missing or unreadable.
    static std::unique_ptr<Fonts> open(const std::filesystem::path& folder, std::string& error);
    static std::unique_ptr<Fonts> open(std::string& error) { return open({}, error); }

    TTF_Font* face(bool bold) const { return bold ? bold_ : regular_; }
    // Unmaps the pages of the faces' files that labels read: the kernel maps
    // them back, from its page cache, when a label next reads them. Without
    // this they stay resident after the few frames that rasterise, 64 KiB
    // around each glyph read (about 0.6 MiB for a screen's labels).
    void releasePages() const;

private:
    Fonts() = default;
    // A face's file, mapped: FreeType reads its glyphs from memory, not
    // through a seek and a read each.
    struct Mapping {
        void* data = nullptr;
        std::size_t size = 0;
    };
    TTF_Font* openFace(const std::filesystem::path& folder, const char* file, std::string& error);

    TTF_Font* regular_ = nullptr;
    TTF_Font* bold_ = nullptr;
    std::vector<Mapping> mappings_;
    bool started_ = false;
};

// A box that a one-line label must fit: it is set at the largest size, up to
// the asked one, whose line is no wider and no taller. Zero: no fit.
struct TextFit {
    int width = 0;
    int height = 0;
};

// Rasterised labels: a label is rasterised again only when its string, pixel
// size, face, wrap width or fitting box changes. A new colour only repaints
// the texture from its coverage; the texture carries the colour itself because
// the software renderer blends a modulated copy several times slower than a
// plain one. The software renderer's texture is its pixels, whose alpha is
// the coverage: there the label is kept once, as its texture. Entries not
// drawn for a while are dropped.
class TextCache {
public:
    struct Entry {
        // The inked part of the label, `ink` within its box of `width` x
        // `height`; null when the label is only blanks.
        SDL_Texture* texture = nullptr;
        SDL_Rect ink{0, 0, 0, 0};
        int width = 0;
        int height = 0;
        // The size the label is set in: the asked one, or smaller to fit.
        int pixelSize = 0;
        // Set through `keep` too, for a label left on screen undrawn.
        mutable std::uint64_t lastUsed = 0;
        // Alpha per inked pixel, row by row, unless the texture keeps it; and
        // the colour the texture is painted in.
        std::vector<std::uint8_t> coverage;
        SDL_Color tint{0, 0, 0, 0};
        bool painted = false;
    };

    TextCache(SDL_Renderer* renderer, const Fonts& fonts);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // In `tint`'s colour, its alpha left to the caller's alpha modulation.
    // Null for an empty string or a failed rasterisation. A label that fits
    // a box is never wrapped: `wrapWidth` is then ignored.
    const Entry* get(std::string_view text, int pixelSize, bool bold, int wrapWidth, TextAlign align,
                     SDL_Color tint = {255, 255, 255, 255}, TextFit fit = {});
    // The entry's alpha per inked pixel, row by row, read back from its
    // texture where it does not keep it.
    std::vector<std::uint8_t> coverageOf(const Entry& entry) const;
    // A label still shown though not drawn again this frame: it stays.
    void keep(const Entry& entry) const { entry.lastUsed = frame_; }
    // Counts drawn frames and drops what the last `kKeepFrames` did not use.
    void endFrame();
    // Drops what the last drawn frame did not use.
    void dropUnused() { drop(1); }
    void clear();
    // How many times the cache was emptied: entries from before are gone.
    std::uint64_t clears() const { return clears_; }

    std::size_t size() const { return entries_.size(); }
    std::uint64_t rasterisations() const { return rasterisations_; }

    static constexpr std::uint64_t kKeepFrames = 600;

private:
    // Drops the entries the last `frames` drawn frames did not use.
    void drop(std::uint64_t frames);

    struct Key {
        std::string text;
        int pixelSize;
        int wrapWidth;
        TextFit fit;
        bool bold;
        TextAlign align;
    };
    struct KeyView {
        std::string_view text;
        int pixelSize;
        int wrapWidth;
        TextFit fit;
        bool bold;
        TextAlign align;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const KeyView& k) const;
        std::size_t operator()(const Key& k) const { return (*this)(view(k)); }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const KeyView& a, const KeyView& b) const {
            return a.pixelSize == b.pixelSize && a.wrapWidth == b.wrapWidth && a.fit.width == b.fit.width &&
                   a.fit.height == b.fit.height && a.bold == b.bold && a.align == b.align && a.text == b.text;
        }
        bool operator()(const Key& a, const KeyView& b) const { return (*this)(view(a), b); }
        bool operator()(const KeyView& a, const Key& b) const { return (*this)(a, view(b)); }
        bool operator()(const Key& a, const Key& b) const { return (*this)(view(a), view(b)); }
    };
    static KeyView view(const Key& k) { return {k.text, k.pixelSize, k.wrapWidth, k.fit, k.bold, k.align}; }
    // The largest size up to `pixelSize` at which `text` fits `fit` on one line.
    static int fittedSize(TTF_Font* font, const std::string& text, int pixelSize, TextFit fit);
    static bool readInk(SDL_Surface* surface, Entry& entry);
    void paint(Entry& entry, SDL_Color tint) const;

    SDL_Renderer* renderer_;
    const Fonts& fonts_;
    // A locked texture shows its pixels as they are (the software renderer's
    // does): the coverage can be read back from their alpha.
    bool readsBack_ = false;
    std::unordered_map<Key, Entry, Hash, Equal> entries_;
    std::uint64_t frame_ = 0;
    std::uint64_t rasterisations_ = 0;
    std::uint64_t rasterisationsReleased_ = 0;
    std::uint64_t clears_ = 0;
};

}  // namespace quibbix
