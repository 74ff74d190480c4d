/*
 * Runs two progress-bar components in a small scene given as JSON text and checks where they come
 * to rest. A call sets a target, a wait lets the bar step towards it, and the slider or fill value
 * is read back. Both start at 0.5 and move in fixed steps, so for targets inside the range the
 * checks allow an overshoot of up to one step.
 */
#include <gtest/gtest.h>

#include "support/Harness.h"

namespace quibbix {
namespace {

constexpr const char* kScene = R"({"name": "Bars", "objects": [
  {"name": "Slider", "components": [{"type": "Slider", "value": 0.5}, {"type": "ProgressBar"}]},
  {"name": "Fill", "components": [{"type": "FillImage", "fillAmount": 0.5},
                                  {"type": "ProgressBarNewScript", "ForgroundImage": "Fill"}]}
]})";

class ProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(game.startFromText(kScene)); }
    float slider() { return game.get("Slider.value").get<float>(); }
    float fill() { return game.get("FillImage.fillAmount").get<float>(); }
    test::Harness game;
};

TEST_F(ProgressBarTest, IncrementIsRelativeAndStopsWithinOneStepPastTheTarget) {
    game.ok("call ProgressBar.increamentProgress 0.25");
    EXPECT_FLOAT_EQ(game.get("ProgressBar.targetProgress").get<float>(), 0.75F);
    game.ok("wait 5");
    // The bar stops at the first step that reaches 0.75, so it may lie past it by less than one
    // step of 0.5/60.
    EXPECT_GE(slider(), 0.75F);
    EXPECT_LT(slider(), 0.75F + 0.5F / 60.0F + 1e-6F);
}

TEST_F(ProgressBarTest, DecrementTakesAnAbsoluteTargetAndLogsEachStep) {
    game.ok("call ProgressBar.decreamentProgress 0.25");
    game.ok("wait 40");
    EXPECT_LE(slider(), 0.25F);
    EXPECT_GT(slider(), 0.25F - 0.5F / 60.0F - 1e-6F);
    int firstLines = 0;
    int stepLines = 0;
    for (const auto& event : game.events()) {
        const std::string text = event.value("text", "");
        // The comparison adds 1 when the text begins with the given words and 0 otherwise.
        firstLines += text.rfind("Decrease progress bar :: targetProgress: 0.25 slider.value 0.5", 0) == 0;
        stepLines += text.rfind("Decrease progress bar :: slider.value: 1 ", 0) == 0;
    }
    EXPECT_EQ(firstLines, 1);
    EXPECT_NEAR(stepLines, 30, 1) << "0.25 down at 0.5/60 per step, give or take float rounding";
}

TEST_F(ProgressBarTest, FillBarMovesBothWaysAndStopsJustPastTheTarget) {
    game.ok("call ProgressBarNewScript.updateFillAmount 0.8");
    game.ok("wait 2");
    EXPECT_GT(fill(), 0.8F);
    EXPECT_LT(fill(), 0.8F + 1.0F / 60.0F + 1e-6F);
    game.ok("call ProgressBarNewScript.updateFillAmount 0.2");
    game.ok("wait 2");
    EXPECT_LT(fill(), 0.2F);
    EXPECT_GT(fill(), 0.2F - 1.0F / 60.0F - 1e-6F);
}

// The routine ends only once the fill is past its target. A full bar goes no further than 1, so
// after 3 s one routine still belongs to the component.
TEST_F(ProgressBarTest, AFillTargetOfOneIsNeverPassedSoTheRoutineRunsOn) {
    game.ok("call ProgressBarNewScript.updateFillAmount 1");
    game.ok("wait 3");
    EXPECT_FLOAT_EQ(fill(), 1.0F);
    auto* component = game.runtime().findFirst(*game.runtime().types().find("ProgressBarNewScript"));
    EXPECT_EQ(game.runtime().routines().countOf(*component), 1U);
}

}  // namespace
}  // namespace quibbix
