// The window's games on the leaderboard server's tickets, in process under
// SDL's offscreen driver and the control protocol, against the real server on
// loopback and a PostgreSQL of the test's own: a game started mid-session is
// played afresh on its ticket's seed, submitted at its end and ranked with
// the score the window saw; today's challenge from the leaderboard view lands
// on the daily board; with the server out of reach a game stays local.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "desktop/DesktopGame.h"
#include "desktop/Png.h"
#include "support/GameProcess.h"
#include "support/LeaderboardFixture.h"
#include "support/OwnXServer.h"

namespace quibbix::test {
namespace {

namespace fs = std::filesystem;

// Every limit is set far above what a test sends, so quick polling from the one loopback address
// is not turned away by rate limiting.
const std::vector<std::string> kRoomy = {"--address-rate",    "100000", "--address-burst",    "100000",
                                         "--player-rate",     "100000", "--player-burst",     "100000",
                                         "--new-player-rate", "100000", "--new-player-burst", "100000"};

class WindowTicketGame : public ::testing::Test {
protected:
    // The video driver must be in the environment before open() starts a game, since SDL reads it
    // when video is initialised. A failed ASSERT here keeps the test body from running, so the
    // tests can take server as started.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(cluster.running());
        server = std::make_unique<ServerProcess>(cluster.createDatabase("boards"), data.path() / "server", kRoomy);
        ASSERT_TRUE(server->start()) << server->errors();
    }

    std::string address() const { return "http://127.0.0.1:" + std::to_string(server->port()) + "/"; }

    // Starts a game in this process against the given address, driven by control lines through
    // execute(). A failed start is only an EXPECT, because ASSERT cannot be used in a function
    // that returns a value; the caller gets the game even then.
    std::unique_ptr<DesktopGame> open(const std::string& leaderboardServer) {
        DesktopGame::Options options;
        options.config.leaderboardServer = leaderboardServer;
        options.host.scenesFolder = fs::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
        options.host.preferencesFile = data.path() / "prefs.json";
        options.host.seed = 77;
        options.control = true;
        options.online = true;
        options.host.echoLogToStderr = false;
        options.windowWidth = 540;
        options.windowHeight = 960;
        auto game = std::make_unique<DesktopGame>(std::move(options));
        std::string error;
        EXPECT_TRUE(game->start(error)) << error;
        return game;
    }

    // Runs one control line and expects its reply to carry "ok": true; a reply without that field
    // counts as a failure.
    static Json ok(DesktopGame& game, const std::string& line) {
        Json reply = game.execute(line);
        EXPECT_EQ(reply.value("ok", false), true) << line << " -> " << reply.dump();
        return reply;
    }

    // Frames of the protocol's clock, with real time between them for the
    // server's answers, until `done` (false after 20 s).
    static bool waitFor(DesktopGame& game, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The condition is tested before the first step, so one that already holds returns without
        // moving the game's clock.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            game.execute("step");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Two right answers and a wrong one, by presses, as a player would.
    static void playTwoRight(DesktopGame& game) {
        const auto value = [&game](const std::string& path) { return game.execute("get " + path)["value"]; };
        // Rounds 0 and 1 press the right answer, round 2 a wrong one. The answer and button texts
        // are read anew each round because they change between rounds.
        for (int i = 0; i <= 2; ++i) {
            const std::string wanted = std::to_string(value("GamePlayScript.ansValue").get<int>());
            for (int b = 1; b <= 3; ++b) {
                // Both sides are booleans: while i < 2 the button whose text matches is taken, and
                // at i = 2 the first that does not. With 12 wanted and buttons 9, 12 and 15,
                // rounds 0 and 1 would press Two and round 2 would press One.
                if ((value("GamePlayScript.ans_" + std::to_string(b) + ".text") == wanted) == (i < 2)) {
                    // Index 0 is a filler, as the buttons count from 1.
                    static const char* const kPresses[] = {"", "One", "Two", "Three"};
                    ok(game, std::string("press GamePlayScript.onAnsButton") + kPresses[b] + "Click");
                    break;
                }
            }
            ok(game, "wait 0.6");
        }
    }

    // A panel that is missing and one that is hidden, itself or through a parent, both count as
    // not shown.
    static bool gamePanelShown(DesktopGame& game) {
        GameObject* panel = game.runtime().findObject("Canvas/GamePlay");
        return panel != nullptr && panel->activeInHierarchy();
    }

    // The score the window's game ended with, as it sent it.
    static int endedScore(DesktopGame& game) { return game.frontEnd().ticketGame()->lastScore().value_or(-1); }

    // The game's end comes in game time at once; the server takes no game
    // back sooner than it could have been played.
    static void endInRealTime(DesktopGame& game, std::chrono::steady_clock::time_point since) {
        // Waits until a fixed moment, not for a fixed span, so real time already spent counts: if
        // 1.2 s have passed since `since`, this sleeps 3.8 s. The 30 s of game time that follow
        // then run the game to its end.
        std::this_thread::sleep_until(since + std::chrono::milliseconds(5000));
        ok(game, "wait 30");
    }

    // Asks the server over HTTP, past the game's own client, so the result shows what was really
    // stored. The period is the path part, "all" or "daily" here.
    Json board(const std::string& period) {
        httplib::Client web("127.0.0.1", server->port());
        const Answer answer = get(web, "/v1/boards/answer/" + period + "?limit=10");
        EXPECT_EQ(answer.status, 200) << answer.body.dump();
        return answer.body;
    }

    // Takes a screenshot through the protocol and reads the PNG back. With QUIBBIX_KEEP_SHOTS set,
    // a copy outlives the temporary folder; the folder it names must exist, as copy_file throws
    // otherwise.
    RgbaImage shot(DesktopGame& game, const std::string& name) {
        const fs::path file = data.path() / name;
        ok(game, "screenshot " + file.string());
        RgbaImage image;
        std::string error;
        EXPECT_TRUE(readPng(file, image, error)) << error;
        if (const char* keep = std::getenv("QUIBBIX_KEEP_SHOTS")) {
            fs::copy_file(file, fs::path(keep) / name, fs::copy_options::overwrite_existing);
        }
        return image;
    }

    // Members are destroyed in reverse order, so the server goes first, while its database cluster
    // and data folder still exist. Keep server last.
    PostgresCluster cluster;
    TempDir data;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(WindowTicketGame, AGameStartedMidSessionIsPlayedOnItsTicketAndRankedWithItsScore) {
    auto game = open(address());
    DesktopGame& window = *game;
    LeaderboardClient& client = *window.frontEnd().leaderboard();
    // Play must be pressed only once a ticket is held; without one the game would be a local one
    // and nothing would reach the board.
    ASSERT_TRUE(waitFor(window, [&] { return client.ticket().has_value(); }));
    const auto ticketAt = std::chrono::steady_clock::now();
    // Mid-session: time has passed and the seed has been drawn from.
    ok(window, "wait 2");
    const RgbaImage before = shot(window, "home-before.png");
    ok(window, "press HomeScreen.OnGamePlayClick");
    ok(window, "step");
    ASSERT_TRUE(window.frontEnd().ticketGame()->playing());
    const RgbaImage after = shot(window, "home-after.png");
    // The new scene shows what the old one did, save the Play button's press.
    std::size_t differing = 0;
    // A pixel is four bytes, RGBA; the alpha byte is left out of the comparison.
    for (std::size_t i = 0; i < before.pixels.size(); i += 4) {
        differing += before.pixels[i] != after.pixels[i] || before.pixels[i + 1] != after.pixels[i + 1] ||
                     before.pixels[i + 2] != after.pixels[i + 2];
    }
    // Size / 4 is the number of pixels and / 10 a tenth of them: a 540 by 960 shot has 518400
    // pixels, so fewer than 51840 may differ.
    EXPECT_LT(differing, before.pixels.size() / 4 / 10) << "the restart shows";
    ok(window, "wait 1");
    ASSERT_TRUE(gamePanelShown(window));
    playTwoRight(window);
    endInRealTime(window, ticketAt);
    ASSERT_FALSE(window.frontEnd().ticketGame()->playing()) << "the game has ended";
    const int score = endedScore(window);
    EXPECT_GT(score, 0);
    // The board is read only after the queue has emptied, since a result still waiting there would
    // not be ranked yet.
    ASSERT_TRUE(waitFor(window, [&] { return client.queued() == 0; })) << server->errors();
    const Json all = board("all");
    ASSERT_EQ(all["entries"].size(), 1U) << all.dump() << "\n" << server->errors();
    EXPECT_EQ(all["entries"][0]["score"], score);
    // The next game's ticket is there already.
    ASSERT_TRUE(waitFor(window, [&] { return client.ticket().has_value(); }));
    window.shutDown();
}

// The game starts from the view's daily entry instead of the Play button, so its ticket is asked
// for on demand and playing() has to be waited for.
TEST_F(WindowTicketGame, TodaysChallengeFromTheViewLandsOnTheDailyBoard) {
    auto game = open(address());
    DesktopGame& window = *game;
    LeaderboardClient& client = *window.frontEnd().leaderboard();
    ASSERT_TRUE(waitFor(window, [&] { return client.signedIn(); }));
    ok(window, "wait 1");
    ok(window, "call LeaderboardScript.openLeaderboard");
    ok(window, "step");
    GameObject* daily = window.runtime().findObject("LeaderboardView/Dialog/Daily");
    ASSERT_NE(daily, nullptr);
    // By keyboard, as the rest of the view.
    const auto key = [&](bool down) {
        // The event is zeroed and handed straight to the window, without passing through SDL's
        // queue, so it takes effect within this call.
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.sym = SDLK_d;
        window.handleEvent(event);
    };
    key(true);
    key(false);
    const auto ticketAt = std::chrono::steady_clock::now();
    ok(window, "step");
    shot(window, "daily-loading.png");
    ASSERT_TRUE(waitFor(window, [&] { return window.frontEnd().ticketGame()->playing(); }));
    // The view is looked up afresh by name; the `daily` pointer found earlier must not be used
    // once the view has closed.
    EXPECT_EQ(window.runtime().findObject("LeaderboardView"), nullptr) << "the view closes for the game";
    ok(window, "wait 1");
    ASSERT_TRUE(gamePanelShown(window));
    playTwoRight(window);
    endInRealTime(window, ticketAt);
    const int score = endedScore(window);
    ASSERT_TRUE(waitFor(window, [&] { return client.queued() == 0; })) << server->errors();
    const Json daysBoard = board("daily");
    ASSERT_EQ(daysBoard["entries"].size(), 1U) << daysBoard.dump() << "\n" << server->errors();
    EXPECT_EQ(daysBoard["entries"][0]["score"], score);
    window.shutDown();
}

// Covers the fallback: the press must still start a playable game, but with no ticket behind it,
// no score for the server and nothing left in the queue, in memory or in the preferences.
TEST_F(WindowTicketGame, WithTheServerOutOfReachTheGameIsLocalAndNothingWaits) {
    // A port nothing listens on: the sign-in fails, no ticket comes.
    server->kill(SIGKILL);
    auto game = open(address());
    DesktopGame& window = *game;
    LeaderboardClient& client = *window.frontEnd().leaderboard();
    ok(window, "wait 1");
    // The failed connection comes back in real time, while "wait" moves only the game's clock,
    // hence a real pause between two waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ok(window, "wait 1");
    ok(window, "press HomeScreen.OnGamePlayClick");
    ok(window, "step");
    EXPECT_FALSE(window.frontEnd().ticketGame()->playing());
    ok(window, "wait 1");
    ASSERT_TRUE(gamePanelShown(window)) << "the press reached the game";
    playTwoRight(window);
    ok(window, "wait 30");
    EXPECT_FALSE(gamePanelShown(window));
    EXPECT_EQ(endedScore(window), -1);
    EXPECT_EQ(client.queued(), 0U);
    window.shutDown();
    // Read after shutDown(), so that what the game saves on closing is included.
    const std::string prefs = [&] {
        std::ifstream in(data.path() / "prefs.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The queue is stored as a string of JSON text, so it is compared with "[]" and not with an
    // array. A missing key passes as well, through the default.
    EXPECT_EQ(Json::parse(prefs).value(LeaderboardClient::kQueueKey, "[]"), "[]");
}

// The executable's window on a real X server, driven by its protocol as a
// script would, with --online: its game on the ticket is accepted.
TEST_F(WindowTicketGame, TheWindowUnderXvfbPlaysOnATicketWithOnline) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) {
        GTEST_SKIP() << "no Xvfb (scripts/setup.sh --display-tools installs it)";
    }
    OwnXServer display;
    ASSERT_FALSE(display.display().empty()) << "Xvfb did not start";
    std::ifstream shipped(fs::path(QUIBBIX_SOURCE_DIR) / "config" / "app.json");
    // Starts from the shipped configuration and replaces only the server's address, so the rest of
    // the settings are those a player would have.
    Json config = Json::parse(shipped);
    config["leaderboardServer"] = address();
    data.write("app.json", config.dump());
    GameProcess::Options options;
    options.arguments = {"--control", "--online", "--seed", "3", "--window-size", "450x800", "--config",
                         (data.path() / "app.json").string(), "--prefs", (data.path() / "prefs.json").string()};
    // SetUp put the offscreen driver into this process's environment, so x11 is named here for the
    // child. The dummy audio driver lets it run on a machine without sound.
    options.environment = {{"DISPLAY", display.display()},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"SDL_VIDEODRIVER", "x11"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"LSAN_OPTIONS", "suppressions=" + std::string(QUIBBIX_SOURCE_DIR) +
                                                "/tests/desktop/x11-leaks.supp"}};
    options.stderrFile = data.path() / "stderr.txt";
    GameProcess window(options);
    const auto errors = [&] {
        std::ifstream in(data.path() / "stderr.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Sends one line and reads one line back, so replies stay paired with requests. A missing
    // reply becomes an empty object and an unparsable one a discarded value instead of an
    // exception; unlike ok(), the "ok" field is not checked.
    const auto ask = [&](const std::string& line) {
        window.send(line + "\n");
        const auto reply = window.readLine();
        EXPECT_TRUE(reply.has_value()) << line << ": " << errors();
        return Json::parse(reply.value_or("{}"), nullptr, false);
    };
    std::string story;
    // Fetches the events and returns the first log text containing `part`, or an empty string.
    // Everything seen on the way is added to `story` for failure messages, with each raw reply cut
    // to 3000 characters.
    const auto logged = [&](const std::string& part) {
        const Json reply = ask("events");
        story += reply.dump().substr(0, 3000) + "\n";
        for (const auto& event : reply["events"]) {
            if (event.value("kind", "") == "log") {
                story += event.value("text", "") + "\n";
            }
            if (event.value("kind", "") == "log" && event.value("text", "").find(part) != std::string::npos) {
                return event.value("text", "");
            }
        }
        return std::string();
    };
    const auto ticketAt = std::chrono::steady_clock::now();
    ask("wait 3");
    // The server's answers come in real time, between frames.
    for (int i = 0; i < 100; ++i) {
        // A hundred steps 10 ms apart give the sign-in and ticket at least a second of real time.
        ask("step");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ask("press HomeScreen.OnGamePlayClick");
    ask("step");
    // The game runs in another process, so its log takes the place of the ticketGame()->playing()
    // check used by the in-process tests.
    ASSERT_NE(logged("is played on its ticket"), "") << story << errors();
    ask("wait 1");
    const auto value = [&](const std::string& path) { return ask("get " + path)["value"]; };
    for (int i = 0; i <= 2; ++i) {
        const std::string wanted = std::to_string(value("GamePlayScript.ansValue").get<int>());
        for (int b = 1; b <= 3; ++b) {
            // The same choice as in playTwoRight, made through the pipe.
            if ((value("GamePlayScript.ans_" + std::to_string(b) + ".text") == wanted) == (i < 2)) {
                static const char* const kPresses[] = {"", "One", "Two", "Three"};
                ask(std::string("press GamePlayScript.onAnsButton") + kPresses[b] + "Click");
                break;
            }
        }
        ask("wait 0.6");
    }
    std::this_thread::sleep_until(ticketAt + std::chrono::milliseconds(5000));
    std::string ended;
    // Up to 8 waits of 4 s give 32 s of game time, stopping as soon as the end is logged.
    for (int i = 0; i < 8 && ended.empty(); ++i) {
        ask("wait 4");
        ended = logged("the leaderboard game has ended with a score of ");
    }
    ASSERT_NE(ended, "") << errors();
    // The score follows the last space: "with a score of 40" gives 40.
    const int score = std::stoi(ended.substr(ended.rfind(' ') + 1));
    Json entries;
    // A default Json is null and counts as empty, so the loop starts. It polls up to 200 times, 50
    // ms apart, which allows at least 10 s, and steps the game each time so that its result can go
    // out.
    for (int i = 0; i < 200 && entries.empty(); ++i) {
        ask("step");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        entries = board("all")["entries"];
    }
    ASSERT_EQ(entries.size(), 1U) << server->errors() << errors();
    EXPECT_EQ(entries[0]["score"], score);
    window.send("quit\n");
    window.closeInput();
    // An exit code of 0 shows an orderly close; in a build with LeakSanitizer, a leak not matched
    // by the suppressions file would make it non-zero.
    EXPECT_EQ(window.wait(), 0) << errors();
}

}  // namespace
}  // namespace quibbix::test
