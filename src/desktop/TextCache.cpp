/*
 * Opens two font faces from memory-mapped files and turns strings into textures kept between
 * frames. A lookup that misses sets the face's size, renders the string, cuts it to its inked box
 * and paints a texture from its alpha; a hit at most repaints. Each lookup stamps its entry with
 * the frame counter, which endFrame advances and drop compares against. The faces are shared and
 * carry their last size and alignment, so each rasterisation sets both again first.
 */
#include "desktop/TextCache.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quibbix {

namespace {

const std::filesystem::path kDebianFonts = "/usr/share/fonts/truetype/dejavu";

}  // namespace

// An open face still reads its glyphs from the mapped file, so the faces close before the mappings
// go. Members may be unset here, since open() also ends in this destructor when a face fails to
// load.
Fonts::~Fonts() {
    if (regular_ != nullptr) {
        TTF_CloseFont(regular_);
    }
    if (bold_ != nullptr) {
        TTF_CloseFont(bold_);
    }
    for (const Mapping& mapping : mappings_) {
        ::munmap(mapping.data, mapping.size);
    }
    if (started_) {
        TTF_Quit();
    }
}

TTF_Font* Fonts::openFace(const std::filesystem::path& folder, const char* file, std::string& error) {
    const std::filesystem::path where = folder.empty() ? kDebianFonts : folder;
    const std::filesystem::path path = where / file;
    if (!std::filesystem::is_regular_file(path)) {
        error = std::string("font ") + file + " not found in " + where.string() +
                (folder.empty() ? " (install fonts-dejavu-core)" : "");
        return nullptr;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_size <= 0) {
        error = "cannot open font " + path.string() + ": " + (fd < 0 ? std::strerror(errno) : "empty or unreadable");
        if (fd >= 0) {
            ::close(fd);
        }
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) {
        error = "cannot read font " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    // Only the glyphs drawn are read: no read-ahead around them.
    ::madvise(data, size, MADV_RANDOM);
    // Recorded before the face is opened, so that the destructor unmaps the file even if the
    // opening fails. SDL_ttf frees only the stream around this memory.
    mappings_.push_back({data, size});
    // The size is set per label; this one only opens the face.
    TTF_Font* font = TTF_OpenFontRW(SDL_RWFromConstMem(data, static_cast<int>(size)), 1, 32);
    if (font == nullptr) {
        error = "cannot open font " + path.string() + ": " + TTF_GetError();
    }
    return font;
}

void Fonts::releasePages() const {
    // The mappings are read-only copies of their files: nothing is lost.
    for (const Mapping& mapping : mappings_) {
        ::madvise(mapping.data, mapping.size, MADV_DONTNEED);
    }
}

std::unique_ptr<Fonts> Fonts::open(const std::filesystem::path& folder, std::string& error) {
    // Counted: each set of faces holds the font renderer open.
    if (TTF_Init() != 0) {
        error = std::string("cannot start the font renderer: ") + TTF_GetError();
        return nullptr;
    }
    std::unique_ptr<Fonts> fonts(new Fonts());
    // Set before any face is tried: an early return below destroys the object, and this flag makes
    // the destructor match the TTF_Init above with a TTF_Quit.
    fonts->started_ = true;
    fonts->regular_ = fonts->openFace(folder, "DejaVuSans.ttf", error);
    if (fonts->regular_ == nullptr) {
        return nullptr;
    }
    fonts->bold_ = fonts->openFace(folder, "DejaVuSans-Bold.ttf", error);
    if (fonts->bold_ == nullptr) {
        return nullptr;
    }
    return fonts;
}

std::size_t TextCache::Hash::operator()(const KeyView& k) const {
    std::size_t h = std::hash<std::string_view>{}(k.text);
    for (const auto part : {static_cast<std::size_t>(k.pixelSize), static_cast<std::size_t>(k.wrapWidth),
                            static_cast<std::size_t>(k.fit.width), static_cast<std::size_t>(k.fit.height),
                            static_cast<std::size_t>(k.bold), static_cast<std::size_t>(k.align)}) {
        h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6U) + (h >> 2U);
    }
    return h;
}

TextCache::TextCache(SDL_Renderer* renderer, const Fonts& fonts) : renderer_(renderer), fonts_(fonts) {
    SDL_RendererInfo info{};
    readsBack_ = renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0 &&
                 (info.flags & SDL_RENDERER_SOFTWARE) != 0U;
}

// SDL_DestroyRenderer frees its textures itself, so the cache must go while its renderer still
// exists.
TextCache::~TextCache() {
    clear();
}

void TextCache::clear() {
    for (auto& [key, entry] : entries_) {
        SDL_DestroyTexture(entry.texture);
    }
    entries_.clear();
    ++clears_;
}

// The returned pointer survives later insertions, since the map does not move its elements, but
// not clear() or a drop() that takes the entry. A failed rendering stores nothing, so the next
// call tries again.
const TextCache::Entry* TextCache::get(std::string_view text, int pixelSize, bool bold, int wrapWidth, TextAlign align,
                                       SDL_Color tint, TextFit fit) {
    if (text.empty() || pixelSize <= 0) {
        return nullptr;
    }
    // What is ignored is zeroed before it reaches the key, so calls that mean the same label share
    // an entry: a fit of 200 by 0 becomes no fit, and a fitted label asked with wrap widths 0 and
    // 300 is made once.
    const bool fits = fit.width > 0 && fit.height > 0;
    if (fits) {
        wrapWidth = 0;
    } else {
        fit = {};
    }
    const KeyView key{text, pixelSize, wrapWidth, fit, bold, align};
    if (auto found = entries_.find(key); found != entries_.end()) {
        found->second.lastUsed = frame_;
        paint(found->second, tint);
        return &found->second;
    }
    TTF_Font* font = fonts_.face(bold);
    const std::string owned(text);
    // The key keeps the asked size, not this one, so a cached label is not measured again. The
    // size must still be set below, as the search can end on one it never set.
    const int size = fits ? fittedSize(font, owned, pixelSize, fit) : pixelSize;
    if (TTF_SetFontSize(font, size) != 0) {
        return nullptr;
    }
    TTF_SetFontWrappedAlign(font, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                  : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                              : TTF_WRAPPED_ALIGN_CENTER);
    ++rasterisations_;
    // The colour here has no effect: only the alpha is taken from the surface, and paint()
    // supplies the colour.
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended_Wrapped(font, owned.c_str(), white, static_cast<Uint32>(wrapWidth > 0 ? wrapWidth : 0));
    if (surface == nullptr) {
        return nullptr;
    }
    Entry entry;
    entry.width = surface->w;
    entry.height = surface->h;
    entry.pixelSize = size;
    entry.lastUsed = frame_;
    const bool read = readInk(surface, entry);
    SDL_FreeSurface(surface);
    if (!read) {
        return nullptr;
    }
    if (entry.ink.w > 0 && entry.ink.h > 0) {
        entry.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, entry.ink.w,
                                          entry.ink.h);
        if (entry.texture == nullptr) {
            return nullptr;
        }
    }
    if (entry.texture == nullptr) {
        // Only blanks: the label takes its room and draws nothing.
        auto [it, inserted] = entries_.emplace(Key{owned, pixelSize, wrapWidth, fit, bold, align}, std::move(entry));
        return &it->second;
    }
    SDL_SetTextureBlendMode(entry.texture, SDL_BLENDMODE_BLEND);
    // Drawn shrunk while its popup grows: smoothed, not every other pixel.
    SDL_SetTextureScaleMode(entry.texture, SDL_ScaleModeLinear);
    paint(entry, tint);
    // Once painted, the texture holds the alpha and the second copy can go; the swap gives its
    // memory back, where clear() would keep the capacity. After a failed painting the coverage
    // stays for the next try.
    if (readsBack_ && entry.painted) {
        std::vector<std::uint8_t>().swap(entry.coverage);
    }
    auto [it, inserted] = entries_.emplace(Key{owned, pixelSize, wrapWidth, fit, bold, align}, std::move(entry));
    return &it->second;
}

int TextCache::fittedSize(TTF_Font* font, const std::string& text, int pixelSize, TextFit fit) {
    int size = pixelSize;
    // Glyph advances do not scale exactly with the size: shrink by the
    // overshoot, then step down until the line fits.
    while (size > 1) {
        int width = 0;
        int height = 0;
        if (TTF_SetFontSize(font, size) != 0 || TTF_SizeUTF8(font, text.c_str(), &width, &height) != 0) {
            break;
        }
        if (width <= fit.width && height <= fit.height) {
            break;
        }
        // Text 250 wide at size 32 for a box 200 wide gives 0.8, so size 25 is measured next. The
        // tighter side decides, and the floor of 1 avoids a division by zero.
        const float ratio = std::min(static_cast<float>(fit.width) / static_cast<float>(std::max(width, 1)),
                                     static_cast<float>(fit.height) / static_cast<float>(std::max(height, 1)));
        // The upper bound of size - 1 makes every round shrink, so the loop ends even if the
        // product rounds back to the same size. Size 1 is returned unmeasured.
        size = std::clamp(static_cast<int>(static_cast<float>(size) * ratio), 1, size - 1);
    }
    return size;
}

// Pixels are read as 32-bit words, so another depth is refused, as is a surface that cannot be
// locked.
bool TextCache::readInk(SDL_Surface* surface, Entry& entry) {
    if (surface->format->BytesPerPixel != 4 || (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)) {
        return false;
    }
    const SDL_PixelFormat& format = *surface->format;
    auto alphaAt = [&](int x, int y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                          static_cast<std::ptrdiff_t>(y) * surface->pitch);
        return static_cast<std::uint8_t>((row[x] & format.Amask) >> format.Ashift);
    };
    // A wrapped label is as wide as its wrap width: only the inked box is kept
    // and blended each frame, not the empty margins.
    int left = surface->w;
    // The box starts inside out: the first inked pixel sets all four edges, and a right edge still
    // at -1 means that nothing was inked.
    int right = -1;
    int top = surface->h;
    int bottom = -1;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            if (alphaAt(x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Both edges are inclusive, hence the + 1: ink in columns 3 to 10 gives x 3 and width 8.
    entry.ink = right < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{left, top, right - left + 1, bottom - top + 1};
    entry.coverage.resize(static_cast<std::size_t>(entry.ink.w) * static_cast<std::size_t>(entry.ink.h));
    for (int y = 0; y < entry.ink.h; ++y) {
        for (int x = 0; x < entry.ink.w; ++x) {
            entry.coverage[static_cast<std::size_t>(y * entry.ink.w + x)] = alphaAt(entry.ink.x + x, entry.ink.y + y);
        }
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    return true;
}

// An empty result means either a blank label or a texture that could not be locked. Reading back
// works because get() drops the coverage only where a locked texture still shows its pixels.
std::vector<std::uint8_t> TextCache::coverageOf(const Entry& entry) const {
    if (!entry.coverage.empty() || entry.texture == nullptr) {
        return entry.coverage;
    }
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(entry.ink.w) * static_cast<std::size_t>(entry.ink.h));
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(entry.texture, nullptr, &pixels, &pitch) != 0) {
        return {};
    }
    for (int y = 0; y < entry.ink.h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
        for (int x = 0; x < entry.ink.w; ++x) {
            alpha[static_cast<std::size_t>(y * entry.ink.w + x)] = static_cast<std::uint8_t>(row[x] >> 24U);
        }
    }
    SDL_UnlockTexture(entry.texture);
    return alpha;
}

void TextCache::paint(Entry& entry, SDL_Color tint) const {
    if (entry.texture == nullptr) {
        return;
    }
    // The flag matters for black: a new entry's tint is already 0, 0, 0, so without it a black
    // label would never be filled in.
    if (entry.painted && entry.tint.r == tint.r && entry.tint.g == tint.g && entry.tint.b == tint.b) {
        return;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(entry.texture, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    const Uint32 rgb = static_cast<Uint32>(tint.r) << 16U | static_cast<Uint32>(tint.g) << 8U | tint.b;
    // Coverage is empty here only when the texture keeps the alpha itself. The top byte must then
    // survive the repaint: 0x80FFFFFF painted red becomes 0x80FF0000.
    const bool fromTexture = entry.coverage.empty();
    for (int y = 0; y < entry.ink.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
        if (fromTexture) {
            for (int x = 0; x < entry.ink.w; ++x) {
                row[x] = (row[x] & 0xFF000000U) | rgb;
            }
            continue;
        }
        const std::uint8_t* alpha = entry.coverage.data() + static_cast<std::ptrdiff_t>(y) * entry.ink.w;
        for (int x = 0; x < entry.ink.w; ++x) {
            row[x] = static_cast<Uint32>(alpha[x]) << 24U | rgb;
        }
    }
    SDL_UnlockTexture(entry.texture);
    entry.tint = tint;
    entry.painted = true;
}

void TextCache::endFrame() {
    ++frame_;
    if (rasterisations_ != rasterisationsReleased_) {
        rasterisationsReleased_ = rasterisations_;
        fonts_.releasePages();
    }
    // A sweep now and then is enough: the cache is small.
    if (frame_ % 120 == 0) {
        // An entry last used at frame 10 is 590 frames old at the sweep of frame 600 and stays; at
        // frame 720 it is 710 old and goes.
        drop(kKeepFrames);
    }
}

// The comparison is strict: after endFrame() an entry drawn in the frame just ended is 1 old, so
// drop(1) spares it. Pointers to dropped entries dangle, and the count of clears does not tell.
void TextCache::drop(std::uint64_t frames) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > frames) {
            SDL_DestroyTexture(it->second.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace quibbix
