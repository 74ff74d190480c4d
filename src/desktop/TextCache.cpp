#include "desktop/TextCache.h"

#include <array>
#include <functional>

namespace quibbix {

namespace {

const std::filesystem::path kDebianFonts = "/usr/share/fonts/truetype/dejavu";

TTF_Font* openFace(const std::filesystem::path& folder, const char* file, std::string& error) {
    const std::filesystem::path where = folder.empty() ? kDebianFonts : folder;
    const std::filesystem::path path = where / file;
    if (!std::filesystem::is_regular_file(path)) {
        error = std::string("font ") + file + " not found in " + where.string() +
                (folder.empty() ? " (install fonts-dejavu-core)" : "");
        return nullptr;
    }
    // The size is set per label; this one only opens the face.
    TTF_Font* font = TTF_OpenFont(path.c_str(), 32);
    if (font == nullptr) {
        error = "cannot open font " + path.string() + ": " + TTF_GetError();
    }
    return font;
}

}  // namespace

Fonts::~Fonts() {
    if (regular_ != nullptr) {
        TTF_CloseFont(regular_);
    }
    if (bold_ != nullptr) {
        TTF_CloseFont(bold_);
    }
    if (started_) {
        TTF_Quit();
    }
}

std::unique_ptr<Fonts> Fonts::open(const std::filesystem::path& folder, std::string& error) {
    // Counted: each set of faces holds the font renderer open.
    if (TTF_Init() != 0) {
        error = std::string("cannot start the font renderer: ") + TTF_GetError();
        return nullptr;
    }
    std::unique_ptr<Fonts> fonts(new Fonts());
    fonts->started_ = true;
    fonts->regular_ = openFace(folder, "DejaVuSans.ttf", error);
    if (fonts->regular_ == nullptr) {
        return nullptr;
    }
    fonts->bold_ = openFace(folder, "DejaVuSans-Bold.ttf", error);
    if (fonts->bold_ == nullptr) {
        return nullptr;
    }
    return fonts;
}

std::size_t TextCache::Hash::operator()(const KeyView& k) const {
    std::size_t h = std::hash<std::string_view>{}(k.text);
    for (const auto part : {static_cast<std::size_t>(k.pixelSize), static_cast<std::size_t>(k.wrapWidth),
                            static_cast<std::size_t>(k.bold), static_cast<std::size_t>(k.align)}) {
        h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6U) + (h >> 2U);
    }
    return h;
}

TextCache::~TextCache() {
    clear();
}

void TextCache::clear() {
    for (auto& [key, entry] : entries_) {
        SDL_DestroyTexture(entry.texture);
    }
    entries_.clear();
}

const TextCache::Entry* TextCache::get(std::string_view text, int pixelSize, bool bold, int wrapWidth,
                                       TextAlign align) {
    if (text.empty() || pixelSize <= 0) {
        return nullptr;
    }
    const KeyView key{text, pixelSize, wrapWidth, bold, align};
    if (auto found = entries_.find(key); found != entries_.end()) {
        found->second.lastUsed = frame_;
        return &found->second;
    }
    TTF_Font* font = fonts_.face(bold);
    if (TTF_SetFontSize(font, pixelSize) != 0) {
        return nullptr;
    }
    TTF_SetFontWrappedAlign(font, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                                  : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                              : TTF_WRAPPED_ALIGN_CENTER);
    ++rasterisations_;
    const std::string owned(text);
    const SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surface =
        TTF_RenderUTF8_Blended_Wrapped(font, owned.c_str(), white, static_cast<Uint32>(wrapWidth > 0 ? wrapWidth : 0));
    if (surface == nullptr) {
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    Entry entry{texture, surface->w, surface->h, frame_};
    SDL_FreeSurface(surface);
    if (texture == nullptr) {
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    auto [it, inserted] = entries_.emplace(Key{owned, pixelSize, wrapWidth, bold, align}, entry);
    return &it->second;
}

void TextCache::endFrame() {
    ++frame_;
    // A sweep now and then is enough: the cache is small.
    if (frame_ % 120 != 0) {
        return;
    }
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace quibbix
