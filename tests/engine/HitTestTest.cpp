// Taps: what a canvas point reaches, and when a tap's effects start.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/HitTest.h"
#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "engine/widgets/Widgets.h"

namespace quibbix {
namespace {

// Records which button called it, and can start a timed step.
class Tally : public Component {
public:
    std::vector<std::string> pressed;
    std::uint64_t resumedOnFrame = 0;

    void hit(const std::string& name) { pressed.push_back(name); }
    void startWait() { startRoutine(waitThenNote()); }

    Routine waitThenNote() {
        co_await seconds(0.4);
        resumedOnFrame = runtime().frameCount();
    }

    static TypeInfo describe() {
        return Describe<Tally>("Tally").op("hit", &Tally::hit).op("startWait", &Tally::startWait);
    }
};

class HitTestTest : public ::testing::Test {
protected:
    HitTestTest() {
        registerWidgetTypes(types);
        types.add(typeInfoOf<Tally>());
        log.setEchoToStderr(false);
    }

    void load(const std::string& text) {
        std::string error;
        auto scene = SceneLoader(rt, "").parse(text, "taps.json", error);
        ASSERT_NE(scene, nullptr) << error;
        rt.adoptScene(std::move(scene));
        tally = rt.findFirst<Tally>();
        ASSERT_NE(tally, nullptr);
    }

    TypeRegistry types;
    Log log;
    Runtime rt{types, log};
    Tally* tally = nullptr;
};

// A button named NAME at (X, Y) from the canvas centre (y up), W x H, bound to
// Tally.hit NAME; the extras add fields to the object and to its button.
std::string button(const std::string& name, int x, int y, int w, int h, const std::string& objectExtra = "",
                   const std::string& buttonExtra = "") {
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + ", " + std::to_string(y) + R"(, 0], )" +
           objectExtra + R"("components": [{"type": "RectTransform", "size": [)" + std::to_string(w) + ", " +
           std::to_string(h) + R"(]}, {"type": "Button", )" + buttonExtra +
           R"("onClick": [{"target": "Tally", "call": "Tally.hit", "arg": ")" + name + R"("}]}]})";
}

std::string panel(const std::string& name, int x, int y, int w, int h, bool blocks) {
    return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) + ", " + std::to_string(y) +
           R"(, 0], "components": [{"type": "RectTransform", "size": [)" + std::to_string(w) + ", " +
           std::to_string(h) + R"(]}, {"type": "Image", "blocksPresses": )" + (blocks ? "true" : "false") + "}]}";
}

// Rows of the canvas (y down), each with its own situation.
std::string boardScene() {
    const std::string label = R"("children": [{"name": "Label", "components": [{"type": "Text", "text": "F"}]}], )";
    return R"({"name": "Taps", "objects": [{"name": "Tally", "components": [{"type": "Tally"}]},
      {"name": "Canvas", "children": [)" +
           // y 360: a small button over a big one, with a label over the small one.
           button("Back", 0, 600, 400, 400) + "," + button("Front", 0, 600, 200, 200, label) + "," +
           // y 760: a disabled button over an enabled one.
           button("Under", 0, 200, 300, 300) + "," +
           button("Locked", 0, 200, 200, 200, "", R"("interactable": false, )") + "," +
           // y 1160: a button, hidden ones over it, one hidden through its parent.
           button("Shown", 0, -200, 200, 200) + "," + button("HiddenOver", 0, -200, 300, 300, R"("active": false, )") +
           R"(, {"name": "Drawer", "active": false, "children": [)" + button("Inner", 0, -200, 300, 300) + "]}," +
           // y 1560: a blocking panel over one button, a plain image over another.
           button("BehindDim", -300, -600, 200, 200) + "," + panel("Dim", -300, -600, 300, 300, true) + "," +
           button("BehindPlain", 300, -600, 200, 200) + "," + panel("Plain", 300, -600, 300, 300, false) + "]}]}";
}

struct TapCase {
    float x;
    float y;
    const char* target;  // "" for nothing
    bool presses;
};

TEST_F(HitTestTest, TheTopmostObjectThatTakesTapsGetsIt) {
    ASSERT_NO_FATAL_FAILURE(load(boardScene()));
    const TapCase cases[] = {
        {540, 360, "Canvas/Front", true},  // over Back, and through its own label
        {700, 360, "Canvas/Back", true},   // beside Front: only Back is there
        {540, 760, "Canvas/Locked", false},
        {670, 760, "Canvas/Under", true},
        {540, 1160, "Canvas/Shown", true},  // hidden ones take nothing
        {240, 1560, "Canvas/Dim", false},
        {840, 1560, "Canvas/BehindPlain", true},
        {100, 1000, "", false},
        {540, 160, "Canvas/Back", true},     // Back's top row of pixels
        {540, 259.5F, "Canvas/Back", true},  // just above Front
        {540, 260, "Canvas/Front", true},
        {540, 560, "", false},  // just below Back
    };
    std::vector<std::string> expectedPresses;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        const HitResult hit = rt.tap(c.x, c.y);
        EXPECT_EQ(hit.target != nullptr ? hit.target->path() : "", c.target);
        EXPECT_EQ(hit.pressed != nullptr, c.presses);
        EXPECT_EQ(hit.covered(), !c.presses && *c.target != '\0');
        if (c.presses) {
            expectedPresses.push_back(hit.target->name());
        }
    }
    EXPECT_EQ(tally->pressed, expectedPresses) << "exactly the pressed buttons ran their bindings";
}

TEST_F(HitTestTest, ABlockerStopsTakingTapsOnceHiddenOrUnmarked) {
    ASSERT_NO_FATAL_FAILURE(load(boardScene()));
    rt.findObject("Canvas/Locked")->getComponent<Button>()->setInteractable(true);
    EXPECT_EQ(rt.tap(540, 760).pressed->gameObject().name(), "Locked");
    rt.findObject("Canvas/Dim")->getComponent<Image>()->blocksPresses = false;
    EXPECT_EQ(rt.tap(240, 1560).target->name(), "BehindDim");
    rt.findObject("Canvas/Front")->setActive(false);
    EXPECT_EQ(rt.tap(540, 360).target->name(), "Back");
    EXPECT_EQ(tally->pressed, (std::vector<std::string>{"Locked", "BehindDim", "Back"}));
}

// A popup over a button: its body blocks presses, and holds a button of its own.
constexpr const char* kPopup = R"({"name": "Popup", "objects": [
  {"name": "Tally", "components": [{"type": "Tally"}]},
  {"name": "Canvas", "children": [
    {"name": "Behind", "components": [{"type": "RectTransform", "size": [800, 800]},
      {"type": "Button", "onClick": [{"target": "Tally", "call": "Tally.hit", "arg": "Behind"}]}]},
    {"name": "Body", "components": [{"type": "RectTransform", "size": [600, 600]},
                                    {"type": "Image", "blocksPresses": true}],
     "children": [
       {"name": "Ok", "components": [{"type": "RectTransform", "size": [400, 200]},
         {"type": "Button", "onClick": [{"target": "Tally", "call": "Tally.hit", "arg": "Ok"}]}]}]}]}
]})";

TEST_F(HitTestTest, APopupBodyIsHitOnlyWhereItIsDrawnAtItsScale) {
    struct Case {
        float scale;
        float y;
        const char* target;
    };
    // Unscaled, the body covers y 660..1260 and Ok 860..1060; at half scale,
    // 810..1110 and 910..1010.
    const Case cases[] = {
        {1.0F, 960, "Canvas/Body/Ok"}, {1.0F, 850, "Canvas/Body"},   {1.0F, 700, "Canvas/Body"},
        {0.5F, 960, "Canvas/Body/Ok"}, {0.5F, 880, "Canvas/Body"},   {0.5F, 700, "Canvas/Behind"},
        {0.5F, 1050, "Canvas/Body"},   {0.0F, 960, "Canvas/Behind"}, {0.0F, 1200, "Canvas/Behind"},
    };
    ASSERT_NO_FATAL_FAILURE(load(kPopup));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " at y " + std::to_string(c.y));
        rt.findObject("Canvas/Body")->setLocalScale({c.scale, c.scale, 1.0F});
        EXPECT_EQ(rt.hitTest(540, c.y).target->path(), c.target);
    }
    EXPECT_TRUE(tally->pressed.empty()) << "a hit test presses nothing";
}

// A tap queued for the next frame and one delivered at once between frames
// are the same input step: what they start waits from the same moment.
TEST_F(HitTestTest, QueuedAndImmediateTapsStartTheirWaitsAtTheSameTime) {
    constexpr const char* kWait = R"({"name": "Wait", "objects": [
      {"name": "Tally", "components": [{"type": "Tally"}]},
      {"name": "Go", "components": [{"type": "RectTransform", "size": [200, 200]},
        {"type": "Button", "onClick": [{"target": "Tally", "call": "Tally.startWait"}]}]}]})";
    std::uint64_t resumed[2] = {};
    for (int queued = 0; queued < 2; ++queued) {
        Runtime runtime(types, log);
        std::string error;
        auto scene = SceneLoader(runtime, "").parse(kWait, "wait.json", error);
        ASSERT_NE(scene, nullptr) << error;
        runtime.adoptScene(std::move(scene));
        auto* waiter = runtime.findFirst<Tally>();
        runtime.frame(1.0 / 60.0);
        runtime.frame(1.0 / 60.0);
        if (queued == 1) {
            runtime.queueInput([&runtime] { runtime.tap(540, 960); });
        } else {
            runtime.tap(540, 960);
        }
        for (int i = 0; i < 40 && waiter->resumedOnFrame == 0; ++i) {
            runtime.frame(1.0 / 60.0);
        }
        resumed[queued] = waiter->resumedOnFrame;
    }
    EXPECT_EQ(resumed[0], 2U + 24U) << "0.4 s at 60 fps from the boundary after frame 2";
    EXPECT_EQ(resumed[1], resumed[0]);
}

}  // namespace
}  // namespace quibbix
