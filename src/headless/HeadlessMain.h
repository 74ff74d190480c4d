#pragma once

#include <optional>
#include <string>

#include "headless/CommandLine.h"
#include "headless/HeadlessGame.h"

namespace quibbix {

// A leaderboard ticket's game, from the file holding the server's answer to
// POST /v1/tickets: its seed, the mode to start in, what to write at its end.
struct TicketStart {
    std::uint64_t seed = 0;
    nlohmann::json preferences;
    HeadlessGame::Options::TicketGame game;
};
std::optional<TicketStart> readTicketGame(const std::filesystem::path& ticketFile,
                                          const std::filesystem::path& submissionFile, std::string& error);

// The headless game the command line asks for, on stdin and stdout: a
// control session, a replay played back (then, with --control, commands),
// the bot's games or a ticket's game; the exit status. `onlineHttp` makes
// the real HTTP client --online speaks through.
int runHeadless(CommandLine line, std::function<std::unique_ptr<HttpClient>(Log&)> onlineHttp);

}  // namespace quibbix
