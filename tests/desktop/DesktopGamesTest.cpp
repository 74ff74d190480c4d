// The desktop games service in a window, in process under SDL's offscreen
// video driver: the local profile signing in as the saved name, scores going
// to the leaderboard file beside the preferences, and the leaderboard overlay
// opened, read from screenshots and closed by a click or by Escape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <SDL.h>

#include "desktop/DesktopGame.h"
#include "desktop/Png.h"
#include "engine/widgets/Widgets.h"
#include "services/LocalLeaderboard.h"
#include "support/FileLock.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as text. A file that cannot be opened gives an empty string rather than an
// error, since the iterator over an unopened stream is at its end from the start, so a caller must
// let the text's parsing tell the two apart.
std::string readText(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Googletest builds a new fixture for each test, so the folder, its preferences and its
// leaderboard start afresh. The tests keep the game in a local variable, which is destroyed before
// the fixture and so before the folder it writes to.
class DesktopGames : public ::testing::Test {
protected:
    // Set before open() starts the game, because SDL picks its video driver when video is
    // initialised. The last argument replaces a value already in the environment.
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }

    // The main scene in a 540 x 960 window, under the protocol, with its
    // preferences (and so its leaderboard) in the test's folder.
    std::unique_ptr<DesktopGame> open(const std::string& leaderboardServer = {}) {
        DesktopGame::Options options;
        // Empty unless a test names a server. The tests without one see the local board alone.
        options.config.leaderboardServer = leaderboardServer;
        options.host.scenesFolder = fs::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
        options.host.preferencesFile = dir.path() / "prefs.json";
        options.control = true;
        options.host.echoLogToStderr = false;
        options.windowWidth = 540;
        options.windowHeight = 960;
        auto game = std::make_unique<DesktopGame>(std::move(options));
        std::string error;
        // A function that returns a value cannot use ASSERT, so a failed start is recorded here
        // and the game is still handed back.
        EXPECT_TRUE(game->start(error)) << error;
        return game;
    }
    // Runs one control line that is expected to succeed and returns the whole reply, so the caller
    // can pick a field from it. A reply without "ok" counts as failed. Where a refusal is a fair
    // answer the tests call execute() themselves.
    static Json ok(DesktopGame& game, const std::string& line) {
        Json reply = game.execute(line);
        EXPECT_EQ(reply.value("ok", false), true) << line << " -> " << reply.dump();
        return reply;
    }
    // Signed in as `name` once the local profile's short sign-in has passed.
    static void signIn(DesktopGame& game, const std::string& name) {
        ok(game, "pref PlayerName string " + name);
        // The first test finds the sign-in still open after 0.3 s and finished after 0.6 s, so a
        // shorter wait here could meet it halfway.
        ok(game, "wait 0.6");
        // An ASSERT in a helper leaves the helper and not the test: the caller goes on, with the
        // failure recorded.
        ASSERT_EQ(ok(game, "get GoogleLoginHelper.googleLoginStatus")["value"], "LOGEDIN");
    }
    // A missing object, or one without a Text, gives a string that holds the path, so a failed
    // comparison names what was not found instead of crashing.
    static std::string textAt(DesktopGame& game, const std::string& path) {
        GameObject* object = game.runtime().findObject(path);
        Text* text = object != nullptr ? object->getComponent<Text>() : nullptr;
        return text != nullptr ? text->text() : "(none: " + path + ")";
    }
    static bool overlayShown(DesktopGame& game) {
        // An object already marked as destroyed counts as gone, even if the lookup should still
        // return it.
        GameObject* view = game.runtime().findObject("LeaderboardView");
        return view != nullptr && !view->isDestroyed();
    }
    // Goes through handleEvent() as a real key would, not through a control line. A repeat of 1
    // marks the event as the system's repetition of a key held down.
    static void key(DesktopGame& game, SDL_Keycode code, bool down, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.sym = code;
        game.handleEvent(event);
    }
    // The colour at a canvas point of a 540 x 960 screenshot (half the canvas).
    static bool colourAt(const RgbaImage& image, float canvasX, float canvasY, int r, int g, int b) {
        // Canvas (130, 1470) is pixel (65, 735), for example. Red, green and blue may each be off
        // by 3, which leaves room for rounding; alpha is not compared.
        const std::uint8_t* pixel = image.at(static_cast<int>(canvasX / 2.0F), static_cast<int>(canvasY / 2.0F));
        return std::abs(pixel[0] - r) <= 3 && std::abs(pixel[1] - g) <= 3 && std::abs(pixel[2] - b) <= 3;
    }
    // Takes the picture with the screenshot command and reads it back from the PNG, so the written
    // file is tested too. The file stays in the test's folder under `name`, where a test can still
    // copy it.
    RgbaImage shot(DesktopGame& game, const std::string& name) {
        const fs::path file = dir.path() / name;
        ok(game, "screenshot " + file.string());
        RgbaImage image;
        std::string error;
        EXPECT_TRUE(readPng(file, image, error)) << error;
        return image;
    }

    test::TempDir dir;
};

TEST_F(DesktopGames, TheLocalProfileSignsInAsTheSavedNameAndReportsToTheFileBesideThePreferences) {
    auto game = open();
    ok(*game, "step");
    ok(*game, "pref PlayerName string Ann");
    ok(*game, "wait 0.3");
    EXPECT_EQ(ok(*game, "get GoogleLoginHelper.googleLoginStatus")["value"], "LOGEDOUT") << "a sign-in takes a moment";
    ok(*game, "wait 0.3");
    EXPECT_EQ(ok(*game, "get GoogleLoginHelper.googleLoginStatus")["value"], "LOGEDIN");
    // Called without ok(), as the refusal is the expected answer.
    EXPECT_EQ(game->execute("games signin ok")["ok"], false) << "this service gives its own results";

    // Both reports are made before the next step. By the time their log lines are written the
    // current score is 3, so the report of 7 logs a 3 as well and the count below is 2.
    ok(*game, "call LeaderboardScript.UpdateLeaderboard 7");
    ok(*game, "call LeaderboardScript.UpdateLeaderboard 3");
    ok(*game, "step");
    int updated = 0;
    // Copied out into a variable of its own: a range-for straight over ok(...)["events"] would
    // walk into a reply that has already been destroyed.
    const Json seenEvents = ok(*game, "events")["events"];
    for (const auto& event : seenEvents) {
        updated += event["kind"] == "log" && event["text"] == "Score Updated score 3";
    }
    EXPECT_EQ(updated, 2) << "a lower score is taken too (each line reads the latest score)";
    std::ifstream in(dir.path() / "leaderboard.json");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string problem;
    const auto entries = LocalLeaderboard::parse(text, problem);
    ASSERT_TRUE(entries) << problem;
    // The file holds one entry for Ann with her best score: the later 3 did not replace the 7.
    EXPECT_EQ(*entries, (std::vector<LocalLeaderboard::Entry>{{"Ann", 7}}));

    // Signed out, a report has nobody to go to.
    ok(*game, "call GoogleLoginHelper.LogOut");
    ok(*game, "call LeaderboardScript.UpdateLeaderboard 50");
    ok(*game, "step");
    // A score of 50 is reported nowhere else in this test, so the check holds whether or not the
    // reply repeats earlier events.
    const Json later = ok(*game, "events")["events"];
    for (const auto& event : later) {
        EXPECT_FALSE(event["kind"] == "log" && event["text"] == "Score Updated score 50");
    }
}

// The test holds the file's lock itself, in the place of another game. The report must neither be
// lost nor answered early: no line while the lock is held, none right after its release, and
// exactly one once the second try has written the file.
TEST_F(DesktopGames, AReportMetByAnotherGamesWriteIsKeptAndAnsweredOnceWritten) {
    auto game = open();
    ok(*game, "step");
    signIn(*game, "Ann");
    // Counts the lines that confirm a score of 7. It is called three times, around the release and
    // the retry.
    const auto updates = [&game] {
        int seen = 0;
        const Json reply = ok(*game, "events");
        for (const auto& event : reply["events"]) {
            seen += event["kind"] == "log" && event["text"] == "Score Updated score 7";
        }
        return seen;
    };
    const fs::path file = dir.path() / "leaderboard.json";
    test::FileLock other(file);
    // Without the lock the report would be written at once and the checks below would say nothing
    // about waiting.
    ASSERT_TRUE(other.held());
    // Held past the report's wait for it (LocalLeaderboard::kLockWait).
    ok(*game, "call LeaderboardScript.UpdateLeaderboard 7");
    ok(*game, "step");
    EXPECT_EQ(updates(), 0);
    // The lock is taken on this path, yet the board's file itself must not exist until a report is
    // written.
    EXPECT_FALSE(fs::exists(file));
    other.release();
    // The lock is free now, but the retry runs on the clock: 0.5 s is short of its 1 s, and 0.5 +
    // 0.6 = 1.1 s is past it.
    ok(*game, "wait 0.5");
    EXPECT_EQ(updates(), 0) << "tried again 1 s after the failure";
    ok(*game, "wait 0.6");
    EXPECT_EQ(updates(), 1);
    std::string problem;
    const auto entries = LocalLeaderboard::parse(readText(file), problem);
    ASSERT_TRUE(entries) << problem;
    EXPECT_EQ(*entries, (std::vector<LocalLeaderboard::Entry>{{"Ann", 7}}));
}

// Twelve players are on file: P1 to P11 with 199 down to 189, and Ann with 5. That puts her
// twelfth, outside the ten best, which is the case that needs a row of its own.
TEST_F(DesktopGames, TheOverlayListsTheTenBestAndMarksThePlayersRowAndAClickClosesIt) {
    std::string players = "{\"players\": [";
    for (int i = 1; i <= 11; ++i) {
        // Each entry ends in a comma, which is valid JSON only because Ann's entry follows the
        // loop.
        players += "{\"name\": \"P" + std::to_string(i) + "\", \"score\": " + std::to_string(200 - i) + "}, ";
    }
    players += "{\"name\": \"Ann\", \"score\": 5}]}";
    dir.write("leaderboard.json", players);
    auto game = open();
    ok(*game, "step");
    signIn(*game, "Ann");

    // The star button at canvas (940, 1400) is at (470, 700) in the window.
    EXPECT_EQ(ok(*game, "click 470 700")["button"], "Canvas/HomeScreen/Leaderboard");
    ok(*game, "step");
    ASSERT_TRUE(overlayShown(*game));
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Row1/Name"), "P1");
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Row1/Score"), "199");
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Row10/Place"), "10");
    // The row's number is its position in the dialog and Place is the rank. P11, in eleventh
    // place, is not listed, so the eleventh row shows place 12.
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Row11/Place"), "12") << "the player's own row, past the ten";
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Row11/Name"), "Ann");
    EXPECT_EQ(game->runtime().findObject("LeaderboardView/Dialog/Row12"), nullptr);

    const RgbaImage shown = shot(*game, "open.png");
    // With this variable set to a folder, the picture is kept there for a person to look at. The
    // folder must exist, as copy_file throws otherwise and the test fails.
    if (const char* keep = std::getenv("QUIBBIX_KEEP_SHOTS")) {
        fs::copy_file(dir.path() / "open.png", fs::path(keep) / "leaderboard-open.png",
                      fs::copy_options::overwrite_existing);
    }
    EXPECT_TRUE(colourAt(shown, 100.0F, 960.0F, 0x24, 0x33, 0x5A)) << "the dialog";
    EXPECT_TRUE(colourAt(shown, 130.0F, 1470.0F, 0xFF, 0xC8, 0x3D)) << "the player's row in the accent";
    EXPECT_TRUE(colourAt(shown, 130.0F, 460.0F, 0x2E, 0x41, 0x70)) << "the first row shaded";
    EXPECT_TRUE(colourAt(shown, 130.0F, 560.0F, 0x24, 0x33, 0x5A)) << "the second row plain";

    // The overlay takes every tap: the social button under it stays shut.
    EXPECT_EQ(ok(*game, "click 70 580")["button"], nullptr);
    ok(*game, "step");
    EXPECT_EQ(ok(*game, "get SocialScript.activeInHierarchy")["value"], false);

    // Close at canvas (540, 1610).
    EXPECT_EQ(ok(*game, "click 270 805")["button"], "LeaderboardView/Dialog/Close");
    ok(*game, "step");
    EXPECT_FALSE(overlayShown(*game));
    const RgbaImage closed = shot(*game, "closed.png");
    // The same point had the dialog's colour while it was open. That it differs now also shows
    // that the earlier match was the dialog and not the home screen behind it.
    EXPECT_FALSE(colourAt(closed, 100.0F, 960.0F, 0x24, 0x33, 0x5A));
}

TEST_F(DesktopGames, EscapeClosesTheOverlayAndQuitsNothingEvenWhenHeld) {
    auto game = open();
    ok(*game, "step");
    signIn(*game, "Ann");
    ok(*game, "call LeaderboardScript.openLeaderboard");
    ok(*game, "step");
    ASSERT_TRUE(overlayShown(*game));
    // This test writes no leaderboard file, so the board has nobody to list.
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Empty"), "No scores yet");

    // Checked without a step between: the overlay closes while the key event is being handled.
    key(*game, SDLK_ESCAPE, true);
    EXPECT_FALSE(overlayShown(*game));
    key(*game, SDLK_ESCAPE, true, 1);  // the key held on: the system repeats it
    EXPECT_NE(ok(*game, "step 3").value("quit", false), true);
    // The runtime is not told of the held Escape, so the game's scripts cannot take the rest of a
    // press that closed the overlay for one of their own.
    EXPECT_FALSE(game->runtime().isKeyHeld("escape"));
    key(*game, SDLK_ESCAPE, false);

    // With nothing over the game, Escape goes back as on any screen: at home
    // it asks before leaving.
    key(*game, SDLK_ESCAPE, true);
    key(*game, SDLK_ESCAPE, false);
    EXPECT_NE(ok(*game, "step").value("quit", false), true);
    EXPECT_EQ(ok(*game, "get ExitScript.activeInHierarchy")["value"], true);
}

// With a leaderboard server named, the view opens on Everyone: loading, then
// the server's board with the player's own row; the periods and the tabs
// answer keys; a board that cannot be read says so.
TEST_F(DesktopGames, WithAServerTheViewShowsEveryoneByPeriodAndThisComputerByKeyboard) {
    // The local board holds other names and scores than the server's below, so a row's name tells
    // which of the two is on show.
    dir.write("leaderboard.json", R"({"players": [{"name": "Ann", "score": 9}, {"name": "Bo", "score": 4}]})");
    auto game = open("http://127.0.0.1:8390");
    ok(*game, "step");
    // The http line answers a waiting request with the given status and body, and names its
    // address. No server runs: the test plays it, so requests must be answered in the order the
    // game makes them.
    EXPECT_EQ(ok(*game, "http 201 {\"player\":1,\"token\":\"t0k\"}")["url"], "http://127.0.0.1:8390/v1/players");
    ok(*game, "step");
    signIn(*game, "Ann");
    // The ticket (and the probe, if one was asked): none comes.
    for (int i = 0; i < 3; ++i) {
        // Up to three requests are answered with an empty 200. The loop ends at the ticket, or
        // when nothing is waiting: then the line is refused, which is why ok() is not used.
        const Json answered = game->execute("http 200");
        if (!answered.value("ok", false) || answered["url"] == "http://127.0.0.1:8390/v1/tickets") {
            break;
        }
    }
    ok(*game, "step");
    ok(*game, "call LeaderboardScript.openLeaderboard");
    ok(*game, "step");
    ASSERT_TRUE(overlayShown(*game));
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Board/Status"), "Loading...");
    shot(*game, "loading.png");
    std::string board = R"({"entries":[)";
    for (int i = 1; i <= 10; ++i) {
        // Ten entries, from rank 1 with 99 points to rank 10 with 90.
        board += R"({"rank":)" + std::to_string(i) + R"(,"name":"P)" + std::to_string(i) + R"(","score":)" +
                 std::to_string(100 - i) + "},";
    }
    // Turns the comma after the last entry into the bracket that closes the list.
    board.back() = ']';
    board +=
        R"(,"me":{"rank":14,"name":"Ann","score":80},"around":[{"rank":13,"name":"Cy","score":81},)"
        R"({"rank":14,"name":"Ann","score":80},{"rank":15,"name":"Di","score":79}],"players":40,"next_reset":null})";
    EXPECT_EQ(ok(*game, "http 200 " + board)["url"], "http://127.0.0.1:8390/v1/boards/answer/all?limit=10&around=me");
    ok(*game, "step");
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Board/Row1/Name"), "P1");
    // The ten best come first and the entries around the player after them. Ann is the second of
    // those, 10 + 2 = 12, while her place is the server's rank, 14.
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Board/Row12/Name"), "Ann");
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Board/Row12/Place"), "14");
    shot(*game, "everyone.png");

    // W asks for the week's board, as the address of the next request shows. The old rows give way
    // to the loading text until that request is answered.
    key(*game, SDLK_w, true);
    key(*game, SDLK_w, false);
    ok(*game, "step");
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Board/Status"), "Loading...");
    EXPECT_EQ(ok(*game, "http fail")["url"], "http://127.0.0.1:8390/v1/boards/answer/week?limit=10&around=me");
    ok(*game, "step");
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Board/Status"), "Offline");
    shot(*game, "offline.png");

    // C turns to this computer's board, which comes from the file: no request is answered here.
    // Ann's 9 stands above Bo's 4.
    key(*game, SDLK_c, true);
    key(*game, SDLK_c, false);
    ok(*game, "step");
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Board/Row1/Name"), "Ann");
    EXPECT_EQ(textAt(*game, "LeaderboardView/Dialog/Board/Row2/Name"), "Bo");
    shot(*game, "computer.png");
    key(*game, SDLK_ESCAPE, true);
    key(*game, SDLK_ESCAPE, false);
    ok(*game, "step");
    EXPECT_FALSE(overlayShown(*game));
    const Json events = ok(*game, "events")["events"];
    for (const auto& event : events) {
        // The token handed out at registration must not turn up anywhere in an event, so the whole
        // event is searched as text.
        EXPECT_EQ(event.dump().find("t0k"), std::string::npos) << event.dump();
    }
    if (const char* keep = std::getenv("QUIBBIX_KEEP_SHOTS")) {
        for (const char* name : {"loading.png", "everyone.png", "offline.png", "computer.png"}) {
            fs::copy_file(dir.path() / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
        }
    }
}

}  // namespace
}  // namespace quibbix
