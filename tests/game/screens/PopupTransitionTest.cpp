// The popup transition of every popup, with each popup's own three numbers:
// the body grows to 1 over the open time, shrinks to 0 over the close time,
// and the panel goes a hide delay after the close, while the body still shrinks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/DrawListBuilder.h"
#include "engine/GameObject.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

// Checks how popups open, close and fade, one run per row of the table near the end. A run starts
// MainScene, steps one frame, calls a popup's open and close operations through the harness, and
// steps a number of frames worked out from that popup's own seconds. After the steps it reads the
// body's scale, the panel's visibility and the backdrop in the draw list. Reading the event log
// consumes it, so a sound or probe count covers what happened since the last read. A separate test
// at the end covers the settings panel's scale and the probes of the no-internet popup.
struct Popup {
    const char* screen;
    double openSeconds;
    double closeSeconds;
    double hideDelay;
};

// Without it GoogleTest prints the struct's bytes, padding included.
void PrintTo(const Popup& popup, std::ostream* out) {
    *out << popup.screen;
}

// Rounds up to whole frames at 60 per second: 0.5 s is 30 frames, and 0.001 s is 0.06 of a frame
// and so becomes 1. The small subtraction stops a product that lands a hair above a whole number
// from gaining an extra frame.
int framesFor(double seconds) {
    return static_cast<int>(std::ceil(seconds * 60.0 - 1e-9));
}

class PopupTransitionTest : public ::testing::TestWithParam<Popup> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test runs on a scene that did not
        // load.
        ASSERT_TRUE(game.start("MainScene"));
        game.ok("step");
    }
    float bodyScale(int axis) {
        return game.get(std::string(GetParam().screen) + ".tweenParent.localScale")[axis].get<float>();
    }
    bool shown() { return game.get(std::string(GetParam().screen) + ".activeInHierarchy").get<bool>(); }
    int buttonSounds() {
        int count = 0;
        for (const auto& event : game.events()) {
            // The kind is tested first, so clip and op are looked up on sound events alone. A
            // match adds 1 and a miss adds 0.
            count += event["kind"] == "sound" && event["clip"] == "ButtonSound" && event["op"] == "play";
        }
        return count;
    }

    test::Harness game;
};

TEST_P(PopupTransitionTest, GrowsShrinksAndHidesOnItsOwnTimes) {
    const Popup popup = GetParam();
    const std::string screen = popup.screen;
    game.ok("call " + screen + ".OpenScreen");
    EXPECT_TRUE(shown());
    game.events();
    game.ok("step " + std::to_string(framesFor(popup.openSeconds) / 2));
    EXPECT_GT(bodyScale(0), 0.0F);
    EXPECT_LT(bodyScale(0), 1.0F) << "still growing half way";
    // With 30 frames this makes 15 + 16 = 31, one frame past the open time, so the end value has
    // been reached and not merely approached.
    game.ok("step " + std::to_string(framesFor(popup.openSeconds) / 2 + 1));
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(bodyScale(axis), 1.0F) << "axis " << axis;
    }
    EXPECT_EQ(buttonSounds(), 0) << "opening plays nothing";

    game.ok("call " + screen + ".closeScreen");
    EXPECT_EQ(buttonSounds(), 1);
    const int hideFrames = framesFor(popup.hideDelay);
    // InGamePopup's 0.001 s gives a single frame, which leaves nothing to step before the hide.
    // Its panel is then checked straight after the close, with no frame in between.
    if (hideFrames > 1) {
        game.ok("step " + std::to_string(hideFrames - 1));
    }
    EXPECT_TRUE(shown()) << "shown until the hide delay has passed";
    // One frame reaches the hide delay and one is spare. For a delay of 0.2 s that is 11 + 2 = 13
    // frames, still short of the 18 that the quickest close with that delay takes.
    game.ok("step 2");
    EXPECT_FALSE(shown());
    EXPECT_GT(bodyScale(0), 0.0F) << "hidden while the body still shrinks";
    // The tween has to finish although its panel is already inactive. For closing in 0.3 s with a
    // delay of 0.2 s this steps 6 + 1 frames, 20 in all against the 18 needed.
    game.ok("step " + std::to_string(framesFor(popup.closeSeconds - popup.hideDelay) + 1));
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(bodyScale(axis), 0.0F) << "axis " << axis;
    }
}

// The backdrop as drawn this frame: its alpha, or -1 when it is not drawn.
float backdropAlpha(test::Harness& game, const std::string& panel) {
    for (const DrawCommand& command : game.runtime().drawList().commands) {
        // The full path is compared because other popups may have a child of the same name. The
        // check of the rectangle below is not fatal, so the alpha is still returned when it fails.
        if (command.owner->path() == panel + "/Backdrop") {
            EXPECT_EQ(command.rect, (CanvasRect{0.0F, 0.0F, 1080.0F, 1920.0F})) << "the backdrop covers the canvas";
            return command.color.a;
        }
    }
    return -1.0F;
}

TEST_P(PopupTransitionTest, TheBackdropFadesInAndOutAndNeverScales) {
    const Popup popup = GetParam();
    const std::string screen = popup.screen;
    const std::string panel = game.get(screen + ".path").get<std::string>();
    EXPECT_EQ(backdropAlpha(game, panel), -1.0F) << "nothing dims the home screen before it opens";
    // The second round shows that a close leaves the backdrop ready to fade in from almost nothing
    // again.
    for (int round = 0; round < 2; ++round) {
        game.ok("call " + screen + ".OpenScreen");
        float last = 0.0F;
        for (int frame = 0; frame <= framesFor(popup.openSeconds); ++frame) {
            game.ok("step");
            const float alpha = backdropAlpha(game, panel);
            if (frame == 0) {
                EXPECT_GT(alpha, 0.0F);
                EXPECT_LT(alpha, 0.2F) << "the first frame of the opening is barely dimmed";
            }
            EXPECT_GE(alpha, last) << "frame " << frame;
            last = alpha;
        }
        EXPECT_FLOAT_EQ(last, 0.6F) << "open: black at 60 %";

        game.ok("call " + screen + ".closeScreen");
        // The limit of 100 frames ends the loop even if the panel stays up; the longest hide
        // delay, 0.4 s, needs about 24.
        for (int frame = 0; frame < 100 && shown(); ++frame) {
            game.ok("step");
            const float alpha = backdropAlpha(game, panel);
            // In the frame that hides the panel the backdrop is no longer drawn and reads -1.
            // Skipping that value keeps the last alpha that was really on screen.
            if (alpha >= 0.0F) {
                EXPECT_LE(alpha, last) << "frame " << frame;
                last = alpha;
            }
        }
        if (framesFor(popup.hideDelay) > 1) {
            EXPECT_LT(last, 0.1F) << "all but clear by the time the panel hides";
        }
        EXPECT_EQ(backdropAlpha(game, panel), -1.0F);
        // The body shrinks on after the panel has gone, for up to 0.5 s from the close, and must
        // be done before the next round.
        game.ok("wait 0.5");
    }
}

TEST_P(PopupTransitionTest, OpeningAgainDuringTheHideDelayKeepsTheScreenOpen) {
    const Popup popup = GetParam();
    const std::string screen = popup.screen;
    game.ok("call " + screen + ".OpenScreen");
    game.ok("wait 0.6");
    game.ok("call " + screen + ".closeScreen");
    // No frame runs between the close and this call, so the first close's hide is still pending
    // when the screen opens again.
    game.ok("call " + screen + ".OpenScreen");
    game.ok("wait " + std::to_string(popup.hideDelay + 0.6));
    EXPECT_TRUE(shown()) << "the close still pending no longer hides a screen opened again";
    EXPECT_FLOAT_EQ(bodyScale(0), 1.0F);
    game.ok("call " + screen + ".closeScreen");
    game.ok("wait " + std::to_string(popup.hideDelay + 0.05));
    EXPECT_FALSE(shown()) << "the latest close hides it";
}

// A new row needs a hide delay shorter than its close time, since the first test expects a body
// still shrinking behind the hidden panel. The screen name also becomes the test's name, so it may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryPopup, PopupTransitionTest,
                         ::testing::Values(Popup{"ExitScript", 0.5, 0.5, 0.2}, Popup{"InGamePopup", 0.4, 0.4, 0.001},
                                           Popup{"GameSelectionScript", 0.5, 0.3, 0.2},
                                           Popup{"PauseScreen", 0.5, 0.5, 0.4}, Popup{"SettingsScript", 0.5, 0.5, 0.4},
                                           Popup{"SocialScript", 0.5, 0.5, 0.4}, Popup{"FreeGift", 0.5, 0.5, 0.4}),
                         [](const auto& param) { return std::string(param.param.screen); });

TEST(PopupSteps, SettingsResetsItsPanelScaleAndTheNoInternetOkProbesTwice) {
    test::Harness game;
    ASSERT_TRUE(game.start("MainScene"));
    game.ok("step");
    // A scale other than 1 is set first, as otherwise the reset on opening could not be seen.
    game.ok("set SettingsScript.localScale [0.5, 0.5, 0.5]");
    game.ok("call SettingsScript.OpenScreen");
    EXPECT_EQ(game.get("SettingsScript.localScale"), (Json{1.0, 1.0, 1.0}));

    const auto probes = [&game] {
        int count = 0;
        for (const Json& event : game.events()) {
            count += event["kind"] == "http" ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(probes(), 1) << "the start-up probe";
    game.ok("call InGamePopup.OpenScreen");
    game.ok("wait 0.5");
    game.ok("press InGamePopup.onOkayClick");
    EXPECT_EQ(probes(), 1) << "one probe at once";
    game.ok("step");
    EXPECT_FALSE(game.get("InGamePopup.activeInHierarchy").get<bool>());
    EXPECT_EQ(probes(), 1) << "and one after the popup hid";
}

}  // namespace
}  // namespace quibbix
