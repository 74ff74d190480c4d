#include "desktop/DesktopWindow.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "desktop/Icon.h"
#include "desktop/ShownSize.h"
#include "engine/JsonInput.h"
#include "engine/Log.h"

namespace quibbix {

namespace {

constexpr int kIconSize = 128;

std::string sdlError(const std::string& what) {
    return what + ": " + SDL_GetError();
}

// Without a display SDL falls back to a driver that draws nowhere, and the
// game would run unseen until killed; only one asked for by name may do so.
// Before SDL starts (driver null): is there a display to try? After: did
// SDL reach it? Only where the display is named by DISPLAY or
// WAYLAND_DISPLAY.
std::string missingDisplay([[maybe_unused]] const char* driver) {
#if defined(__linux__) && !defined(__ANDROID__)
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked != nullptr && *asked != '\0') {
        return {};
    }
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            named += (named.empty() ? "" : " or ") + quotedName(value) + " (" + variable + ")";
        }
    }
    const std::string instead = "; without one, run quibbix --headless --control";
    if (named.empty()) {
        return "the window needs a display (DISPLAY or WAYLAND_DISPLAY is not set)" + instead;
    }
    const std::string_view used = driver != nullptr ? driver : "";
    if (used == "offscreen" || used == "dummy" || used == "evdev") {
        return "the window cannot reach the display " + named + instead;
    }
#endif
    return {};
}

// A portrait window as tall as most of the display, or half the canvas.
void defaultWindowSize(int& width, int& height) {
    width = 540;
    height = 960;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 200) {
        height = std::min(static_cast<int>(usable.h * 0.9), 1920);
        width = height * 9 / 16;
    }
}

}  // namespace

DesktopWindow::~DesktopWindow() {
    // The renderer's textures go before SDL's renderer.
    renderer_.reset();
    fonts_.reset();
    if (sdlRenderer_ != nullptr) {
        SDL_DestroyRenderer(sdlRenderer_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    if (sdlStarted_) {
        SDL_Quit();
    }
}

bool DesktopWindow::loadFonts(const std::filesystem::path& folder, std::string& error) {
    fonts_ = Fonts::open(folder, error);
    return fonts_ != nullptr;
}

bool DesktopWindow::open(const Options& options, Log& log, std::string& error) {
    options_ = options;
    log_ = &log;
    // The software renderer draws into the window's own framebuffer, not
    // through an emulated GL: a third of the CPU, a seventh of the memory.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, options_.accelerated ? "1" : "0");
    // Mouse events stay mouse events; a touch's own mouse copy is skipped by
    // the game.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (error = missingDisplay(nullptr); !error.empty()) {
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = sdlError("cannot start SDL's video");
        return false;
    }
    sdlStarted_ = true;
    if (error = missingDisplay(SDL_GetCurrentVideoDriver()); !error.empty()) {
        return false;
    }
    int width = options_.width;
    int height = options_.height;
    if (width <= 0 || height <= 0) {
        defaultWindowSize(width, height);
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window_ = SDL_CreateWindow("Quibbix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window_ == nullptr) {
        error = sdlError("cannot open the window");
        return false;
    }
    const RgbaImage icon = drawIcon(kIconSize, *fonts_);
    if (!icon.pixels.empty()) {
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.pixels.data()), icon.width, icon.height,
                                               32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface != nullptr) {
            SDL_SetWindowIcon(window_, surface);
            SDL_FreeSurface(surface);
        }
    }
    if (options_.accelerated) {
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (sdlRenderer_ == nullptr) {
            error = sdlError("cannot start the accelerated renderer");
            return false;
        }
        renderer_ = std::make_unique<Renderer>(sdlRenderer_, *fonts_);
    } else if (!makeSoftwareRenderer(error)) {
        return false;
    }
    // Typed text only while an input field has the focus.
    SDL_StopTextInput();
    updateLetterbox();
    return true;
}

bool DesktopWindow::makeSoftwareRenderer(std::string& error) {
    // The renderer and its textures hold the old surface, which SDL frees
    // when it hands out the next one: they go first.
    renderer_.reset();
    if (sdlRenderer_ != nullptr) {
        SDL_DestroyRenderer(sdlRenderer_);
        sdlRenderer_ = nullptr;
    }
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) {
        error = sdlError("cannot get the window's surface");
        return false;
    }
    sdlRenderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (sdlRenderer_ == nullptr) {
        surface_ = nullptr;
        error = sdlError("cannot start the renderer");
        return false;
    }
    renderer_ = std::make_unique<Renderer>(sdlRenderer_, *fonts_, [surface = surface_] { return surface; });
    return true;
}

void DesktopWindow::sizeChanged() {
    if (!options_.accelerated) {
        std::string error;
        if (!makeSoftwareRenderer(error)) {
            // Nothing is drawn until a size SDL can make a surface for.
            log_->error(error);
        }
    }
    updateLetterbox();
}

void DesktopWindow::setMinimised(bool minimised) {
    minimised_ = minimised;
    updateLetterbox();
}

void DesktopWindow::exposed() {
    // What the window showed may be gone: all of it again.
    needsDraw_ = true;
    if (renderer_ != nullptr) {
        renderer_->redrawAll();
    }
}

void DesktopWindow::toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    updateLetterbox();
}

void DesktopWindow::resize(int width, int height) {
    SDL_SetWindowSize(window_, width, height);
}

int DesktopWindow::refreshRate() const {
    SDL_DisplayMode mode;
    return SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate >= 30 ? mode.refresh_rate : 60;
}

void DesktopWindow::updateLetterbox() {
    needsDraw_ = true;
    // A new size, full screen, a restore: the window is given all of it.
    if (renderer_ != nullptr) {
        renderer_->redrawAll();
    }
    int w = 0;
    int h = 0;
    int dw = 0;
    int dh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (sdlRenderer_ == nullptr || SDL_GetRendererOutputSize(sdlRenderer_, &dw, &dh) != 0) {
        box_ = Letterbox();
        return;
    }
    // Where the window is smaller on the screen than SDL takes it to be, the
    // frame fills the part that shows: the top of a surface, the bottom of
    // an OpenGL drawable, whose rows count from there.
    const int outputHeight = dh;
    const auto shown = options_.shownSize ? options_.shownSize(window_) : shownWindowSize(window_);
    if (shown && w > 0 && h > 0 && (shown->x < w || shown->y < h)) {
        const int sw = std::min(shown->x, w);
        const int sh = std::min(shown->y, h);
        dw = static_cast<int>(static_cast<long long>(dw) * sw / w);
        dh = static_cast<int>(static_cast<long long>(dh) * sh / h);
        w = sw;
        h = sh;
    }
    shown_ = SDL_Rect{0, surface_ != nullptr ? 0 : outputHeight - dh, dw, dh};
    box_ = minimised_ ? Letterbox() : Letterbox(w, h, dw, dh);
}

void DesktopWindow::render(const DrawList& list, const Renderer::Looks& looks, bool whole) {
    if (whole) {
        renderer_->redrawAll();
    }
    SDL_RenderSetViewport(sdlRenderer_, &shown_);
    renderer_->draw(list, box_, looks);
    needsDraw_ = false;
}

bool DesktopWindow::read(RgbaImage& image) {
    return SDL_RenderReadPixels(sdlRenderer_, &shown_, SDL_PIXELFORMAT_RGBA32, image.pixels.data(), image.width * 4) ==
           0;
}

void DesktopWindow::present() {
    if (surface_ == nullptr) {
        SDL_RenderPresent(sdlRenderer_);
        return;
    }
    if (renderer_->drewAll()) {
        SDL_UpdateWindowSurface(window_);
        return;
    }
    // Only what changed goes to the screen; the rest of the window keeps
    // the pixels it was last given. The renderer draws from the surface's
    // top left corner (`shown_`).
    const auto rects = renderer_->drawnRects();
    if (!rects.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
}

}  // namespace quibbix
