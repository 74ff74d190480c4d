// The control protocol's own commands, first in process through the Harness,
// then through the real executable for what only a whole run shows (stdout
// discipline, exit statuses, files left behind).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/widgets/Widgets.h"
#include "support/Harness.h"

namespace quibbix {

namespace {
// The values run from 0 to 2. The tests also write moods as numbers, so 2 must read back as
// Frantic and 3 must be refused.
enum class Mood : std::int32_t { Calm, Busy, Frantic };
}  // namespace

// A specialisation has to stand in a namespace that encloses the template, so the unnamed
// namespace is closed before it and opened again after it.
template <>
struct EnumNames<Mood> {
    // The position of a name is the value it stands for, so this list must keep the order of the
    // enumerators.
    static constexpr std::array<std::string_view, 3> names{"Calm", "Busy", "Frantic"};
};

namespace {

namespace fs = std::filesystem;
using test::Harness;
using test::TempDir;

// The last quiz row; \u takes exactly four hex digits, so the 2 after it stays a 2.
const std::string kRow203 = "2+2\u00f72";

// A component whose every field and operation is visible through the protocol.
class Probe : public Component {
public:
    std::int32_t count = 0;
    // The scene binds hit to five buttons with the arguments 1 to 5, so this value tells which of
    // them was pressed.
    std::int32_t lastHit = 0;
    // Counts the frames in which this component was really updated. The tests compare it with the
    // frame number to show that frames ran, or that a hidden object was skipped.
    std::int32_t updates = 0;
    std::int32_t escapeFrames = 0;
    std::string label;
    Mood mood = Mood::Calm;
    std::vector<std::int32_t> numbers;
    // Keeps the order of the focus calls and not just the latest state, so a lost call or a
    // doubled one shows up.
    std::vector<std::int32_t> focusLog;  // 1 gained, 0 lost
    Ref<GameObject> target;
    Ref<Text> caption;
    std::vector<Ref<Button>> buttons;
    // One value for both Probes of the scene. It outlives a single game in the test process, so
    // the fixture sets it back to 0.
    static inline std::int32_t shared = 0;

    void update() override {
        ++updates;
        if (runtime().isKeyHeld("escape")) {
            ++escapeFrames;
        }
    }
    void onApplicationFocus(bool hasFocus) override { focusLog.push_back(hasFocus ? 1 : 0); }

    void hit(std::int32_t value) { lastHit = value; }
    void bump() { ++count; }
    void setLabel(const std::string& text) { label = text; }
    void setMood(Mood value) { mood = value; }
    void say(const std::string& text) { runtime().log().info(text); }
    // Does nothing when the reference is empty. Destroying the banner this way takes the scene's
    // one Text with it, which the tests on dead references rely on.
    void destroyTarget() {
        if (GameObject* object = target.get()) {
            runtime().destroy(*object);
        }
    }
    void quitGame() { runtime().quit(); }

    // The names given here are the ones used in the scene text and in the get, set, call and press
    // lines. A new field or operation has to be added to this chain before a test can reach it.
    static TypeInfo describe() {
        return Describe<Probe>("Probe")
            .field("count", &Probe::count)
            .field("lastHit", &Probe::lastHit)
            .field("updates", &Probe::updates)
            .field("escapeFrames", &Probe::escapeFrames)
            .field("label", &Probe::label)
            .field("mood", &Probe::mood)
            .field("numbers", &Probe::numbers)
            .field("focusLog", &Probe::focusLog)
            .field("target", &Probe::target)
            .field("caption", &Probe::caption)
            .field("buttons", &Probe::buttons)
            .staticField("shared", &Probe::shared)
            .op("hit", &Probe::hit)
            .op("bump", &Probe::bump)
            .op("setLabel", &Probe::setLabel)
            .op("setMood", &Probe::setMood)
            .op("say", &Probe::say)
            .op("destroyTarget", &Probe::destroyTarget)
            .op("quitGame", &Probe::quitGame);
    }
};

// Buttons bound to Probe.hit, in tree order, each in a place of its own on the
// canvas: one below a hidden parent, one hidden itself, one not interactable,
// then two that can take a press.
constexpr const char* kLab = R"({"name": "Lab", "objects": [
  {"name": "Keeper", "components": [{"type": "GameGlobal"}]},
  {"name": "Board",
   "components": [{"type": "Probe", "label": "board", "numbers": [4, 5, 6], "target": "Board/Banner",
                   "caption": "Board/Banner", "buttons": ["Board/Panel/Go", "Board/Panel/Also"]}],
   "children": [
     {"name": "Banner", "position": [10, 20, 0], "scale": [2, 2, 1], "components": [
       {"type": "RectTransform", "size": [300, 80]},
       {"type": "Text", "text": "Hello", "color": [1, 0, 0, 1]},
       {"type": "FillImage", "fillAmount": 0.5}]},
     {"name": "Panel", "children": [
       {"name": "Drawer", "active": false, "children": [
         {"name": "Deep", "position": [-300, 600, 0], "components": [
           {"type": "RectTransform", "size": [200, 100]},
           {"type": "Button", "onClick": [{"target": "Board", "call": "Probe.hit", "arg": 1}]}]}]},
       {"name": "Hidden", "active": false, "position": [-300, 300, 0], "components": [
         {"type": "RectTransform", "size": [200, 100]},
         {"type": "Button", "onClick": [{"target": "Board", "call": "Probe.hit", "arg": 2}]}]},
       {"name": "Locked", "position": [-300, 0, 0], "components": [
         {"type": "RectTransform", "size": [200, 100]},
         {"type": "Button", "interactable": false,
          "onClick": [{"target": "Board", "call": "Probe.hit", "arg": 3}]}]},
       {"name": "Go", "position": [0, 0, 0], "components": [
         {"type": "RectTransform", "size": [200, 100]},
         {"type": "Button", "onClick": [{"target": "Board", "call": "Probe.hit", "arg": 4}]}]},
       {"name": "Also", "position": [300, 0, 0], "components": [
         {"type": "RectTransform", "size": [200, 100]},
         {"type": "Button", "onClick": [{"target": "Board", "call": "Probe.hit", "arg": 5},
                                        {"target": "Board", "call": "Probe.bump"}]}]}]}]},
  {"name": "Second", "components": [{"type": "Probe", "label": "second"}]}
]})";

// Has an object and a component of the same names as the first scene but another label, so one
// read of Probe.label tells which scene is running. It has no Text and no GameGlobal, which lets
// the load test see what goes and what stays.
constexpr const char* kOther = R"({"name": "Other", "objects": [
  {"name": "Board", "components": [{"type": "Probe", "label": "other"}]}
]})";

// Registers Probe beside the game's own types. Without it the scenes above would fail to load, as
// Probe would be an unknown component type.
Harness::Options probeOptions(double fps = 60.0) {
    Harness::Options options;
    options.fps = fps;
    options.extraTypes = [](TypeRegistry& types) { types.add(typeInfoOf<Probe>()); };
    return options;
}

// gtest builds a new fixture for each test, so each starts with a new game at frame 0 and no
// changes left by another test. Probe's static field is the exception and is reset by hand.
class ControlProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        Probe::shared = 0;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs its commands
        // against a scene that did not load.
        ASSERT_TRUE(game_.startFromText(kLab));
    }

    // The error text of a reply that must be a failure.
    std::string errorOf(const std::string& line) {
        Json reply = game_.cmd(line);
        // The default is true, so a reply that lacks "ok" fails here as well. The size check below
        // allows exactly two members, "ok" and "error", so a refused command cannot carry a
        // partial result.
        EXPECT_EQ(reply.value("ok", true), false) << line << " -> " << reply.dump();
        EXPECT_EQ(reply.size(), 2U) << line << " -> " << reply.dump();
        return reply.value("error", std::string{});
    }

    Harness game_{probeOptions()};
};

// ---- clock --------------------------------------------------------------------------

struct ClockCase {
    double fps;
    const char* command;
    // How many frames the command must run, not counting the warm-up steps before it.
    std::uint64_t frames;
};

// A wait is turned into whole frames and rounded up: 0.4 s at 60 fps is 24 frames, while 0.01 s is
// 0.6 of a frame and runs one. A wait of 0 runs none.
TEST(ControlProtocolClock, StepAndWaitRunExactlyTheFramesTheyName) {
    const ClockCase cases[] = {
        {60, "step", 1},
        {60, "step 7", 7},
        {60, "wait 0.4", 24},
        {30, "wait 0.5", 15},
        {60, "wait 0", 0},
        {60, "wait 0.01", 1},
        {30, "wait 1", 30},
        {60, "wait 2.5", 150},
        // 111 frames of 1/60 s sum to a hair under 1.85 s: still counted as 1.85 s.
        {60, "wait 1.85", 111},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " at " + std::to_string(c.fps) + " fps");
        // The frame rate is given when the game is built, so each case needs a game of its own.
        Harness game(probeOptions(c.fps));
        ASSERT_TRUE(game.startFromText(kLab));
        // Measured from the current time, not from zero.
        const Json warm = game.ok("step 3");
        const Json reply = game.ok(c.command);
        // The 3 is the warm-up. For "step 7" the frame number must be 10.
        EXPECT_EQ(reply["frame"].get<std::uint64_t>(), 3 + c.frames);
        EXPECT_NEAR(reply["time"].get<double>() - warm["time"].get<double>(), static_cast<double>(c.frames) / c.fps,
                    1e-9);
        // The frames really ran: every-frame calls saw each one.
        EXPECT_EQ(game.get("Probe.updates"), 3 + c.frames);
    }
}

// ---- get and set --------------------------------------------------------------------

TEST_F(ControlProtocol, GetReadsFieldsArraysElementsAndTheNthComponent) {
    // A class name without an index means its first live component, here the Probe on Board, which
    // stands before Second in the scene. Probe[0] below is the same component.
    EXPECT_EQ(game_.get("Probe.label"), "board");
    EXPECT_EQ(game_.get("Probe.numbers"), Json::array({4, 5, 6}));
    // Array indexes start at 0, so index 2 is the last of 4, 5 and 6.
    EXPECT_EQ(game_.get("Probe.numbers[2]"), 6);
    EXPECT_EQ(game_.get("Probe.mood"), "Calm");
    EXPECT_EQ(game_.get("Probe[0].label"), "board");
    EXPECT_EQ(game_.get("Probe[1].label"), "second");
    // A reference reads as its object's path and can be walked through.
    EXPECT_EQ(game_.get("Probe.target"), "Board/Banner");
    EXPECT_EQ(game_.get("Probe.caption.text"), "Hello");
    EXPECT_EQ(game_.get("Probe.buttons[1].path"), "Board/Panel/Also");
    EXPECT_EQ(game_.get("Probe.buttons"), Json::array({"Board/Panel/Go", "Board/Panel/Also"}));
}

TEST_F(ControlProtocol, SetWritesValuesAndLeavesOtherComponentsAlone) {
    struct Case {
        const char* path;
        const char* value;
        Json expected;
    };
    // The cases run in order on one game. A value is taken as JSON where it is JSON and as plain
    // text otherwise, so a label may be written with or without quotes. An enumeration takes a
    // name or its number, and null empties a reference.
    const Case cases[] = {
        {"Probe.count", "7", 7},
        {"Probe.label", "\"two words\"", "two words"},
        {"Probe.label", "bare", "bare"},
        {"Probe.label", "several bare words", "several bare words"},
        {"Probe.mood", "Busy", "Busy"},
        {"Probe.mood", "2", "Frantic"},
        {"Probe.numbers", "[1, 2]", Json::array({1, 2})},
        {"Probe.target", "\"Board/Panel\"", "Board/Panel"},
        {"Probe.target", "null", nullptr},
        {"Probe[1].count", "3", 3},
        {"Probe.caption.text", "\"via a reference\"", "via a reference"},
        {"Probe.shared", "11", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("set ") + c.path + " " + c.value);
        game_.ok(std::string("set ") + c.path + " " + c.value);
        EXPECT_EQ(game_.get(c.path), c.expected);
    }
    // The first case wrote 7 here, and the later write of 3 to Probe[1] must not have touched it.
    EXPECT_EQ(game_.get("Probe[0].count"), 7);
    // Reads the same component by its class, which shows that the write through the reference
    // reached the banner's Text itself.
    EXPECT_EQ(game_.get("Text.text"), "via a reference");
}

// With an explicit index, a component that does not exist reads as null whatever follows it, even
// an unknown member. This lets a script ask whether a component is there without handling an
// error. Writing to it is still refused.
TEST_F(ControlProtocol, AnIndexPastTheLiveComponentsReadsNullAndCannotBeWritten) {
    for (const char* path : {"Probe[2]", "Probe[2].label", "Probe[2].path", "Probe[7].target.active", "Text[1].text",
                             "Probe[2].nothing"}) {
        EXPECT_EQ(game_.get(path), nullptr) << path;
    }
    EXPECT_EQ(game_.get("Probe[1].path"), "Second");
    EXPECT_NE(errorOf("set Probe[2].label \"x\"").find("no live Probe[2]"), std::string::npos);
    // The class itself must exist: a misspelt class is an error even with an index, so a typing
    // slip is not mistaken for an absent component.
    EXPECT_NE(errorOf("get Nobody[3].label").find("unknown class"), std::string::npos);
    game_.ok("call Probe.destroyTarget");
    EXPECT_EQ(game_.get("Text[0].text"), nullptr) << "the only Text went with its object";
    EXPECT_NE(errorOf("get Text.text").find("no live Text"), std::string::npos) << "without an index, still an error";
}

// Compares the whole array, so a write that shortened it or moved its neighbours would show.
TEST_F(ControlProtocol, SetOfOneElementRewritesOnlyThatElement) {
    game_.ok("set Probe.numbers[1] 50");
    EXPECT_EQ(game_.get("Probe.numbers"), Json::array({4, 50, 6}));
}

TEST_F(ControlProtocol, BadPathsAndValuesAreErrorsThatChangeNothing) {
    // Numbers must fit their field exactly. 2147483648 is one more than a 32-bit integer holds,
    // and 18446744073709551615 would turn into -1 if it were cut down. 1e39 fits a double but not
    // a float, whose largest value is about 3.4e38. In arrays one bad element must refuse the
    // whole value, not leave the good ones written.
    const char* lines[] = {
        "get Nobody.count",           // unknown class
        "get Probe.nothing",          // unknown member
        "get Probe.numbers[3]",       // past the end
        "get Probe.buttons[2].path",  // past the end of a reference array
        "get Probe.label[0]",         // not an array
        "get Probe.numbers[x]",       // not an index
        "get Probe..count",           // empty segment
        "get GameGlobal.equationArray[204]",
        "set Probe.count \"seven\"",  // wrong type
        "set Probe.count 1.5",
        "set Probe.count 2147483648",  // outside 32 bits
        "set Probe.count 18446744073709551615",
        "set Probe.mood Sleepy",
        "set Probe.mood 3",
        "set Probe.numbers[5] 1",
        "set Probe.numbers [1, \"x\"]",
        "set Probe.target \"No/Such/Object\"",
        "set Probe.nothing 1",
        "set Text.path \"x\"",  // read-only object properties
        "set Text.activeInHierarchy false",
        "set GameGlobal.equationArray[0] \"1+1\"",  // constant table
        "set Probe 1",
        "set Text.color [1e39, 0, 0, 1]",  // each element must fit a float
        "set Text.localPosition [1e300, 0, 0]",
        "set RectTransform.anchoredPosition [0, -1e39]",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(errorOf(line).empty());
    }
    // The list held bad writes to each of these fields, so they must still have the values from
    // the scene text or from the tables.
    EXPECT_EQ(game_.get("Text.color"), Json::array({1.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(game_.get("Text.localPosition"), Json::array({10.0, 20.0, 0.0}));
    EXPECT_EQ(game_.get("Probe.count"), 0);
    EXPECT_EQ(game_.get("Probe.mood"), "Calm");
    EXPECT_EQ(game_.get("Probe.numbers"), Json::array({4, 5, 6}));
    EXPECT_EQ(game_.get("Probe.target"), "Board/Banner");
    EXPECT_EQ(game_.get("GameGlobal.equationArray[0]"), "2+1-1-1");
}

TEST(ControlProtocolSlider, SetKeepsTheMinimumAtOrBelowTheMaximum) {
    Harness game;
    ASSERT_TRUE(game.startFromText(R"({"name": "S", "objects": [{"name": "Knob", "components": [
        {"type": "Slider", "minValue": 0, "maxValue": 1, "value": 0.5}]}]})"));
    // The first line would put the minimum at 2 above a maximum of 1, and the second the maximum
    // at -1 below a minimum of 0. Both errors must name Slider.minValue, also when it is the
    // maximum that was written.
    for (const char* line : {"set Slider.minValue 2", "set Slider.maxValue -1"}) {
        const Json reply = game.cmd(line);
        EXPECT_EQ(reply["ok"], false) << line;
        EXPECT_NE(reply.value("error", "").find("Slider.minValue"), std::string::npos) << reply.dump();
    }
    EXPECT_EQ(game.get("Slider.minValue"), 0.0);
    EXPECT_EQ(game.get("Slider.maxValue"), 1.0);
    // Minimum and maximum may be equal. The range is then the single value 1, so the 0 written
    // next is kept within it and reads back as 1.
    game.ok("set Slider.minValue 1");
    game.ok("set Slider.value 0");
    EXPECT_EQ(game.get("Slider.value"), 1.0);
}

TEST_F(ControlProtocol, WidgetAndObjectPropertiesReadAndWrite) {
    struct Case {
        const char* path;
        Json before;
        const char* value;
        Json after;
    };
    // The order matters, since each row starts from what earlier rows left. The fill goes 0.5,
    // 0.25, 1, 0, and the first anchored position is [1, 2] because the row before it set the
    // local position to [1, 2, 3].
    const Case cases[] = {
        {"Text.text", "Hello", "\"Bye\"", "Bye"},
        {"Text.color", Json::array({1.0, 0.0, 0.0, 1.0}), "[0, 1, 0, 0.5]", Json::array({0.0, 1.0, 0.0, 0.5})},
        {"FillImage.fillAmount", 0.5, "0.25", 0.25},
        {"FillImage.fillAmount", 0.25, "2", 1.0},  // kept within 0..1
        {"FillImage.fillAmount", 1.0, "-1", 0.0},
        {"Button.interactable", true, "false", false},
        {"Text.localPosition", Json::array({10.0, 20.0, 0.0}), "[1, 2, 3]", Json::array({1.0, 2.0, 3.0})},
        {"Text.anchoredPosition", Json::array({1.0, 2.0}), "[30, 40]", Json::array({30.0, 40.0})},
        {"RectTransform.anchoredPosition", Json::array({30.0, 40.0}), "[5, 6]", Json::array({5.0, 6.0})},
        {"Text.localScale", Json::array({2.0, 2.0, 1.0}), "[3, 3, 1]", Json::array({3.0, 3.0, 1.0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(game_.get(c.path), c.before);
        game_.ok(std::string("set ") + c.path + " " + c.value);
        EXPECT_EQ(game_.get(c.path), c.after);
    }
    // The anchored position is the object's local x and y.
    EXPECT_EQ(game_.get("Text.localPosition"), Json::array({5.0, 6.0, 3.0}));
    EXPECT_EQ(game_.get("Text.path"), "Board/Banner");
    EXPECT_EQ(game_.get("Button.path"), "Board/Panel/Drawer/Deep");  // the first live one, shown or not
}

TEST_F(ControlProtocol, ActiveIsTheObjectsOwnFlagAndActiveInHierarchyFollowsItsParents) {
    EXPECT_EQ(game_.get("Text.active"), true);
    EXPECT_EQ(game_.get("Text.activeInHierarchy"), true);
    game_.ok("set Probe.active false");  // Board, the banner's parent
    // Text.active stays true below because hiding a parent leaves the child's own flag alone. That
    // is why the banner shows again when Board does, without a write of its own.
    EXPECT_EQ(game_.get("Probe.active"), false);
    EXPECT_EQ(game_.get("Text.active"), true);
    EXPECT_EQ(game_.get("Text.activeInHierarchy"), false);
    game_.ok("step");
    EXPECT_EQ(game_.get("Probe.updates"), 0);  // hidden: no every-frame call
    game_.ok("set Probe.active true");
    game_.ok("step");
    EXPECT_EQ(game_.get("Text.activeInHierarchy"), true);
    // One and not two: the frame that passed while Board was hidden is not made up for later.
    EXPECT_EQ(game_.get("Probe.updates"), 1);
}

// A static member is read through the class name and needs no component in the scene. MainApp has
// none here, and its instance reads as null instead of failing.
TEST_F(ControlProtocol, StaticsReadThroughTheirClass) {
    EXPECT_EQ(game_.get("GameGlobal.equationArray[203]"), kRow203);
    EXPECT_EQ(game_.get("GameGlobal.instance"), "Keeper");
    EXPECT_EQ(game_.get("GameGlobal.instance.active"), true);
    EXPECT_EQ(game_.get("MainApp.instance"), nullptr);  // none in this scene
    EXPECT_EQ(game_.get("Probe.shared"), 0);
}

TEST_F(ControlProtocol, ADestroyedReferenceReadsNullAtOnceAndAfterTheFrame) {
    game_.ok("call Probe.destroyTarget");
    // The first pass reads right after the destroy call with no frame in between, the second after
    // the step at the end of the loop body. Both must give the same answers, so a script need not
    // know when the object is really removed.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "before the frame ends" : "after the frame");
        EXPECT_EQ(game_.get("Probe.target"), nullptr);
        EXPECT_EQ(game_.get("Probe.caption"), nullptr);
        EXPECT_EQ(game_.get("Probe.caption.text"), nullptr);
        EXPECT_EQ(game_.get("Probe.target.active"), nullptr);
        EXPECT_NE(errorOf("get Text.text").find("no live Text"), std::string::npos);
        // Reading through a dead reference gives null, but writing through one is an error,
        // because the value would otherwise be lost without notice.
        EXPECT_FALSE(errorOf("set Probe.caption.text \"x\"").empty());
        game_.ok("step");
    }
    const Json state = game_.ok("state")["state"];
    for (const auto& object : state["objects"]) {
        // A prefix is compared, not the whole path, so a child left behind by the banner would be
        // caught too.
        EXPECT_FALSE(object["path"].get<std::string>().starts_with("Board/Banner"));
        if (object["path"] == "Board") {
            EXPECT_EQ(object["components"][0]["target"], nullptr);
        }
    }
}

// ---- press and call -----------------------------------------------------------------

TEST_F(ControlProtocol, PressTapsTheFirstShownInteractableButtonAtOnce) {
    // Three buttons bound to Probe.hit come before Go in the tree and must be passed over: Deep
    // has a hidden parent, Hidden is hidden itself and Locked is not interactable. Go's argument
    // is 4.
    Json reply = game_.ok("press Probe.hit");
    EXPECT_EQ(reply["button"], "Board/Panel/Go");
    EXPECT_EQ(game_.get("Probe.lastHit"), 4);
    EXPECT_EQ(game_.ok("step")["frame"], 1);  // between frames: no frame was run for it

    // With Go no longer interactable the search goes on to Also, which is bound to two operations.
    // The press names only hit, yet bump runs as well, as it would for a real tap.
    game_.ok("set Probe.buttons[0].interactable false");
    EXPECT_EQ(game_.ok("press Probe.hit")["button"], "Board/Panel/Also");
    EXPECT_EQ(game_.get("Probe.lastHit"), 5);
    EXPECT_EQ(game_.get("Probe.count"), 1);  // every operation bound to that button ran

    // This hides the last button that could take a press. Probe.bump is bound to that button
    // alone, so pressing it fails too, and lastHit must keep the 5 from before.
    game_.ok("set Probe.buttons[1].active false");
    EXPECT_NE(errorOf("press Probe.hit").find("Probe.hit"), std::string::npos);
    EXPECT_FALSE(errorOf("press Probe.bump").empty());
    EXPECT_FALSE(errorOf("press Probe.say").empty());  // bound to no button at all
    EXPECT_EQ(game_.get("Probe.lastHit"), 5);
}

TEST_F(ControlProtocol, CallTakesJsonValuesBareWordsAndEnumerationNamesOrNumbers) {
    struct Case {
        const char* line;
        const char* path;
        Json expected;
    };
    // The cases run in order on one game. The enumeration appears as a bare name, a number and a
    // quoted name, and these must mean the same thing to the operation.
    const Case cases[] = {
        {"call Probe.hit 5", "Probe.lastHit", 5},
        {"call Probe.hit -3", "Probe.lastHit", -3},
        {"call Probe.setLabel hello", "Probe.label", "hello"},
        {"call Probe.setLabel \"two words\"", "Probe.label", "two words"},
        {"call Probe.setLabel two bare words", "Probe.label", "two bare words"},
        {"call Probe.setMood Busy", "Probe.mood", "Busy"},
        {"call Probe.setMood 2", "Probe.mood", "Frantic"},
        {"call Probe.setMood \"Calm\"", "Probe.mood", "Calm"},
        {"call Probe.bump", "Probe.count", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        game_.ok(c.line);
        EXPECT_EQ(game_.get(c.path), c.expected);
    }
    // The calls name no index. The second Probe has the same operations, so its untouched label
    // shows that they did not reach it.
    EXPECT_EQ(game_.get("Probe[1].label"), "second");  // the first live component took every call
}

TEST_F(ControlProtocol, CallRejectsWhatTheOperationCannotTake) {
    const char* lines[] = {
        "call Probe.hit",           // needs an argument
        "call Probe.hit \"five\"",  // wrong type
        "call Probe.hit 1.5",
        "call Probe.bump 1",  // takes none
        "call Probe.setMood Sleepy",
        "call Probe.setMood 3",
        "call Probe.setLabel 7",  // a number is not a string
        "call Probe.nothing",
        "call Nobody.hit 1",
        "call Probe",
        "call Text.text",  // a field, not an operation
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(errorOf(line).empty());
    }
    // A refused call must not have run the operation with a converted or default argument, such as
    // 1 for the 1.5 above.
    EXPECT_EQ(game_.get("Probe.lastHit"), 0);
    EXPECT_EQ(game_.get("Probe.count"), 0);
    EXPECT_EQ(game_.get("Probe.mood"), "Calm");
}

// ---- preferences, keys, focus -------------------------------------------------------

TEST_F(ControlProtocol, PrefReadsNullWhenAbsentAndWritesIntegersAndStrings) {
    // An absent key reads as null, so a script can tell it from a stored 0 or an empty text.
    EXPECT_EQ(game_.ok("pref MUSIC")["value"], nullptr);
    EXPECT_EQ(game_.ok("pref MUSIC int 1")["value"], 1);
    EXPECT_EQ(game_.ok("pref MUSIC")["value"], 1);
    // Asks the store directly, which shows that the command changed the game's own preferences and
    // not a copy kept by the protocol.
    EXPECT_EQ(game_.game().preferences().getInt("MUSIC"), 1);
    // This is the lowest 32-bit integer and must be accepted. The expected value is written as a
    // long long because 2147483648 without its sign does not fit an int.
    EXPECT_EQ(game_.ok("pref BEST int -2147483648")["value"], -2147483648LL);
    EXPECT_EQ(game_.ok("pref NAME string two words")["value"], "two words");
    EXPECT_EQ(game_.ok("pref NAME string \"quoted \\\"inner\\\"\"")["value"], "quoted \"inner\"");
    EXPECT_EQ(game_.ok("pref MUSIC string 7")["value"], "7");  // a string, as asked
    EXPECT_EQ(game_.game().preferences().getString("MUSIC"), "7");

    for (const char* line : {"pref", "pref K int", "pref K int x", "pref K int 1.5", "pref K int 2147483648",
                             "pref K int 18446744073709551615", "pref K int 1 2", "pref K float 1"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(errorOf(line).empty());
    }
    // The refused lines above use this key where they name one. If one of them had stored a value
    // before finding the fault, the key would exist now.
    EXPECT_FALSE(game_.game().preferences().hasKey("K"));
}

// The key is held as a state and not as one event: it counts in each of the three frames between
// down and up and in neither of the two after.
TEST_F(ControlProtocol, KeyDownHoldsTheKeyForEveryFrameUntilUp) {
    game_.ok("key escape down");
    game_.ok("step 3");
    game_.ok("key escape up");
    game_.ok("step 2");
    EXPECT_EQ(game_.get("Probe.escapeFrames"), 3);
    EXPECT_FALSE(game_.runtime().isKeyHeld("escape"));
}

TEST_F(ControlProtocol, FocusReachesEveryShownComponentAtOnce) {
    // The headless game has the focus from the start and says so.
    EXPECT_EQ(game_.get("Probe[0].focusLog"), Json::array({1}));
    // The second Probe is hidden before the focus changes, so its log must still hold just the
    // gain from the start of the game.
    game_.ok("set Probe[1].active false");
    game_.ok("focus false");
    game_.ok("focus true");
    EXPECT_EQ(game_.get("Probe[0].focusLog"), Json::array({1, 0, 1}));
    EXPECT_EQ(game_.get("Probe[1].focusLog"), Json::array({1}));
}

// ---- scenes, events, state, the end -------------------------------------------------

TEST_F(ControlProtocol, AReaderThatNeverDrainsSeesTheNewestEventsAndHowManyWereDropped) {
    // The start-up scene event, then one log event per call.
    const int calls = 10050;
    // With the scene event this makes 10051 events, of which the newest 10000 are kept. The 51
    // dropped ones are the scene event and the first 50 texts, so the oldest one left is "line51".
    for (int i = 1; i <= calls; ++i) {
        game_.ok("call Probe.say line" + std::to_string(i));
    }
    const Json events = game_.events();
    // One more than the 10000 kept, because the note about dropped events is put in front of them.
    ASSERT_EQ(events.size(), 10001U);
    EXPECT_EQ(events[0]["kind"], "dropped");
    EXPECT_EQ(events[0]["count"], calls + 1 - 10000);
    EXPECT_EQ(events[1]["text"], "line" + std::to_string(calls - 9999));
    EXPECT_EQ(events[10000]["text"], "line" + std::to_string(calls));
    game_.ok("call Probe.say after");
    // Draining also clears the count of dropped events, so the next read holds the new event and
    // no second note.
    const Json next = game_.events();
    ASSERT_EQ(next.size(), 1U) << next.dump();
    EXPECT_EQ(next[0]["text"], "after");
}

TEST(ControlProtocolLoad, LoadReplacesTheSceneAndReportsIt) {
    TempDir scenes;
    scenes.write("Lab.json", kLab);
    const fs::path other = scenes.write("Other.json", kOther);
    // The command takes a scene by its name in the scenes folder or by the path of a file. Each
    // form gets a game of its own, so the second load does not start from what the first one left.
    for (const std::string& name : {std::string("Other"), other.string()}) {
        SCOPED_TRACE(name);
        Harness::Options options = probeOptions();
        options.scenesFolder = scenes.path();
        Harness game(options);
        ASSERT_TRUE(game.start("Lab"));
        // Throws away the event of the first scene, so that the one event expected after the load
        // must come from the load itself.
        game.events();
        EXPECT_EQ(game.ok("load " + name)["frame"], 1);  // loads happen at the end of a frame
        const Json events = game.events();
        ASSERT_EQ(events.size(), 1U) << events.dump();
        EXPECT_EQ(events[0]["kind"], "scene");
        EXPECT_EQ(events[0]["name"], "Other");
        EXPECT_EQ(game.get("Probe.label"), "other");
        // The first scene had a Text and this one has none, so a Text still found here would be a
        // leftover of the old scene.
        EXPECT_FALSE(game.cmd("get Text.text")["ok"].get<bool>());
        EXPECT_EQ(game.get("GameGlobal.instance"), "Keeper");  // it survives loads
    }
}

// One command of each kind, in canvas pixels from the top-left corner: a
// rounded card, a half-scale caption on it, a bar half full, a greyed button,
// a slider and a field; the hidden note is not drawn.
constexpr const char* kShapes = R"({"name": "Shapes", "objects": [
  {"name": "Canvas", "components": [{"type": "RectTransform", "size": [1080, 1920]}], "children": [
    {"name": "Card", "position": [0, 400, 0], "components": [
      {"type": "RectTransform", "size": [400, 200]}, {"type": "Image", "color": [1, 0, 0, 1], "cornerRadius": 20}],
     "children": [
      {"name": "Caption", "scale": [0.5, 0.5, 1], "components": [
        {"type": "RectTransform", "size": [400, 100]},
        {"type": "Text", "text": "7÷7", "fontSize": 80, "bold": true, "alignment": "Right"}]}]},
    {"name": "Bar", "position": [0, -400, 0], "components": [
      {"type": "RectTransform", "size": [800, 40]},
      {"type": "FillImage", "color": [0, 1, 0, 1], "direction": "RightToLeft", "fillAmount": 0.5}]},
    {"name": "Go", "position": [0, -600, 0], "components": [
      {"type": "RectTransform", "size": [300, 100]}, {"type": "Image", "color": [0, 0, 1, 0.5]},
      {"type": "Button", "interactable": false}]},
    {"name": "Volume", "position": [0, -700, 0], "components": [
      {"type": "RectTransform", "size": [600, 20]},
      {"type": "Slider", "minValue": 0, "maxValue": 4, "value": 1, "color": [1, 1, 1, 1]}]},
    {"name": "Name", "position": [0, -800, 0], "components": [
      {"type": "RectTransform", "size": [600, 80]}, {"type": "InputField", "text": "Ann", "fontSize": 40}]},
    {"name": "Note", "active": false, "components": [
      {"type": "RectTransform", "size": [100, 100]}, {"type": "Text", "text": "hidden"}]}]}
]})";

TEST(ControlProtocolDraw, DrawListsWhatARendererIsGivenInCanvasPixels) {
    Harness game;
    ASSERT_TRUE(game.startFromText(kShapes));
    // The scene places centres around the middle of the canvas with y going up, while the list
    // gives top left corners with y going down. The card at [0, 400] with size 400 by 200 starts
    // at x = 540 - 200 = 340 and y = 960 - 400 - 100 = 460.
    const Json reply = game.ok("draw");
    const Json& list = reply["draw"];
    // Card, caption, bar, button, slider and field. A button adds no entry of its own: it shows as
    // its Image with a flag.
    ASSERT_EQ(list.size(), 6U) << list.dump();
    EXPECT_EQ(list[0]["kind"], "Image");
    EXPECT_EQ(list[0]["object"], "Canvas/Card");
    EXPECT_EQ(list[0]["rect"], Json::parse("[340, 460, 400, 200]"));
    EXPECT_EQ(list[0]["color"], Json::parse("[1, 0, 0, 1]"));
    EXPECT_EQ(list[0]["cornerRadius"], 20);
    EXPECT_FALSE(list[0].contains("disabled"));

    EXPECT_EQ(list[1]["kind"], "Text");
    EXPECT_EQ(list[1]["text"], "7\u00f77");
    // The caption has half scale, so its 400 by 100 becomes 200 by 50 around the card's centre at
    // [540, 560]. That puts the corner at [440, 535], and the font size goes from 80 to 40 in the
    // same way.
    EXPECT_EQ(list[1]["rect"], Json::parse("[440, 535, 200, 50]"));
    EXPECT_EQ(list[1]["fontSize"], 40);
    EXPECT_EQ(list[1]["alignment"], "Right");
    EXPECT_EQ(list[1]["bold"], true);

    EXPECT_EQ(list[2]["kind"], "Fill");
    // The rectangle is that of the full bar. The filled part is given by fillAmount and direction,
    // and the renderer has to work it out.
    EXPECT_EQ(list[2]["rect"], Json::parse("[140, 1340, 800, 40]"));
    EXPECT_EQ(list[2]["fillAmount"], 0.5);
    EXPECT_EQ(list[2]["direction"], "RightToLeft");

    EXPECT_EQ(list[3]["kind"], "Image");
    EXPECT_EQ(list[3]["object"], "Canvas/Go");
    // The greyed state is told by this flag and the colour is passed on as the scene set it, so
    // greying it is left to the renderer.
    EXPECT_EQ(list[3]["disabled"], true);
    EXPECT_EQ(list[3]["color"], Json::parse("[0, 0, 1, 0.5]"));

    EXPECT_EQ(list[4]["kind"], "Slider");
    // This is the place within the range and not the raw value: (1 - 0) / (4 - 0) = 0.25.
    EXPECT_EQ(list[4]["value"], 0.25);
    EXPECT_EQ(list[5]["kind"], "InputField");
    EXPECT_EQ(list[5]["text"], "Ann");
    EXPECT_EQ(list[5]["focused"], false);

    // The list follows the game: a hidden card takes its caption with it.
    game.ok("set Image.active false");
    // Image.active reaches the first Image, the card. Six entries less the card and its caption
    // leave four.
    EXPECT_EQ(game.ok("draw")["draw"].size(), 4U);
    EXPECT_FALSE(game.cmd("draw 2")["ok"].get<bool>());
}

TEST(ControlProtocolLoad, AReloadFindsASceneThatWasLoadedFromAFile) {
    TempDir scenes;
    const fs::path file = scenes.write("Elsewhere.json", kOther);
    Harness game(probeOptions());
    // The game starts from a path and has not been told of a scenes folder holding this file. The
    // scene's own name differs from the file's, so a reload that looked for "Other" by name would
    // not find it.
    ASSERT_TRUE(game.start(file.string()));
    game.events();
    // The reload is asked for between frames and happens in the step that follows, which is why
    // the events are read after it.
    game.runtime().reloadScene();
    game.ok("step");
    const Json events = game.events();
    ASSERT_EQ(events.size(), 1U) << events.dump();
    EXPECT_EQ(events[0]["kind"], "scene");
    EXPECT_EQ(events[0]["name"], "Other");
}

TEST(ControlProtocolLoad, ABadSceneAtLoadKeepsTheRunningSceneAndLogsOneError) {
    struct Case {
        const char* name;
        const char* text;  // null: no file at all
    };
    // Three ways to fail: text that breaks off, a component type nobody registered, and a file
    // that is not there. Each must leave the running scene whole, so a new scene has to be read
    // completely before the old one is given up.
    const Case cases[] = {
        {"Broken", R"({"name": "Broken", "objects": [)"},
        {"Typo", R"({"name": "Typo", "objects": [{"name": "A", "components": [{"type": "Prob"}]}]})"},
        {"Missing", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scenes;
        scenes.write("Lab.json", kLab);
        if (c.text != nullptr) {
            scenes.write(std::string(c.name) + ".json", c.text);
        }
        Harness::Options options = probeOptions();
        options.scenesFolder = scenes.path();
        Harness game(options);
        ASSERT_TRUE(game.start("Lab"));
        game.events();
        // The scene is read during the frame this command runs, so the failure is reported as a
        // log event and not in the reply.
        game.ok(std::string("load ") + c.name);
        const Json events = game.events();
        ASSERT_EQ(events.size(), 1U) << events.dump();
        EXPECT_EQ(events[0]["kind"], "log");
        EXPECT_EQ(events[0]["level"], "error");
        // The file must be named in the message, since the reply to the load does not say which
        // scene failed.
        EXPECT_NE(events[0]["text"].get<std::string>().find(std::string(c.name) + ".json"), std::string::npos);
        EXPECT_EQ(game.get("Probe.label"), "board");
        EXPECT_EQ(game.get("Probe.updates"), 1);  // and it goes on running
        game.ok("step");
        EXPECT_EQ(game.get("Probe.updates"), 2);
    }
}

TEST_F(ControlProtocol, EventsCarryTimeFrameAndKindAndAreDrained) {
    Json events = game_.events();
    ASSERT_EQ(events.size(), 1U);
    // The whole object is compared, so this also pins that a scene event has no members beyond
    // these four.
    EXPECT_EQ(events[0], (Json{{"t", 0.0}, {"frame", 0}, {"kind", "scene"}, {"name", "Lab"}}));

    game_.ok("call Probe.say first");
    // Two frames pass between the texts, so the second must carry frame 2 and the time 2/60 s. A
    // call made between frames is stamped with the last frame that ran.
    game_.ok("step 2");
    game_.ok("call Probe.say second");
    events = game_.events();
    ASSERT_EQ(events.size(), 2U) << events.dump();
    EXPECT_EQ(events[0], (Json{{"t", 0.0}, {"frame", 0}, {"kind", "log"}, {"level", "info"}, {"text", "first"}}));
    EXPECT_EQ(events[1]["frame"], 2);
    EXPECT_NEAR(events[1]["t"].get<double>(), 2.0 / 60.0, 1e-12);
    EXPECT_EQ(events[1]["text"], "second");
    // Each event is handed out once. A second read with nothing new gives an empty array, not null
    // or an error.
    EXPECT_EQ(game_.events(), Json::array());
}

TEST_F(ControlProtocol, StateHoldsEveryObjectShownOrNotWithFieldsAndStatics) {
    game_.ok("set Probe.count 9");
    const Json state = game_.ok("state")["state"];
    std::set<std::string> paths;
    for (const auto& object : state["objects"]) {
        paths.insert(object["path"].get<std::string>());
        if (object["path"] == "Board") {
            // Components are listed in the order of the scene text, and the fields stand beside
            // "type" in the same object.
            const Json& probe = object["components"][0];
            EXPECT_EQ(probe["type"], "Probe");
            EXPECT_EQ(probe["count"], 9);
            EXPECT_EQ(probe["caption"], "Board/Banner");
        }
        if (object["path"] == "Board/Panel/Drawer") {
            EXPECT_EQ(object["active"], false);
        }
    }
    // Keeper, Board, Banner, Panel, Drawer, Deep, Hidden, Locked, Go, Also and Second. Paths are
    // put in a set, so two objects with the same path would make the count fall short.
    EXPECT_EQ(paths.size(), 11U);
    EXPECT_TRUE(paths.count("Board/Panel/Drawer/Deep"));
    EXPECT_EQ(state["statics"]["GameGlobal"]["instance"], "Keeper");
    EXPECT_EQ(state["statics"]["Probe"]["shared"], 0);
}

TEST_F(ControlProtocol, UnknownCommandsAndBadArgumentsFailAndTheSessionGoesOn) {
    // Commands are case sensitive and take exactly the arguments they need. Very long runs are
    // refused at once: "wait 16667" would be 1000020 frames at 60 fps, in the same range as the
    // refused "step 1000001". The last two hold bytes that are not UTF-8, the second a two-byte
    // character cut off after its first byte.
    const char* lines[] = {
        "",
        "jump",
        "STEP",
        "step 0",
        "step -2",
        "step 1.5",
        "step 2 3",
        "step x",
        "wait",
        "wait soon",
        "wait -1",
        "wait 1e9",
        "press",
        "press Probe",
        "call",
        "get",
        "set",
        "set Probe.count",
        "key escape",
        "key escape sideways",
        "key",
        "key escape down now",
        "focus",
        "focus maybe",
        "load",
        "load a b",
        "step 1000001",
        "step 999999999",
        "wait 16667",
        "set Probe.count \xff",
        "call Probe.setLabel \"\xc3\"",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(std::string("\"") + line + "\"");
        EXPECT_FALSE(errorOf(line).empty());
    }
    // The first frame to run is still number 1, so none of the refused steps and waits ran even a
    // part of its frames.
    EXPECT_EQ(game_.ok("step")["frame"], 1);
    EXPECT_EQ(game_.get("Probe.updates"), 1);
}

TEST_F(ControlProtocol, QuitEndsTheSessionAndIsRecorded) {
    game_.events();
    // The whole reply is compared: a quit answers with "ok" alone, without a frame or a time.
    EXPECT_EQ(game_.cmd("quit"), (Json{{"ok", true}}));
    EXPECT_TRUE(game_.game().finished());
    const Json events = game_.events();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0]["kind"], "quit");
}

TEST_F(ControlProtocol, AQuitFromTheGameStopsTheFramesButNotTheReads) {
    game_.ok("call Probe.quitGame");
    // Five frames were asked for but the game had already been told to quit, so one runs and the
    // reply says why it stopped short.
    EXPECT_EQ(game_.ok("step 5")["quit"], true);
    EXPECT_EQ(game_.get("Probe.updates"), 1);  // it ends with the frame it was asked in
    EXPECT_FALSE(errorOf("step").empty());
    EXPECT_FALSE(errorOf("press Probe.hit").empty());
    // After the end, reads still answer so that a script can look at the final state. Commands
    // that would change something are refused.
    EXPECT_EQ(game_.get("Probe.label"), "board");
    EXPECT_FALSE(errorOf("pref MUSIC int 1").empty()) << "the store was flushed for the last time";
    EXPECT_TRUE(game_.ok("pref MUSIC")["value"].is_null());
}

// ---- the executable -----------------------------------------------------------------

struct RunResult {
    // Stays at -1 until a real exit status is known, so it matches none of the statuses expected
    // below.
    int status = -1;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

// Splits a capture at its line breaks. A break at the very end adds no empty line, so the number
// of entries is the number of lines written, which the tests compare with the number of commands.
std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Makes a path one word for the shell, even if the temporary folder has spaces in its name.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Runs the executable with `input` on stdin; the captures live in `dir`.
RunResult runGame(const TempDir& dir, const std::string& arguments, const std::string& input) {
    // The input is written to a file first and not piped in step by step, so a run cannot wait for
    // an answer from the test.
    const fs::path in = dir.write("stdin.txt", input);
    const fs::path out = dir.path() / "stdout.txt";
    const fs::path err = dir.path() / "stderr.txt";
    const std::string command =
        std::string(QUIBBIX_BINARY) + " " + arguments + " < " + quoted(in) + " > " + quoted(out) + " 2> " + quoted(err);
    // This waits until the program has ended, so both capture files are complete when they are
    // read below.
    const int raw = std::system(command.c_str());
    RunResult result;
    // A program killed by a signal has no exit status. It becomes -1, so a crash cannot look like
    // one of the expected endings.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = linesOf(out);
    result.err = linesOf(err);
    return result;
}

// Returns a set because the order in which a folder lists its files is not fixed.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Points the preferences into the test's own folder, so a run neither reads nor changes the ones
// of the person running the tests.
std::string headless(const TempDir& dir) {
    return "--headless --control --prefs " + quoted(dir.path() / "prefs.json");
}

TEST(ControlProcess, EveryCommandGetsExactlyOneJsonLineOnStdout) {
    TempDir dir;
    // The list mixes good commands with an empty line, an unknown word and bytes that are not
    // UTF-8. Each has to be answered by one line, or a client that pairs replies with commands
    // would lose its place.
    const std::vector<std::string> commands = {
        "get GameGlobal.equationArray[203]", "",       "nonsense", "step 2",
        "pref NAME string \xff\xfe",  // not UTF-8
        "get GameGlobal.instance",           "events", "state",    "wait 0.5", "quit",
    };
    std::string input;
    for (const auto& line : commands) {
        input += line + "\n";
    }
    const RunResult run = runGame(dir, headless(dir), input);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.out.size(), commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        // Parsing without exceptions turns a stray line of other output into a value that is not
        // an object. The check below then fails and shows the line.
        const Json reply = Json::parse(run.out[i], nullptr, false);
        ASSERT_TRUE(reply.is_object()) << run.out[i];
        EXPECT_TRUE(reply["ok"].is_boolean());
    }
    EXPECT_EQ(Json::parse(run.out[0])["value"], kRow203);
    EXPECT_EQ(Json::parse(run.out[2])["ok"], false);
    EXPECT_EQ(Json::parse(run.out[3])["frame"], 2);
    // Two frames from the step and 30 from half a second at 60 fps. The commands in between ran
    // none.
    EXPECT_EQ(Json::parse(run.out[8])["frame"], 32);
}

TEST(ControlProcess, VersionAndHelpExitZero) {
    TempDir dir;
    const RunResult version = runGame(dir, "--version", "");
    EXPECT_EQ(version.status, 0);
    // The version stands alone on stdout, so a script can take the output as it is.
    ASSERT_EQ(version.out.size(), 1U);
    EXPECT_EQ(version.out[0], std::string("quibbix ") + QUIBBIX_VERSION);

    const RunResult help = runGame(dir, "--help", "");
    EXPECT_EQ(help.status, 0);
    std::string text;
    for (const auto& line : help.out) {
        text += line + "\n";
    }
    EXPECT_NE(text.find("--headless"), std::string::npos);
    EXPECT_NE(text.find("--scene"), std::string::npos);
}

TEST(ControlProcess, ABadSceneFileStopsStartUpWithOneLineAndWritesNothing) {
    struct Case {
        const char* fault;
        const char* scene;
        std::vector<std::string> named;  // besides the file itself
    };
    // Opens the scene as far as the inside of Child, and most of the cases below supply the rest
    // with the closing brackets. The fault then sits at Root/Child, a path the message has to
    // name.
    const std::string wrap = R"({"name": "Bad", "objects": [{"name": "Root", "children": [{"name": "Child", )";
    const Case cases[] = {
        {"malformed JSON", R"({"name": "Bad", "objects": [{"name": )", {"malformed JSON"}},
        {"unknown type", R"("components": [{"type": "Txet"}]}]}]})", {"Root/Child", "Txet"}},
        {"unknown field",
         R"("components": [{"type": "Text", "colour": [1, 1, 1, 1]}]}]}]})",
         {"Root/Child", "Text.colour"}},
        {"bad reference path",
         R"("components": [{"type": "Button", "onClick": [{"target": "Root/Nowhere", "call": "Button.press"}]}]}]}]})",
         {"Root/Child", "Button.onClick", "Root/Nowhere"}},
        {"wrong value type",
         R"("components": [{"type": "Text", "fontSize": "big"}]}]}]})",
         {"Root/Child", "Text.fontSize"}},
        {"unknown object field", R"("colour": 1}]}]})", {"Root/Child", "colour"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TempDir dir;
        // A case that starts with a brace is a whole text of its own. The others are endings to be
        // put behind the common opening.
        const std::string text = std::string(c.scene).starts_with("{") ? c.scene : wrap + c.scene;
        const fs::path scene = dir.write("bad-scene.json", text);
        // The input would store a preference if the program ever came to read it. No reply and no
        // preference file therefore show that it stopped before the first command.
        const RunResult run =
            runGame(dir, headless(dir) + " --scene " + quoted(scene), "pref MUSIC int 1\nstep\nquit\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty());
        ASSERT_EQ(run.err.size(), 1U);
        EXPECT_NE(run.err[0].find(scene.string()), std::string::npos) << run.err[0];
        for (const auto& name : c.named) {
            EXPECT_NE(run.err[0].find(name), std::string::npos) << name << " in " << run.err[0];
        }
        // The scene was written by this test and the other three belong to runGame, so a further
        // name would be something the program left behind.
        EXPECT_EQ(filesIn(dir.path()),
                  (std::set<std::string>{"bad-scene.json", "stdin.txt", "stdout.txt", "stderr.txt"}));
    }
}

TEST(ControlProcess, ACorruptPreferenceFileIsKeptAsideAndTheRunGoesOn) {
    TempDir dir;
    // The text breaks off after a readable entry, so the test also shows that nothing is picked
    // out of a damaged file: MUSIC must read as null.
    const std::string corrupt = "{\"MUSIC\": 1,";
    dir.write("prefs.json", corrupt);
    const RunResult run = runGame(dir, headless(dir), "pref MUSIC\npref MUSIC int 0\nquit\n");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.out.size(), 3U);
    EXPECT_EQ(Json::parse(run.out[0])["value"], nullptr);
    std::ifstream aside(dir.path() / "prefs.json.corrupt-1", std::ios::binary);
    ASSERT_TRUE(aside) << "no copy kept aside";
    // The copy must match byte for byte, so that a person can still recover something from it.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), corrupt);
    std::ifstream written(dir.path() / "prefs.json", std::ios::binary);
    // The new file holds just what this run stored and nothing from the damaged one.
    EXPECT_EQ(Json::parse(written, nullptr, false), (Json{{"MUSIC", 0}}));
}

TEST(ControlProcess, PreferencesSurviveIntoTheNextRun) {
    for (const char* ending : {"quit\n", ""}) {  // a quit, or just the end of input
        SCOPED_TRACE(*ending != '\0' ? "quit" : "end of input");
        TempDir dir;
        const RunResult first = runGame(dir, headless(dir),
                                        std::string("pref BEST int 42\npref NAME string two words\n"
                                                    "step\npref BEST int 43\n") +
                                            ending);
        EXPECT_EQ(first.status, 0);
        // The second run has no quit and ends with its input. It must find the 43 written after
        // the step, not the earlier 42, so the last change is saved too.
        const RunResult second = runGame(dir, headless(dir), "pref BEST\npref NAME\npref OTHER\n");
        EXPECT_EQ(second.status, 0);
        ASSERT_EQ(second.out.size(), 3U);
        EXPECT_EQ(Json::parse(second.out[0])["value"], 43);
        EXPECT_EQ(Json::parse(second.out[1])["value"], "two words");
        EXPECT_EQ(Json::parse(second.out[2])["value"], nullptr);
    }
}

TEST(ControlProcess, AMalformedSettingsFileStopsStartUpWithOneLine) {
    const struct {
        const char* settings;
        const char* named;  // what the line must name besides the file
    } cases[] = {
        {"{\"leaderboardId\": ", ""},
        {"{\"leaderboardId\": 5}", "leaderboardId"},
        {"{\"probeUrl\": null}", "probeUrl"},
        {"{\"leaderbordId\": \"x\"}", "leaderbordId"},
    };
    // Both front ends read the settings before anything else starts.
    for (const char* frontEnd : {"--headless ", ""}) {
        for (const auto& c : cases) {
            // The front end is named in the trace because the same settings text is tried once
            // with --headless and once without it.
            SCOPED_TRACE(std::string(frontEnd) + c.settings);
            TempDir dir;
            const fs::path config = dir.write("app.json", c.settings);
            const RunResult run = runGame(dir,
                                          std::string(frontEnd) + "--control --prefs " +
                                              quoted(dir.path() / "prefs.json") + " --config " + quoted(config),
                                          "pref A int 1\nquit\n");
            EXPECT_EQ(run.status, 2);
            // Stdout is kept for replies, so a failed start must leave it empty and speak on
            // stderr alone.
            EXPECT_TRUE(run.out.empty());
            ASSERT_EQ(run.err.size(), 1U);
            EXPECT_NE(run.err[0].find(config.string()), std::string::npos) << run.err[0];
            EXPECT_NE(run.err[0].find(c.named), std::string::npos) << run.err[0];
            // The input asks for a preference to be stored, so this shows that the program did not
            // get as far as its commands.
            EXPECT_FALSE(fs::exists(dir.path() / "prefs.json"));
        }
    }
}

TEST(ControlProcess, ASettingsFileWithoutSomeKeysStarts) {
    TempDir dir;
    // The leaderboard key is left out. A missing key is accepted, while a misspelt one or one of
    // the wrong type stops the start.
    const fs::path config = dir.write("app.json", R"({"probeUrl": "http://probe.example/"})");
    const RunResult run =
        runGame(dir, headless(dir) + " --scene MainScene --config " + quoted(config), "step\nevents\nhttp 200\nquit\n");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.out.size(), 4U);
    int probes = 0;
    // The reply is kept in a variable of its own because the loop walks a part of it. A temporary
    // would be gone before the first event was looked at.
    const Json drained = Json::parse(run.out[1]);
    for (const Json& event : drained["events"]) {
        probes += event["kind"] == "http" && event["url"] == "http://probe.example/" ? 1 : 0;
    }
    EXPECT_EQ(probes, 1) << run.out[1];
    // The reply to "http 200" names the request it answered, which must be the one probe that was
    // sent.
    EXPECT_EQ(Json::parse(run.out[2])["url"], "http://probe.example/");
}

}  // namespace
}  // namespace quibbix
