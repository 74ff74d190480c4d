/*
 * Plays the server to LeaderboardClient by hand: each request the client makes becomes an event,
 * and nothing completes until the test supplies the result. A test triggers a call, drains the
 * events to see what was asked, then answers or fails the request that has waited longest, so the
 * order of answers must follow the order of requests. Tokens and unsent games live in a preference
 * store that outlasts the client, and a second client built on the same store stands for a later
 * run. The last test turns to the recorded HTTP client itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/EventStream.h"
#include "engine/Log.h"
#include "services/MemoryPreferenceStore.h"
#include "services/headless/HeadlessHttpClient.h"
#include "services/online/LeaderboardClient.h"

namespace quibbix {
namespace {

using Json = nlohmann::json;

// Ends in a slash while the URLs expected below have a single one before v1, so the client has to
// join the two without doubling it.
constexpr const char* kServer = "http://127.0.0.1:8390/";
constexpr const char* kTicket =
    R"({"ticket":"T1","seed":77,"mode":"answer","version":"1.0","expires":"2030-01-01T00:00:00Z"})";

// The client on the recorded HTTP: each request is an event, each answer given
// by the test as the control protocol's `http` would.
struct Fixture {
    // Declared before http, which holds on to it from construction: members are built in this
    // order and destroyed in reverse.
    EventStream events;
    HeadlessHttpClient http{events};
    MemoryPreferenceStore preferences;
    Log log;
    std::vector<std::string> errors;

    Fixture() {
        events.setEnabled(true);
        log.setEchoToStderr(false);
        // The sink captures this, so a fixture must stay where it was built; a copy's log would
        // still report to the first one's errors.
        log.setSink([this](Log::Level level, std::string_view text) {
            if (level == Log::Level::Error) {
                errors.emplace_back(text);
            }
        });
    }
    // The requests since the last call.
    std::vector<Json> requests() {
        // drain empties the stream, so events of other kinds are thrown away too. Some tests call
        // this only to discard what came before and count from zero.
        std::vector<Json> found;
        for (const auto& event : events.drain()) {
            if (event["kind"] == "http") {
                found.push_back(event);
            }
        }
        return found;
    }
    void answer(int status, const std::string& body = {}) {
        HttpResult result;
        result.status = status;
        result.body = body;
        if (status >= 400) {
            result.error = "the server answered with status " + std::to_string(status);
        }
        // A failed ASSERT returns from this helper only, and the test that called it carries on.
        ASSERT_TRUE(http.answer(result).has_value());
        http.deliver();
    }
    void fail() {
        // The status stays at its default and only the error text is set, which is how a request
        // that never reached a server looks.
        HttpResult result;
        result.error = "no connection";
        ASSERT_TRUE(http.answer(result).has_value());
        http.deliver();
    }
};

// One signIn call leads to two requests: the answer to the first brings the token, and the client
// then asks for a ticket by itself.
TEST(LeaderboardClient, TheFirstRunCreatesItsPlayerKeepsTheTokenAndFetchesATicket) {
    Fixture f;
    LeaderboardClient client(f.http, f.preferences, f.log, kServer, "Ann");
    bool signedIn = false;
    client.signIn([&](bool ok) { signedIn = ok; });
    auto sent = f.requests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0]["url"], "http://127.0.0.1:8390/v1/players");
    EXPECT_EQ(sent[0]["method"], "POST");
    EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>()), (Json{{"name", "Ann"}}));
    EXPECT_EQ(sent[0]["auth"], false);
    f.answer(201, R"({"player":5,"token":"s3cret-token"})");
    // The callback reports the sign-in alone; the ticket has not been answered yet.
    EXPECT_TRUE(signedIn);
    EXPECT_EQ(f.preferences.getString(LeaderboardClient::kTokenKey), "s3cret-token");

    sent = f.requests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0]["url"], "http://127.0.0.1:8390/v1/tickets");
    EXPECT_EQ(sent[0]["auth"], true);
    EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>()), (Json{{"mode", "answer"}, {"daily", false}}));
    // The whole event is searched, not just its body: whoever reads the events learns that a token
    // was sent, never which.
    EXPECT_EQ(sent[0].dump().find("s3cret"), std::string::npos) << "the token is in an event";
    f.answer(201, kTicket);
    ASSERT_TRUE(client.ticket().has_value());
    EXPECT_EQ(client.ticket()->seed, 77U);
    // Taking the ticket empties the slot, so one ticket cannot start two games.
    EXPECT_EQ(client.takeTicket()->ticket, "T1");
    EXPECT_FALSE(client.ticket().has_value());
}

TEST(LeaderboardClient, ALaterRunReusesItsPlayer) {
    Fixture f;
    f.preferences.setString(LeaderboardClient::kTokenKey, "kept");
    LeaderboardClient client(f.http, f.preferences, f.log, kServer, "Ann");
    // With a stored token there is no player to create: the client counts as signed in before any
    // answer, and its first request is for a ticket.
    client.signIn();
    const auto sent = f.requests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0]["url"], "http://127.0.0.1:8390/v1/tickets");
    EXPECT_TRUE(client.signedIn());
}

TEST(LeaderboardClient, ASignInThatFailsLeavesThePlayerOffline) {
    Fixture f;
    LeaderboardClient client(f.http, f.preferences, f.log, kServer, "Ann");
    // Starts as true so that a callback that never runs fails the test as well.
    bool answered = true;
    client.signIn([&](bool ok) { answered = ok; });
    f.fail();
    EXPECT_FALSE(answered);
    EXPECT_FALSE(client.signedIn());
    // With no token stored, a later run does not take the player for a registered one.
    EXPECT_FALSE(f.preferences.hasKey(LeaderboardClient::kTokenKey));
    EXPECT_TRUE(f.requests().size() == 1U) << "nothing more is asked";
}

TEST(LeaderboardClient, ATicketForAModeLeftMeanwhileIsNotHeld) {
    Fixture f;
    f.preferences.setString(LeaderboardClient::kTokenKey, "kept");
    LeaderboardClient client(f.http, f.preferences, f.log, kServer, "Ann");
    client.signIn();
    client.setMode("fill");
    const auto sent = f.requests();
    // Both requests show up, as the event is written when a request is sent and stays after it is
    // dropped.
    ASSERT_EQ(sent.size(), 2U);
    EXPECT_EQ(Json::parse(sent[1]["body"].get<std::string>())["mode"], "fill");
    // The first request was dropped: the answer goes to the fill ticket's.
    f.answer(201, R"({"ticket":"F","seed":3,"mode":"fill","version":"1.0"})");
    ASSERT_TRUE(client.ticket().has_value());
    EXPECT_EQ(client.ticket()->mode, "fill");
}

// What becomes of a game the server does not take at once.
struct SendCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    int status;  // 0: no connection
    bool keptForLater;
    // True where the game is given up for good; one that waits for another try is not an error.
    bool logged;
};

class LeaderboardSendTest : public ::testing::TestWithParam<SendCase> {};

TEST_P(LeaderboardSendTest, AGameIsKeptOnlyWhileItMayYetBeTaken) {
    const SendCase& c = GetParam();
    Fixture f;
    f.preferences.setString(LeaderboardClient::kTokenKey, "kept");
    LeaderboardClient client(f.http, f.preferences, f.log, kServer, "Ann");
    client.signIn();
    f.answer(201, kTicket);
    const auto ticket = client.takeTicket();
    // Discards the sign-in's ticket request, so that the next drain holds only what submit sends.
    f.requests();
    client.submit(*ticket, "{\"seed\":77}\n", 4);
    auto sent = f.requests();
    ASSERT_EQ(sent.size(), 2U) << "the game, and the next game's ticket";
    EXPECT_EQ(sent[0]["url"], "http://127.0.0.1:8390/v1/games");
    // The replay travels as a string inside the JSON body, with its own quotes and line end
    // unchanged.
    EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>()),
              (Json{{"ticket", "T1"}, {"replay", "{\"seed\":77}\n"}, {"score", 4}}));
    if (c.status == 0) {
        f.fail();
    } else {
        f.answer(c.status, R"({"error":"the replay's seed is not its ticket's"})");
    }
    EXPECT_EQ(client.queued(), c.keptForLater ? 1U : 0U);
    EXPECT_EQ(f.errors.size(), c.logged ? 1U : 0U);
    // Kept with the preferences: a later start sends it.
    LeaderboardClient later(f.http, f.preferences, f.log, kServer, "Ann");
    // This client never signs in, so its count comes from the stored queue alone.
    EXPECT_EQ(later.queued(), c.keptForLater ? 1U : 0U);
    // Nothing is tried again before its back-off.
    client.update(1.9);
    f.requests();
    client.update(2.1);
    EXPECT_EQ(f.requests().size(), c.keptForLater ? 1U : 0U);
}

// 422 and 401 are final answers to this game. 429 is in the same range of statuses but only asks
// for patience, so it is treated like a server that is down.
INSTANTIATE_TEST_SUITE_P(Answers, LeaderboardSendTest,
                         ::testing::Values(SendCase{"Taken", 201, false, false}, SendCase{"Refused", 422, false, true},
                                           SendCase{"Unauthorized", 401, false, true},
                                           SendCase{"NoConnection", 0, true, false},
                                           SendCase{"ServerDown", 503, true, false},
                                           SendCase{"TooMany", 429, true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// Waits grow with failures in a row: 2 seconds after the first, then 4, then 8. The second submit
// is sent without waiting, but its failure still counts, so the measured waits begin at 4.
TEST(LeaderboardClient, TheBackOffDoublesUpToItsLongestAndATakenGameSendsTheNext) {
    Fixture f;
    f.preferences.setString(LeaderboardClient::kTokenKey, "kept");
    LeaderboardClient client(f.http, f.preferences, f.log, kServer, "Ann");
    client.signIn();
    f.requests();
    f.fail();  // no ticket: offline
    // Made by hand, since a client without a connection has no ticket to take.
    LeaderboardClient::Ticket ticket{"T1", 1, "answer", "1.0", false};
    client.submit(ticket, "first", 1);
    EXPECT_EQ(f.requests().size(), 2U);
    f.fail();                            // the game
    f.fail();                            // the next ticket
    client.submit(ticket, "second", 2);  // a new game tries at once
    EXPECT_EQ(f.requests().size(), 2U);
    f.fail();
    f.fail();
    std::vector<double> retries;
    double now = 0.0;
    // Doubling alone would bring the twelfth wait to 8192 seconds (4 times 2 to the 11th), so the
    // last one shows where the growth stops.
    for (int i = 0; i < 12; ++i) {
        double at = now;
        while (f.requests().empty()) {
            // Half seconds are exact in a double, so the waits can be compared with ==. A longest
            // wait that is not a multiple of 0.5 would be overshot here.
            at += 0.5;
            client.update(at);
        }
        retries.push_back(at - now);
        now = at;
        f.fail();
    }
    EXPECT_EQ(retries[0], 4.0);  // two failures in a row
    EXPECT_EQ(retries[1], 8.0);
    EXPECT_EQ(retries.back(), LeaderboardClient::kLongestBackOffSeconds);
    client.update(now + 1000.0);
    ASSERT_EQ(f.requests().size(), 1U);
    f.answer(201, R"({"game":1,"score":1})");
    // No update call comes between the answer and this request: taking the first game is what
    // sends the second.
    const auto sent = f.requests();
    ASSERT_EQ(sent.size(), 1U) << "the second game follows the first at once";
    EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>())["replay"], "second");
}

TEST(LeaderboardClient, TheQueueIsBoundedAndDropsItsOldestGame) {
    Fixture f;
    LeaderboardClient client(f.http, f.preferences, f.log, kServer, "Ann");  // not signed in: nothing is sent
    LeaderboardClient::Ticket ticket{"T", 1, "answer", "1.0", false};
    for (std::size_t i = 0; i < LeaderboardClient::kMaxQueued + 3; ++i) {
        client.submit(ticket, "game " + std::to_string(i), 1);
    }
    EXPECT_EQ(client.queued(), LeaderboardClient::kMaxQueued);
    // Each dropped game logs one error: games 0, 1 and 2 went, which leaves "game 3" as the
    // oldest.
    EXPECT_EQ(f.errors.size(), 3U);
    const Json kept = Json::parse(f.preferences.getString(LeaderboardClient::kQueueKey));
    // Parsed twice because the stored queue is an array of strings, each one the JSON text of a
    // request body.
    EXPECT_EQ(Json::parse(kept[0].get<std::string>())["replay"], "game 3");
    // One game larger than the whole bound still waits: it is the newest.
    client.submit(ticket, std::string(LeaderboardClient::kMaxQueuedBytes, 'x'), 1);
    EXPECT_EQ(client.queued(), 1U);
}

TEST(LeaderboardClient, ABoardIsReadWithThePlayersRankAndAroundThem) {
    Fixture f;
    f.preferences.setString(LeaderboardClient::kTokenKey, "kept");
    LeaderboardClient client(f.http, f.preferences, f.log, kServer, "Ann");
    client.signIn();
    f.requests();
    // Clears the ticket request out of the way, or the board's answer below would go to it.
    f.fail();  // the ticket
    LeaderboardClient::Board board;
    std::string error = "none yet";
    client.fetchBoard("answer", "week", [&](const LeaderboardClient::Board& b, const std::string& e) {
        board = b;
        error = e;
    });
    const auto sent = f.requests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0]["url"], "http://127.0.0.1:8390/v1/boards/answer/week?limit=10&around=me");
    EXPECT_EQ(sent[0]["method"], "GET");
    // Two players share rank 1 and the next has rank 3, so ranks must be taken from the answer and
    // not from the position in the list.
    f.answer(200, R"({"entries":[{"rank":1,"name":"Bo","score":9},{"rank":1,"name":"Cy","score":9}],)"
                  R"("me":{"rank":3,"name":"Ann","score":4},"around":[{"rank":3,"name":"Ann","score":4}],)"
                  R"("players":3,"next_reset":null})");
    EXPECT_EQ(error, "");
    ASSERT_EQ(board.entries.size(), 2U);
    EXPECT_EQ(board.entries[1].name, "Cy");
    ASSERT_TRUE(board.me.has_value());
    EXPECT_EQ(board.me->rank, 3);
    EXPECT_EQ(board.players, 3);

    client.fetchBoard("answer", "all", [&](const LeaderboardClient::Board&, const std::string& e) { error = e; });
    f.fail();
    EXPECT_EQ(error, "no connection");
}

TEST(HeadlessHttpClient, AnAnswerLongerThanTheCallsCapFailsIt) {
    Fixture f;
    HttpCall call;
    call.url = "http://127.0.0.1/v1/players";
    call.maxResponseBytes = 8;
    HttpResult got;
    auto request = f.http.send(call, [&](const HttpResult& result) { got = result; });
    // Nine bytes against a cap of eight: the call fails in spite of its 201, and no part of the
    // body is handed on.
    f.answer(201, "123456789");
    EXPECT_FALSE(got.ok());
    EXPECT_TRUE(got.body.empty());
    // A plain GET never reads its body, so none is too long for it.
    auto probe = f.http.get("http://127.0.0.1/", [&](const HttpResult& result) { got = result; });
    f.answer(200, "123456789");
    EXPECT_TRUE(got.ok());
    EXPECT_TRUE(got.body.empty());
}

}  // namespace
}  // namespace quibbix
