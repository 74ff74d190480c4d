/*
 * Copies the parsed command line into one game's options, starts the game and turns the outcome
 * into the exit status. A replay changes some options before the game is built and plays back
 * before anything else. After it the run either ends with the state on stdout or goes on in run().
 */
#include "desktop/DesktopMain.h"

#include <cstdio>
#include <iostream>

#include "desktop/DesktopGame.h"
#include "host/ExitStatus.h"

extern "C" int quibbix_desktop_main(quibbix::CommandLine* line) {
    using namespace quibbix;
    DesktopOptions options;
    options.host = line->host;
    options.fps = line->fps;
    options.control = line->control;
    options.config = std::move(line->config);
    options.scene = line->scene;
    options.fullscreen = line->fullscreen;
    options.accelerated = line->accelerated;
    options.windowWidth = line->windowWidth;
    options.windowHeight = line->windowHeight;
    options.fontsFolder = line->fontsFolder;
    options.measureFrames = line->measureFrames;
    options.verbose = line->verbose;
    options.recordFile = line->recordFile;
    options.online = line->online;
    // Taken before a replay forces options.control on, so it still tells whether the command line
    // asked for control.
    const bool control = options.control;
    // Refers into the caller's command line, which has to stay alive until the playback is over.
    const std::optional<Replay>& replay = line->replay;
    if (replay) {
        // Played back on the protocol's services, answered as recorded, with
        // the preferences in memory, as headless.
        options.control = true;
        options.answeredGames = true;
        options.host.preferencesFile.clear();
        options.startPreferences = replay->preferences;
    }
    DesktopGame game(std::move(options));
    std::string error;
    if (!game.start(error)) {
        std::fprintf(stderr, "quibbix: %s\n", error.c_str());
        switch (game.failure()) {
        case DesktopGame::Failure::Scene:
            return kExitBadStart;
        case DesktopGame::Failure::PreferencesInUse:
            return kExitPreferencesRefused;
        default:
            return kExitPlatformFailure;
        }
    }
    if (replay) {
        if (!game.replay(replay->steps, true, error)) {
            std::fprintf(stderr, "quibbix: %s\n", error.c_str());
            game.shutDown();
            return kExitBadStart;
        }
        if (!control) {
            // Invalid UTF-8 in the state comes out as replacement characters; dump's default
            // handler would throw.
            std::cout << game.execute("state").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
            game.shutDown();
            return 0;
        }
    }
    return game.run();
}
