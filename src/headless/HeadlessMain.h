#pragma once

#include <optional>
#include <string>

#include "headless/Bot.h"
#include "headless/HeadlessGame.h"
#include "headless/Replay.h"

namespace quibbix {

// What the executable hands the headless front end.
struct HeadlessStart {
    HeadlessGame::Options options;
    std::string scene = "SplashScene";
    // Commands from stdin after the replay; a replay without them prints
    // where it ended and stops.
    bool control = false;
    // Given: the bot plays its games instead.
    std::optional<Bot::Options> bot;
    // Given: played back first, from its own preferences, kept in memory.
    std::optional<Replay> replay;
};

// A leaderboard ticket's game, from the file holding the server's answer to
// POST /v1/tickets: its seed, the mode to start in, what to write at its end.
struct TicketStart {
    std::uint64_t seed = 0;
    nlohmann::json preferences;
    HeadlessGame::Options::TicketGame game;
};
std::optional<TicketStart> readTicketGame(const std::filesystem::path& ticketFile,
                                          const std::filesystem::path& submissionFile, std::string& error);

// The headless game on stdin and stdout; the exit status.
int runHeadless(HeadlessStart start);

}  // namespace quibbix
