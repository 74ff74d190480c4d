#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "headless/Bot.h"
#include "headless/Replay.h"
#include "host/GameHost.h"
#include "services/AppConfig.h"

namespace quibbix {

// The executable's command line, read and checked, with what it names read
// too: the data files, the settings, where the preferences are kept, a
// replay. Every option of both front ends is here (the window's as plain
// values, so that a headless run loads nothing of the window's); each front
// end builds its own start from it (headless/HeadlessMain, desktop/DesktopMain).
struct CommandLine {
    // The most points a window side takes, from --window-size or `resize`.
    static constexpr int kLargestWindowSide = 16384;

    bool headless = false;
    bool control = false;
    // The seed (a new one without --seed), the scenes, the preference file.
    GameHost::Options host;
    double fps = 60.0;
    AppConfig config;
    std::string scene = "SplashScene";
    std::filesystem::path recordFile;
    // Given: played back first; its seed, frame rate and scene are the run's.
    std::optional<Replay> replay;

    // The window's.
    bool fullscreen = false;
    bool accelerated = false;
    // Zero: fits the display.
    int windowWidth = 0;
    int windowHeight = 0;
    std::filesystem::path fontsFolder;
    std::uint64_t measureFrames = 0;
    bool verbose = false;

    // The headless game's.
    std::optional<Bot::Options> bot;
    // Given: the first game is this leaderboard ticket's, written to
    // `submissionFile` when it ends.
    std::filesystem::path ticketFile;
    std::filesystem::path submissionFile;
    // Real HTTP instead of the protocol's recorded one (and, with the
    // settings' leaderboardServer, a ticket's game from it).
    bool online = false;
};

// Nothing when the run ends here, `status` its exit status: 0 after --help or
// --version; otherwise the one line is on stderr already.
std::optional<CommandLine> readCommandLine(int argc, char** argv, int& status);

}  // namespace quibbix
