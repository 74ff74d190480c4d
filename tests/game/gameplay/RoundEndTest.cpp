// How a round ends as the player sees it: the marks on the gameplay screen,
// the result display's heading and new best, and the home screen's bests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/DrawListBuilder.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

// Relative luminance, from 0 for black to 1 for white, for channels given as fractions of one.
// Channels are linearised before weighting because stored values are not proportional to light.
// Alpha takes no part.
double luminance(const Color& c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// The order of the colours does not matter, since the lighter one is always the numerator. Equal
// colours give 1; black against white gives 1.05 / 0.05 = 21. The added 0.05 keeps the divisor
// above zero for black.
double contrast(const Color& a, const Color& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The two arrays share one index, so entry 1 of both belongs to the true/false mode. The mode
// strings must match the game's own letter for letter.
const char* const kModes[] = {"AnswerTypeGame", "TrueFalseTypeGame", "FillBlacnksTypeGame"};
const char* const kMarks[] = {"answerRightMark", "trueFalseRightMark", "fillRightMark"};

// Every test starts MainScene in its own harness. shown() takes a script and its field, while
// object() takes a path in the scene; reading an object field through game.get yields such a path,
// which links the two.
class RoundEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(game.start("MainScene")); }

    bool shown(const std::string& path) { return game.get(path + ".activeInHierarchy").get<bool>(); }
    GameObject& object(const std::string& path) {
        GameObject* found = game.runtime().findObject(path);
        EXPECT_NE(found, nullptr) << path;
        return *found;
    }
    int score() { return game.get("GamePlayScript.currentScore").get<int>(); }

    // Starts a mode without going through the home screen. The gameplay object is switched on
    // first because a finished game leaves it inactive.
    void play(const std::string& mode) {
        game.ok("set GamePlayScript.active true");
        game.ok("call GamePlayScript.onPlayClick " + mode);
        game.ok("step");
    }
    bool statementTrue() { return game.get("GamePlayScript.ActualTrueFalseAns") == "TRUE"; }
    void answer(bool right) {
        if (game.get("GamePlayScript.currentGameType") == "TrueFalseTypeGame") {
            // True is pressed when the statement's truth and the wanted outcome agree: a true
            // statement to get right, or a false one to get wrong.
            game.ok(statementTrue() == right ? "press GamePlayScript.onTrueButtonClicked"
                                             : "press GamePlayScript.onFalseButtonClicked");
            return;
        }
        static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
        const int key = game.get("GamePlayScript.ansValue").get<int>();
        // ansValue counts buttons from 1. A wrong answer takes the next button round, so keys 1, 2
        // and 3 give buttons 2, 3 and 1, and the last subtraction makes that an array index.
        game.ok(std::string("press GamePlayScript.") + ops[(right ? key : key % 3 + 1) - 1]);
    }
    // A game of `rights` right answers ended by a wrong one, and the result display.
    void playTo(const std::string& mode, int rights) {
        play(mode);
        for (int i = 0; i < rights; ++i) {
            answer(true);
            game.ok("wait 0.5");
        }
        answer(false);
        game.ok("wait 0.65");
        ASSERT_FALSE(shown("GamePlayScript")) << "home after the game";
    }

    // Every text drawn below `root` against the topmost shape under its
    // centre, drawn before it.
    void expectReadable(const std::string& root) {
        const DrawList& list = game.runtime().drawList();
        int texts = 0;
        for (std::size_t i = 0; i < list.commands.size(); ++i) {
            const DrawCommand& text = list.commands[i];
            // rfind at position 0 is a prefix test, so the root's own text counts as well as its
            // descendants'.
            if (text.kind != DrawKind::Text || text.owner->path().rfind(root, 0) != 0) {
                continue;
            }
            ++texts;
            const float cx = text.rect.x + text.rect.w / 2.0F;
            const float cy = text.rect.y + text.rect.h / 2.0F;
            const DrawCommand* under = nullptr;
            // Later commands cover earlier ones, so walking back from the text finds the topmost
            // shape first. The test-then-decrement starts at i - 1 and stops after 0 without
            // wrapping the unsigned index; for i = 0 the loop does not run.
            for (std::size_t j = i; j-- > 0;) {
                if (list.commands[j].kind == DrawKind::Image && list.commands[j].rect.contains(cx, cy)) {
                    under = &list.commands[j];
                    break;
                }
            }
            ASSERT_NE(under, nullptr);
            // Checked apart from the contrast, which reads only the colour and would not notice
            // the dimming.
            EXPECT_FALSE(under->disabled) << text.owner->path() << " lies on a dimmed shape";
            EXPECT_GE(contrast(text.color, under->color), 4.5) << text.owner->path() << " \"" << text.text << "\"";
        }
        // Without this a hidden or misspelt root would pass with nothing checked.
        EXPECT_GT(texts, 0) << root << " draws no text";
    }

    test::Harness game;
};

TEST_F(RoundEnd, ATimeOutShowsTimesUpWhereTheCrossShows) {
    struct Route {
        const char* name;
        bool throughPause;
    };
    // Both routes run in one game session, so the second also starts over the remains of a
    // timed-out round.
    for (const Route route : {Route{"the bar of a question", false}, Route{"the bar after a resume", true}}) {
        SCOPED_TRACE(route.name);
        play("AnswerTypeGame");
        answer(true);
        game.ok("wait 0.5");
        if (route.throughPause) {
            game.ok("press GamePlayScript.onPauseClick");
            game.ok("wait 0.6");
            game.ok("press PauseScreen.onResumeButtonbClick");
        }
        EXPECT_FALSE(shown("GamePlayScript.timeUpImage"));
        // The bar is left just above empty so that the game's own countdown, not the test, brings
        // it to zero.
        game.ok("set GamePlayScript.fillAmount.fillAmount 0.01");
        game.ok("wait 0.2");
        ASSERT_TRUE(game.get("GameGlobal.timeLimitEnds").get<bool>());
        EXPECT_TRUE(shown("GamePlayScript.timeUpImage"));
        EXPECT_FALSE(shown("GamePlayScript.crossImage"));
        // The two images take the same place, so a player looks to one spot for the reason a round
        // ended.
        EXPECT_EQ(game.get("GamePlayScript.timeUpImage.localPosition"),
                  game.get("GamePlayScript.crossImage.localPosition"));
        EXPECT_EQ(object("Canvas/GamePlay/TimeUpImage/Label").getComponent<Text>()->text(), "Time's up");
        for (const char* mark : kMarks) {
            EXPECT_FALSE(shown(std::string("GamePlayScript.") + mark));
        }
        expectReadable("Canvas/GamePlay/TimeUpImage");
        game.ok("wait 1");
    }
    play("AnswerTypeGame");
    EXPECT_FALSE(shown("GamePlayScript.timeUpImage")) << "a new game starts clear";
}

TEST_F(RoundEnd, TheOfferTakesTheMarksAwaySoTheGameGoesOnClear) {
    play("AnswerTypeGame");
    answer(true);
    game.ok("wait 0.5");
    // The offer needs more than 10 points, so the score is set directly instead of being earned.
    game.ok("set GamePlayScript.currentScore 11");
    answer(false);
    EXPECT_TRUE(shown("GamePlayScript.answerRightMark"));
    game.ok("wait 0.35");
    // The offer must be open before the marks are checked: they would also count as hidden if the
    // whole gameplay screen had closed.
    ASSERT_TRUE(shown("FreeGift"));
    EXPECT_FALSE(shown("GamePlayScript.answerRightMark"));
    EXPECT_FALSE(shown("GamePlayScript.crossImage"));
}

TEST_F(RoundEnd, AWrongAnswerMarksTheRightButtonReadablyInEveryMode) {
    for (int mode = 0; mode < 3; ++mode) {
        // The true/false mode until both a true and a false statement were missed.
        bool seen[2] = {false, false};
        // Modes 0 and 2 stop after one game. The true/false mode draws until both kinds of
        // statement have come up, with 40 games as the limit so that an unlucky run fails below
        // instead of looping on.
        for (int games = 0; games < 40 && !(seen[0] && (mode != 1 || seen[1])); ++games) {
            SCOPED_TRACE(std::string(kModes[mode]) + ", game " + std::to_string(games));
            play(kModes[mode]);
            // Truth and key are read before the answer, while they still describe the question
            // being missed.
            const bool truth = statementTrue();
            const int key = game.get("GamePlayScript.ansValue").get<int>();
            answer(false);
            seen[mode == 1 && !truth ? 1 : 0] = true;

            const std::string layout =
                game.get(std::string("GamePlayScript.") + (mode == 0   ? "answerTypeGamePlay"
                                                           : mode == 1 ? "trueFalseTypeGamePlay"
                                                                       : "FillBlanksTypeGamePlay"))
                    .get<std::string>();
            // The path suffix of the button that was right: key 2 gives /Button2 in the answer
            // mode and /FillButton2 in the fill mode.
            const std::string right = mode == 1   ? (truth ? "/TrueButton" : "/FalseButton")
                                      : mode == 0 ? "/Button" + std::to_string(key)
                                                  : "/FillButton" + std::to_string(key);
            for (int other = 0; other < 3; ++other) {
                EXPECT_EQ(shown(std::string("GamePlayScript.") + kMarks[other]), other == mode) << kMarks[other];
            }
            const std::string markPath = game.get(std::string("GamePlayScript.") + kMarks[mode]).get<std::string>();
            EXPECT_FLOAT_EQ(object(markPath).localPosition().x, object(layout + right).localPosition().x) << right;
            EXPECT_FLOAT_EQ(object(markPath).localPosition().y, object(layout + right).localPosition().y);
            const std::string caption = object(layout + right + "/Label").getComponent<Text>()->text();
            // The mark lies over the button, so it has to repeat the button's caption or the
            // player could not read the right answer.
            EXPECT_EQ(object(markPath + "/Face/Label").getComponent<Text>()->text(), caption);
            EXPECT_TRUE(shown("GamePlayScript.crossImage"));
            EXPECT_FALSE(shown("GamePlayScript.timeUpImage"));
            expectReadable(markPath);
            game.ok("wait 0.7");
        }
        EXPECT_TRUE(seen[0] && (mode != 1 || seen[1]));
    }
    play("AnswerTypeGame");
    EXPECT_FALSE(shown("GamePlayScript.answerRightMark")) << "a new game starts clear";
}

TEST_F(RoundEnd, TheResultIsHeadedGameOverAndGreetsARisenBest) {
    struct Case {
        const char* mode;
        const char* key;
        int storedBest;  // -1: absent
        int rights;      // scores 1, 4, 7... at once on a full bar
        bool newBest;
    };
    // The order matters because bests persist between the cases. Each case with an absent best is
    // the first to use its key. Two right answers score 4, which only ties a stored 4 and is no
    // new best, but beats a stored 3; a score of 0 with nothing stored is none either.
    for (const Case c :
         {Case{"AnswerTypeGame", "BestScore_1", -1, 1, true}, Case{"AnswerTypeGame", "BestScore_1", 4, 2, false},
          Case{"AnswerTypeGame", "BestScore_1", 3, 2, true}, Case{"TrueFalseTypeGame", "BestScore_2", -1, 0, false},
          Case{"TrueFalseTypeGame", "BestScore_2", 9, 1, false},
          Case{"FillBlacnksTypeGame", "BestScore_3", 1, 2, true}}) {
        SCOPED_TRACE(std::string(c.mode) + " from " + std::to_string(c.storedBest) + ", " + std::to_string(c.rights) +
                     " right");
        if (c.storedBest >= 0) {
            game.ok(std::string("pref ") + c.key + " int " + std::to_string(c.storedBest));
        }
        playTo(c.mode, c.rights);
        EXPECT_TRUE(object("Canvas/HomeScreen/Result/Heading").activeInHierarchy());
        EXPECT_EQ(object("Canvas/HomeScreen/Result/Heading").getComponent<Text>()->text(), "Game over");
        EXPECT_EQ(shown("HomeScreen.newBestMark"), c.newBest);
        if (c.newBest) {
            // The mark is still growing when playTo returns, so its scale is read before any
            // further wait. Half a second later it must be exactly full size.
            EXPECT_LT(game.get("HomeScreen.newBestMark.localScale")[0].get<float>(), 1.0F) << "it pops up";
            game.ok("wait 0.5");
            EXPECT_EQ(game.get("HomeScreen.newBestMark.localScale"), Json::array({1.0, 1.0, 1.0}));
            expectReadable("Canvas/HomeScreen/Result/NewBest");
        }
        game.ok("wait 0.5");
    }
}

TEST_F(RoundEnd, HomeShowsTheFillModesBestAndTheModePlayStarts) {
    // The prefs are written after the scene has started, so home must pick them up within one
    // frame.
    game.ok("pref BestScore_3 int 7");
    game.ok("pref GAMETYPE string FillBlanksGameType");
    game.ok("step");
    EXPECT_EQ(game.get("HomeScreen.HighScore_3.text"), "HS: 7");
    EXPECT_EQ(game.get("HomeScreen.playModeText.text"), "Fill the Blank");
    EXPECT_TRUE(shown("HomeScreen.HighScore_3"));
    EXPECT_TRUE(shown("HomeScreen.playModeText"));

    struct Choice {
        const char* op;
        const char* caption;
        const char* mode;
    };
    // The first choice differs from the stored fill mode, so each pass has to change the caption.
    // Fill comes last, and its game scores 1 against the stored 7.
    for (const Choice c : {Choice{"TrueFalsetypeGamePlay", "True / False", "TrueFalseTypeGame"},
                           Choice{"AnswertypeGamePlay", "Answer", "AnswerTypeGame"},
                           Choice{"FillBlankstypeGamePlay", "Fill the Blank", "FillBlacnksTypeGame"}}) {
        game.ok("press GameSelectionScript.OpenScreen");
        game.ok("wait 0.6");
        game.ok(std::string("press GameSelectionScript.") + c.op);
        game.ok("press GameSelectionScript.closeScreen");
        game.ok("wait 0.5");
        EXPECT_EQ(game.get("HomeScreen.playModeText.text"), c.caption);
        game.ok("press HomeScreen.OnGamePlayClick");
        game.ok("wait 0.35");
        EXPECT_EQ(game.get("GamePlayScript.currentGameType"), c.mode) << "PLAY starts the mode it names";
        // A short game is played out to get back to the home screen for the next choice.
        answer(true);
        game.ok("wait 0.5");
        answer(false);
        game.ok("wait 0.7");
    }
    EXPECT_EQ(game.get("HomeScreen.HighScore_3.text"), "HS: 7") << "one point does not beat seven";
}

}  // namespace
}  // namespace quibbix
