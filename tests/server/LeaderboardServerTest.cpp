// The leaderboard server against a real PostgreSQL of the test's own, the
// real executable on loopback, and games really played on its tickets.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <libpq-fe.h>

#include "server/Clock.h"
#include "server/Crypto.h"
#include "server/Ticket.h"
#include "support/LeaderboardFixture.h"

namespace quibbix::test {
namespace {

// Limits far above what a test sends from its one address.
const std::vector<std::string> kRoomy = {"--address-rate", "100000", "--address-burst", "100000",
                                         "--player-rate", "100000", "--player-burst", "100000",
                                         "--new-player-rate", "100000", "--new-player-burst", "100000"};

// Reads the database directly, past the server, on a connection of its own per call. Values come
// back as text, and an SQL NULL as an empty string. A failed statement has no tuples, so it
// returns no rows and fails the test. The status and message are read before PQclear and PQfinish
// free them.
std::vector<std::vector<std::string>> query(const std::string& conninfo, const char* sql) {
    PGconn* connection = PQconnectdb(conninfo.c_str());
    PGresult* result = PQexec(connection, sql);
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < PQntuples(result); ++r) {
        rows.emplace_back();
        for (int c = 0; c < PQnfields(result); ++c) {
            rows.back().push_back(PQgetvalue(result, r, c));
        }
    }
    EXPECT_TRUE(PQresultStatus(result) == PGRES_TUPLES_OK) << PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
    return rows;
}

// Takes the first column of the first row. No rows give -1, so a failed query cannot pass for a
// count of 0.
long count(const std::string& conninfo, const char* sql) {
    const auto rows = query(conninfo, sql);
    return rows.empty() ? -1 : std::stol(rows[0][0]);
}

// Every board's counts agree with its entries, and each entry holds its
// player's best game of the period: nothing is half stored.
void expectBoardsWhole(const std::string& conninfo) {
    // The full join keeps scores that stand on one side only, and IS DISTINCT FROM counts a NULL
    // as a difference where <> would drop the row. Three entries at a score whose count says 2
    // give one row here, and so do three entries with no count at all. Counts of 0 are left out
    // first, as they have no entries to match.
    EXPECT_EQ(count(conninfo,
                    "SELECT count(*) FROM (SELECT board, mode, period, score, count(*) AS n FROM entries "
                    "GROUP BY 1, 2, 3, 4) e FULL JOIN (SELECT * FROM score_counts WHERE players <> 0) c "
                    "USING (board, mode, period, score) WHERE e.n IS DISTINCT FROM c.players"),
              0);
    // Board 0 has no time limit in this comparison: its entry must equal the maximum over all
    // stored games of that player and mode.
    EXPECT_EQ(count(conninfo,
                    "SELECT count(*) FROM entries e WHERE e.board = 0 AND e.score <> "
                    "(SELECT max(score) FROM games g WHERE g.player_id = e.player_id AND g.mode = e.mode)"),
              0);
    // The other direction: a stored game whose player has no entry in its mode would mean that the
    // game was saved without its board.
    EXPECT_EQ(count(conninfo,
                    "SELECT count(*) FROM games g WHERE NOT EXISTS (SELECT 1 FROM entries e "
                    "WHERE e.board = 0 AND e.player_id = g.player_id AND e.mode = g.mode)"),
              0);
}

// Sets up the database but no server, because tests differ in the options and in the number of
// servers they start. The servers are locals of the tests and so are gone before the cluster.
class LeaderboardServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cluster.running());
        conninfo = cluster.createDatabase("boards");
    }

    // Servers started in one test share the database and the folder with the signing key, so each
    // accepts the other's tickets. A failed start is recorded with EXPECT, since ASSERT cannot be
    // used in a function that returns a value; the caller still gets the object.
    std::unique_ptr<ServerProcess> startServer(const std::vector<std::string>& extra = kRoomy) {
        auto server = std::make_unique<ServerProcess>(conninfo, data.path() / "server", extra);
        EXPECT_TRUE(server->start()) << server->errors();
        return server;
    }

    PostgresCluster cluster;
    TempDir data;
    std::string conninfo;
};

// The games are prepared first, then the cases run in order over one connection, then the database
// is checked, and last the unspoilt originals are sent. A new case that stores a game changes the
// counts after the loop.
TEST_F(LeaderboardServerTest, TamperedSubmissionsAreRefusedAndNothingStored) {
    auto server = startServer();
    httplib::Client http("127.0.0.1", server->port());
    const Json ann = createPlayer(http, "Ann");
    const Json bob = createPlayer(http, "Bob");

    struct Case {
        const char* what;
        int status;
        const char* reason;
        std::function<Answer()> send;
    };
    // Each case plays its own game on its own ticket, then spoils one thing.
    const auto game = [&](int rights) { return playTicketGame(getTicket(http, ann, "answer"), rights); };
    const auto withReplay = [](Json body, const std::function<void(std::vector<Json>&)>& edit) {
        std::vector<Json> lines;
        std::istringstream in(body["replay"].get<std::string>());
        for (std::string text; std::getline(in, text);) {
            lines.push_back(Json::parse(text));
        }
        edit(lines);
        std::string replay;
        for (const auto& line : lines) {
            replay += line.dump() + "\n";
        }
        body["replay"] = replay;
        return body;
    };
    // The games are all played before any case is sent, so their waiting times overlap and one
    // wait further down serves them together.
    auto seed = game(2);
    auto mode = game(2);
    auto version = game(2);
    auto edited = game(2);
    auto cut = game(2);
    auto foreign = game(2);
    auto endless = game(1);
    auto setter = game(1);
    auto early = game(1);  // sent before it could have been played
    auto reused = game(3);
    auto twice = game(3);
    // The server's own key lets the test sign a ticket the server takes for its own, which leaves
    // the expiry as the reason to refuse it. Read as binary, since the key is raw bytes.
    const std::string annKey = [&] {
        std::ifstream in(data.path() / "server" / "signing.key", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    server::Ticket stale;
    stale.id = server::randomBytes(16);
    stale.player = ann["player"];
    stale.mode = "answer";
    stale.version = QUIBBIX_VERSION;
    stale.day = server::utcDay(server::nowMs());
    // Issued 100,000,000 ms ago, nearly 28 hours, and expired one second ago.
    stale.issuedMs = server::nowMs() - 100000000;
    stale.expiresMs = server::nowMs() - 1000;
    Json expired = game(2).body;
    expired["ticket"] = server::signTicket(stale, annKey);

    // Must be sent before the wait below, after which the game would no longer be early. The
    // answer is kept for its case in the table.
    const Answer tooEarly = post(http, "/v1/games", early.body.dump(), bearer(ann));
    waitOutGame(twice);

    std::vector<Answer> together(2);
    const std::vector<Case> cases = {
        {"another seed", 422, "seed", [&] {
             // Read as a 64-bit unsigned number, so that adding 1 gives exactly the neighbouring
             // seed.
             return post(http, "/v1/games", withReplay(seed.body, [](auto& l) { l[0]["seed"] = l[0]["seed"].template get<std::uint64_t>() + 1; }).dump(), bearer(ann));
         }},
        {"another mode", 422, "plays truefalse", [&] {
             return post(http, "/v1/games", withReplay(mode.body, [](auto& l) { l[0]["prefs"]["GAMETYPE"] = "TrueFalseGameType"; }).dump(), bearer(ann));
         }},
        {"another version", 422, "version", [&] {
             return post(http, "/v1/games", withReplay(version.body, [](auto& l) { l[0]["version"] = "0.0.1"; }).dump(), bearer(ann));
         }},
        {"an edited input line", 422, "gives a score", [&] {
             // The first right answer's press moved to the next button.
             return post(http, "/v1/games", withReplay(edited.body, [](auto& l) {
                 // Stops at the first press it changes, so a single answer differs and the rest of
                 // the replay stays as played. "onAnsButton" has 11 letters, so at + 11 is where
                 // the button's word begins: "onAnsButtonOneClick" becomes "onAnsButtonTwoClick".
                 // The replay still runs, but no longer gives the score sent with it.
                 for (auto& line : l) {
                     std::string command = line.value("command", "");
                     for (const auto& [from, to] : {std::pair{"One", "Two"}, {"Two", "Three"}, {"Three", "One"}}) {
                         if (const auto at = command.find(std::string("onAnsButton") + from); at != std::string::npos) {
                             line["command"] = command.replace(at + 11, std::string(from).size(), to);
                             return;
                         }
                     }
                 }
             }).dump(), bearer(ann));
         }},
        {"a replay cut mid-line", 422, "ends in a cut line", [&] {
             Json body = cut.body;
             std::string replay = body["replay"];
             // Five bytes off the end take the closing brace of the last line with them, so that
             // line is no longer whole JSON.
             body["replay"] = replay.substr(0, replay.size() - 5);
             return post(http, "/v1/games", body.dump(), bearer(ann));
         }},
        {"a command that is not an input", 422, "not a player's input", [&] {
             return post(http, "/v1/games", withReplay(setter.body, [](auto& l) {
                 // The control protocol knows "set", but a player cannot do it. It goes in behind
                 // the first two lines, so the header stays where the server looks for it.
                 l.insert(l.begin() + 2, Json{{"frame", 30}, {"command", "set GamePlayScript.currentScore 99"}});
             }).dump(), bearer(ann));
         }},
        {"a game that never ends", 422, "does not end", [&] {
             // Cut before the first answer: the first question has no timer bar.
             return post(http, "/v1/games", withReplay(endless.body, [](auto& l) { l.resize(4); }).dump(), bearer(ann));
         }},
        {"a reused ticket", 409, "used", [&] {
             // The first use has to succeed, or the second would not be a reuse. This is one of
             // the two games the test stores.
             EXPECT_EQ(post(http, "/v1/games", reused.body.dump(), bearer(ann)).status, 201);
             return post(http, "/v1/games", reused.body.dump(), bearer(ann));
         }},
        {"two uses at once", 409, "used", [&] {
             // Each thread has a connection of its own, so that the two requests can be under way
             // at the same moment.
             std::thread first([&] {
                 httplib::Client own("127.0.0.1", server->port());
                 together[0] = post(own, "/v1/games", twice.body.dump(), bearer(ann));
             });
             std::thread second([&] {
                 httplib::Client own("127.0.0.1", server->port());
                 together[1] = post(own, "/v1/games", twice.body.dump(), bearer(ann));
             });
             first.join();
             second.join();
             EXPECT_TRUE(together[0].status == 201 || together[1].status == 201);
             // Returns the answer that did not win. For 201 and 409 that is the 409, in either
             // order. If both were 201 it would be a 201, and the check against 409 would fail.
             return together[0].status == 201 ? together[1] : together[0];
         }},
        {"an expired ticket", 403, "expired", [&] { return post(http, "/v1/games", expired.dump(), bearer(ann)); }},
        {"an unknown ticket", 403, "not one this server gave", [&] {
             Json body = foreign.body;
             // One more character is enough: the text is no longer what the server signed.
             body["ticket"] = body["ticket"].get<std::string>() + "A";
             return post(http, "/v1/games", body.dump(), bearer(ann));
         }},
        {"another player's ticket", 403, "another player's", [&] { return post(http, "/v1/games", foreign.body.dump(), bearer(bob)); }},
        {"a too early return", 422, "came back", [&] { return tooEarly; }},
        {"an oversize body", 413, "larger", [&] {
             Json body = foreign.body;
             // 2 << 20 is 2,097,152 spaces. The size is the reason for the refusal, ahead of the
             // blank replay.
             body["replay"] = std::string(2U << 20U, ' ');
             return post(http, "/v1/games", body.dump(), bearer(ann));
         }},
        {"malformed JSON", 400, "not JSON", [&] { return post(http, "/v1/games", "{\"ticket\":", bearer(ann)); }},
        // Half a megabyte of brackets took the server down through its stack.
        {"JSON nested half a million deep", 400, "nested deeper", [&] {
             // The brackets are balanced, so the depth is what is wrong. The body is about a
             // million bytes, half of the oversize one above, and is expected to be refused for
             // its nesting, not its length.
             const std::size_t depth = 500000;
             return post(http, "/v1/games", "{\"ticket\":" + std::string(depth, '[') + std::string(depth, ']') + "}",
                         bearer(ann));
         }},
        {"no token", 401, "no token", [&] { return post(http, "/v1/games", foreign.body.dump()); }},
        {"a wrong token", 401, "not a player's", [&] {
             Json wrong = ann;
             // A token is the player's id, a dot and a secret. Here the id is Ann's and the secret
             // is random.
             wrong["token"] = ann["player"].dump() + "." + server::base64Url(server::randomBytes(32));
             return post(http, "/v1/games", foreign.body.dump(), bearer(wrong));
         }},
        {"another player's id before a token", 401, "not a player's", [&] {
             Json wrong = ann;
             const std::string token = bob["token"];
             // Ann's id before Bob's secret, the dot included in what substr keeps. A secret that
             // belongs to some player is not enough: it must belong to the one named.
             wrong["token"] = ann["player"].dump() + token.substr(token.find('.'));
             return post(http, "/v1/games", foreign.body.dump(), bearer(wrong));
         }},
    };
    for (const auto& [what, status, reason, send] : cases) {
        const Answer answer = send();
        EXPECT_EQ(answer.status, status) << what << ": " << answer.body;
        // The reason is checked along with the status, because many cases share 422 and a refusal
        // for another cause would otherwise pass.
        EXPECT_NE(answer.body.value("error", "").find(reason), std::string::npos) << what << ": " << answer.body;
    }
    // Only the two good first uses are stored, and the boards hold only them.
    EXPECT_EQ(count(conninfo, "SELECT count(*) FROM games"), 2);
    // Two games but one entry, since both are Ann's and in the same mode.
    EXPECT_EQ(count(conninfo, "SELECT count(*) FROM entries WHERE board = 0"), 1);
    const Answer board = get(http, "/v1/boards/answer/all?around=me", bearer(ann));
    EXPECT_EQ(board.body["players"], 1);
    EXPECT_EQ(board.body["me"]["score"], reused.score);
    expectBoardsWhole(conninfo);
    // The untouched games are good: each passes once its spoilt copy failed.
    for (auto* good : {&seed, &mode, &version, &edited, &cut, &setter, &endless}) {
        // A 201 also shows that a refused submission leaves its ticket unused; if it were spent,
        // the answer here would be 409.
        EXPECT_EQ(post(http, "/v1/games", good->body.dump(), bearer(ann)).status, 201);
    }
}

TEST_F(LeaderboardServerTest, RanksMatchCountingForAThousandPlayersWithTies) {
    auto server = startServer();
    httplib::Client http("127.0.0.1", server->port());
    constexpr int kPlayers = 1000;
    // Players and games stored through the server's own statement, so the
    // board has a thousand players without a thousand replays.
    std::mt19937 random(22);
    // Player id to score: the test's own copy of the board, against which the server's ranks are
    // counted.
    std::map<long, int> scores;
    PGconn* connection = PQconnectdb(conninfo.c_str());
    std::vector<Json> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(createPlayer(http, "P" + std::to_string(i)));
        const long id = players.back()["player"];
        const int score = static_cast<int>(random() % 60);  // about 17 players a score
        scores[id] = score;
        const std::string idText = std::to_string(id);
        // PostgreSQL's hex form for a bytea, \x and then two digits a byte. The bytes are random,
        // so the stored games do not share a ticket.
        const std::string ticket = "\\x" + server::hex(server::randomBytes(16));
        const std::string scoreText = std::to_string(score);
        // The pointers lead into the strings above, which must live until PQexecParams has
        // returned.
        const char* values[] = {idText.c_str(), ticket.c_str(), scoreText.c_str()};
        PGresult* result = PQexecParams(connection,
                                        "SELECT game FROM record_game($1, $2::bytea, 0::smallint, false, "
                                        "CURRENT_DATE, 1, $3, 1.0, 1, 1000, NULL, '')",
                                        3, nullptr, values, nullptr, nullptr, 0);
        ASSERT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(connection);
        PQclear(result);
    }
    PQfinish(connection);
    // A rank is one more than the number of players with a higher score, so ties share a rank and
    // the next one skips: scores 59, 59, 58 have ranks 1, 1, 3.
    const auto counted = [&](int score) {
        return 1 + std::count_if(scores.begin(), scores.end(), [score](const auto& s) { return s.second > score; });
    };
    // The games are all recorded with today's date, so the three periods must show the same
    // players and ranks.
    for (const char* period : {"all", "week", "day"}) {
        const Answer top = get(http, std::string("/v1/boards/answer/") + period + "?limit=100");
        ASSERT_EQ(top.status, 200) << top.body;
        EXPECT_EQ(top.body["players"], kPlayers);
        ASSERT_EQ(top.body["entries"].size(), 100U);
        // Above the highest possible score, 59, so the first entry passes the check for falling
        // scores.
        int previous = 1000;
        for (const auto& entry : top.body["entries"]) {
            EXPECT_LE(entry["score"].get<int>(), previous);
            previous = entry["score"];
            EXPECT_EQ(entry["rank"], counted(previous)) << entry;
        }
    }
    for (const auto& player : players) {
        // Asks as each of the thousand players, so ranks far below the hundred entries of a page
        // are checked as well.
        const Answer mine = get(http, "/v1/boards/answer/all?around=me", bearer(player));
        ASSERT_EQ(mine.status, 200);
        const int score = scores[player["player"].get<long>()];
        EXPECT_EQ(mine.body["me"]["score"], score);
        EXPECT_EQ(mine.body["me"]["rank"], counted(score)) << player["name"];
        for (const auto& near : mine.body["around"]) {
            EXPECT_EQ(near["rank"], counted(near["score"])) << near;
        }
    }
    // The games were stored in one mode; another mode's board must not count them.
    EXPECT_EQ(get(http, "/v1/boards/fill/all").body["players"], 0);
}

TEST_F(LeaderboardServerTest, ShortPagesAndAroundMeFollowTheBoardsOrder) {
    auto server = startServer();
    httplib::Client http("127.0.0.1", server->port());
    constexpr int kPlayers = 60;
    std::mt19937 random(7);
    std::vector<Json> players;
    std::vector<std::pair<int, std::string>> stored;  // score, name, in the order stored
    PGconn* connection = PQconnectdb(conninfo.c_str());
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(createPlayer(http, "Q" + std::to_string(i)));
        // Sixty players on eight scores, about seven or eight to a score, so that most neighbours
        // on the board are ties and their order matters.
        const int score = static_cast<int>(random() % 8);  // many ties
        stored.emplace_back(score, players.back()["name"].get<std::string>());
        const std::string idText = std::to_string(players.back()["player"].get<long>());
        const std::string ticket = "\\x" + server::hex(server::randomBytes(16));
        const std::string scoreText = std::to_string(score);
        const char* values[] = {idText.c_str(), ticket.c_str(), scoreText.c_str()};
        PGresult* result = PQexecParams(connection,
                                        "SELECT game FROM record_game($1, $2::bytea, 0::smallint, false, "
                                        "CURRENT_DATE, 1, $3, 1.0, 1, 1000, NULL, '')",
                                        3, nullptr, values, nullptr, nullptr, 0);
        ASSERT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(connection);
        PQclear(result);
    }
    PQfinish(connection);
    // Best first; of equal scores the earlier game first.
    std::vector<std::string> order;
    auto sorted = stored;
    // Has to be the stable sort: it keeps players of equal score in the order they were stored,
    // which is the board's rule for ties. std::sort does not promise that.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [score, name] : sorted) {
        order.push_back(name);
    }
    const auto names = [](const Json& entries) {
        std::vector<std::string> out;
        for (const auto& entry : entries) {
            out.push_back(entry["name"]);
        }
        return out;
    };
    // The smallest page, one that is likely to end inside a tie, one short of the whole board,
    // exactly the board, and more than there is. The last gives 60 entries and no error.
    for (const int limit : {1, 7, 59, 60, 100}) {
        const Answer page = get(http, "/v1/boards/answer/all?limit=" + std::to_string(limit));
        ASSERT_EQ(page.status, 200) << page.body;
        const auto expected = std::vector<std::string>(order.begin(), order.begin() + std::min(limit, kPlayers));
        EXPECT_EQ(names(page.body["entries"]), expected) << "limit " << limit;
    }
    for (const auto& player : players) {
        const Answer mine = get(http, "/v1/boards/answer/all?around=me", bearer(player));
        ASSERT_EQ(mine.status, 200);
        const auto at = std::find(order.begin(), order.end(), player["name"].get<std::string>()) - order.begin();
        // Five places either way and the player between them, cut off at the ends of the board. At
        // index 30 that is 25 to 35, eleven names; at index 2 it is 0 to 7, eight names; at index
        // 59 it is 54 to 59, six names.
        const auto expected =
            std::vector<std::string>(order.begin() + std::max<long>(0, at - 5),
                                     order.begin() + std::min<long>(kPlayers, at + 6));
        EXPECT_EQ(names(mine.body["around"]), expected) << player["name"];
        EXPECT_EQ(mine.body["me"]["name"], player["name"]);
        // Signed in without around=me: the player's entry, nothing around it.
        const Answer plain = get(http, "/v1/boards/answer/all", bearer(player));
        EXPECT_EQ(plain.body["me"], mine.body["me"]);
        EXPECT_TRUE(plain.body["around"].empty());
    }
}

// What a client was told is stored must be there after the process was killed with no chance to
// finish its work. The games are played beforehand, so that the storm is submissions only.
TEST_F(LeaderboardServerTest, KilledInASubmissionStormKeepsEveryAcceptedGame) {
    auto server = startServer();
    constexpr int kGames = 160;
    std::vector<Json> bodies;
    std::vector<Json> players;
    {
        httplib::Client http("127.0.0.1", server->port());
        for (int i = 0; i < kGames; ++i) {
            // The names repeat after 40 players, so four players share a name and only their ids
            // tell them apart.
            players.push_back(createPlayer(http, "S" + std::to_string(i % 40)));
            bodies.push_back(playTicketGame(getTicket(http, players.back(), "answer"), i % 4).body);
        }
    }
    // Lets the games just played grow old enough to be accepted; sent too early they would be
    // refused with 422.
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    std::mutex mutex;
    std::map<long, int> accepted;  // game id: score
    std::atomic<int> next{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
        clients.emplace_back([&] {
            httplib::Client http("127.0.0.1", server->port());
            // The shared counter hands each game to exactly one thread, and a thread ends once it
            // draws 160 or more.
            for (int i = next++; i < kGames; i = next++) {
                const Answer answer = post(http, "/v1/games", bodies[i].dump(), bearer(players[i]));
                // Counts refusals and failed requests too, so the loop that waits for the kill
                // cannot hang on games that were not accepted.
                ++answered;
                if (answer.status == 201) {
                    std::lock_guard<std::mutex> lock(mutex);
                    accepted[answer.body["game"]] = answer.body["score"];
                }
            }
        });
    }
    // Kills after at least 53 of the 160 answers, with eight clients still sending.
    while (answered < kGames / 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server->kill(SIGKILL);
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_GT(accepted.size(), 0U);
    // Had all the games been accepted, the kill would have interrupted nothing and the test would
    // show nothing.
    EXPECT_LT(accepted.size(), static_cast<std::size_t>(kGames)) << "the kill came after the storm";
    auto again = startServer();
    httplib::Client http("127.0.0.1", again->port());
    for (const auto& [id, score] : accepted) {
        const Answer stored = get(http, "/v1/games/" + std::to_string(id));
        EXPECT_EQ(stored.status, 200) << "game " << id;
        EXPECT_EQ(stored.body["score"], score);
    }
    expectBoardsWhole(conninfo);
    // At least as many, not equal: a game can be stored while its answer is lost in the kill. The
    // other way round, accepted but not stored, is what the loop above rules out.
    EXPECT_GE(count(conninfo, "SELECT count(*) FROM games"), static_cast<long>(accepted.size()));
}

// Four clients keep asking while the database goes away and returns, with the server process left
// running throughout. During that time they may see 200 and 503 and nothing else.
TEST_F(LeaderboardServerTest, DatabaseStoppedGives503AndServiceComesBackByItself) {
    auto server = startServer();
    httplib::Client http("127.0.0.1", server->port());
    const Json ann = createPlayer(http, "Ann");
    std::atomic<bool> done{false};
    std::atomic<int> unavailable{0};
    std::atomic<int> other{0};
    // Written by the four threads under the mutex; it is read without it only after they have been
    // joined.
    std::string said;
    std::mutex mutex;
    std::vector<std::thread> load;
    for (int c = 0; c < 4; ++c) {
        load.emplace_back([&] {
            httplib::Client own("127.0.0.1", server->port());
            while (!done) {
                // Needs the database for the token as well as for the board, so it cannot be
                // answered while the cluster is down.
                const Answer answer = get(own, "/v1/boards/answer/all?around=me", bearer(ann));
                if (answer.status == 503) {
                    ++unavailable;
                    std::lock_guard<std::mutex> lock(mutex);
                    said = answer.body.value("error", "");
                } else if (answer.status != 200) {
                    ++other;
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cluster.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(get(http, "/v1/health").status, 503);
    cluster.start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Gives the server up to 20 s to reconnect. Running out of time only ends the loop; the checks
    // below then report it.
    while (get(http, "/v1/health").status != 200 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Has to come before the joins, as the threads ask until they see it.
    done = true;
    for (auto& thread : load) {
        thread.join();
    }
    EXPECT_GT(unavailable.load(), 0);
    EXPECT_EQ(other.load(), 0) << "only 200 and 503";
    EXPECT_NE(said.find("the database is not answering"), std::string::npos) << said;
    EXPECT_EQ(get(http, "/v1/health").status, 200);
    EXPECT_EQ(get(http, "/v1/boards/answer/all?around=me", bearer(ann)).status, 200);
    // Reading again is not enough: giving a ticket must work as well, and with the token Ann had
    // before the stop.
    EXPECT_EQ(post(http, "/v1/tickets", R"({"mode":"answer"})", bearer(ann)).status, 201);
}

// Neither server may hold anything the other needs: players and tickets made through one are used
// on the other, and both must then tell the same.
TEST_F(LeaderboardServerTest, TwoServersOnOneDatabaseShowTheSameBoards) {
    auto first = startServer();
    auto second = startServer();
    httplib::Client one("127.0.0.1", first->port());
    httplib::Client two("127.0.0.1", second->port());
    std::vector<Json> players;
    std::vector<Submission> games;
    for (int i = 0; i < 12; ++i) {
        httplib::Client& via = i % 2 == 0 ? one : two;
        players.push_back(createPlayer(via, "T" + std::to_string(i)));
        // A ticket from one server, its game sent to the other.
        games.push_back(playTicketGame(getTicket(via, players.back(), i % 3 == 0 ? "truefalse" : "answer"), i % 4));
    }
    // Waits for the last game played, which is also one of those with the most right answers; the
    // earlier ones have had longer.
    waitOutGame(games.back());
    for (int i = 0; i < 12; ++i) {
        // The opposite choice to the one above: a player made through `one` sends the game to
        // `two`, and the reverse.
        EXPECT_EQ(post(i % 2 == 0 ? two : one, "/v1/games", games[i].body.dump(), bearer(players[i])).status, 201);
    }
    for (const char* board : {"answer/all", "answer/week", "answer/day", "truefalse/all", "answer/daily"}) {
        const std::string path = std::string("/v1/boards/") + board + "?limit=100&around=me";
        // Asked as player 1, who plays answer, so the answer boards have an entry for `me` and
        // places around it to compare.
        const Answer a = get(one, path, bearer(players[1]));
        const Answer b = get(two, path, bearer(players[1]));
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, b.body) << board;
    }
    EXPECT_EQ(get(one, "/v1/boards/answer/all").body["players"], 8);
}

TEST_F(LeaderboardServerTest, DailyChallengeRenameAndDelete) {
    auto server = startServer();
    httplib::Client http("127.0.0.1", server->port());
    const Json ann = createPlayer(http, "Ann");
    const Json bob = createPlayer(http, "Bob");
    const Json annDaily = getTicket(http, ann, "answer", true);
    const Json bobDaily = getTicket(http, bob, "answer", true);
    EXPECT_EQ(annDaily["seed"], bobDaily["seed"]) << "one seed a day for everyone";
    // An ordinary ticket of the same player and mode has another seed, so the equality above is
    // due to the daily flag.
    EXPECT_NE(getTicket(http, ann, "answer")["seed"], annDaily["seed"]);
    const Submission first = playTicketGame(annDaily, 1);
    const Submission second = playTicketGame(getTicket(http, ann, "answer", true), 3);
    const Submission bobs = playTicketGame(bobDaily, 2);
    waitOutGame(bobs);
    // Sent before Bob's game and before her second, so it stands alone on the daily board and has
    // rank 1.
    const Answer one = post(http, "/v1/games", first.body.dump(), bearer(ann));
    ASSERT_EQ(one.status, 201) << one.body;
    EXPECT_EQ(one.body["ranks"]["daily"], 1);
    EXPECT_EQ(post(http, "/v1/games", second.body.dump(), bearer(ann)).status, 201);
    EXPECT_EQ(post(http, "/v1/games", bobs.body.dump(), bearer(bob)).status, 201);
    // The daily board counts Ann's first daily game; the others her best.
    const Answer daily = get(http, "/v1/boards/answer/daily?around=me", bearer(ann));
    EXPECT_EQ(daily.body["me"]["score"], first.score);
    // Bob's game with two right answers is ahead of her first with one. If her second, with three,
    // counted here, she would have rank 1.
    EXPECT_EQ(daily.body["me"]["rank"], 2);
    EXPECT_NE(daily.body["next_reset"], nullptr);
    EXPECT_EQ(get(http, "/v1/boards/answer/all?around=me", bearer(ann)).body["me"]["score"], second.score);
    EXPECT_EQ(get(http, "/v1/boards/answer/all").body["next_reset"], nullptr);

    const auto patch = [&](const Json& player, const std::string& body) {
        return http.Patch("/v1/players/me", bearer(player), body, "application/json")->status;
    };
    EXPECT_EQ(patch(ann, R"({"name":"Annie"})"), 200);
    // In the raw string the escape reaches the server as written, and its JSON parser turns it
    // into a NUL within the name.
    EXPECT_EQ(patch(ann, R"({"name":"A\u0000B"})"), 400);
    EXPECT_EQ(patch(ann, Json{{"name", std::string(30, 'x')}}.dump()), 400);
    EXPECT_EQ(get(http, "/v1/boards/answer/all").body["entries"][0]["name"], "Annie");
    const long game = one.body["game"];
    // The game was stored before the rename, yet shows the new name: the name follows the player
    // and is not fixed in the game.
    EXPECT_EQ(get(http, "/v1/games/" + std::to_string(game)).body["name"], "Annie");

    EXPECT_EQ(http.Delete("/v1/players/me", bearer(ann))->status, 204);
    // Deleting a player takes the games along, their public evidence too, and the boards below
    // close the gap: Bob moves up to rank 1 on each.
    EXPECT_EQ(get(http, "/v1/games/" + std::to_string(game)).status, 404);
    for (const char* board : {"all", "week", "day", "daily"}) {
        const Answer after = get(http, std::string("/v1/boards/answer/") + board);
        EXPECT_EQ(after.body["players"], 1) << board;
        EXPECT_EQ(after.body["entries"][0]["name"], "Bob") << board;
        EXPECT_EQ(after.body["entries"][0]["rank"], 1) << board;
    }
    // The token ends with its player: 401, the same status an unknown token gets.
    EXPECT_EQ(post(http, "/v1/tickets", R"({"mode":"answer"})", bearer(ann)).status, 401);
    expectBoardsWhole(conninfo);
    // Of the three games sent only Bob's is left.
    EXPECT_EQ(count(conninfo, "SELECT count(*) FROM games"), 1);
}

TEST_F(LeaderboardServerTest, AbuseIsBoundedAndFastAnswersMarkedForReview) {
    // Low limits, unlike the other tests, so the order of the steps matters: Ann is the first of
    // three new players, and the requests before the last loop must fit into the address's 40.
    auto server = startServer({"--address-rate", "1", "--address-burst", "40", "--new-player-burst", "3",
                               "--new-player-rate", "0.01"});
    httplib::Client http("127.0.0.1", server->port());
    const Json ann = createPlayer(http, "Ann");
    // Four answers in 100 ms each after the first: a bot's pace.
    const Submission quick = playTicketGame(getTicket(http, ann, "answer"), 4);
    waitOutGame(quick);
    const Answer stored = post(http, "/v1/games", quick.body.dump(), bearer(ann));
    ASSERT_EQ(stored.status, 201) << stored.body;
    EXPECT_EQ(get(http, "/v1/boards/answer/all").body["entries"][0]["score"], quick.score) << "kept and counted";
    const auto marks = query(conninfo, "SELECT id, review FROM games WHERE review IS NOT NULL");
    // A game played too fast is stored and ranked like another and only gets a mark in its row,
    // whose text gives a time in ms.
    ASSERT_EQ(marks.size(), 1U);
    EXPECT_NE(marks[0][1].find("ms"), std::string::npos);

    httplib::Headers many;
    // A hundred extra headers pass the server's limit on headers, and the answer is 431 even for a
    // path that is otherwise fine.
    for (int i = 0; i < 100; ++i) {
        many.emplace("X-Filler-" + std::to_string(i), "x");
    }
    EXPECT_EQ(get(http, "/v1/health", many).status, 431);
    EXPECT_EQ(get(http, "/v1/boards/answer/none").status, 404);
    // Refused, not cut down to the largest page; 100 is accepted in the tests above.
    EXPECT_EQ(get(http, "/v1/boards/answer/all?limit=1000").status, 400);
    EXPECT_EQ(get(http, "/v1/../etc/passwd").status, 404);
    // New players: three, then 429.
    int created = 1;
    Answer refused;
    // Ends at the first answer that is not 201. The count starts at 1 for Ann, so two more succeed
    // and the next is refused.
    while ((refused = post(http, "/v1/players", R"({"name":"N"})")).status == 201) {
        ++created;
    }
    EXPECT_EQ(created, 3);
    EXPECT_EQ(refused.status, 429);
    // Every request from the address: the burst, then 429 with Retry-After.
    int status = 0;
    std::string retryAfter;
    // Sixty requests in quick succession are more than the burst of 40, part of which is already
    // spent. The loop ends at the first 429, so the header kept is the one from that answer.
    // Anything placed after this loop would be refused as well.
    for (int i = 0; i < 60 && status != 429; ++i) {
        const auto result = http.Get("/v1/health");
        ASSERT_TRUE(result);
        status = result->status;
        retryAfter = result->get_header_value("Retry-After");
    }
    EXPECT_EQ(status, 429);
    EXPECT_GE(std::stoi(retryAfter), 1);
    EXPECT_EQ(server->errors().find(ann["token"].get<std::string>()), std::string::npos) << "no token logged";
}

}  // namespace
}  // namespace quibbix::test
