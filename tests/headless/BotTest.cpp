// The bot: it reads the questions off the scene, plays whole games through
// the tap path and writes the preferences once, at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "headless/HeadlessGame.h"
#include "game/data/GameGlobal.h"
#include "headless/Bot.h"
#include "support/GameProcess.h"
#include "support/TempDir.h"

namespace quibbix {

// Found by argument lookup beside the mode; without it the case prints as bytes.
void PrintTo(Bot::Mode mode, std::ostream* out) {
    *out << (mode == Bot::Mode::Answer ? "answer" : mode == Bot::Mode::TrueFalse ? "truefalse" : "fill");
}
namespace {

namespace fs = std::filesystem;

// The order matters: solve returns an index into the labels it is given. Digit n is at index n -
// 1, TRUE at 0 and FALSE at 1.
const std::vector<std::string> kDigits = {"1", "2", "3"};
const std::vector<std::string> kVerdicts = {"TRUE", "FALSE"};

TEST(BotReading, EveryQuestionOfTheTablesIsSolvedAsTheGameJudgesIt) {
    for (std::size_t row = 0; row < GameGlobal::kQuestionCount; ++row) {
        const std::string& expression = GameGlobal::equationArray[row];
        // With a question mark after the equals sign, solve looks for the label that shows the
        // expression's value.
        const auto pick = Bot::solve(expression + "=?", kDigits);
        ASSERT_TRUE(pick.has_value()) << expression;
        // The tables count answers from 1 and solve counts from 0, so an answer of 2 must come
        // back as index 1.
        EXPECT_EQ(static_cast<int>(*pick) + 1, GameGlobal::Ans[row]) << expression;
        for (int shown = 1; shown <= 3; ++shown) {
            const auto verdict = Bot::solve(expression + "=" + std::to_string(shown), kVerdicts);
            ASSERT_TRUE(verdict.has_value()) << expression;
            // Exactly one of the three shown results is true for a row. For an answer of 2,
            // showing 1 gives FALSE (1), 2 gives TRUE (0) and 3 gives FALSE (1).
            EXPECT_EQ(*verdict, shown == GameGlobal::Ans[row] ? 0U : 1U) << expression << "=" << shown;
        }
    }
    for (std::size_t row = 0; row < GameGlobal::kFillCount; ++row) {
        // The fill rows carry their own equals sign and blank, so they are passed on as they
        // stand.
        const auto pick = Bot::solve(GameGlobal::equationArray_FillType[row], kDigits);
        ASSERT_TRUE(pick.has_value()) << GameGlobal::equationArray_FillType[row];
        EXPECT_EQ(static_cast<int>(*pick) + 1, GameGlobal::Ans_FillType[row]) << GameGlobal::equationArray_FillType[row];
    }
}

TEST(BotReading, PrecedenceAndWhatIsNotAQuestion) {
    struct Case {
        std::string expression;
        std::optional<double> value;
    };
    // The two escaped bytes are the division sign in UTF-8. The literal is split after them
    // because a hex escape would otherwise swallow the digit that follows. Equal ranks go left to
    // right: 1 ÷ 2 x 4 is 0.5 x 4 = 2, where the other order would give 0.125. Division by zero
    // yields no value, just as broken syntax does.
    for (const Case& c : {Case{"2+2\xC3\xB7" "2", 3.0}, Case{"3-1x2", 1.0}, Case{"12-3x3", 3.0},
                          Case{"1\xC3\xB7" "2x4", 2.0}, Case{"2+1-(2\xC3\xB7" "2)", 2.0}, Case{"(1+2)x3", 9.0}, Case{"(1+2", std::nullopt},
                          Case{"1+", std::nullopt}, Case{"", std::nullopt},
                          Case{"2\xC3\xB7" "0", std::nullopt}, Case{"1+a", std::nullopt}}) {
        EXPECT_EQ(Bot::evaluate(c.expression), c.value) << c.expression;
    }
    EXPECT_FALSE(Bot::solve("1+1", kDigits).has_value()) << "no equals sign";
    // The value, 2, is computed well enough, but neither label matches it, so there is nothing to
    // press.
    EXPECT_FALSE(Bot::solve("1+1=?", {"4", "5"}).has_value()) << "no button shows the answer";
}

// The report's line for a mode: "answer: 3 games, mean score 7.00, best 7".
std::string modeLine(const std::string& report, const std::string& mode) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // A search limited to position 0 is a test for a prefix. The colon keeps a mode from
        // matching a longer word that begins the same way.
        if (line.rfind(mode + ":", 0) == 0) {
            return line;
        }
    }
    // A mode missing from the report gives an empty string, which fails the callers' comparison
    // and so prints the whole report.
    return {};
}

// What a run leaves behind after its game is destroyed. The status starts at -1, so a value never
// filled in cannot pass for success.
struct BotRun {
    int status = -1;
    std::string report;
    std::uint64_t writes = 0;
};

BotRun playInProcess(const Bot::Options& bot, const fs::path& preferences) {
    HeadlessGame::Options options;
    options.host.seed = bot.seed;
    // Scenes are read from the source tree, so the test does not depend on the folder it is run
    // from.
    options.host.scenesFolder = fs::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
    options.host.preferencesFile = preferences;
    options.host.echoLogToStderr = false;
    HeadlessGame game(options);
    std::string error;
    EXPECT_TRUE(game.start("SplashScene", error)) << error;
    std::ostringstream out;
    BotRun run;
    run.status = game.runBot(bot, out);
    run.report = out.str();
    // Read while the game still exists, so the count covers the saves made up to the end of the
    // bot's run.
    run.writes = game.preferenceWrites();
    return run;
}

Json readJson(const fs::path& file) {
    std::ifstream in(file);
    return Json::parse(in);
}

class BotModes : public ::testing::TestWithParam<Bot::Mode> {};

TEST_P(BotModes, NeverRightScoresNothingAlwaysRightScoresEveryAnswer) {
    const test::TempDir dir;
    const std::string name = Bot::modeName(GetParam());
    // The preference keys number the modes from 1 and the enum's values start one lower, hence the
    // + 1.
    const std::string key = "GamesPlayed_" + std::to_string(static_cast<int>(GetParam()) + 1);
    {
        Bot::Options bot;
        bot.games = 3;
        // With accuracy 0 the first answer of each game is wrong and ends it, so all three games
        // score 0.
        bot.accuracy = 0.0;
        bot.mode = GetParam();
        const auto run = playInProcess(bot, dir.path() / "wrong.json");
        EXPECT_EQ(run.status, 0) << run.report;
        EXPECT_EQ(modeLine(run.report, name), name + ": 3 games, mean score 0.00, best 0") << run.report;
        EXPECT_EQ(run.writes, 1U) << "written once, at the end";
        EXPECT_EQ(readJson(dir.path() / "wrong.json")[key], 3);
    }
    {
        // The first answer scores 1, the next two 3 each at a full bar, then
        // the bar runs out.
        Bot::Options bot;
        bot.games = 2;
        bot.accuracy = 1.0;
        bot.mode = GetParam();
        // Stops each game after three right answers: 1 + 3 + 3 = 7. Both games score the same, so
        // the mean and the best are 7.
        bot.answersPerGame = 3;
        const auto run = playInProcess(bot, dir.path() / "right.json");
        EXPECT_EQ(run.status, 0) << run.report;
        EXPECT_EQ(modeLine(run.report, name), name + ": 2 games, mean score 7.00, best 7") << run.report;
        EXPECT_EQ(run.writes, 1U);
        const Json written = readJson(dir.path() / "right.json");
        EXPECT_EQ(written[key], 2);
        // The total adds up over the games: 2 x 7 = 14.
        EXPECT_EQ(written["TotalScore"], 14);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BotModes, ::testing::Values(Bot::Mode::Answer, Bot::Mode::TrueFalse, Bot::Mode::Fill),
                         [](const ::testing::TestParamInfo<Bot::Mode>& mode) {
                             // Test names may hold only letters, digits and underscores, and the
                             // report's own names, such as "true/false", do not fit.
                             return std::string(mode.param == Bot::Mode::Answer      ? "Answer"
                                                : mode.param == Bot::Mode::TrueFalse ? "TrueFalse"
                                                                                     : "Fill");
                         });

TEST(BotRuns, TheSameSeedGivesTheSameGamesAndEachModeInTurnPassesTheOffer) {
    const test::TempDir dir;
    std::vector<std::string> reports;
    for (const char* file : {"a.json", "b.json"}) {
        test::GameProcess::Options options;
        // This runs the real program, command line included. No mode is given, so the twelve games
        // take the three modes in turn. Each run has a preferences file of its own, so nothing
        // saved by the first can influence the second.
        options.arguments = {"--headless", "--bot",      "12", "--accuracy", "0.9", "--seed", "5",
                             "--prefs",    (dir.path() / file).string()};
        const auto run = test::runToEnd(options, "");
        ASSERT_EQ(run.status, 0);
        // At least one line must remain once the speed line is cut off, or two empty reports would
        // compare as equal.
        ASSERT_GE(run.out.size(), 2U);
        // All but the last line, the wall-clock speed.
        std::string text;
        for (std::size_t i = 0; i + 1 < run.out.size(); ++i) {
            text += run.out[i] + "\n";
        }
        EXPECT_NE(run.out.back().find("games/s"), std::string::npos) << run.out.back();
        reports.push_back(text);
        const Json written = readJson(dir.path() / file);
        // Which games fell to which mode does not matter here; the three counters together must
        // account for all twelve.
        EXPECT_EQ(written["GamesPlayed_1"].get<int>() + written["GamesPlayed_2"].get<int>() +
                      written["GamesPlayed_3"].get<int>(),
                  12);
    }
    EXPECT_EQ(reports[0], reports[1]);
    // Twelve games over three modes make four each.
    for (const char* mode : {"answer: 4 games", "true/false: 4 games", "fill the blank: 4 games"}) {
        EXPECT_NE(reports[0].find(mode), std::string::npos) << reports[0];
    }
}

TEST(BotRuns, BadOptionsExitTwoWithTheParsersMessage) {
    const test::TempDir dir;
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    // Each case pairs the arguments with a piece of the message they must produce. Some name only
    // the option at fault, others part of the reason as well.
    const std::vector<Case> cases = {
        {{"--headless", "--bot", "0"}, "--bot"},
        {{"--headless", "--bot", "many"}, "--bot: takes a whole number from 1 to"},
        {{"--headless", "--bot", "2.5"}, "--bot: takes a whole number"},
        {{"--headless", "--bot", "3", "--accuracy", "1.5"}, "--accuracy"},
        {{"--headless", "--bot", "3", "--accuracy", "-0.1"}, "--accuracy"},
        // NaN fails every comparison, so a range check alone lets it through.
        {{"--headless", "--bot", "3", "--accuracy", "nan"}, "--accuracy: takes a decimal number from 0 to 1"},
        {{"--headless", "--bot", "3", "--fps", "nan"}, "--fps: takes a decimal number"},
        // The first question has no timer: a game of no answers never ends.
        {{"--headless", "--bot", "3", "--bot-answers", "0"}, "--bot-answers: takes 1 to"},
        {{"--headless", "--bot", "3", "--mode", "sideways"}, "--mode"},
        {{"--bot", "3"}, "--headless"},
        {{"--headless", "--accuracy", "0.5"}, "--bot"},
        {{"--headless", "--control", "--bot", "3"}, "--control"},
    };
    for (const Case& c : cases) {
        test::GameProcess::Options options;
        options.arguments = c.arguments;
        // A preferences path is added to every case, so the last check can show that a refused
        // start leaves no file behind.
        options.arguments.push_back("--prefs");
        options.arguments.push_back((dir.path() / "prefs.json").string());
        options.stderrFile = dir.path() / "stderr.txt";
        const auto outcome = test::runToEnd(options, "");
        std::ifstream in(options.stderrFile);
        const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(outcome.status, 2) << c.arguments.back();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // Two line ends mean exactly two lines, so a further message or a missing pointer fails
        // here.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << "the reason and the pointer to --help: " << err;
        EXPECT_FALSE(fs::exists(dir.path() / "prefs.json"));
    }
}

TEST(BotRuns, PreferencesThatCannotBeWrittenAreNamedOnStderr) {
    const test::TempDir dir;
    // A folder in the path that is a file: the write fails whoever runs it.
    const fs::path blocked = dir.write("file", "") / "prefs.json";
    test::GameProcess::Options options;
    options.arguments = {"--headless", "--bot", "1", "--seed", "3", "--prefs", blocked.string()};
    options.stderrFile = dir.path() / "stderr.txt";
    const auto run = test::runToEnd(options, "");
    std::ifstream in(options.stderrFile);
    const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A failed save exits with 1, distinct from the 2 of bad options, so a calling script can tell
    // them apart.
    EXPECT_EQ(run.status, 1);
    // The report goes to standard output even though the save fails, so the results of the run are
    // not lost.
    ASSERT_FALSE(run.out.empty()) << "the games were played and reported";
    EXPECT_NE(err.find("quibbix: bot: could not save preferences to \"" + blocked.string() + "\""), std::string::npos)
        << err;
}

}  // namespace
}  // namespace quibbix
