// Question changes frame by frame, as the player sees them: what each frame
// would draw is read after each `step`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DrawListBuilder.h"
#include "engine/GameObject.h"
#include "engine/Random.h"
#include "engine/Runtime.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

class QuestionChange : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.start("MainScene"));
        game.ok("step");
    }

    bool shown(const std::string& path) { return game.get(path + ".activeInHierarchy").get<bool>(); }
    std::string question() { return game.get("GamePlayScript.equation.text").get<std::string>(); }
    float questionX() { return game.get("GamePlayScript.equationTween.anchoredPosition")[0].get<float>(); }
    int score() { return game.get("GamePlayScript.currentScore").get<int>(); }

    // The frames from PLAY until the gameplay panel is first drawn.
    void pressPlayAndStepToTheGame() {
        game.ok("press HomeScreen.OnGamePlayClick");
        for (int i = 0; i < 60 && !shown("GamePlayScript"); ++i) {
            game.ok("step");
        }
        ASSERT_TRUE(shown("GamePlayScript"));
    }

    void answerRight() {
        static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
        const int key = game.get("GamePlayScript.ansValue").get<int>();
        game.ok(std::string("press GamePlayScript.") + ops[key - 1]);
    }

    test::Harness game;
};

TEST_F(QuestionChange, TheFirstQuestionShownIsTheOneToAnswerDrawnInTheSeedsOrder) {
    pressPlayAndStepToTheGame();
    const std::string first = question();
    const int row = game.get("GamePlayScript.rand").get<int>();
    for (int frame = 0; frame < 30; ++frame) {
        ASSERT_EQ(question(), first) << "frame " << frame << " of the game shows another question";
        game.ok("step");
    }
    // A new game's draw and the start-up reset's both happen, in that order:
    // the one shown is the second question of the seed.
    Random draws(1);
    draws.range(0, 40);
    draws.range(1, 4);
    EXPECT_EQ(row, draws.range(0, 40));
}

TEST_F(QuestionChange, ARightAnswerInTheGamesFirstFrameStands) {
    pressPlayAndStepToTheGame();
    answerRight();
    game.ok("wait 0.3");
    EXPECT_EQ(score(), 1);
    EXPECT_TRUE(shown("GamePlayScript.timerObject"));
}

TEST_F(QuestionChange, PlayPressedAgainBeforeOrDuringTheGameNeverStartsItOver) {
    game.ok("press HomeScreen.OnGamePlayClick");
    game.ok("wait 0.1");
    game.ok("press HomeScreen.OnGamePlayClick");
    game.ok("wait 0.25");
    ASSERT_TRUE(shown("GamePlayScript"));
    answerRight();
    game.ok("wait 0.3");
    EXPECT_EQ(score(), 1) << "the second press must not restart the game over the answer";
    EXPECT_FALSE(game.get("GamePlayScript.isFirstEquation").get<bool>());

    // A press that reaches the home screen's button through the game.
    game.ok("call HomeScreen.OnGamePlayClick");
    game.ok("wait 0.5");
    EXPECT_EQ(score(), 1);
    EXPECT_TRUE(shown("GamePlayScript.timerObject"));
}

TEST_F(QuestionChange, TheOldQuestionNeverSlidesTheNewOneSlidesInFromTheRight) {
    pressPlayAndStepToTheGame();
    answerRight();
    const std::string old = question();
    bool newShown = false;
    float lastX = 1e9F;
    for (int frame = 0; frame < 60; ++frame) {
        game.ok("step");
        if (!shown("GamePlayScript.equationTween")) {
            continue;
        }
        const float x = questionX();
        if (!newShown && question() == old) {
            EXPECT_FLOAT_EQ(x, 0.0F) << "frame " << frame << ": the old question away from its place";
            continue;
        }
        if (!newShown) {
            newShown = true;
            EXPECT_GT(x, 100.0F) << "the new question comes from the right";
        }
        EXPECT_LE(x, lastX) << "frame " << frame;
        lastX = x;
    }
    EXPECT_TRUE(newShown);
    EXPECT_FLOAT_EQ(lastX, 0.0F);
}

// Between the two questions the rectangle is hidden: whatever stops the
// transition there must not leave it so.
TEST_F(QuestionChange, AQuestionComesBackAfterAPauseOrANewGameWhileItWasAway) {
    pressPlayAndStepToTheGame();
    answerRight();
    game.ok("wait 0.45");
    ASSERT_FALSE(shown("GamePlayScript.equationTween"));
    game.ok("press GamePlayScript.onPauseClick");
    game.ok("wait 0.6");
    game.ok("press PauseScreen.onResumeButtonbClick");
    game.ok("wait 1");
    EXPECT_TRUE(shown("GamePlayScript.equationTween"));
    answerRight();
    EXPECT_EQ(score(), 4) << "answered at once on a full bar";

    game.ok("wait 0.45");
    ASSERT_FALSE(shown("GamePlayScript.equationTween"));
    game.ok("call GamePlayScript.onPlayClick AnswerTypeGame");
    game.ok("step");
    EXPECT_TRUE(shown("GamePlayScript.equationTween"));
    EXPECT_EQ(score(), 0);
}

// The renderer keeps a fitting text on one line inside its box; here the box
// itself: the question's lies within the canvas, below the timer bar.
TEST_F(QuestionChange, TheLongestExpressionIsDrawnToFitItsBoxBelowTheTimerBar) {
    pressPlayAndStepToTheGame();
    answerRight();
    game.ok("wait 0.5");
    game.ok("set GamePlayScript.currentScore 118");
    for (int i = 0; i < 2000 && question() != "1+1-1+(2÷2)=?"; ++i) {
        game.ok("call GamePlayScript.onGameStart");
    }
    ASSERT_EQ(question(), "1+1-1+(2÷2)=?");
    game.ok("wait 0.4");
    const DrawList& list = game.runtime().drawList();
    const DrawCommand* line = nullptr;
    const DrawCommand* bar = nullptr;
    for (const DrawCommand& command : list.commands) {
        const std::string path = command.owner->path();
        if (command.kind == DrawKind::Text && path == "Canvas/GamePlay/EquationTween/Equation") {
            line = &command;
        } else if (command.kind == DrawKind::Fill && path == "Canvas/GamePlay/TimerObject/Bar") {
            bar = &command;
        }
    }
    ASSERT_NE(line, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(line->text, "1+1-1+(2÷2)=?");
    EXPECT_TRUE(line->shrinkToFit);
    EXPECT_GE(line->rect.x, 0.0F);
    EXPECT_LE(line->rect.x + line->rect.w, kCanvasWidth);
    EXPECT_GE(line->rect.y, bar->rect.y + bar->rect.h + 40.0F) << "a gap between the bar and the question";
}

}  // namespace
}  // namespace quibbix
