#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <SDL.h>

#include "desktop/Letterbox.h"
#include "desktop/Png.h"
#include "desktop/Renderer.h"
#include "desktop/TextCache.h"
#include "engine/DrawList.h"

namespace quibbix {

class Log;

// The window and its renderer: the faces, SDL's video, a portrait window
// with the game's icon, the software renderer on the window's own surface
// (or SDL's accelerated one), and the letterbox that fits the canvas into
// what the window shows. It draws a frame's list and puts it on the screen;
// what to draw and when is the game's.
class DesktopWindow {
public:
    struct Options {
        bool fullscreen = false;
        // Points; zero fits a portrait window to the display.
        int width = 0;
        int height = 0;
        bool accelerated = false;
        // The window's size on the screen when SDL may not know it; empty:
        // asked of the display server.
        std::function<std::optional<SDL_Point>(SDL_Window*)> shownSize;
    };

    DesktopWindow() = default;
    // The renderer and its textures go, the faces, the window, then SDL's video.
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // DejaVuSans.ttf and DejaVuSans-Bold.ttf from `folder` (empty: Debian's),
    // first, so that a bad start never flashes a window.
    bool loadFonts(const std::filesystem::path& folder, std::string& error);
    // `log` outlives the window.
    bool open(const Options& options, Log& log, std::string& error);

    // SDL's window events: a new size (the surface is made again), a resize,
    // minimised or back, shown again (all of it is drawn again).
    void sizeChanged();
    void resized() { updateLetterbox(); }
    void setMinimised(bool minimised);
    void exposed();
    void toggleFullscreen();
    // A new size in points, as if the window's edge had been dragged; SDL's
    // events about it come next.
    void resize(int width, int height);

    // Something shown may be gone: the next frame is drawn whatever it shows.
    bool needsDraw() const { return needsDraw_; }
    void needDraw() { needsDraw_ = true; }
    // There is something to draw on: not minimised, the canvas not empty.
    bool showing() const { return renderer_ != nullptr && !minimised_ && box_.visible(); }
    // Draws the list (only what changed since the last frame, unless
    // `whole`) on the window's pixels, without showing them yet.
    void render(const DrawList& list, const Renderer::Looks& looks, bool whole = false);
    // What render() drew, as RGBA, the window's own size.
    bool read(RgbaImage& image);
    // What render() drew, on the screen.
    void present();

    SDL_Window* window() const { return window_; }
    const Renderer* renderer() const { return renderer_.get(); }
    Renderer* renderer() { return renderer_.get(); }
    const Letterbox& letterbox() const { return box_; }
    // The display's refresh rate, or 60.
    int refreshRate() const;
    bool focused() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }

private:
    // The software renderer, made anew on the window's current surface.
    bool makeSoftwareRenderer(std::string& error);
    void updateLetterbox();

    Options options_;
    std::unique_ptr<Fonts> fonts_;
    Log* log_ = nullptr;
    bool sdlStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    // The window's surface the software renderer draws on; null with the
    // accelerated renderer, or when SDL could not make one.
    SDL_Surface* surface_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    Letterbox box_;
    // The part of the renderer's output the window shows, which the frame fills.
    SDL_Rect shown_{0, 0, 0, 0};
    bool needsDraw_ = true;
    bool minimised_ = false;
};

}  // namespace quibbix
