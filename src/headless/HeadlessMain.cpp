#include "headless/HeadlessMain.h"

#include <cstdio>
#include <iostream>

#include "game/data/GameGlobal.h"
#include "host/ExitStatus.h"
#include "services/AtomicFile.h"

namespace quibbix {

std::optional<TicketStart> readTicketGame(const std::filesystem::path& ticketFile,
                                          const std::filesystem::path& submissionFile, std::string& error) {
    const auto read = atomic_file::readWhole(ticketFile);
    if (read.missing || read.unreadable || !read.problem.empty()) {
        error = "cannot read the ticket " + ticketFile.string() + (read.problem.empty() ? "" : ": " + read.problem);
        return std::nullopt;
    }
    const auto answer = nlohmann::json::parse(read.text, nullptr, false);
    const auto field = [&answer](const char* name) {
        return answer.is_object() && answer.contains(name) ? answer[name] : nlohmann::json();
    };
    const auto mode = field("mode");
    const std::string* type = !mode.is_string()          ? nullptr
                              : mode == "answer"         ? &GameGlobal::AnswerGameType
                              : mode == "truefalse"      ? &GameGlobal::TrueFalseGameType
                              : mode == "fill"           ? &GameGlobal::FillBlanksGameType
                                                         : nullptr;
    if (!field("ticket").is_string() || !field("seed").is_number_unsigned() || type == nullptr ||
        !field("version").is_string()) {
        error = "the ticket " + ticketFile.string() +
                " is not the server's answer {\"ticket\":..,\"seed\":..,\"mode\":..,\"version\":..}";
        return std::nullopt;
    }
    if (field("version") != Runtime::version()) {
        error = "the ticket " + ticketFile.string() + " is for version " + field("version").get<std::string>() +
                ", this game is " + Runtime::version();
        return std::nullopt;
    }
    TicketStart start;
    start.seed = field("seed").get<std::uint64_t>();
    // The game starts in the ticket's mode, as the player chose it.
    start.preferences = nlohmann::json{{GameGlobal::GAMETYPE, *type}};
    start.game.ticket = field("ticket").get<std::string>();
    start.game.submission = submissionFile;
    return start;
}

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
            std::cout << game.execute("state").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
            game.shutDown();
            return 0;
        }
    }
    return game.run(std::cin, std::cout);
}

}  // namespace quibbix
