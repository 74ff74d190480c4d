#include "server/Leaderboard.h"

#include <algorithm>

#include "server/Ticket.h"

namespace quibbix::server::leaderboard {

namespace {

std::string number(std::int64_t value) {
    return std::to_string(value);
}

Json rankOrNull(const Rows& rows, int row, int column) {
    return rows.isNull(row, column) ? Json() : Json(rows.integer(row, column));
}

// Entries as the board shows them: rank, name, score.
Json entriesOf(const Rows& rows) {
    Json out = Json::array();
    for (int i = 0; i < rows.count(); ++i) {
        out.push_back({{"rank", rows.integer(i, 0)}, {"name", rows.text(i, 1)}, {"score", rows.integer(i, 2)}});
    }
    return out;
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
    return rows.integer(0, 0);
}

std::optional<Player> findPlayer(Database& db, std::int64_t id) {
    const Rows rows = db.run("SELECT name, encode(token_hash, 'hex') FROM players WHERE id = $1", {number(id)});
    if (rows.count() == 0) {
        return std::nullopt;
    }
    Player player;
    player.id = id;
    player.name = rows.text(0, 0);
    const std::string hexHash = rows.text(0, 1);
    for (std::size_t i = 0; i + 1 < hexHash.size(); i += 2) {
        player.tokenHash += static_cast<char>(std::stoi(hexHash.substr(i, 2), nullptr, 16));
    }
    return player;
}

bool renamePlayer(Database& db, std::int64_t id, const std::string& name) {
    return db.run("UPDATE players SET name = $2 WHERE id = $1 RETURNING id", {number(id), name}).count() == 1;
}

bool deletePlayer(Database& db, std::int64_t id) {
    const Rows rows = db.run("SELECT delete_player($1)", {number(id)});
    return rows.boolean(0, 0);
}

bool ticketTaken(Database& db, const std::string& ticketId) {
    return db.run("SELECT 1 FROM games WHERE ticket = $1::bytea", {byteaText(ticketId)}).count() != 0;
}

Recorded recordGame(Database& db, const NewGame& game, Json& answer) {
    const Rows rows = db.run(
        "SELECT game, best, rank_all, rank_week, rank_day, rank_daily FROM record_game($1, $2::bytea, $3, $4, "
        "$5::date, $6, $7, $8, $9, $10, $11, $12)",
        {number(game.player), byteaText(game.ticketId), number(game.mode), game.daily ? "true" : "false", game.day,
         std::to_string(static_cast<std::int64_t>(game.seed)), number(game.score), std::to_string(game.seconds),
         number(game.answers),
         game.medianAnswerMs ? Parameter(number(*game.medianAnswerMs)) : std::nullopt, game.review, *game.replay});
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

Json board(Database& db, int mode, Board which, int limit, std::optional<std::int64_t> me, bool around) {
    const std::string boardNumber = number(static_cast<int>(which));
    const std::string modeNumber = number(mode);
    const Rows head = db.run(
        "SELECT board_period($1::smallint, now()), "
        "(SELECT COALESCE(SUM(players), 0) FROM score_counts WHERE board = $1 AND mode = $2 "
        "   AND period = board_period($1::smallint, now())), "
        "CASE $1::smallint WHEN 0 THEN NULL "
        "  WHEN 1 THEN to_char(board_period($1::smallint, now()) + 7, 'YYYY-MM-DD\"T00:00:00Z\"') "
        "  ELSE to_char(board_period($1::smallint, now()) + 1, 'YYYY-MM-DD\"T00:00:00Z\"') END",
        {boardNumber, modeNumber});
    const std::string period = head.text(0, 0);
    Json out;
    out["players"] = head.integer(0, 1);
    out["next_reset"] = head.isNull(0, 2) ? Json() : Json(head.text(0, 2));
    const Rows top = db.run(
        "SELECT board_rank(e.board, e.mode, e.period, e.score), p.name, e.score FROM entries e "
        "JOIN players p ON p.id = e.player_id WHERE e.board = $1 AND e.mode = $2 AND e.period = $3::date "
        "ORDER BY (-e.score), e.achieved, e.player_id LIMIT $4",
        {boardNumber, modeNumber, period, number(limit)});
    out["entries"] = entriesOf(top);
    out["me"] = nullptr;
    out["around"] = Json::array();
    if (!me) {
        return out;
    }
    const Rows mine = db.run(
        "SELECT board_rank(e.board, e.mode, e.period, e.score), p.name, e.score, e.achieved::text FROM entries e "
        "JOIN players p ON p.id = e.player_id "
        "WHERE e.board = $1 AND e.mode = $2 AND e.period = $3::date AND e.player_id = $4",
        {boardNumber, modeNumber, period, number(*me)});
    if (mine.count() == 0) {
        return out;
    }
    out["me"] = entriesOf(mine)[0];
    if (!around) {
        return out;
    }
    constexpr int kAround = 5;
    const std::string score = number(-mine.integer(0, 2));
    const std::string achieved = mine.text(0, 3);
    const Rows above = db.run(
        "SELECT board_rank(e.board, e.mode, e.period, e.score), p.name, e.score FROM entries e "
        "JOIN players p ON p.id = e.player_id WHERE e.board = $1 AND e.mode = $2 AND e.period = $3::date "
        "AND ((-e.score), e.achieved, e.player_id) < ($4::integer, $5::timestamptz, $6::bigint) "
        "ORDER BY (-e.score) DESC, e.achieved DESC, e.player_id DESC LIMIT $7",
        {boardNumber, modeNumber, period, score, achieved, number(*me), number(kAround)});
    const Rows below = db.run(
        "SELECT board_rank(e.board, e.mode, e.period, e.score), p.name, e.score FROM entries e "
        "JOIN players p ON p.id = e.player_id WHERE e.board = $1 AND e.mode = $2 AND e.period = $3::date "
        "AND ((-e.score), e.achieved, e.player_id) > ($4::integer, $5::timestamptz, $6::bigint) "
        "ORDER BY (-e.score), e.achieved, e.player_id LIMIT $7",
        {boardNumber, modeNumber, period, score, achieved, number(*me), number(kAround)});
    Json list = entriesOf(above);
    std::reverse(list.begin(), list.end());
    list.push_back(out["me"]);
    for (auto& entry : entriesOf(below)) {
        list.push_back(std::move(entry));
    }
    out["around"] = std::move(list);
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
