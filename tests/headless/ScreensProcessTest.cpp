// Whole runs of the executable on one preference file: what a player chose is
// there at the next start, and the back key quits with everything written.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/GameProcess.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Starts the executable on a preference file, feeds it commands, and judges the run by its exit
// status, its replies and what is on disk afterwards. Most tests go through a shell with the whole
// input prepared, since their commands do not depend on the replies. Two runs given the same path
// act as two starts by one player, with the file as the only thing passed between them. The test
// of a sudden end keeps the process open, because it must read the right answer before choosing a
// button and must choose how the process dies.
struct GameRun {
    int status = -1;
    std::vector<Json> replies;
    std::string err;
};

// The single quotes stop the shell from splitting a path at a space or expanding characters in it;
// the path itself must hold no single quote.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The input and output files have fixed names in the directory, so a second run there replaces
// those of the first. Results have to be taken from the returned value.
GameRun runGame(const test::TempDir& dir, const std::string& arguments, const std::string& input) {
    const fs::path in = dir.write("stdin.txt", input);
    const fs::path out = dir.path() / "stdout.txt";
    const fs::path err = dir.path() / "stderr.txt";
    const std::string command = std::string(QUIBBIX_BINARY) + " --headless --control --seed 5 " + arguments + " < " +
                                quoted(in) + " > " + quoted(out) + " 2> " + quoted(err);
    const int raw = std::system(command.c_str());
    GameRun run;
    // std::system returns a wait status and not the exit code, so the code has to be unpacked. A
    // status that is no normal exit becomes -1, which no test here expects.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream replies(out);
    for (std::string line; std::getline(replies, line);) {
        // Each line becomes one reply in command order, so a command's position is its index. A
        // line that is not JSON throws and fails the test.
        run.replies.push_back(Json::parse(line));
    }
    std::ifstream errors(err);
    for (std::string line; std::getline(errors, line);) {
        run.err += line + "\n";
    }
    return run;
}

// A missing or empty file fails to parse and throws, so a test that gets a value from here also
// knows the file was written.
Json readFile(const fs::path& file) {
    std::ifstream in(file);
    return Json::parse(in);
}

// This wait is a command with a reply of its own, so in the tests that begin with it index 0
// belongs to it and their own commands start at 1.
const char* kToHome = "wait 2.2\n";

TEST(ScreensProcess, TheChosenModeIsRestoredAtTheNextStart) {
    test::TempDir dir;
    const fs::path prefs = dir.path() / "prefs.json";
    GameRun first =
        runGame(dir, "--prefs " + quoted(prefs),
                std::string(kToHome) +
                    "press GameSelectionScript.OpenScreen\nwait 0.6\n"
                    "press GameSelectionScript.TrueFalsetypeGamePlay\npress GameSelectionScript.closeScreen\n"
                    "wait 0.5\nquit\n");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(readFile(prefs)["GAMETYPE"], "TrueFalseGameType");

    // The input has no quit; the run ends when the input does, and that still has to give status
    // 0.
    GameRun second =
        runGame(dir, "--prefs " + quoted(prefs),
                std::string(kToHome) +
                    "get GameSelectionScript.greenDot_2.active\nget GameSelectionScript.greenDot_1.active\n"
                    "press HomeScreen.OnGamePlayClick\nwait 0.4\nget GamePlayScript.currentGameType\n");
    ASSERT_EQ(second.status, 0) << second.err;
    // The count is checked before indexing: the wait is 0, the two marks are 1 and 2, the press
    // and its wait 3 and 4, and the game type 5.
    ASSERT_EQ(second.replies.size(), 6U);
    EXPECT_EQ(second.replies[1]["value"], true) << "the true/false mark shows";
    EXPECT_EQ(second.replies[2]["value"], false);
    EXPECT_EQ(second.replies[5]["value"], "TrueFalseTypeGame") << "the next game is a true/false game";
}

TEST(ScreensProcess, AnUnknownStoredModeIsKeptAndPlaysTheSceneMode) {
    test::TempDir dir;
    // The stored text is all lower case, unlike the "TrueFalseGameType" that the game writes
    // itself, so it matches no known mode.
    const fs::path prefs = dir.write("prefs.json", R"({"GAMETYPE": "answergametype"})");
    GameRun run = runGame(dir, "--prefs " + quoted(prefs),
                          std::string(kToHome) +
                              "get GameSelectionScript.greenDot_1.active\npress HomeScreen.OnGamePlayClick\n"
                              "wait 0.4\nget GamePlayScript.currentGameType\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.replies[1]["value"], true) << "the marks follow the scene's mode";
    EXPECT_EQ(run.replies[4]["value"], "AnswerTypeGame");
    EXPECT_EQ(readFile(prefs)["GAMETYPE"], "answergametype") << "the stored string is left as it was";
}

TEST(ScreensProcess, TheBackKeyQuitsFromAnOpenPopupWithThePreferencesWritten) {
    test::TempDir dir;
    const fs::path prefs = dir.path() / "prefs.json";
    GameRun run = runGame(dir, "--prefs " + quoted(prefs),
                          std::string(kToHome) +
                              "press GameSelectionScript.OpenScreen\nwait 0.6\n"
                              "press GameSelectionScript.FillBlankstypeGamePlay\nkey escape down\nstep\n"
                              "get GameSelectionScript.gameType\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // Index 5 is the step: the wait, the press, its wait, the mode's press and the key come before
    // it. The key alone does not end the run; the next frame does.
    EXPECT_EQ(run.replies[5]["quit"], true) << "the frame after the key quits";
    EXPECT_EQ(readFile(prefs)["GAMETYPE"], "FillBlanksGameType") << "written in the quitting frame";
}

// One line to a running game and its reply.
Json ask(test::GameProcess& game, const std::string& line) {
    EXPECT_TRUE(game.send(line + "\n"));
    const auto reply = game.readLine();
    EXPECT_TRUE(reply.has_value()) << line;
    return reply ? Json::parse(*reply) : Json();
}

void answerNumber(test::GameProcess& game, bool right) {
    static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
    const int key = ask(game, "get GamePlayScript.ansValue")["value"].get<int>();
    // The right button is the key itself, from 1 to 3; a wrong one is the next slot, with 3
    // wrapping round to 1.
    EXPECT_EQ(ask(game, std::string("press GamePlayScript.") + ops[(right ? key : key % 3 + 1) - 1])["ok"], true);
}

TEST(ScreensProcess, AGameEndedJustBeforeAQuitOrAKillIsOnDiskWhole) {
    // The same game is ended once in order and once by a signal, and the file has to hold the same
    // values both times.
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "quit");
        test::TempDir dir;
        const fs::path prefs = dir.path() / "prefs.json";
        test::GameProcess::Options options;
        options.arguments = {"--headless", "--control", "--seed", "3", "--scene", "MainScene", "--prefs", prefs.string()};
        test::GameProcess game(options);
        ask(game, "step");
        ask(game, "press HomeScreen.OnGamePlayClick");
        ask(game, "wait 0.35");
        answerNumber(game, true);
        ask(game, "wait 0.5");
        answerNumber(game, true);
        ask(game, "wait 0.5");
        answerNumber(game, false);
        // The score is read while the process is alive, because afterwards only the file is left
        // to compare it with.
        const Json score = ask(game, "get GamePlayScript.currentScore")["value"];
        ask(game, "step 5");  // the result display is 0.6 s away
        // The game screen still being active shows that the result display has not come. Scores
        // found on disk were therefore saved at the wrong answer and not when the result appeared.
        EXPECT_EQ(ask(game, "get GamePlayScript.activeInHierarchy")["value"], true);
        if (killed) {
            game.kill();
            // wait() gives a death by signal as its negative number. SIGKILL cannot be caught, so
            // the process had no chance to save on its way out.
            EXPECT_EQ(game.wait(), -SIGKILL);
        } else {
            EXPECT_EQ(ask(game, "quit")["ok"], true);
            EXPECT_EQ(game.wait(), 0);
        }
        const Json stored = readFile(prefs);
        EXPECT_EQ(score, 4);
        EXPECT_EQ(stored["BESTSCORE"], score) << stored.dump();
        EXPECT_EQ(stored["BestScore_1"], score) << stored.dump();
        EXPECT_EQ(stored["GamesPlayed_1"], 1) << stored.dump();
        EXPECT_EQ(stored["TotalScore"], score) << stored.dump();
    }
}

TEST(ScreensProcess, ARequiredReferenceLeftEmptyStopsStartUp) {
    test::TempDir dir;
    // progressText points at a Label that exists and progressBar is left out, so one reference is
    // empty and the message can be expected word for word.
    const fs::path scene = dir.write("Broken.json", R"({"name": "Broken", "objects": [
        {"name": "Splash", "components": [{"type": "SplashSceneScript", "progressText": "Splash/Label"}],
         "children": [{"name": "Label", "components": [{"type": "Text"}]}]}]})");
    const fs::path prefs = dir.path() / "prefs.json";
    GameRun run = runGame(dir, "--prefs " + quoted(prefs) + " --scene " + quoted(scene), "quit\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.replies.empty());
    // The whole of stderr is compared, with its line feed, so a second message or a further line
    // would fail as well.
    EXPECT_EQ(run.err, "quibbix: " + scene.string() +
                           ": Splash: SplashSceneScript.progressBar: a required reference is empty\n");
    EXPECT_FALSE(fs::exists(prefs)) << "nothing written";
}

}  // namespace
}  // namespace quibbix
