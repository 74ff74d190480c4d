/*
 * Turns a parsed command line into one headless game session and an exit status. The options are
 * filled in layers, the plain ones first, then a ticket's, the bot's and a replay's, so a later
 * layer replaces what an earlier one set. Only then is the game built and started, and one way of
 * running it is chosen: bot, replay or commands from stdin. Reasons for a refused start go to
 * stderr, which leaves stdout to the session.
 */
#include "headless/HeadlessMain.h"

#include <cstdio>
#include <iostream>

#include "engine/JsonInput.h"
#include "game/data/GameGlobal.h"
#include "host/ExitStatus.h"
#include "services/AtomicFile.h"

namespace quibbix {

std::optional<TicketStart> readTicketGame(const std::filesystem::path& ticketFile,
                                          const std::filesystem::path& submissionFile, std::string& error) {
    // The server's answer is a few hundred bytes.
    constexpr std::size_t kLargestTicket = 1U << 20U;
    const auto read = atomic_file::readWhole(ticketFile, kLargestTicket);
    if (read.missing || read.unreadable || !read.problem.empty()) {
        error = "cannot read the ticket " + ticketFile.string() + (read.problem.empty() ? "" : ": " + read.problem);
        return std::nullopt;
    }
    std::string problem;
    // Text that does not parse becomes a JSON null, for which `field` finds nothing, so it ends in
    // the same "not the server's answer" message as a missing field.
    const auto answer = parseJson(read.text, problem).value_or(nlohmann::json());
    // Asks `contains` first because operator[] on a const object must not be given a missing key;
    // a missing field reads as null.
    const auto field = [&answer](const char* name) {
        return answer.is_object() && answer.contains(name) ? answer[name] : nlohmann::json();
    };
    const auto mode = field("mode");
    const std::string* type = !mode.is_string()          ? nullptr
                              : mode == "answer"         ? &GameGlobal::AnswerGameType
                              : mode == "truefalse"      ? &GameGlobal::TrueFalseGameType
                              : mode == "fill"           ? &GameGlobal::FillBlanksGameType
                                                         : nullptr;
    // A seed of -1 or 1.5 is not an unsigned number and is refused. These checks are also what
    // keeps the get<> calls below from throwing on a wrong type.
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

int runHeadless(CommandLine line, std::function<std::unique_ptr<HttpClient>(Log&)> onlineHttp) {
    HeadlessGame::Options options;
    options.host = line.host;
    options.fps = line.fps;
    options.config = std::move(line.config);
    options.recordFile = line.recordFile;
    if (line.online) {
        options.realHttp = std::move(onlineHttp);
    }
    if (!line.ticketFile.empty()) {
        std::string problem;
        const auto ticket = readTicketGame(line.ticketFile, line.submissionFile, problem);
        if (!ticket) {
            std::fprintf(stderr, "quibbix: %s\n", problem.c_str());
            return kExitBadStart;
        }
        // Replaces the seed copied with `line.host` above, so this has to come after that copy.
        options.host.seed = ticket->seed;
        options.startPreferences = ticket->preferences;
        options.ticketGame = ticket->game;
    }
    if (line.bot) {
        // Every answer writes a log line: a report of thousands of games
        // would drown in them.
        options.host.echoLogToStderr = false;
    }
    if (line.replay) {
        // A replay starts from the recorded preferences and keeps what it
        // writes in memory: playing a bug report back costs no one a score.
        options.host.preferencesFile.clear();
        options.startPreferences = line.replay->preferences;
    }
    HeadlessGame game(std::move(options));
    std::string error;
    if (!game.start(line.scene, error)) {
        std::fprintf(stderr, "quibbix: %s\n", error.c_str());
        return game.preferencesInUse() ? kExitPreferencesRefused : kExitBadStart;
    }
    // The bot is asked for first: with it set, no replay step is played.
    if (line.bot) {
        return game.runBot(*line.bot, std::cout);
    }
    // With `control` the replayed game stays up and falls through to run(), which takes commands
    // from where the replay ended.
    if (line.replay) {
        if (!game.replay(line.replay->steps, error)) {
            std::fprintf(stderr, "quibbix: %s\n", error.c_str());
            game.shutDown();
            return kExitBadStart;
        }
        if (!line.control) {
            // Where it ended, for a script to compare.
            std::cout << game.inspect("state").dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
            game.shutDown();
            // The game itself played to its end here; status 1 says that a recording made
            // alongside it is incomplete.
            return game.recordingStopped().empty() ? 0 : 1;
        }
    }
    return game.run(std::cin, std::cout);
}

}  // namespace quibbix
