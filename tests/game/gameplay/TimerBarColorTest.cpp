// The timer bar's colour says what the badge will say: the same thresholds as
// the points of a right answer.
#include <gtest/gtest.h>

#include "support/Harness.h"

namespace quibbix {
namespace {

TEST(TimerBarColor, TheBarTakesTheColourOfThePointsARightAnswerWouldEarnNow) {
    test::Harness game;
    ASSERT_TRUE(game.start("MainScene"));
    const Json three = game.get("TimerBarColor.threePoints");
    const Json two = game.get("TimerBarColor.twoPoints");
    const Json one = game.get("TimerBarColor.onePoint");
    ASSERT_NE(three, two);
    ASSERT_NE(two, one);
    // A timed question, paused so the bar holds whatever it is given.
    game.ok("press HomeScreen.OnGamePlayClick");
    game.ok("wait 1");
    const char* answers[] = {"", "onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
    game.ok(std::string("press GamePlayScript.") + answers[game.get("GamePlayScript.ansValue").get<int>()]);
    game.ok("wait 1");
    game.ok("press GamePlayScript.onPauseClick");
    struct Case {
        double fill;
        Json expected;
    };
    for (const Case& c :
         {Case{1.0, three}, Case{0.7, three}, Case{0.69, two}, Case{0.4, two}, Case{0.39, one}, Case{0.0, one}}) {
        game.ok("set TimerBarColor.bar.fillAmount " + std::to_string(c.fill));
        game.ok("step");
        EXPECT_EQ(game.get("TimerBarColor.bar.color"), c.expected) << "fill " << c.fill;
    }
}

}  // namespace
}  // namespace quibbix
