#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "server/Database.h"

namespace quibbix::server {

// The server's statements on its tables, one call each; every value goes
// in as a parameter.
namespace leaderboard {

using Json = nlohmann::json;

enum class Board { All = 0, Week = 1, Day = 2, Daily = 3 };
std::optional<Board> boardNamed(const std::string& period);

struct Player {
    std::int64_t id = 0;
    std::string name;
    std::string tokenHash;
};

std::int64_t createPlayer(Database& db, const std::string& name, const std::string& tokenHash);
std::optional<Player> findPlayer(Database& db, std::int64_t id);
bool renamePlayer(Database& db, std::int64_t id, const std::string& name);
bool deletePlayer(Database& db, std::int64_t id);

bool ticketTaken(Database& db, const std::string& ticketId);

struct NewGame {
    std::int64_t player = 0;
    std::string ticketId;
    int mode = 0;
    bool daily = false;
    std::string day;
    std::uint64_t seed = 0;
    std::int32_t score = 0;
    double seconds = 0.0;
    std::int32_t answers = 0;
    std::optional<std::int32_t> medianAnswerMs;
    std::optional<std::string> review;
    const std::string* replay = nullptr;
};
enum class Recorded { Stored, PlayerGone, TicketUsed };
// Stored: {"game", "score", "best", "ranks"} as POST /v1/games answers.
Recorded recordGame(Database& db, const NewGame& game, Json& answer);

// GET /v1/boards/{mode}/{period}; `me` the signed-in player, if any.
Json board(Database& db, int mode, Board board, int limit, std::optional<std::int64_t> me, bool around);
// GET /v1/games/{id}; none when there is no such game.
std::optional<Json> game(Database& db, std::int64_t id);
// The games marked for a person to look at, newest first.
Json reviews(Database& db, int limit);

}  // namespace leaderboard

}  // namespace quibbix::server
