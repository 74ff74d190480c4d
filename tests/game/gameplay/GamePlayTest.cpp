// A whole game driven through the control protocol, the way a player or a bot
// plays it: press the bound buttons, read what the screen shows.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "game/data/GameGlobal.h"
#include "game/gameplay/GamePlayScript.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

constexpr const char* kPanel = "GamePlayScript";

// Fixture with the controls and readings the tests share. GoogleTest builds a new fixture object
// for each test, so the harness member and the scene loaded in SetUp start anew per test. Within
// one test, though, preferences, the leaderboard count and the open screens carry over from one
// play() to the next, which tests that loop over cases have to allow for.
class GameTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs commands against a
    // scene that did not load.
    void SetUp() override { ASSERT_TRUE(game.start("MainScene")); }

    // What the home screen's play button does: show the panel, start the game.
    void play(const std::string& mode, bool soundOn = false) {
        // Only switches the preference on. With soundOn false the stored MUSIC value stays as it
        // is, which lets a test store its own value before calling play().
        if (soundOn) {
            game.ok("pref MUSIC int 1");
        }
        // The preference is in place before the panel is shown and the game started. The step then
        // lets one frame run, and the last call throws away the events of the start, so that later
        // readings hold only what the test itself causes.
        game.ok("set GamePlayScript.active true");
        game.ok("call GamePlayScript.onPlayClick " + mode);
        game.ok("step");
        game.events();
    }

    std::string mode() { return game.get("GamePlayScript.currentGameType").get<std::string>(); }
    int score() { return game.get("GamePlayScript.currentScore").get<int>(); }
    float fill() { return game.get("GamePlayScript.fillAmount.fillAmount").get<float>(); }

    // Presses the button that gives a right or a wrong answer to the question on show, working out
    // which one from the controller's state. It uses press, so it needs the buttons enabled: call
    // it on a drawn question, not during the change to the next one.
    void answer(bool right) {
        if (mode() == "TrueFalseTypeGame") {
            bool statementTrue = game.get("GamePlayScript.ActualTrueFalseAns") == "TRUE";
            // TRUE is pressed when the statement's truth and the wanted outcome agree: a true
            // statement answered rightly or a false one answered wrongly. The other two
            // combinations press FALSE.
            game.ok(statementTrue == right ? "press GamePlayScript.onTrueButtonClicked"
                                           : "press GamePlayScript.onFalseButtonClicked");
            return;
        }
        static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
        int key = game.get("GamePlayScript.ansValue").get<int>();
        // The key is 1 to 3, and key % 3 + 1 gives a different button in that range: 1 becomes 2,
        // 2 becomes 3 and 3 becomes 1.
        int pick = right ? key : key % 3 + 1;
        game.ok(std::string("press GamePlayScript.") + ops[pick - 1]);
    }

    // A right answer, then the 0.5 s until the next question is drawn.
    void answerRightAndWaitForNext() {
        // The first right answer of a game also ends its untimed phase, so after this call the bar
        // is full and draining.
        answer(true);
        game.ok("wait 0.5");
    }

    bool shown(const std::string& path) { return game.get(path + ".activeInHierarchy").get<bool>(); }

    // How often each clip was played since the last drain of the events.
    std::map<std::string, int> playCounts() {
        // Reading the events empties them, so a second call sees only later sounds. A clip that
        // was not played has no entry, and looking it up with [] gives 0.
        std::map<std::string, int> counts;
        for (const auto& event : game.events()) {
            if (event["kind"] == "sound" && event["op"] == "play") {
                ++counts[event["clip"].get<std::string>()];
            }
        }
        return counts;
    }

    // Drains the events like playCounts(), so keep the result when more than one clip is to be
    // checked. It suits tests that ask which clips were heard and not how often.
    std::set<std::string> soundsPlayed() {
        std::set<std::string> clips;
        for (const auto& event : game.events()) {
            if (event["kind"] == "sound" && event["op"] == "play") {
                clips.insert(event["clip"].get<std::string>());
            }
        }
        return clips;
    }

    test::Harness game;
};

// The parameter is the mode's name, passed as it stands to onPlayClick through play().
class EveryMode : public GameTest, public ::testing::WithParamInterface<const char*> {};

// Follows a wrong answer from the records made at once to the later change of screen. The score,
// the submission and the cross are checked before any frame is stepped, the panel only after the
// waits.
TEST_P(EveryMode, WrongAnswerEndsTheGameAndHandsOverToHome) {
    play(GetParam());
    for (int i = 0; i < 3; ++i) {
        answerRightAndWaitForNext();
    }
    const int before = score();
    // The first answer is worth 1 and the two after it at least 1 each, so three right answers
    // make 3 or more.
    EXPECT_GE(before, 3);
    answer(false);
    // This flag tells the two endings apart: it stays false after a wrong answer and is true after
    // a time-out.
    EXPECT_FALSE(game.get("GameGlobal.timeLimitEnds").get<bool>());
    EXPECT_EQ(game.get("GameGlobal.BESTSCORE_"), before);
    EXPECT_EQ(game.get("LeaderboardScript.submissions"), 1);
    EXPECT_TRUE(shown("GamePlayScript.crossImage"));
    game.ok("wait 0.55");
    EXPECT_TRUE(shown(kPanel)) << "home comes 0.6 s after the end, not before";
    // 0.55 s and 0.1 s make 0.65 s, just past the 0.6 s hand-over, so the two checks of the panel
    // enclose that moment.
    game.ok("wait 0.1");
    EXPECT_FALSE(shown(kPanel));
    EXPECT_TRUE(game.get("HomeScreen.activeInHierarchy").get<bool>());
    EXPECT_EQ(game.cmd("pref BESTSCORE")["value"], before);
}

TEST_P(EveryMode, EmptyBarEndsTheGameByTimeOut) {
    play(GetParam(), /*soundOn=*/true);
    // The first question is untimed, so without this answer the bar would stay full and the game
    // would not time out.
    answerRightAndWaitForNext();
    EXPECT_FLOAT_EQ(fill(), 1.0F);
    game.events();
    // The slowest mode empties a full bar in 120 steps of 0.1 s, or 12 s. The remaining 3 s cover
    // the end sounds and the way home in all three modes.
    game.ok("wait 15");
    EXPECT_FLOAT_EQ(fill(), 0.0F);
    EXPECT_TRUE(game.get("GameGlobal.timeLimitEnds").get<bool>());
    EXPECT_FALSE(shown(kPanel));
    EXPECT_EQ(game.get("LeaderboardScript.submissions"), 1);
    auto clips = soundsPlayed();
    EXPECT_TRUE(clips.count("Sound_1")) << "a time-out of the transition plays the wrong-answer sound";
    EXPECT_TRUE(clips.count("Oh-No-Sound"));
    EXPECT_TRUE(clips.count("LoughSound"));
}

// Checks that the records are complete at the wrong answer itself and that neither the wait nor
// the result display changes them. The same four preferences are compared at three moments.
TEST_P(EveryMode, AGameIsRecordedWholeAtItsEnd) {
    // The keys are the parameter strings of the suite. at() throws for a mode missing here, so a
    // mode added to the suite needs an entry in both maps.
    static const std::map<std::string, std::string> playedKey{{"AnswerTypeGame", "GamesPlayed_1"},
                                                              {"TrueFalseTypeGame", "GamesPlayed_2"},
                                                              {"FillBlacnksTypeGame", "GamesPlayed_3"}};
    static const std::map<std::string, std::string> bestKey{{"AnswerTypeGame", "BestScore_1"},
                                                            {"TrueFalseTypeGame", "BestScore_2"},
                                                            {"FillBlacnksTypeGame", "BestScore_3"}};
    // A total above zero shows that the game's points are added to it and do not replace it.
    game.ok("pref TotalScore int 50");  // earlier games
    play(GetParam());
    answerRightAndWaitForNext();
    answerRightAndWaitForNext();
    answer(false);
    const int scored = score();
    ASSERT_GE(scored, 2);
    // Takes the moment as text so that a failure tells which of the three checks broke. If the
    // result display counted the game again, the total would be 50 + 2 * scored and the games
    // played 2.
    const auto expectRecorded = [&](const std::string& when) {
        EXPECT_EQ(game.cmd("pref BESTSCORE")["value"], scored) << when;
        EXPECT_EQ(game.cmd("pref " + bestKey.at(GetParam()))["value"], scored) << when;
        EXPECT_EQ(game.cmd("pref " + playedKey.at(GetParam()))["value"], 1) << when;
        EXPECT_EQ(game.cmd("pref TotalScore")["value"], 50 + scored) << when;
    };
    expectRecorded("at the end");
    // Five frames at 60 fps are about 0.08 s, well inside the 0.6 s before home, so the panel must
    // still be up.
    game.ok("step 5");
    EXPECT_TRUE(shown(kPanel));
    expectRecorded("before the result display");
    game.ok("wait 1");
    ASSERT_TRUE(shown("HomeScreen.currentScoreObject"));
    expectRecorded("the result display adds nothing");
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryMode,
                         ::testing::Values("AnswerTypeGame", "TrueFalseTypeGame", "FillBlacnksTypeGame"));

// Setting the bar to full matters here: on a later question it would be worth 3 points, so a score
// of 1 shows that the bar is ignored for the first one.
TEST_F(GameTest, FirstAnswerScoresOneWhateverTheBarAndShowsTheTimer) {
    play("AnswerTypeGame");
    EXPECT_FALSE(shown("GamePlayScript.timerObject"));
    game.ok("set GamePlayScript.fillAmount.fillAmount 1");
    answer(true);
    EXPECT_EQ(score(), 1);
    EXPECT_EQ(game.get("GamePlayScript.score.text"), "1");
    EXPECT_TRUE(shown("GamePlayScript.timerObject"));
    EXPECT_TRUE(shown("GamePlayScript.ScoreImage_1"));
    EXPECT_EQ(game.get("GamePlayScript.currentScoreText_1.text"), "+1");
}

// The limits belong to the higher award: 0.7 still gives 3 points and 0.69 gives 2, 0.4 still
// gives 2 and 0.39 gives 1. The smallest case shows that an almost empty bar still earns a point.
TEST_F(GameTest, LaterAnswersScoreByTheBarLevel) {
    struct Case {
        float fill;
        int points;
    };
    for (Case c : {Case{1.0F, 3}, Case{0.7F, 3}, Case{0.69F, 2}, Case{0.4F, 2}, Case{0.39F, 1}, Case{0.0001F, 1}}) {
        play("AnswerTypeGame");
        // Uses up the first question, which scores 1 whatever the bar shows.
        answerRightAndWaitForNext();
        // to_string writes six decimals, so 0.0001 arrives as 0.000100 and not as zero. No frame
        // runs between this and the answer, so the bar cannot drain away from the level set.
        game.ok("set GamePlayScript.fillAmount.fillAmount " + std::to_string(c.fill));
        const int before = score();
        answer(true);
        EXPECT_EQ(score() - before, c.points) << "fill " << c.fill;
        const std::string badge = "GamePlayScript.ScoreImage_" + std::to_string(c.points);
        EXPECT_TRUE(shown(badge));
        EXPECT_EQ(game.get("GamePlayScript.currentScoreText_" + std::to_string(c.points) + ".text"),
                  "+" + std::to_string(c.points));
    }
}

TEST_F(GameTest, QuestionsShowInTheFormOfTheMode) {
    // Number mode: the row drawn picks both the expression, shown with "=?", and the key from the
    // same place in two tables.
    play("AnswerTypeGame");
    int row = game.get("GamePlayScript.rand").get<int>();
    EXPECT_EQ(game.get("GamePlayScript.equation.text"), GameGlobal::equationArray[row] + "=?");
    EXPECT_EQ(game.get("GamePlayScript.ansValue"), GameGlobal::Ans[row]);

    // True/false mode: the expression is shown with a number that may or may not be its result.
    // The expected verdict is worked out here from the table and not taken from the controller.
    play("TrueFalseTypeGame");
    row = game.get("GamePlayScript.rand").get<int>();
    int shownNumber = game.get("GamePlayScript.generatedAnsForTrueFalse").get<int>();
    EXPECT_EQ(game.get("GamePlayScript.equation.text"),
              GameGlobal::equationArray[row] + "=" + std::to_string(shownNumber));
    EXPECT_EQ(game.get("GamePlayScript.ActualTrueFalseAns"), shownNumber == GameGlobal::Ans[row] ? "TRUE" : "FALSE");
    EXPECT_TRUE(shown("GamePlayScript.trueFalseTypeGamePlay"));
    EXPECT_FALSE(shown("GamePlayScript.answerTypeGamePlay"));

    // Fill mode takes its text and key from tables of its own, while currentEquation still comes
    // from the common table. All of them are read with one row, so their order must match.
    play("FillBlacnksTypeGame");
    row = game.get("GamePlayScript.rand").get<int>();
    EXPECT_EQ(game.get("GamePlayScript.equation.text"), GameGlobal::equationArray_FillType[row]);
    EXPECT_EQ(game.get("GamePlayScript.currentEquation"), GameGlobal::equationArray[row] + "=");
    EXPECT_EQ(game.get("GamePlayScript.ansValue"), GameGlobal::Ans_FillType[row]);
}

TEST_F(GameTest, TrueFalseJudgementsAreRecorded) {
    play("TrueFalseTypeGame");
    // Read before the answer, because the expected pair depends on the statement drawn: a true one
    // answered wrongly records FALSE as given and TRUE as actual, a false one the reverse.
    const bool statementTrue = game.get("GamePlayScript.ActualTrueFalseAns") == "TRUE";
    answer(false);
    EXPECT_EQ(game.get("GamePlayScript.trueFalseAns_Given"), statementTrue ? "FALSE" : "TRUE");
    EXPECT_EQ(game.get("GamePlayScript.trueFalseAns_Actual"), statementTrue ? "TRUE" : "FALSE");
    EXPECT_EQ(game.get("GamePlayScript.currentAns"), "") << "the true/false buttons leave currentAns alone";
    EXPECT_EQ(score(), 0);
}

TEST_F(GameTest, WrongNumberButtonIsRecordedAsTheAnswer) {
    play("AnswerTypeGame");
    // The key is read first so that the button answer(false) picks can be worked out with the same
    // formula, key % 3 + 1. With a key of 3, button 1 is pressed and "1" is recorded.
    const int key = game.get("GamePlayScript.ansValue").get<int>();
    answer(false);
    EXPECT_EQ(game.get("GamePlayScript.currentAns"), std::to_string(key % 3 + 1));
    EXPECT_EQ(score(), 0);
    // Other events may surround the line looked for, so the loop goes through them all and
    // remembers whether one matched.
    bool logged = false;
    for (const auto& event : game.events()) {
        logged = logged || (event["kind"] == "log" && event["level"] == "error" &&
                            event["text"] == "Game Play script: " + std::to_string(key % 3 + 1) + " True");
    }
    EXPECT_TRUE(logged);
}

// The score sets which rows of the question table can be drawn. The cases sit on both sides of a
// limit: 40 still draws rows 0 to 39, 41 draws up to 79; 100 draws up to 99, 101 up to 203. From
// 141 and 181 the easiest rows are no longer reached, as the band starts at 20 and 50.
TEST_F(GameTest, DrawStaysInsideTheBandOfTheScore) {
    struct Band {
        int score;
        int first;
        int last;
    };
    play("AnswerTypeGame");
    for (Band band : {Band{0, 0, 39}, Band{40, 0, 39}, Band{41, 0, 79}, Band{100, 0, 99}, Band{101, 0, 203},
                      Band{141, 20, 203}, Band{181, 50, 203}}) {
        game.ok("set GamePlayScript.currentScore " + std::to_string(band.score));
        // Both start values lie outside all the bands, so the first row drawn replaces them.
        int low = 1000;
        int high = -1;
        for (int i = 0; i < 400; ++i) {
            game.ok("call GamePlayScript.onGameStart");
            int row = game.get("GamePlayScript.rand").get<int>();
            low = std::min(low, row);
            high = std::max(high, row);
        }
        // Equality and not just a bound: the first and last row of the band must both have come up
        // within the 400 draws.
        EXPECT_EQ(low, band.first) << "score " << band.score;
        EXPECT_EQ(high, band.last) << "score " << band.score;
    }
}

TEST_F(GameTest, FillModeNeverDrawsPastTheFillTable) {
    play("FillBlacnksTypeGame");
    // In number mode these scores allow rows up to 79 or 203, and 181 starts at 50, beyond the
    // whole fill table, whose rows end at 41. Fill mode must stay below 42 at each of them.
    for (int bandScore : {41, 101, 181}) {
        game.ok("set GamePlayScript.currentScore " + std::to_string(bandScore));
        for (int i = 0; i < 200; ++i) {
            game.ok("call GamePlayScript.onGameStart");
            int row = game.get("GamePlayScript.rand").get<int>();
            // A fatal check, since the lines after it index the tables with this row: a row past
            // the end has to stop the test before it is used.
            ASSERT_LT(row, 42) << "score " << bandScore;
            ASSERT_EQ(game.get("GamePlayScript.equation.text"), GameGlobal::equationArray_FillType[row]);
            ASSERT_EQ(game.get("GamePlayScript.currentEquation"), GameGlobal::equationArray[row] + "=");
            ASSERT_EQ(game.get("GamePlayScript.ansValue"), GameGlobal::Ans_FillType[row]);
        }
    }
}

// Calls the static function directly, so it needs no scene and no harness. In number mode the
// pairs 50/51, 80/81 and 100/101 show that each limit still belongs to the slower pace; the other
// two modes keep one pace at any score tried.
TEST(GamePace, PaceByModeAndScore) {
    struct Case {
        GameType mode;
        int score;
        float pace;
    };
    for (Case c : {Case{GameType::AnswerTypeGame, 1, 0.1F}, Case{GameType::AnswerTypeGame, 49, 0.1F},
                   Case{GameType::AnswerTypeGame, 50, 0.1F}, Case{GameType::AnswerTypeGame, 51, 0.08F},
                   Case{GameType::AnswerTypeGame, 80, 0.08F}, Case{GameType::AnswerTypeGame, 81, 0.06F},
                   Case{GameType::AnswerTypeGame, 100, 0.06F}, Case{GameType::AnswerTypeGame, 101, 0.05F},
                   Case{GameType::TrueFalseTypeGame, 1, 0.02F}, Case{GameType::TrueFalseTypeGame, 500, 0.02F},
                   Case{GameType::FillBlacnksTypeGame, 1, 0.03F}, Case{GameType::FillBlacnksTypeGame, 200, 0.03F}}) {
        EXPECT_FLOAT_EQ(GamePlayScript::paceFor(c.mode, c.score), c.pace) << c.score;
    }
}

// Measures in frames what GamePace checks as numbers. At 60 fps a pace of 0.1 s is 6 frames, while
// 0.08 s is 4.8 and is rounded up to 5, 0.06 s is 3.6 and becomes 4, 0.02 s is 1.2 and 0.03 s is
// 1.8, so both become 2.
TEST_F(GameTest, AFullBarLastsAsLongAsThePaceOfModeAndScore) {
    // 120 steps of 0.5/60; a wait of the pace lasts a whole number of frames.
    struct Case {
        const char* mode;
        int score;
        int framesPerStep;
    };
    for (Case c : {Case{"AnswerTypeGame", 4, 6}, Case{"AnswerTypeGame", 50, 6}, Case{"AnswerTypeGame", 51, 5},
                   Case{"AnswerTypeGame", 81, 4}, Case{"AnswerTypeGame", 101, 3}, Case{"TrueFalseTypeGame", 4, 2},
                   Case{"FillBlacnksTypeGame", 4, 2}}) {
        // The case before ended by time-out and left this flag true, and the check halfway through
        // needs it false.
        game.ok("set GameGlobal.timeLimitEnds false");
        play(c.mode);
        answerRightAndWaitForNext();
        // Three less than wanted, because the answer that follows adds 3: for case 51 the score is
        // set to 48. The score is reached by an answer so that the question drawn next gets its
        // pace from it.
        game.ok("set GamePlayScript.currentScore " + std::to_string(c.score - 3));
        answer(true);  // a full bar: +3
        ASSERT_EQ(score(), c.score);
        game.ok("wait 0.5");
        ASSERT_FLOAT_EQ(fill(), 1.0F);
        const int frames = 120 * c.framesPerStep;
        // The two step commands enclose the end of the bar. At 6 frames a step the whole is 720
        // frames: after 708 two steps are left and the game runs, after 726 the bar must have
        // emptied.
        game.ok("step " + std::to_string(frames - 2 * c.framesPerStep));
        EXPECT_GT(fill(), 0.0F) << c.mode << " at " << c.score;
        EXPECT_FALSE(game.get("GameGlobal.timeLimitEnds").get<bool>());
        game.ok("step " + std::to_string(3 * c.framesPerStep));
        EXPECT_TRUE(game.get("GameGlobal.timeLimitEnds").get<bool>()) << c.mode << " at " << c.score;
        game.ok("wait 1");
        // Above 10 points the offer opened; shut it before its countdown ends the next case's game.
        game.ok("set FreeGift.active false");
    }
}

// Pins down the drain frame by frame: nothing for 5 frames, one step of 0.5/60 on the sixth, and a
// second one after six more.
TEST_F(GameTest, BarDrainsOneStepPerPaceFromAFullBar) {
    play("AnswerTypeGame");
    answer(true);
    game.ok("wait 0.5");  // the next question is drawn on this frame
    EXPECT_FLOAT_EQ(fill(), 1.0F);
    game.ok("step 5");
    EXPECT_FLOAT_EQ(fill(), 1.0F) << "the first step comes one pace (0.1 s, 6 frames) after the draw";
    game.ok("step 1");
    EXPECT_FLOAT_EQ(fill(), 1.0F - 0.5F / 60.0F);
    game.ok("step 6");
    EXPECT_FLOAT_EQ(fill(), 1.0F - 2 * 0.5F / 60.0F);
}

TEST_F(GameTest, PauseHoldsTheBarAndResumeDrainsOnAtTheResumePace) {
    play("AnswerTypeGame");
    answerRightAndWaitForNext();
    game.ok("wait 1");
    const float paused = fill();
    // Makes sure that the bar was draining before the pause; otherwise an unchanged value
    // afterwards would prove nothing.
    ASSERT_LT(paused, 1.0F);
    game.ok("press GamePlayScript.onPauseClick");
    EXPECT_TRUE(game.get("PauseScreen.activeInHierarchy").get<bool>());
    game.ok("wait 2");
    EXPECT_FLOAT_EQ(fill(), paused);
    game.ok("call GamePlayScript.onResume");
    game.ok("wait 0.1");
    EXPECT_FLOAT_EQ(fill(), paused) << "resume waits 0.1 s first";
    // The first step after the resume. The bar now drains at 0.02 s a step, though this mode at
    // this score normally takes 0.1 s.
    game.ok("wait 0.02");
    EXPECT_FLOAT_EQ(fill(), paused - 0.5F / 60.0F);
    game.ok("wait 0.2");  // a 0.02 s wait spans two frames at 60 fps: six more steps
    // 0.2 s is 12 frames, or six steps of two frames, which with the one before makes seven. The
    // tolerance allows for rounding over the repeated subtraction.
    EXPECT_NEAR(fill(), paused - 7 * 0.5F / 60.0F, 1e-5);
}

// The counterpart of EmptyBarEndsTheGameByTimeOut: there the drain begun by the transition ends
// with Sound_1, here the one begun by the resume ends without it. The rest of the ending is the
// same.
TEST_F(GameTest, ATimeOutAfterAResumeEndsTheGameWithoutTheWrongAnswerSound) {
    play("TrueFalseTypeGame", /*soundOn=*/true);
    answerRightAndWaitForNext();
    game.ok("press GamePlayScript.onPauseClick");
    game.ok("call GamePlayScript.onResume");
    game.events();
    // From a full bar 120 steps of two frames take 4 s, so 10 s leave ample time for the time-out
    // and the way home.
    game.ok("wait 10");
    EXPECT_TRUE(game.get("GameGlobal.timeLimitEnds").get<bool>());
    EXPECT_FALSE(shown(kPanel));
    EXPECT_EQ(game.get("LeaderboardScript.submissions"), 1);
    auto clips = soundsPlayed();
    EXPECT_FALSE(clips.count("Sound_1"));
    EXPECT_TRUE(clips.count("Oh-No-Sound"));
}

// A pause pressed while an ended game waits to go home or to the offer, then
// a resume: the end goes on as if nothing was pressed.
TEST_F(GameTest, PauseAndResumeDuringTheEndWaitsChangeNothing) {
    struct Case {
        int score;          // at the wrong answer; 0 is the untimed first question
        double pauseAfter;  // seconds after the wrong answer
        bool offer;
    };
    // The scores choose the way the game ends: 0 on the untimed question, 5 on a timed one that
    // goes home, 11 above the limit of ten for the offer. The delays place the pause at different
    // points of the end waits.
    for (Case c : {Case{0, 0.0, false}, Case{0, 0.15, false}, Case{0, 0.45, false}, Case{5, 0.0, false},
                   Case{5, 0.2, false}, Case{5, 0.45, false}, Case{11, 0.0, true}, Case{11, 0.2, true}}) {
        SCOPED_TRACE("score " + std::to_string(c.score) + ", pause after " + std::to_string(c.pauseAfter) + " s");
        play("AnswerTypeGame", /*soundOn=*/true);
        // The count runs on over the cases, as the scene is not loaded again between them, so only
        // the difference belongs to this game.
        const int submitted = game.get("LeaderboardScript.submissions").get<int>();
        if (c.score > 0) {
            answerRightAndWaitForNext();
            game.ok("set GamePlayScript.currentScore " + std::to_string(c.score));
        }
        // Drops the sounds of the right answer, so that the counts below cover only the ending.
        game.events();
        answer(false);
        game.ok("wait " + std::to_string(c.pauseAfter));
        game.ok("press GamePlayScript.onPauseClick");
        // The press itself is accepted, but the pause screen must not open over a game that has
        // ended.
        EXPECT_FALSE(game.get("PauseScreen.activeInHierarchy").get<bool>());
        game.ok("call GamePlayScript.onResume");
        // The offer ends its game by itself after about 4 s; the way home has long ended after 20 s.
        game.ok(c.offer ? "wait 2" : "wait 20");

        EXPECT_EQ(game.get("LeaderboardScript.submissions").get<int>() - submitted, 1) << "submitted once";
        EXPECT_FALSE(game.get("GameGlobal.timeLimitEnds").get<bool>()) << "it ended on a wrong answer";
        EXPECT_EQ(game.get("GamePlayScript.currentScore"), c.score);
        auto plays = playCounts();
        EXPECT_EQ(plays["Oh-No-Sound"], 1);
        EXPECT_EQ(plays["ButtonSound"], 0) << "the pause and resume make no button sound";
        if (c.offer) {
            EXPECT_TRUE(game.get("FreeGift.activeInHierarchy").get<bool>());
            EXPECT_TRUE(shown(kPanel));
            EXPECT_EQ(plays["LoughSound"], 0);
            // Declining takes the offer's ending home. The count taken above was 0, so the one
            // sound found next belongs to this step.
            game.ok("call GamePlayScript.onSkipClick");
            game.ok("wait 0.3");
            EXPECT_EQ(playCounts()["LoughSound"], 1);
            game.ok("set FreeGift.active false");
        } else {
            EXPECT_FALSE(game.get("FreeGift.activeInHierarchy").get<bool>());
            EXPECT_EQ(plays["LoughSound"], 1) << "home is reached once";
        }
        EXPECT_FALSE(shown(kPanel));
        EXPECT_TRUE(game.get("HomeScreen.activeInHierarchy").get<bool>());
        // Home is hidden again so that the next case cannot pass its check with the screen left
        // open by this one.
        game.ok("set HomeScreen.active false");
    }
}

// The wrong answer has already recorded the game, so replay may only load the scene again. One
// right first answer is worth 1 point, hence a total of 1; counting twice would give 2.
TEST_F(GameTest, ReplayAfterTheEndDoesNotCountTheGameTwice) {
    play("AnswerTypeGame");
    answerRightAndWaitForNext();
    answer(false);
    EXPECT_EQ(game.get("LeaderboardScript.submissions"), 1);
    game.ok("call GamePlayScript.onReplayClick");
    game.ok("step");
    EXPECT_EQ(game.get("LeaderboardScript.submissions"), 1);
    EXPECT_EQ(game.cmd("pref GamesPlayed_1")["value"], 1);
    EXPECT_EQ(game.cmd("pref TotalScore")["value"], 1);
    EXPECT_EQ(score(), 0) << "the scene was loaded again";
}

TEST_F(GameTest, ResumeOnTheUntimedFirstQuestionStartsNothing) {
    play("AnswerTypeGame");
    game.ok("press GamePlayScript.onPauseClick");
    game.ok("wait 0.5");  // the pause popup has grown; its resume button shuts it again
    game.ok("press PauseScreen.onResumeButtonbClick");
    // More than twice the 12 s a full bar lasts in this mode, so a drain started by the resume
    // would have ended the game by now.
    game.ok("wait 30");
    EXPECT_FLOAT_EQ(fill(), 1.0F);
    EXPECT_TRUE(shown(kPanel));
    answer(true);
    EXPECT_EQ(score(), 1);
}

TEST_F(GameTest, PauseRightAfterARightAnswerStillLetsThePlayerAnswerTheNextQuestion) {
    // Three moments inside the 0.5 s between the answer and the next question: at once, in the
    // middle and shortly before the draw.
    for (double pauseAfter : {0.0, 0.2, 0.45}) {
        play("AnswerTypeGame");
        answerRightAndWaitForNext();
        answer(true);
        const int scored = score();
        game.ok("wait " + std::to_string(pauseAfter));
        game.ok("press GamePlayScript.onPauseClick");
        game.ok("wait 3");
        game.ok("press PauseScreen.onResumeButtonbClick");
        game.ok("wait 0.5");
        EXPECT_FLOAT_EQ(fill(), 1.0F) << "the question the transition would have drawn, on a full bar";
        answer(true);
        // The bar is full at the answer, so exactly 3 points are added; a drain that had run on
        // during the 3 s pause would show up as a lower award or bar.
        EXPECT_EQ(score(), scored + 3) << "paused " << pauseAfter << " s after the answer";
    }
}

// Three calls in a row without a frame between them: the right button twice, then a wrong one.
// Only the first may count, so the score is 1 and neither a cross nor a submission follows.
TEST_F(GameTest, ADoublePressNeverScoresTwice) {
    play("AnswerTypeGame");
    const int key = game.get("GamePlayScript.ansValue").get<int>();
    static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
    // Calls bypass the disabled buttons, as a scene binding outside `buttons` would.
    game.ok(std::string("call GamePlayScript.") + ops[key - 1]);
    game.ok(std::string("call GamePlayScript.") + ops[key - 1]);
    // As an index from 0, key % 3 is the button after the right one: key 1 gives the second
    // button, key 3 wraps to the first.
    game.ok(std::string("call GamePlayScript.") + ops[key % 3]);
    EXPECT_EQ(score(), 1);
    EXPECT_FALSE(shown("GamePlayScript.crossImage"));
    EXPECT_EQ(game.get("LeaderboardScript.submissions"), 0);
    // Uses cmd and not ok, because here the refusal of the command is the expected result.
    EXPECT_FALSE(game.cmd("press GamePlayScript.onAnsButtonOneClick")["ok"]) << "the buttons are disabled";
}

TEST_F(GameTest, BestScoresAreKeptPerMode) {
    struct Case {
        const char* mode;
        int storedBest;
        int storedMode1;
        int storedMode2;
        int gameScore;
        int expectBest;
        int expectMode1;
        int expectMode2;
    };
    // BESTSCORE covers all modes, the numbered keys one mode each. In the third case a 9 raises
    // mode 1 from 4 to 9 but leaves the overall 20; in the first a fill game's 15 raises only the
    // overall best and leaves both other modes alone. The second and last cases tie a stored best,
    // which stays.
    for (Case c : {Case{"FillBlacnksTypeGame", 12, 5, 6, 15, 15, 5, 6}, Case{"AnswerTypeGame", 3, 7, 0, 7, 7, 7, 0},
                   Case{"AnswerTypeGame", 20, 4, 0, 9, 20, 9, 0}, Case{"TrueFalseTypeGame", 2, 1, 1, 4, 4, 1, 4},
                   Case{"TrueFalseTypeGame", 9, 1, 9, 9, 9, 1, 9}}) {
        game.ok("pref BESTSCORE int " + std::to_string(c.storedBest));
        game.ok("pref BestScore_1 int " + std::to_string(c.storedMode1));
        game.ok("pref BestScore_2 int " + std::to_string(c.storedMode2));
        play(c.mode);
        // Sets the final score and ends the game directly, so the case does not depend on the
        // points of real answers.
        game.ok("set GamePlayScript.currentScore " + std::to_string(c.gameScore));
        game.ok("call GamePlayScript.GameOverParameter");
        EXPECT_EQ(game.cmd("pref BESTSCORE")["value"], c.expectBest) << c.mode << " " << c.gameScore;
        EXPECT_EQ(game.cmd("pref BestScore_1")["value"], c.expectMode1) << c.mode << " " << c.gameScore;
        EXPECT_EQ(game.cmd("pref BestScore_2")["value"], c.expectMode2) << c.mode << " " << c.gameScore;
        game.ok("wait 1");
    }
}

TEST_F(GameTest, AbsentBestScoreKeysTakeEvenAZeroScore) {
    // The home screen's first enable would store 0 under every best-score key first.
    game.ok("set HomeScreen.active false");
    play("AnswerTypeGame");
    answer(false);
    EXPECT_EQ(game.cmd("pref BESTSCORE")["value"], 0);
    EXPECT_EQ(game.cmd("pref BestScore_1")["value"], 0);
    // An absent key reads as null, which differs from a stored 0. The second mode was not played,
    // so its key must not have been created.
    EXPECT_EQ(game.cmd("pref BestScore_2")["value"], nullptr);
}

// Goes through a whole game with an offer: the end above ten points opens it, the reward lets the
// game go on, and the next end goes straight home. A new game may offer again.
TEST_F(GameTest, TheOfferComesAboveTenPointsOncePerGame) {
    play("AnswerTypeGame");
    answerRightAndWaitForNext();
    game.ok("set GamePlayScript.currentScore 9");
    answerRightAndWaitForNext();  // 9 + 1..3 > 10
    ASSERT_GT(score(), 10);
    answer(false);
    game.ok("wait 0.3");
    EXPECT_TRUE(game.get("FreeGift.activeInHierarchy").get<bool>());
    EXPECT_FALSE(shown("GamePlayScript.crossImage"));
    game.ok("wait 2");
    EXPECT_TRUE(shown(kPanel)) << "the controller waits for the offer's outcome";

    // The reward reaches the game through the offer, which closes and uncovers the buttons.
    game.ok("call FreeGift.closeScreenAfterVideoAd");
    EXPECT_TRUE(game.get("GamePlayScript.showVideoOncePerGame").get<bool>());
    game.ok("wait 2");
    EXPECT_FLOAT_EQ(fill(), 1.0F) << "the bar stays full and still until the player answers";
    const int before = score();
    answer(true);
    // The bar did not drain during the 2 s wait, so the answer earns the full 3 points.
    EXPECT_EQ(score(), before + 3);
    // Closes the offer, so that finding it open after the next wrong answer could only mean a
    // second one.
    game.ok("set FreeGift.active false");
    game.ok("wait 0.5");
    answer(false);
    game.ok("wait 0.6");
    EXPECT_FALSE(game.get("FreeGift.activeInHierarchy").get<bool>()) << "no second offer in the same game";
    EXPECT_FALSE(shown(kPanel));
    // Both ends of this game submit a score: the one that led to the offer and the final one.
    EXPECT_EQ(game.get("LeaderboardScript.submissions"), 2);

    play("AnswerTypeGame");
    EXPECT_FALSE(game.get("GamePlayScript.showVideoOncePerGame").get<bool>());
}

// The game is recorded when the offer comes and again at its real end, where only the points
// gained since may be added. With 12 points at the offer and 18 at the end the total goes from 100
// to 112 and then to 118, not 130, and the games played stay at 1.
TEST_F(GameTest, AGameGoneOnAfterTheOfferCountsOnceWithAllItsPoints) {
    game.ok("pref TotalScore int 100");
    play("AnswerTypeGame");
    answerRightAndWaitForNext();
    game.ok("set GamePlayScript.currentScore 9");
    answerRightAndWaitForNext();
    answer(false);
    const int atTheOffer = score();
    ASSERT_GT(atTheOffer, 10);
    EXPECT_EQ(game.cmd("pref GamesPlayed_1")["value"], 1) << "counted before the offer is answered";
    EXPECT_EQ(game.cmd("pref TotalScore")["value"], 100 + atTheOffer);

    game.ok("wait 0.5");
    ASSERT_TRUE(game.get("FreeGift.activeInHierarchy").get<bool>());
    game.ok("call FreeGift.closeScreenAfterVideoAd");
    game.ok("wait 1");
    answer(true);
    game.ok("wait 0.5");
    answer(true);
    game.ok("wait 0.5");
    answer(false);
    const int atTheEnd = score();
    ASSERT_GT(atTheEnd, atTheOffer);
    game.ok("wait 1");
    ASSERT_FALSE(shown(kPanel));
    EXPECT_EQ(game.cmd("pref GamesPlayed_1")["value"], 1) << "one game";
    EXPECT_EQ(game.cmd("pref TotalScore")["value"], 100 + atTheEnd) << "its points once";
    EXPECT_EQ(game.cmd("pref BESTSCORE")["value"], atTheEnd);
}

// Ten is the highest score without an offer.
TEST_F(GameTest, TenPointsGoHomeWithoutAnOffer) {
    play("AnswerTypeGame");
    // Set to true beforehand so that the check for false below shows that ending the game clears
    // it.
    game.ok("set FreeGift.isGameScreenNeedToClose true");
    game.ok("set GamePlayScript.currentScore 10");
    game.ok("call GamePlayScript.GameOverParameter");
    game.ok("wait 0.3");
    EXPECT_FALSE(game.get("FreeGift.activeInHierarchy").get<bool>());
    EXPECT_FALSE(game.get("FreeGift.isGameScreenNeedToClose").get<bool>());
    game.ok("wait 0.3");
    EXPECT_FALSE(shown(kPanel));
    EXPECT_TRUE(game.get("HomeScreen.activeInHierarchy").get<bool>());
}

// The position is read right after the call, before a frame runs: the question is already 800 to
// the side when the way home begins.
TEST_F(GameTest, DecliningTheOfferMovesTheQuestionOffBeforeGoingHome) {
    play("AnswerTypeGame");
    game.ok("set GamePlayScript.currentScore 11");
    game.ok("call GamePlayScript.GameOverParameter");
    game.ok("wait 0.3");
    game.ok("call GamePlayScript.onSkipClick");
    EXPECT_EQ(game.get("GamePlayScript.equationTween.localPosition"), (Json{800.0, 0.0, 0.0}));
    game.ok("wait 0.3");
    EXPECT_FALSE(shown(kPanel));
}

// Replay in the middle of a running game has to record it first, unlike a replay after the end,
// where that has been done. The records are checked before the step in which the scene is loaded
// again.
TEST_F(GameTest, ReplayCountsTheGameAndReloadsTheScene) {
    play("AnswerTypeGame");
    answerRightAndWaitForNext();
    answerRightAndWaitForNext();
    const int scored = score();
    // Kept to compare after the reload: the same instance must still be in place, while the game
    // controller is replaced.
    const Json soundManager = game.get("SoundManager.instance");
    game.ok("call GamePlayScript.onReplayClick");
    EXPECT_EQ(game.cmd("pref BESTSCORE")["value"], scored);
    EXPECT_EQ(game.cmd("pref BestScore_1")["value"], scored);
    EXPECT_EQ(game.cmd("pref GamesPlayed_1")["value"], 1);
    EXPECT_EQ(game.cmd("pref TotalScore")["value"], scored);
    EXPECT_EQ(game.get("LeaderboardScript.submissions"), 1);
    game.ok("step");
    bool reloaded = false;
    for (const auto& event : game.events()) {
        reloaded = reloaded || (event["kind"] == "scene" && event["name"] == "MainScene");
    }
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(score(), 0);
    EXPECT_FALSE(shown(kPanel));
    EXPECT_EQ(game.get("SoundManager.instance"), soundManager);
    // Exactly one controller means that the old scene's one is gone and not left beside the new
    // one.
    EXPECT_EQ(game.runtime().findAll(typeInfoOf<GamePlayScript>()).size(), 1U);
    EXPECT_EQ(game.get("LeaderboardScript.submissions"), 1) << "the leaderboard survives the reload";
}

TEST_F(GameTest, GameSoundsOnlyWhenTheMusicSwitchIsOn) {
    // Anything stored but 1 is off; a string is no number at all.
    for (const char* stored : {"int 0", "int 2", "int -1", "string 1"}) {
        SCOPED_TRACE(stored);
        game.ok(std::string("pref MUSIC ") + stored);
        // Called without soundOn, so the value stored just above stays in force for this game.
        play("AnswerTypeGame");
        EXPECT_FALSE(game.get("GamePlayScript.isSoundEnabled").get<bool>());
        answerRightAndWaitForNext();
        answer(false);
        game.ok("wait 1");
        EXPECT_TRUE(soundsPlayed().empty());
    }

    play("AnswerTypeGame", /*soundOn=*/true);
    // Draws a question without an answer, which shows that Sound_6 belongs to the draw. Each later
    // check empties the events, so the sets that follow hold the sounds of one action each:
    // Sound_4 for the right answer, Sound_6 again for the next draw.
    game.ok("call GamePlayScript.onGameStart");
    EXPECT_EQ(soundsPlayed(), (std::set<std::string>{"Sound_6"}));
    answer(true);
    EXPECT_EQ(soundsPlayed(), (std::set<std::string>{"Sound_4"}));
    game.ok("wait 0.5");
    EXPECT_EQ(soundsPlayed(), (std::set<std::string>{"Sound_6"}));
    answer(false);
    game.ok("wait 1");
    EXPECT_EQ(soundsPlayed(), (std::set<std::string>{"Sound_1", "Oh-No-Sound", "LoughSound"}));
}

TEST_F(GameTest, StartUpResetRedrawsInTheModeAlreadySet) {
    game.ok("set GamePlayScript.active true");
    game.ok("call GamePlayScript.onPlayClick TrueFalseTypeGame");
    game.ok("set GamePlayScript.showVideoOncePerGame false");
    // The mode is chosen before the controller has had its first frame. The start-up reset in this
    // step then comes second and must keep that mode while it puts the score, timer and
    // first-question state back to the start.
    game.ok("step");
    EXPECT_EQ(mode(), "TrueFalseTypeGame");
    EXPECT_TRUE(shown("GamePlayScript.trueFalseTypeGamePlay"));
    EXPECT_TRUE(game.get("GamePlayScript.isFirstEquation").get<bool>());
    EXPECT_EQ(game.get("GamePlayScript.score.text"), "0");
    EXPECT_FALSE(shown("GamePlayScript.timerObject"));
}

}  // namespace
}  // namespace quibbix
