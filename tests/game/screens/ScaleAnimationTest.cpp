// The scale animation's wrap modes and curve clamping, and the splash's timed
// fill, on small scenes of their own.
#include <gtest/gtest.h>

#include <string>

#include "support/Harness.h"

namespace quibbix {
namespace {

// A linear curve from (0, 0) to (1, 1), or one that overshoots to `peak`.
std::string sceneWith(int wrapMode, const std::string& curve, bool playReverse = false) {
    // The three axes end at different scales, so a mixed-up axis shows. With a duration of 1 s a
    // leg takes 60 frames, and y, which most tests read, moves from 1 to 3 by 2/60 a frame on the
    // linear curve.
    return R"({"name": "Anim", "objects": [{"name": "Box", "components": [{"type": "ScaleAnimation", "wrapMode": )" +
           std::to_string(wrapMode) + R"(, "from": [1, 1, 1], "to": [2, 3, 4], "duration": 1, "playReverse": )" +
           (playReverse ? "true" : "false") + R"(, "animationCurve": )" + curve + "}]}]}";
}
// Slopes of 1 at both keys make the value equal to the time, so half way through the leg y stands
// at 1 + 2 * 0.5 = 2.
const std::string kLinear =
    R"([{"time": 0, "value": 0, "inTangent": 1, "outTangent": 1}, {"time": 1, "value": 1, "inTangent": 1, "outTangent": 1}])";
// Leaves the range 0 to 1 at both ends. Unclamped, y would start at 1 + 2 * -0.5 = 0 and peak at 1
// + 2 * 1.6 = 4.2.
const std::string kOvershoot =
    R"([{"time": 0, "value": -0.5, "inTangent": 0, "outTangent": 0}, {"time": 0.5, "value": 1.6, "inTangent": 0, "outTangent": 0}, {"time": 1, "value": 1, "inTangent": 0, "outTangent": 0}])";

class ScaleAnimationTest : public ::testing::Test {
protected:
    // The extra frame lets the component go through its first enable, so a test begins with it at
    // rest and starts the run itself with Play.
    void start(const std::string& scene) {
        ASSERT_TRUE(game.startFromText(scene));
        game.ok("step");
    }
    float scaleY() { return game.get("ScaleAnimation.localScale")[1].get<float>(); }
    bool enabled() { return game.get("ScaleAnimation.enabled").get<bool>(); }

    test::Harness game;
};

TEST_F(ScaleAnimationTest, FirstEnableStandsAtFromWithTheFlagCleared) {
    start(sceneWith(1, kLinear));
    EXPECT_EQ(game.get("ScaleAnimation.localScale"), (Json{1.0, 1.0, 1.0}));
    EXPECT_FALSE(enabled());
}

TEST_F(ScaleAnimationTest, OncePlaysSixtyStepsAndEndsAtTo) {
    start(sceneWith(1, kLinear));
    game.ok("call ScaleAnimation.Play");
    EXPECT_TRUE(enabled());
    EXPECT_NEAR(scaleY(), 1.0 + 2.0 / 60.0, 1e-4) << "the first step runs inside Play";
    // Play has already taken step 1, so 29 more make 30. The 40 after that run past step 60, which
    // shows that the scale stays put once the leg is over.
    game.ok("step 29");
    EXPECT_NEAR(scaleY(), 2.0, 1e-3) << "half way after 30 steps";
    game.ok("step 40");
    EXPECT_EQ(game.get("ScaleAnimation.localScale"), (Json{2.0, 3.0, 4.0}));
    EXPECT_TRUE(enabled()) << "without playReverse the scale stays and the flag stays set";
}

TEST_F(ScaleAnimationTest, OnceWithPlayReverseReturnsToFrom) {
    start(sceneWith(1, kLinear, /*playReverse=*/true));
    game.ok("call ScaleAnimation.Play");
    // Together with the step inside Play this makes 60, where y is near 3. The jump back to the
    // start and the cleared flag must follow within two more frames.
    game.ok("step 59");
    EXPECT_GT(scaleY(), 2.9F);
    game.ok("step 2");
    EXPECT_EQ(game.get("ScaleAnimation.localScale"), (Json{1.0, 1.0, 1.0}));
    EXPECT_FALSE(enabled());
}

TEST_F(ScaleAnimationTest, OtherWrapModesSetTheFlagAndMoveNothing) {
    for (int mode : {0, 8, 3}) {
        // A fresh harness for each mode keeps one mode's flag and scale out of the next. Modes 1,
        // 2 and 4, which do move the scale, have tests of their own.
        test::Harness local;
        ASSERT_TRUE(local.startFromText(sceneWith(mode, kLinear)));
        local.ok("step");
        local.ok("call ScaleAnimation.Play");
        local.ok("step 30");
        EXPECT_EQ(local.get("ScaleAnimation.localScale"), (Json{1.0, 1.0, 1.0})) << "wrap mode " << mode;
        EXPECT_TRUE(local.get("ScaleAnimation.enabled").get<bool>()) << "wrap mode " << mode;
    }
}

TEST_F(ScaleAnimationTest, AnOvershootingCurveNeverPushesTheScaleOutOfTheLeg) {
    start(sceneWith(2, kOvershoot));
    game.ok("call ScaleAnimation.Play");
    // Both start outside the range 1 to 3, so the first reading replaces them.
    float lowest = 10.0F;
    float highest = 0.0F;
    // Mode 2 loops, and 150 frames are two and a half legs, enough to pass both the dip below 0
    // and the peak above 1 more than once.
    for (int frame = 0; frame < 150; ++frame) {
        game.ok("step");
        lowest = std::min(lowest, scaleY());
        highest = std::max(highest, scaleY());
    }
    EXPECT_FLOAT_EQ(lowest, 1.0F) << "a curve below 0 holds the scale at from";
    EXPECT_FLOAT_EQ(highest, 3.0F) << "a curve above 1 holds it at to";
}

TEST_F(ScaleAnimationTest, PingPongGoesThereAndBackAndFlipsEachLeg) {
    start(sceneWith(4, kLinear));
    game.ok("call ScaleAnimation.Play");
    // Counting the step inside Play, the checks fall after 60, 90, 120 and 150 steps, at the ends
    // and middles of the legs. The tolerance of 0.05 is wider than one step of 0.033, so a turn
    // that costs a frame still passes.
    game.ok("step 59");
    EXPECT_GT(scaleY(), 2.9F) << "the first leg ends at to";
    game.ok("step 30");
    EXPECT_NEAR(scaleY(), 2.0, 0.05) << "half way back";
    game.ok("step 30");
    EXPECT_LT(scaleY(), 1.1F) << "the second leg ends at from";
    game.ok("step 30");
    EXPECT_NEAR(scaleY(), 2.0, 0.05) << "and out again";
}

TEST_F(ScaleAnimationTest, LoopStartsOverAndResetDoesNotStopIt) {
    start(sceneWith(2, kLinear));
    game.ok("call ScaleAnimation.Play");
    game.ok("step 59");
    EXPECT_GT(scaleY(), 2.9F);
    game.ok("step 2");
    EXPECT_LT(scaleY(), 1.1F) << "a new leg from the start";
    // The new leg is now about 21 steps in, with y near 1.7. The reset puts y back to 1, yet the
    // next frame must jump above 1.6; had the progress been reset too, it would show about 1.03.
    game.ok("step 20");
    game.ok("call ScaleAnimation.ResetToBeginning");
    EXPECT_FLOAT_EQ(scaleY(), 1.0F);
    EXPECT_FALSE(enabled());
    game.ok("step");
    EXPECT_GT(scaleY(), 1.6F) << "the run goes on from its own progress";
}

// ---- the splash -----------------------------------------------------------------------

const char* kSplash = R"({"name": "Splash", "objects": [{"name": "Splash", "components": [
    {"type": "SplashSceneScript", "progressBar": "Splash/Bar", "progressText": "Splash/Text"}], "children": [
    {"name": "Bar", "components": [{"type": "FillImage"}]},
    {"name": "Text", "components": [{"type": "Text", "text": "Loading"}]}]}]})";

TEST(Splash, FillsHalfABarPerSecondInWholePercentsThenLoadsTheMainScene) {
    test::Harness game;
    ASSERT_TRUE(game.startFromText(kSplash));
    game.ok("step");
    EXPECT_EQ(game.get("SplashSceneScript.progressText.text"), "0%");
    EXPECT_FLOAT_EQ(game.get("SplashSceneScript.progressBar.fillAmount").get<float>(), 0.0F);
    std::string lastText;
    float lastFill = 0.0F;
    // Stays 0 if the main scene does not load within the loop, and the lower bound below then
    // fails.
    int loadedAfter = 0;
    for (int frame = 1; frame < 200; ++frame) {
        // The label and bar are read before the step because the splash's objects are gone once
        // MainScene has replaced them.
        lastText = game.get("SplashSceneScript.progressText.text").get<std::string>();
        lastFill = game.get("SplashSceneScript.progressBar.fillAmount").get<float>();
        ASSERT_EQ(lastText.back(), '%');
        ASSERT_EQ(lastText.find('.'), std::string::npos) << "whole percentages only";
        game.ok("step");
        // Looks for something MainScene has and the splash lacks. The lookup is expected to fail
        // until then, so it goes through cmd and its reply is tested here.
        if (game.cmd("get SubScreenPopup.path")["ok"] == true) {
            loadedAfter = frame;
            break;
        }
    }
    EXPECT_GE(loadedAfter, 115) << "about 2 s at 60 frames per second";
    EXPECT_LE(loadedAfter, 125);
    // The frame that loads also takes the last step: the label it leaves.
    const int shownAtLoad = static_cast<int>((lastFill + 0.5F / 60.0F) * 100.0F);
    // At half a bar per second a frame adds 0.0083. A last fill of 0.9833 becomes 0.9917, which is
    // cut to 99 and not rounded.
    EXPECT_TRUE(shownAtLoad == 99 || shownAtLoad == 100) << shownAtLoad;
    EXPECT_LT(lastFill, 0.99F);
}

// The fill follows the length of the frame and not the number of frames: 0.5 s at half a bar per
// second is 0.25 in one step.
TEST(Splash, ALongFirstFrameAddsAQuarterInOneStep) {
    test::Harness::Options slow;
    slow.fps = 2.0;  // 0.5 s frames
    test::Harness game(slow);
    ASSERT_TRUE(game.startFromText(kSplash));
    game.ok("step 2");  // the first enable, then the 0.02 s wait
    EXPECT_FLOAT_EQ(game.get("SplashSceneScript.progressBar.fillAmount").get<float>(), 0.0F);
    game.ok("step");
    EXPECT_FLOAT_EQ(game.get("SplashSceneScript.progressBar.fillAmount").get<float>(), 0.25F);
    EXPECT_EQ(game.get("SplashSceneScript.progressText.text"), "25%");
}

}  // namespace
}  // namespace quibbix
