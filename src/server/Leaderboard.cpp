/*
 * Turns the server's questions about players, games and boards into single SQL statements and
 * their rows into C++ values or JSON. The functions keep no state: the caller passes the
 * connection, and failures of the database pass through as the exceptions run() throws. Ordinary
 * outcomes, such as a missing player or a used ticket, come back as return values instead. Storing
 * a game, building a board and deleting a player are left to functions in the database, so the
 * column order and special values read here must match what those return.
 */
#include "server/Leaderboard.h"

#include "server/Ticket.h"

namespace quibbix::server::leaderboard {

namespace {

std::string number(std::int64_t value) {
    return std::to_string(value);
}

// Keeps an SQL NULL as JSON null; reading it with integer() would turn it into 0.
Json rankOrNull(const Rows& rows, int row, int column) {
    return rows.isNull(row, column) ? Json() : Json(rows.integer(row, column));
}

}  // namespace

std::optional<Board> boardNamed(const std::string& period) {
    if (period == "all") {
        return Board::All;
    }
    if (period == "week") {
        return Board::Week;
    }
    if (period == "day") {
        return Board::Day;
    }
    if (period == "daily") {
        return Board::Daily;
    }
    return std::nullopt;
}

std::int64_t createPlayer(Database& db, const std::string& name, const std::string& tokenHash) {
    const Rows rows = db.run("INSERT INTO players (name, token_hash) VALUES ($1, $2::bytea) RETURNING id",
                             {name, byteaText(tokenHash)});
    // An insert that succeeds returns exactly one row, and one that fails has thrown in run(), so
    // row 0 is there.
    return rows.integer(0, 0);
}

std::optional<Player> findPlayer(Database& db, std::int64_t id) {
    // encode() fixes the format to plain hex digits, whatever the session's bytea_output setting
    // is.
    const Rows rows = db.run("SELECT name, encode(token_hash, 'hex') FROM players WHERE id = $1", {number(id)});
    if (rows.count() == 0) {
        return std::nullopt;
    }
    Player player;
    player.id = id;
    player.name = rows.text(0, 0);
    const std::string hexHash = rows.text(0, 1);
    // Two digits make one byte: "ff0a" gives 0xFF at i = 0 and 0x0A at i = 2. A 32-byte hash
    // arrives as 64 digits and ends up raw, the form sha256() returns, so the two can be compared
    // directly.
    for (std::size_t i = 0; i + 1 < hexHash.size(); i += 2) {
        player.tokenHash += static_cast<char>(std::stoi(hexHash.substr(i, 2), nullptr, 16));
    }
    return player;
}

bool renamePlayer(Database& db, std::int64_t id, const std::string& name) {
    // RETURNING makes the update answer with a row for the player it changed, so a count of 0
    // means that the id no longer exists.
    return db.run("UPDATE players SET name = $2 WHERE id = $1 RETURNING id", {number(id), name}).count() == 1;
}

bool deletePlayer(Database& db, std::int64_t id) {
    const Rows rows = db.run("SELECT delete_player($1)", {number(id)});
    return rows.boolean(0, 0);
}

bool ticketTaken(Database& db, const std::string& ticketId) {
    // This answer can be out of date by the time the game is stored. recordGame() reports a used
    // ticket itself, and its answer is the one that counts.
    return db.run("SELECT 1 FROM games WHERE ticket = $1::bytea", {byteaText(ticketId)}).count() != 0;
}

// The caller must set game.replay, which is null by default and is dereferenced here. `answer` is
// written only when the result is Stored.
Recorded recordGame(Database& db, const NewGame& game, Json& answer) {
    const Rows rows = db.run(
        "SELECT game, best, rank_all, rank_week, rank_day, rank_daily FROM record_game($1, $2::bytea, $3, $4, "
        "$5::date, $6, $7, $8, $9, $10, $11, $12)",
        {number(game.player), byteaText(game.ticketId), number(game.mode), game.daily ? "true" : "false", game.day,
         std::to_string(static_cast<std::int64_t>(game.seed)), number(game.score), std::to_string(game.seconds),
         number(game.answers),
         game.medianAnswerMs ? Parameter(number(*game.medianAnswerMs)) : std::nullopt, game.review, *game.replay});
    // record_game tells its outcomes apart through the game id: NULL for a player who is gone, a
    // negative number for a used ticket, otherwise the id of the new game. The NULL test must come
    // first, as integer() would read NULL as 0 and the game would pass for stored.
    if (rows.isNull(0, 0)) {
        return Recorded::PlayerGone;
    }
    if (rows.integer(0, 0) < 0) {
        return Recorded::TicketUsed;
    }
    answer = {{"game", rows.integer(0, 0)},
              {"score", game.score},
              {"best", rows.boolean(0, 1)},
              {"ranks",
               {{"all", rankOrNull(rows, 0, 2)},
                {"week", rankOrNull(rows, 0, 3)},
                {"day", rankOrNull(rows, 0, 4)},
                {"daily", rankOrNull(rows, 0, 5)}}}};
    return Recorded::Stored;
}

// One statement, one round trip: board_page (migration 002) gives the
// head row, the top, and the rows around the player.
constexpr const char* kBoardSql =
    "SELECT part, rank, name, score FROM board_page($1::smallint, $2::smallint, $3::integer, $4::bigint, "
    "$5::boolean)";

Json board(Database& db, int mode, Board which, int limit, std::optional<std::int64_t> me, bool around) {
    // The enum's number goes to the database as it is, so renumbering Board would change which
    // board is read.
    const Rows rows = db.run(kBoardSql, {number(static_cast<int>(which)), number(mode), number(limit),
                                         me ? Parameter(number(*me)) : std::nullopt, around ? "true" : "false"});
    Json out;
    // Row 0 is the head row and uses the columns differently: `rank` holds the number of players
    // and `name` the next reset, NULL where there is none. It is read without a count check, so
    // board_page must return it for an empty board too.
    out["players"] = rows.integer(0, 1);
    out["next_reset"] = rows.isNull(0, 2) ? Json() : Json(rows.text(0, 2));
    out["entries"] = Json::array();
    out["me"] = nullptr;
    out["around"] = Json::array();
    // From row 1 on, `part` says where a row belongs. Part 1 goes to the top list, and part 3 is
    // the player's own row, which also joins `around` in its place among the neighbours. With rows
    // of parts 1, 1, 2, 3, 2 and `around` set, `entries` gets two and `around` gets three.
    for (int i = 1; i < rows.count(); ++i) {
        const auto part = rows.integer(i, 0);
        Json entry = {{"rank", rows.integer(i, 1)}, {"name", rows.text(i, 2)}, {"score", rows.integer(i, 3)}};
        if (part == 1) {
            out["entries"].push_back(std::move(entry));
            continue;
        }
        if (part == 3) {
            // Copied, not moved, because the same entry may still go into `around` below.
            out["me"] = entry;
        }
        if (around) {
            out["around"].push_back(std::move(entry));
        }
    }
    return out;
}

std::optional<Json> game(Database& db, std::int64_t id) {
    const Rows rows = db.run(
        "SELECT p.name, g.score, g.mode, to_char(g.played AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), "
        "g.daily, g.seconds, g.replay FROM games g JOIN players p ON p.id = g.player_id WHERE g.id = $1",
        {number(id)});
    if (rows.count() == 0) {
        return std::nullopt;
    }
    return Json{{"game", id},
                {"name", rows.text(0, 0)},
                {"score", rows.integer(0, 1)},
                {"mode", modeName(static_cast<int>(rows.integer(0, 2)))},
                {"time", rows.text(0, 3)},
                {"daily", rows.boolean(0, 4)},
                {"seconds", std::stod(rows.text(0, 5))},
                {"replay", rows.text(0, 6)}};
}

Json reviews(Database& db, int limit) {
    const Rows rows = db.run(
        "SELECT g.id, g.player_id, p.name, g.mode, g.score, g.answers, g.median_answer_ms, "
        "to_char(g.played AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), g.review "
        "FROM games g JOIN players p ON p.id = g.player_id WHERE g.review IS NOT NULL ORDER BY g.id DESC LIMIT $1",
        {number(limit)});
    // Starting from an array makes an empty list come out as [] and not as null.
    Json out = Json::array();
    for (int i = 0; i < rows.count(); ++i) {
        out.push_back({{"game", rows.integer(i, 0)},
                       {"player", rows.integer(i, 1)},
                       {"name", rows.text(i, 2)},
                       {"mode", modeName(static_cast<int>(rows.integer(i, 3)))},
                       {"score", rows.integer(i, 4)},
                       {"answers", rows.integer(i, 5)},
                       {"median_answer_ms", rows.isNull(i, 6) ? Json() : Json(rows.integer(i, 6))},
                       {"time", rows.text(i, 7)},
                       {"review", rows.text(i, 8)}});
    }
    return out;
}

}  // namespace quibbix::server::leaderboard
