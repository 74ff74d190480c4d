// The game's leaderboard client on the desktop's libcurl HTTP against the real
// server on loopback and a PostgreSQL of the test's own.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "desktop/CurlHttpClient.h"
#include "engine/Log.h"
#include "headless/HeadlessGame.h"
#include "services/MemoryPreferenceStore.h"
#include "services/online/LeaderboardClient.h"
#include "support/LeaderboardFixture.h"

namespace quibbix::test {
namespace {

const std::vector<std::string> kRoomy = {"--address-rate",    "100000", "--address-burst",    "100000",
                                         "--player-rate",     "100000", "--player-burst",     "100000",
                                         "--new-player-rate", "100000", "--new-player-burst", "100000"};

// Gives a test its own database, server process and preferences. The clients are locals of the
// tests and refer to the http, preferences and log held here, so two clients built in one test act
// as two starts of the same installation.
class LeaderboardClientServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cluster.running());
        conninfo = cluster.createDatabase("boards");
        server = std::make_unique<ServerProcess>(conninfo, data.path() / "server", kRoomy);
        ASSERT_TRUE(server->start()) << server->errors();
        log.setEchoToStderr(false);
        // Only Error lines are kept: an empty `errors` says that nothing failed for good, while
        // lines of other levels pass unnoticed.
        log.setSink([this](Log::Level level, std::string_view text) {
            if (level == Log::Level::Error) {
                errors.emplace_back(text);
            }
        });
    }

    // Asks the current server for its port at the call, so a client built after `server` was
    // replaced gets the new process's address.
    std::string address() const { return "http://127.0.0.1:" + std::to_string(server->port()) + "/"; }

    // Runs frames of the client's clock until `done`, or fails after 20 s.
    bool pump(LeaderboardClient& client, const std::function<bool()>& done) {
        // The limit is real time, but the client sees only `now`, which moves 1/60 s a round. With
        // a sleep of 2 ms a round the client's clock can run about eight times as fast as the real
        // one, so back-offs pass quickly. `done` is asked before the limit, and a condition that
        // already holds runs no frame.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            now += 1.0 / 60.0;
            client.update(now);
            http.deliver();
            // Leaves the transfer and the server some real time; without it the client's clock
            // would race far ahead of the answers.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // playTicketGame takes a ticket in the JSON form the server gives, while the client hands out
    // a struct.
    static Json asJson(const LeaderboardClient::Ticket& ticket) {
        return Json{
            {"ticket", ticket.ticket}, {"seed", ticket.seed}, {"mode", ticket.mode}, {"version", ticket.version}};
    }

    // Members go in reverse order, so the server object is destroyed before the folder and the
    // database cluster it works on. Keep the cluster first.
    PostgresCluster cluster;
    TempDir data;
    std::string conninfo;
    std::unique_ptr<ServerProcess> server;
    Log log;
    std::vector<std::string> errors;
    CurlHttpClient http;
    MemoryPreferenceStore preferences;
    // Shared by the clients of one test: a later client carries on from the time the earlier one
    // reached, and time does not run backwards.
    double now = 0.0;
};

TEST_F(LeaderboardClientServerTest, AGamePlayedOnItsTicketIsRankedAndARefusedOneDropped) {
    LeaderboardClient client(http, preferences, log, address(), "Ann");
    client.signIn();
    ASSERT_TRUE(pump(client, [&] { return client.ticket().has_value(); })) << server->errors();
    // Signing in left the token in the preferences. It is kept here to search the error line for
    // it at the end.
    const std::string token = preferences.getString(LeaderboardClient::kTokenKey);
    EXPECT_FALSE(token.empty());

    // Played by taps through the control protocol on the ticket's seed.
    const auto ticket = client.takeTicket();
    Submission game = playTicketGame(asJson(*ticket), 3);
    // The server refuses a game that comes back sooner than it could have been played, so the time
    // has to pass before the submit.
    waitOutGame(game);
    client.submit(*ticket, game.body["replay"].get<std::string>(), game.score);
    ASSERT_TRUE(pump(client, [&] { return client.queued() == 0 && client.ticket().has_value(); }))
        << "sent, and a ticket for the next game";
    // An empty queue alone does not prove success, since a refused game leaves the queue too, as
    // the end of this test shows. Only the missing error line tells the two apart.
    EXPECT_TRUE(errors.empty()) << errors.front();

    // A later start reuses the player, and reads its rank.
    LeaderboardClient later(http, preferences, log, address(), "Ann");
    later.signIn();
    LeaderboardClient::Board board;
    bool read = false;
    // The answer comes through pump, so the callback writes to locals that must outlive the wait;
    // `read` tells an empty board from one that has not arrived.
    later.fetchBoard("answer", "all", [&](const LeaderboardClient::Board& b, const std::string& error) {
        EXPECT_EQ(error, "");
        board = b;
        read = true;
    });
    ASSERT_TRUE(pump(later, [&] { return read; }));
    ASSERT_EQ(board.entries.size(), 1U);
    EXPECT_EQ(board.entries[0].name, "Ann");
    EXPECT_EQ(board.entries[0].score, game.score);
    ASSERT_TRUE(board.me.has_value());
    EXPECT_EQ(board.me->rank, 1);
    EXPECT_EQ(board.players, 1);

    // The same ticket again: refused, dropped with one line, not retried.
    client.submit(*ticket, game.body["replay"].get<std::string>(), game.score);
    ASSERT_TRUE(pump(client, [&] { return client.queued() == 0; }));
    ASSERT_EQ(errors.size(), 1U);
    // The text stops after the first digit, so any 4xx status fits. Exactly one line shows the
    // game was not sent and refused again.
    EXPECT_NE(errors[0].find("refused a game (status 4"), std::string::npos) << errors[0];
    EXPECT_EQ(errors[0].find(token), std::string::npos) << "the token is in the log";
}

TEST_F(LeaderboardClientServerTest, AGameThatFindsTheServerDownWaitsAndGoesOutAtALaterStart) {
    // Held by pointer so that the client can be destroyed with a game still queued, as when a
    // player quits.
    auto client = std::make_unique<LeaderboardClient>(http, preferences, log, address(), "Ann");
    client->signIn();
    ASSERT_TRUE(pump(*client, [&] { return client->ticket().has_value(); })) << server->errors();
    const auto ticket = client->takeTicket();
    Submission game = playTicketGame(asJson(*ticket), 2);
    waitOutGame(game);
    // Killed after the ticket was given and before the submit, so the game is good and only the
    // connection fails.
    server->kill(SIGKILL);
    client->submit(*ticket, game.body["replay"].get<std::string>(), game.score);
    // Tried, and again after its back-off: kept all the while.
    const double start = now;
    // Three seconds of the client's clock, about 180 frames, not three real seconds.
    ASSERT_TRUE(pump(*client, [&] { return now - start > 3.0; }));
    EXPECT_EQ(client->queued(), 1U);
    // A server that cannot be reached is no Error line, unlike a refusal: the game is still
    // waiting.
    EXPECT_TRUE(errors.empty());
    client.reset();

    // The same database and the same folder, which holds the signing key: the ticket signed before
    // the kill must still be accepted after it.
    server = std::make_unique<ServerProcess>(conninfo, data.path() / "server", kRoomy);
    ASSERT_TRUE(server->start()) << server->errors();
    LeaderboardClient later(http, preferences, log, address(), "Ann");
    // Looked at before any frame or sign-in, so the game can only have come from the preferences.
    EXPECT_EQ(later.queued(), 1U);
    later.signIn();
    ASSERT_TRUE(pump(later, [&] { return later.queued() == 0; }));
    EXPECT_TRUE(errors.empty()) << errors.front();
    LeaderboardClient::Board board;
    bool read = false;
    later.fetchBoard("answer", "all", [&](const LeaderboardClient::Board& b, const std::string&) {
        board = b;
        read = true;
    });
    ASSERT_TRUE(pump(later, [&] { return read; }));
    ASSERT_TRUE(board.me.has_value());
    EXPECT_EQ(board.me->score, game.score);
}

// A headless session with --online, driven by presses as a player would:
// signed in before its start, its first game on the server's ticket, that game
// submitted at the session's end and ranked; a later session keeps the player.
TEST_F(LeaderboardClientServerTest, AnOnlineHeadlessSessionPlaysItsGameOnATicketAndSubmitsIt) {
    // Plays one whole session and returns its events. The sessions share prefs.json, which is how
    // the second finds the first one's player. After `rights` right answers one wrong answer is
    // pressed.
    const auto session = [&](int rights) {
        HeadlessGame::Options options;
        options.host.seed = 5;
        options.host.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
        options.host.preferencesFile = data.path() / "prefs.json";
        options.host.echoLogToStderr = false;
        options.config.leaderboardServer = address();
        options.config.probeUrl = address() + "v1/health";
        options.realHttp = [](Log& sink) { return std::make_unique<CurlHttpClient>(CurlHttpClient::Limits{}, &sink); };
        HeadlessGame game(std::move(options));
        std::string error;
        EXPECT_TRUE(game.start("MainScene", error)) << error;
        game.execute("wait 0.5");
        game.execute("press HomeScreen.OnGamePlayClick");
        game.execute("wait 1");
        const auto value = [&game](const std::string& path) { return game.execute("get " + path)["value"]; };
        for (int i = 0; i <= rights; ++i) {
            const std::string wanted = std::to_string(value("GamePlayScript.ansValue").get<int>());
            for (int b = 1; b <= 3; ++b) {
                const bool match = value("GamePlayScript.ans_" + std::to_string(b) + ".text") == wanted;
                // Presses the matching button while right answers are due, and otherwise the first
                // that does not match. With `rights` 2 and the answer on button 1, rounds 0 and 1
                // press button 1; in round 2 button 1 matches and is passed over, and button 2 is
                // pressed.
                if (match == (i < rights)) {
                    static const char* const kPresses[] = {"", "One", "Two", "Three"};
                    game.execute(std::string("press GamePlayScript.onAnsButton") + kPresses[b] + "Click");
                    break;
                }
            }
            game.execute("wait 0.6");
        }
        game.execute("wait 30");
        Json events = game.execute("events")["events"];
        game.shutDown();
        // The game is sent at the shutdown: what became of it is logged there.
        for (auto& event : game.runtime().events().drain()) {
            events.push_back(std::move(event));
        }
        return events;
    };
    const Json first = session(2);
    // Looks only at events of kind "log", so a command or another event holding the same words
    // does not count.
    const auto logged = [](const Json& events, const std::string& part) {
        return std::any_of(events.begin(), events.end(), [&](const Json& event) {
            return event["kind"] == "log" && event["text"].get<std::string>().find(part) != std::string::npos;
        });
    };
    // The score the session saw, which the server's own replay must give.
    const auto scoreOf = [](const Json& events) {
        // Takes the number after the first such line; stoi stops at the first character that is no
        // digit. Without the line the result is -1, which the check for a score above 0 also
        // catches.
        const std::string said = "ended with a score of ";
        for (const auto& event : events) {
            const std::string text = event.value("text", "");
            if (const auto at = text.find(said); at != std::string::npos) {
                return std::stoi(text.substr(at + said.size()));
            }
        }
        return -1;
    };
    // What the session logged (a refusal's reason among it) and the server's
    // own lines, for a board that lacks the game.
    const auto story = [&](const Json& events) {
        std::string lines;
        for (const auto& event : events) {
            if (event["kind"] == "log") {
                lines += event["text"].get<std::string>() + "\n";
            }
        }
        return "the session logged:\n" + lines + "the server logged:\n" + server->errors();
    };
    EXPECT_TRUE(logged(first, "the first game is played on its ticket")) << story(first);
    EXPECT_FALSE(logged(first, "refused a game")) << story(first);
    const int firstScore = scoreOf(first);
    EXPECT_GT(firstScore, 0);
    const std::string prefs = [&] {
        std::ifstream in(data.path() / "prefs.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const Json kept = Json::parse(prefs);
    const std::string token = kept.at(LeaderboardClient::kTokenKey).get<std::string>();
    // The whole event is searched as text, so the token would be found in any field.
    for (const auto& event : first) {
        EXPECT_EQ(event.dump().find(token), std::string::npos) << "the token is in an event: " << event.dump();
    }
    EXPECT_EQ(kept.at(LeaderboardClient::kQueueKey), "[]") << "nothing waits";

    httplib::Client web("127.0.0.1", server->port());
    Answer board = get(web, "/v1/boards/answer/all?limit=10");
    ASSERT_EQ(board.status, 200) << board.body.dump();
    ASSERT_EQ(board.body["entries"].size(), 1U) << board.body.dump() << "\n" << story(first);
    EXPECT_EQ(board.body["entries"][0]["score"], firstScore);
    // The replay is public evidence: the preferences in its header keep no token.
    const Answer evidence = get(web, "/v1/games/1");
    ASSERT_EQ(evidence.status, 200) << evidence.body.dump();
    // Shows that the header's preferences are in the evidence at all; otherwise the missing token
    // would prove nothing.
    EXPECT_NE(evidence.body.dump().find("GAMETYPE"), std::string::npos) << evidence.body.dump();
    EXPECT_EQ(evidence.body.dump().find(token), std::string::npos) << "the token is published";

    const Json second = session(3);
    EXPECT_TRUE(logged(second, "the first game is played on its ticket")) << story(second);
    EXPECT_FALSE(logged(second, "refused a game")) << story(second);
    EXPECT_FALSE(logged(second, "as a new player")) << "the kept player signs in again";
    board = get(web, "/v1/boards/answer/all?limit=10");
    ASSERT_EQ(board.body["entries"].size(), 1U) << board.body.dump() << "\n" << story(second);
    // The two games have tickets of their own, so either score may be the higher one; the board
    // must show the maximum and still a single entry.
    EXPECT_EQ(board.body["entries"][0]["score"], std::max(firstScore, scoreOf(second)))
        << "the same player's best game";
    EXPECT_EQ(board.body["players"], 1);
}

}  // namespace
}  // namespace quibbix::test
