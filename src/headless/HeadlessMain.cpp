#include "headless/HeadlessMain.h"

#include <cstdio>
#include <iostream>

#include "host/ExitStatus.h"

namespace quibbix {

int runHeadless(HeadlessStart start) {
    HeadlessGame::Options& options = start.options;
    if (start.bot) {
        // Every answer writes a log line: a report of thousands of games
        // would drown in them.
        options.host.echoLogToStderr = false;
    }
    if (start.replay) {
        // A replay starts from the recorded preferences and keeps what it
        // writes in memory: playing a bug report back costs no one a score.
        options.host.preferencesFile.clear();
        options.startPreferences = start.replay->preferences;
    }
    HeadlessGame game(std::move(options));
    std::string error;
    if (!game.start(start.scene, error)) {
        std::fprintf(stderr, "quibbix: %s\n", error.c_str());
        return game.preferencesInUse() ? kExitPreferencesRefused : kExitBadStart;
    }
    if (start.bot) {
        return game.runBot(*start.bot, std::cout);
    }
    if (start.replay) {
        if (!game.replay(start.replay->steps, error)) {
            std::fprintf(stderr, "quibbix: %s\n", error.c_str());
            game.shutDown();
            return kExitBadStart;
        }
        if (!start.control) {
            // Where it ended, for a script to compare.
            std::cout << game.inspect("state").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
            game.shutDown();
            return game.recordingStopped().empty() ? 0 : 1;
        }
    }
    return game.run(std::cin, std::cout);
}

}  // namespace quibbix
