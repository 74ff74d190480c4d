#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "headless/CommandLine.h"
#include "host/GameHost.h"
#include "services/AppConfig.h"

// SDL's own, named without its headers: the executable builds these options
// without SDL.
struct SDL_Point;
struct SDL_Window;

namespace quibbix {

// How the desktop front end starts: the host's options and the window's.
struct DesktopOptions {
    // The most points a window side takes, from the command line or `resize`.
    static constexpr int kLargestWindowSide = CommandLine::kLargestWindowSide;

    GameHost::Options host;
    AppConfig config;
    std::string scene = "MainScene";
    // A scene given as text instead (tests).
    std::string sceneText;
    bool fullscreen = false;
    // Window points; zero fits a portrait window to the display.
    int windowWidth = 0;
    int windowHeight = 0;
    bool accelerated = false;
    bool control = false;
    // The control protocol's frame rate; play measures real time.
    double fps = 60.0;
    // Where DejaVuSans.ttf and DejaVuSans-Bold.ttf are; empty: Debian's
    // fonts-dejavu-core folder.
    std::filesystem::path fontsFolder;
    // The window's size on the screen when SDL may not know it; empty:
    // asked of the display server (tests stand in for a window manager).
    std::function<std::optional<SDL_Point>(SDL_Window*)> shownSize;
    // Also the game's diagnostics on stderr (information lines and its
    // traces); without it only the faults. The protocol's `log` events
    // carry everything either way.
    bool verbose = false;
    // Measurement runs: draw every frame, as a moving scene does, and
    // quit after this many drawn frames (0: play as usual). With it or
    // `verbose`, stderr says when the first frame is shown, when another
    // scene is, and at the end how many frames were drawn.
    std::uint64_t measureFrames = 0;
    // Play only: every input that reaches the game and every frame's
    // length are written there as a replay.
    std::filesystem::path recordFile;
    // Set over the store's own before the scene comes alive (a replay's).
    std::optional<nlohmann::json> startPreferences;
    // Under control, a replay's: the games service answers only as the
    // `games` commands say, as headless, instead of signing in by itself.
    bool answeredGames = false;
    // Under control: the leaderboard client speaks real HTTP (libcurl) to the
    // settings' leaderboardServer, while the game's own HTTP is the protocol's.
    bool online = false;
};

}  // namespace quibbix
