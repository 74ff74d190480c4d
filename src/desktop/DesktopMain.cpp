/*
 * Turns the start record into one run of the windowed game and an exit status. A replay first
 * changes the options; the game then takes them, starts, plays the recorded steps if there are any
 * and runs. A failed start or replay prints its reason on stderr.
 */
#include "desktop/DesktopMain.h"

#include <cstdio>
#include <iostream>

#include "desktop/DesktopGame.h"
#include "host/ExitStatus.h"

extern "C" int quibbix_desktop_main(quibbix::DesktopStart* start) {
    using namespace quibbix;
    DesktopOptions& options = start->options;
    // Copied before the replay branch forces it on and before `options` is moved away; it decides
    // below whether the run stops after the playback.
    const bool control = options.control;
    if (start->replay) {
        // Played back on the protocol's services, answered as recorded, with
        // the preferences in memory, as headless.
        options.control = true;
        options.answeredGames = true;
        options.host.preferencesFile.clear();
        options.startPreferences = start->replay->preferences;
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
    if (start->replay) {
        if (!game.replay(start->replay->steps, true, error)) {
            std::fprintf(stderr, "quibbix: %s\n", error.c_str());
            game.shutDown();
            return kExitBadStart;
        }
        if (!control) {
            // Invalid UTF-8 in the state is replaced, where a strict dump would throw.
            std::cout << game.execute("state").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
            game.shutDown();
            return 0;
        }
    }
    return game.run();
}
