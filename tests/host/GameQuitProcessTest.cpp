// A quit from inside the game ends the executable under --control, as `quit`
// does: after the reply of the frame it happened in, preferences written.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/GameProcess.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::GameProcess;

struct QuitCase {
    const char* name;
    // From the home screen to the frame that quits; its last reply says so.
    std::vector<std::string> lines;
};

void PrintTo(const QuitCase& quit, std::ostream* out) {
    *out << quit.name;
}

class GameQuitProcess : public ::testing::TestWithParam<QuitCase> {};

TEST_P(GameQuitProcess, EndsTheRunAfterTheQuittingFrameWithThePreferencesWritten) {
    test::TempDir dir;
    const fs::path prefs = dir.path() / "prefs.json";
    GameProcess::Options options;
    options.arguments = {"--headless", "--control", "--seed", "3", "--prefs", prefs.string()};
    options.stderrFile = dir.path() / "err.txt";
    GameProcess game(options);
    std::vector<std::string> lines{"wait 2.2", "pref MARK int 7"};
    lines.insert(lines.end(), GetParam().lines.begin(), GetParam().lines.end());
    std::string input;
    for (const auto& line : lines) {
        input += line + "\n";
    }
    // Left unread by a game that has ended; answered by one that has not.
    input += "pref MARK\n";
    ASSERT_TRUE(game.send(input));

    Json last;
    for (const auto& line : lines) {
        const auto reply = game.readLine();
        ASSERT_TRUE(reply) << "no reply to " << line;
        last = Json::parse(*reply);
        EXPECT_EQ(last["ok"], true) << line << " -> " << *reply;
    }
    EXPECT_EQ(last["quit"], true);
    const auto extra = game.readLine();
    EXPECT_FALSE(extra) << "still running, answered: " << extra.value_or("");
    game.closeInput();
    EXPECT_EQ(game.wait(), 0);
    std::ifstream in(prefs);
    ASSERT_TRUE(in) << "no preference file";
    EXPECT_EQ(Json::parse(in)["MARK"], 7);
}

INSTANTIATE_TEST_SUITE_P(
    Quits, GameQuitProcess,
    ::testing::Values(QuitCase{"BackKeyAtHome", {"key escape down", "key escape up", "step"}},
                      QuitCase{"BackKeyHeldDuringAGame",
                               {"press HomeScreen.OnGamePlayClick", "wait 0.6", "key escape down", "step 3"}},
                      QuitCase{"ExitConfirmationYes",
                               {"press ExitScript.OpenScreen", "wait 0.6", "press ExitScript.onYesClick", "step"}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quibbix
