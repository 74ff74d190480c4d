// `tap X Y` and `press Class.operation` through the one tap path, and the main
// scene's buttons as a tap finds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DrawListBuilder.h"
#include "engine/GameObject.h"
#include "engine/Layout.h"
#include "engine/Runtime.h"
#include "engine/widgets/Widgets.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

using test::Harness;

// Notes which of its operations a button reached.
class Pad : public Component {
public:
    // Holds the operations in the order they were reached. It is described as a field, so the
    // tests read it with a get command like any other value.
    std::vector<std::string> presses;
    // The reference gives commands a way to the hidden screen: "set Pad.pauseScreen.active true"
    // goes through it to the object.
    Ref<GameObject> pauseScreen;

    void pause() { presses.emplace_back("pause"); }
    void answer() { presses.emplace_back("answer"); }
    void under() { presses.emplace_back("under"); }
    void over() { presses.emplace_back("over"); }
    void slid() { presses.emplace_back("slid"); }
    void folded() { presses.emplace_back("folded"); }
    // Quitting is an operation so that a test can cause it by a call command, without a button
    // that a tap would have to reach.
    void quitGame() { runtime().quit(); }

    // These strings are what the board's "call" entries and the commands refer to, so renaming one
    // means changing the board text and the test lines with it.
    static TypeInfo describe() {
        return Describe<Pad>("Pad")
            .field("presses", &Pad::presses)
            .field("pauseScreen", &Pad::pauseScreen)
            .op("pause", &Pad::pause)
            .op("answer", &Pad::answer)
            .op("under", &Pad::under)
            .op("over", &Pad::over)
            .op("slid", &Pad::slid)
            .op("folded", &Pad::folded)
            .op("quitGame", &Pad::quitGame);
    }
};

// PauseButton's centre is the canvas point (960, 140), Answer's (540, 1460),
// Under's and Over's (540, 960). Slid is off the canvas, Folded at no size.
// The pause screen's backdrop, hidden at first, covers everything.
constexpr const char* kBoard = R"({"name": "Board", "objects": [
  {"name": "Pad", "components": [{"type": "Pad", "pauseScreen": "Canvas/PauseScreen"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform", "size": [1080, 1920]}], "children": [
    {"name": "GamePlay", "components": [{"type": "RectTransform", "size": [1080, 1920]}], "children": [
      {"name": "PauseButton", "position": [420, 820, 0], "components": [
        {"type": "RectTransform", "size": [140, 140]},
        {"type": "Button", "onClick": [{"target": "Pad", "call": "Pad.pause"}]}]},
      {"name": "Answer", "position": [0, -500, 0], "components": [
        {"type": "RectTransform", "size": [260, 200]},
        {"type": "Button", "onClick": [{"target": "Pad", "call": "Pad.answer"}]}]},
      {"name": "Under", "components": [
        {"type": "RectTransform", "size": [300, 300]},
        {"type": "Button", "onClick": [{"target": "Pad", "call": "Pad.under"}]}]},
      {"name": "Over", "components": [
        {"type": "RectTransform", "size": [200, 200]},
        {"type": "Button", "onClick": [{"target": "Pad", "call": "Pad.over"}]}]},
      {"name": "Slid", "position": [900, 0, 0], "components": [
        {"type": "RectTransform", "size": [200, 200]},
        {"type": "Button", "onClick": [{"target": "Pad", "call": "Pad.slid"}]}]},
      {"name": "Folded", "position": [0, 400, 0], "scale": [0, 0, 1], "components": [
        {"type": "RectTransform", "size": [200, 200]},
        {"type": "Button", "onClick": [{"target": "Pad", "call": "Pad.folded"}]}]}]},
    {"name": "PauseScreen", "active": false, "components": [
      {"type": "RectTransform", "size": [1080, 1920]},
      {"type": "Image", "color": [0, 0, 0, 0.6], "blocksPresses": true}]}]}
]})";

// The board names the component type "Pad", which the engine does not bring itself; it has to be
// registered before the scene is loaded.
Harness::Options padOptions() {
    Harness::Options options;
    options.extraTypes = [](TypeRegistry& types) { types.add(typeInfoOf<Pad>()); };
    return options;
}

class TapProtocol : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with a
    // board that did not load.
    void SetUp() override { ASSERT_TRUE(game_.startFromText(kBoard)); }

    Json presses() { return game_.get("Pad.presses"); }

    // Googletest builds a new fixture for each test, so the frame count and the list of presses
    // start afresh.
    Harness game_{padOptions()};
};

TEST_F(TapProtocol, PressTapsTheButtonsCentreAndTapReportsWhatItReached) {
    EXPECT_EQ(game_.cmd("press Pad.pause"), (Json{{"ok", true}, {"button", "Canvas/GamePlay/PauseButton"}}));
    // Scene positions are measured from the canvas centre with y upwards, taps from the top left
    // with y downwards. PauseButton at (420, 820) is therefore tapped at x = 540 + 420 = 960 and y
    // = 960 - 820 = 140.
    EXPECT_EQ(game_.cmd("tap 960 140"), (Json{{"ok", true}, {"button", "Canvas/GamePlay/PauseButton"}}));
    EXPECT_EQ(game_.cmd("tap 540 1460"), (Json{{"ok", true}, {"button", "Canvas/GamePlay/Answer"}}));
    // Under and Over share this centre, and the later sibling lies on top, so Over gets the tap.
    EXPECT_EQ(game_.cmd("tap 540 960"), (Json{{"ok", true}, {"button", "Canvas/GamePlay/Over"}}));
    // Over reaches from x 440 to 640 and Under from 390 to 690, so at 680 only Under is hit.
    EXPECT_EQ(game_.cmd("tap 680 960"), (Json{{"ok", true}, {"button", "Canvas/GamePlay/Under"}}));
    // A tap on empty canvas is a success with a null button, not an error.
    EXPECT_EQ(game_.cmd("tap 5 5"), (Json{{"ok", true}, {"button", nullptr}}));
    EXPECT_EQ(presses(), Json::array({"pause", "pause", "answer", "over", "under"}));
    EXPECT_EQ(game_.ok("step")["frame"], 1) << "taps run between frames";
}

TEST_F(TapProtocol, WhatCoversAButtonTakesTheTapAndIsNamed) {
    struct Case {
        const char* line;
        const char* error;
    };
    // Under has a free rim, but press goes for the centre, which Over hides. Slid's centre is at x
    // = 540 + 900 = 1440 and its left edge at 1340, past the canvas width of 1080. Folded has
    // scale 0 and so no area to tap.
    const Case beforePause[] = {
        {"press Pad.under", "press Pad.under: Canvas/GamePlay/Under is covered by Canvas/GamePlay/Over"},
        {"press Pad.slid", "press Pad.slid: Canvas/GamePlay/Slid is off the canvas"},
        {"press Pad.folded", "press Pad.folded: Canvas/GamePlay/Folded has no area on the canvas"},
    };
    const Case paused[] = {
        {"press Pad.pause", "press Pad.pause: Canvas/GamePlay/PauseButton is covered by Canvas/PauseScreen"},
        {"press Pad.answer", "press Pad.answer: Canvas/GamePlay/Answer is covered by Canvas/PauseScreen"},
        {"press Pad.over", "press Pad.over: Canvas/GamePlay/Over is covered by Canvas/PauseScreen"},
    };
    for (const Case& c : beforePause) {
        EXPECT_EQ(game_.cmd(c.line), (Json{{"ok", false}, {"error", c.error}}));
    }
    // No step follows, so the cover has to count for the very next command in the same frame.
    game_.ok("set Pad.pauseScreen.active true");
    for (const Case& c : paused) {
        EXPECT_EQ(game_.cmd(c.line), (Json{{"ok", false}, {"error", c.error}}));
    }
    // A covered tap still answers ok and names the cover, because a tap only reports what it met;
    // press asks for a particular button and so fails. The backdrop starts at the canvas corner,
    // which puts 0, 0 under it too.
    for (const char* point : {"tap 960 140", "tap 540 960", "tap 0 0"}) {
        EXPECT_EQ(game_.cmd(point), (Json{{"ok", true}, {"button", nullptr}, {"covered", "Canvas/PauseScreen"}}));
    }
    EXPECT_EQ(presses(), Json::array()) << "nothing behind a cover was pressed";
    EXPECT_EQ(game_.ok("step")["frame"], 1);

    // With the cover gone the same button works again, so the refusals have left no mark on it.
    game_.ok("set Pad.pauseScreen.active false");
    game_.ok("press Pad.answer");
    EXPECT_EQ(presses(), Json::array({"answer"}));
}

// A tap laid out before a change must not be reused after it: each change
// comes in the same frame, between taps that have just laid out the scene.
TEST_F(TapProtocol, ATapAfterAChangeInTheSameFrameFindsTheNewLayout) {
    struct Case {
        // Null means that nothing changes before this line, so it tests again the layout left by
        // the case above it.
        const char* change;
        const char* line;
        // The type is Json and not a string because null is an expected answer: the tap reached no
        // button.
        Json button;
    };
    // Buttons are numbered in scene order, hidden ones included: 0 PauseButton, 1 Answer, 2 Under,
    // 3 Over. The changes add up, so the order of the cases matters. Moving Answer to (-300, 300)
    // puts its centre at (240, 660), and at scale 2 its height of 400 reaches down to y 860, so
    // 840 hits it where the plain height ended at 760. Later PauseButton joins the pair at the
    // centre and shows only once both are hidden.
    const Case cases[] = {
        {"set Button[1].localPosition [-300, 300, 0]", "tap 240 660", "Canvas/GamePlay/Answer"},
        {nullptr, "tap 540 1460", nullptr},
        {nullptr, "press Pad.answer", "Canvas/GamePlay/Answer"},
        {"set Button[1].localScale [2, 2, 1]", "tap 240 840", "Canvas/GamePlay/Answer"},
        {"set Button[1].active false", "tap 240 660", nullptr},
        {"set Button[0].localPosition [0, 0, 0]", "tap 540 960", "Canvas/GamePlay/Over"},
        {"set Button[3].active false", "tap 540 960", "Canvas/GamePlay/Under"},
        {"set Button[2].active false", "tap 540 960", "Canvas/GamePlay/PauseButton"},
    };
    // The first press makes the game lay out the scene, so there is already a layout that the
    // first change has to put out of use.
    EXPECT_EQ(game_.cmd("press Pad.answer")["button"], "Canvas/GamePlay/Answer");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.change != nullptr ? c.change : "-") + ", then " + c.line);
        if (c.change != nullptr) {
            game_.ok(c.change);
        }
        EXPECT_EQ(game_.ok(c.line)["button"], c.button);
    }
    EXPECT_EQ(game_.cmd("step")["frame"], 1) << "every change and tap came in the first frame";
}

TEST_F(TapProtocol, ABadTapFailsWithOneLineAndChangesNothing) {
    // The lines have too few or too many values, text or quoted text in place of numbers, values
    // that are not finite, and points off the canvas. Its ranges leave out the upper end: 1080 is
    // already outside in x and 1920 in y.
    const char* lines[] = {"tap",       "tap 1",      "tap 1 2 3",  "tap x 2",        "tap 1 y",
                           "tap 1,2",   "tap -1 5",   "tap 1080 5", "tap 5 1920",     "tap nan 3",
                           "tap 3 inf", "tap 5 -0.5", "tap 1e9 1",  "tap \"5\" \"5\""};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const Json reply = game_.cmd(line);
        // The default of true makes a reply without "ok" fail here.
        EXPECT_EQ(reply.value("ok", true), false);
        // Two members are "ok" and "error" and nothing else, so a failed tap does not also report
        // a button.
        ASSERT_EQ(reply.size(), 2U) << reply.dump();
        EXPECT_EQ(reply["error"].get<std::string>().find('\n'), std::string::npos);
    }
    EXPECT_EQ(presses(), Json::array());
    EXPECT_EQ(game_.cmd("tap 1079.5 1919.5"), (Json{{"ok", true}, {"button", nullptr}})) << "the last pixel";
    // The step lets the quit take effect. The tap after it aims at PauseButton's centre, a point
    // that reaches a button while the game runs, so only the quit can explain the failure.
    game_.ok("call Pad.quitGame");
    game_.ok("step");
    EXPECT_EQ(game_.cmd("tap 960 140")["ok"], false) << "after the game quit";
}

// ---- the main scene -----------------------------------------------------------------

struct ModePanel {
    // Passed unchanged as the argument of onPlayClick, so it has to be spelled as the game spells
    // it.
    const char* mode;
    const char* panel;
    // Names relative to the panel; the test joins them to its path to find the objects.
    std::vector<std::string> buttons;
};

TEST(MainSceneTaps, EveryModesButtonsLieApartOnTheCanvasAndATapReachesEach) {
    const ModePanel modes[] = {
        {"AnswerTypeGame", "Canvas/GamePlay/AnswerTypeGamePlay", {"Button1", "Button2", "Button3"}},
        {"TrueFalseTypeGame", "Canvas/GamePlay/TrueFalseTypeGamePlay", {"TrueButton", "FalseButton"}},
        {"FillBlacnksTypeGame",
         "Canvas/GamePlay/FillBlanksTypeGamePlay",
         {"FillButton1", "FillButton2", "FillButton3"}},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        // Each mode gets its own game, so a panel shown for the mode before cannot cover or
        // overlap the one being measured.
        Harness game;
        ASSERT_TRUE(game.start("MainScene"));
        // The script is made active before the call, and the step then runs one frame, so the
        // layout below is taken from a screen that has been through a frame.
        game.ok("set GamePlayScript.active true");
        game.ok(std::string("call GamePlayScript.onPlayClick ") + m.mode);
        game.ok("step");
        Runtime& rt = game.runtime();
        std::vector<GameObject*> buttons;
        for (const auto& name : m.buttons) {
            buttons.push_back(rt.findObject(std::string(m.panel) + "/" + name));
            ASSERT_NE(buttons.back(), nullptr) << name;
        }
        // PauseButton is outside the mode's panel but on screen with it, so it goes through the
        // same checks against the panel's buttons.
        buttons.push_back(rt.findObject("Canvas/GamePlay/PauseButton"));
        std::vector<LayoutNode> layout;
        layoutScene(rt.roots(), layout);
        std::vector<CanvasRect> rects;
        for (GameObject* button : buttons) {
            SCOPED_TRACE(button->path());
            const LayoutNode* node = findNode(layout, *button);
            // A button that is not shown has no node in the layout, so this also proves that the
            // mode made its buttons visible.
            ASSERT_NE(node, nullptr) << "shown";
            const CanvasRect r = node->rect;
            EXPECT_GT(r.w, 50.0F);
            EXPECT_GT(r.h, 50.0F);
            // The far edges may lie exactly on the canvas border, but no part may go past it.
            EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= kCanvasWidth && r.y + r.h <= kCanvasHeight);
            // Each button is compared only with those before it, which meets each pair once: four
            // buttons make six pairs.
            for (const CanvasRect& other : rects) {
                // One side lying clear of the other is enough. Because of >=, buttons that merely
                // touch count as apart: one ending at x 300 and one starting there do not overlap.
                const bool apart = r.x >= other.x + other.w || other.x >= r.x + r.w || r.y >= other.y + other.h ||
                                   other.y >= r.y + r.h;
                EXPECT_TRUE(apart) << "overlaps another button";
            }
            rects.push_back(r);
            // This asks the runtime itself at the button's centre and not the layout made above,
            // so anything drawn over the button would show as another result.
            const HitResult hit = rt.hitTest(r.x + r.w / 2, r.y + r.h / 2);
            ASSERT_NE(hit.pressed, nullptr);
            EXPECT_EQ(&hit.pressed->gameObject(), button);
        }

        // The gameplay panel is drawn over the home screen.
        const DrawList& list = rt.drawList();
        // Holds the place of each panel's first draw command; -1 stands for none found. Commands
        // further on in the list are drawn later and so lie on top.
        int home = -1;
        int play = -1;
        for (std::size_t i = 0; i < list.commands.size(); ++i) {
            const std::string path = list.commands[i].owner->path();
            if (path == "Canvas/HomeScreen" && home < 0) {
                home = static_cast<int>(i);
            }
            if (path == "Canvas/GamePlay" && play < 0) {
                play = static_cast<int>(i);
            }
        }
        // Without this check a home screen that was not drawn would leave -1, and the comparison
        // below would pass with nothing to compare.
        EXPECT_GE(home, 0);
        EXPECT_GT(play, home);
    }
}

}  // namespace
}  // namespace quibbix
