/*
 * Turns scene JSON into objects and checks both outcomes: parse returns a scene, or null with a
 * one-line error naming file, object and field. Gadget, a small test component, writes its awake
 * and its bound calls to a log that the fixture shares with it through a global pointer. Broken
 * scenes go through one parameterized test that compares the start of the error. Good scenes are
 * parsed, then adopted by the runtime, which is when components awake, and are then looked up by
 * path and driven by pressing a Button. The press tests clear the log after adoption, so that only
 * the calls made by the press remain.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Reflection.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "engine/widgets/Widgets.h"
#include "support/EngineFixture.h"

namespace quibbix {
namespace {

// Gadgets are built from their type description and not by the tests, so they reach the log
// through this pointer. It is null unless a SceneLoaderTest is alive, and Gadget uses it without a
// check, so a Gadget may awake or be called only during such a test.
std::vector<std::string>* gCalls = nullptr;

// A component with one field of each kind a scene sets, and two operations.
class Gadget : public Component {
public:
    std::int32_t count = 0;
    float speed = 0.0F;
    TextAlign side = TextAlign::Left;
    Ref<GameObject> other;
    // A scene writes a reference to a component as the path of the object that carries it. The
    // same string "Root/Panel/Later" therefore gives the object itself in other and the Gadget on
    // that object in peer.
    Ref<Gadget> peer;

    // Logs the fields as they stand when awake runs, which lets a test tell whether they were set
    // before it. A reference that is still empty shows as "-".
    void awake() override {
        gCalls->push_back(gameObject().path() + " awake count=" + std::to_string(count) +
                          " other=" + (other ? other->path() : "-"));
    }
    // Leaves two traces: the log shows the order of the calls, and count shows that the arguments
    // arrived with their signs.
    void add(std::int32_t amount) {
        count += amount;
        gCalls->push_back(gameObject().path() + " add " + std::to_string(amount));
    }
    void ping() { gCalls->push_back(gameObject().path() + " ping"); }

    // These strings are what a scene writes: the field names are the keys of the component, and a
    // binding calls an operation as type, dot, name, such as "Gadget.add". Renaming one breaks the
    // scenes in this file. Since add takes a parameter, a binding to it must bring an "arg"; ping
    // needs none.
    static TypeInfo describe() {
        return Describe<Gadget>("Gadget")
            .field("count", &Gadget::count)
            .field("speed", &Gadget::speed)
            .field("side", &Gadget::side)
            .field("other", &Gadget::other)
            .field("peer", &Gadget::peer)
            .op("add", &Gadget::add)
            .op("ping", &Gadget::ping);
    }
};

class SceneLoaderTest : public test::RuntimeFixture {
protected:
    // Gadget has to be registered before the first parse, or scenes that use it would be refused
    // as one with the unregistered "Gizmo" is.
    SceneLoaderTest() {
        types.add(typeInfoOf<Gadget>());
        gCalls = &calls;
    }
    // The list belongs to the base class and is destroyed after this body, so the global is reset
    // here and cannot point at a dead list between tests.
    ~SceneLoaderTest() override { gCalls = nullptr; }

    // No file named test.json is needed: the text is passed in directly, and the name serves to
    // begin the error lines.
    std::unique_ptr<SceneData> parse(const std::string& text, std::string& error) {
        return SceneLoader(rt, "").parse(text, "test.json", error);
    }
};

// Wraps the components of one object, Root/Child, in a scene that also has a
// plain object Root/Other to point at.
std::string sceneWithChild(const std::string& childBody) {
    // The body is pasted behind the name of Child, so it must be one or more whole "key": value
    // pairs without outer braces. The tail then closes Child, its parent's children, Root, the
    // objects and the scene, in that order.
    return R"({"name": "s", "objects": [{"name": "Root", "children": [{"name": "Other"}, {"name": "Child", )" +
           childBody + "}]}]}";
}

struct BadScene {
    // Also becomes the last part of the test's name, so it must be unique among the rows and made
    // of letters, digits or underscores.
    const char* label;
    std::string text;
    // A fault in an object's own field is named alone, as in "visible: ", and one in a component
    // as type and field, as in "Gadget.colour: ". A binding adds its index counted from 0, so
    // "Button.onClick: [1]: " is the second one. Where the fault is not tied to an object, (scene)
    // takes the place of the path.
    std::string prefix;  // the line starts with file, object path and field
};

// GoogleTest finds this function by the type of its argument and uses it to show a row. Without it
// a failure would dump the raw bytes of the struct.
void PrintTo(const BadScene& row, std::ostream* out) {
    *out << row.label;
}

class BadSceneTest : public SceneLoaderTest, public ::testing::WithParamInterface<BadScene> {};

TEST_P(BadSceneTest, OneLineNamingFileObjectAndFieldAndNothingBuilt) {
    std::string error;
    auto scene = parse(GetParam().text, error);
    EXPECT_EQ(scene, nullptr);
    EXPECT_EQ(error.rfind(GetParam().prefix, 0), 0U) << error;
    // The prefix ends before the reason, so an error that named the place and said nothing more
    // would pass the check above; the extra length rules that out.
    EXPECT_GT(error.size(), GetParam().prefix.size()) << "and says what is wrong";
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(calls.empty()) << "no component was created";
    EXPECT_TRUE(rt.roots().empty());
}

// Similar rows fail at different stages. 1e400 does not fit a double and is malformed JSON, while
// 1e39 fits a double but exceeds the largest float, about 3.4e38, and is blamed on its field. 55
// nested brackets parse and are then refused as not a number; 100000 stop the parser itself. In
// the raw strings \n is a JSON escape that becomes a real line feed once parsed. The expected text
// holds the same two characters, because the error must quote and escape such a name to stay on
// one line.
INSTANTIATE_TEST_SUITE_P(
    Engine, BadSceneTest,
    ::testing::Values(
        BadScene{"MalformedJson",
                 R"({"name": "s", "objects": [{"name": "Root",)"
                 "\n"
                 R"( "children": [}]})",
                 "test.json: (scene): malformed JSON: "},
        BadScene{"UnknownType", sceneWithChild(R"("components": [{"type": "Gizmo"}])"),
                 "test.json: Root/Child: Gizmo: "},
        BadScene{"UnknownField", sceneWithChild(R"("components": [{"type": "Gadget", "colour": 1}])"),
                 "test.json: Root/Child: Gadget.colour: "},
        BadScene{"UnknownObjectField", sceneWithChild(R"("visible": true)"), "test.json: Root/Child: visible: "},
        BadScene{"PathToNothing", sceneWithChild(R"("components": [{"type": "Gadget", "other": "Root/Missing"}])"),
                 "test.json: Root/Child: Gadget.other: "},
        BadScene{"PathToAnObjectWithoutTheComponent",
                 sceneWithChild(R"("components": [{"type": "Gadget", "peer": "Root/Other"}])"),
                 "test.json: Root/Child: Gadget.peer: "},
        BadScene{"StringForInteger", sceneWithChild(R"("components": [{"type": "Gadget", "count": "three"}])"),
                 "test.json: Root/Child: Gadget.count: "},
        BadScene{"FractionForInteger", sceneWithChild(R"("components": [{"type": "Gadget", "count": 2.5}])"),
                 "test.json: Root/Child: Gadget.count: "},
        BadScene{"IntegerOutOfRange",
                 sceneWithChild(R"("components": [{"type": "Gadget", "count": 18446744073709551615}])"),
                 "test.json: Root/Child: Gadget.count: "},
        BadScene{"UnknownEnumName", sceneWithChild(R"("components": [{"type": "Gadget", "side": "Middle"}])"),
                 "test.json: Root/Child: Gadget.side: "},
        BadScene{"WrongTypeForObjectField", sceneWithChild(R"("position": [1, 2])"),
                 "test.json: Root/Child: position: "},
        BadScene{"BindingToUnknownOperation", sceneWithChild(R"("components": [{"type": "Gadget"}, {"type": "Button",
                     "onClick": [{"target": "Root/Child", "call": "Gadget.ping"},
                                 {"target": "Root/Child", "call": "Gadget.explode"}]}])"),
                 "test.json: Root/Child: Button.onClick: [1]: "},
        BadScene{"BindingWithoutItsArgument", sceneWithChild(R"("components": [{"type": "Gadget"}, {"type": "Button",
                     "onClick": [{"target": "Root/Child", "call": "Gadget.add"}]}])"),
                 "test.json: Root/Child: Button.onClick: [0]: "},
        BadScene{"BindingToAnObjectWithoutTheClass", sceneWithChild(R"("components": [{"type": "Button",
                     "onClick": [{"target": "Root/Other", "call": "Gadget.ping"}]}])"),
                 "test.json: Root/Child: Button.onClick: [0]: "},
        BadScene{"NotAScene", R"({"objects": []})", "test.json: (scene): "},
        BadScene{"PositionOutOfFloatRange", sceneWithChild(R"("position": [1e300, 0, 0])"),
                 "test.json: Root/Child: position: "},
        BadScene{"ScaleOutOfFloatRange", sceneWithChild(R"("scale": [1, 1, -1e39])"), "test.json: Root/Child: scale: "},
        BadScene{"ColourOutOfFloatRange",
                 sceneWithChild(R"("components": [{"type": "Text", "color": [1e39, 0, 0, 1]}])"),
                 "test.json: Root/Child: Text.color: "},
        BadScene{"SizeOutOfFloatRange",
                 sceneWithChild(R"("components": [{"type": "RectTransform", "size": [0, 1e39]}])"),
                 "test.json: Root/Child: RectTransform.size: "},
        BadScene{"TwoSiblingsOfOneName", R"({"name": "s", "objects": [{"name": "Root", "children": [
                     {"name": "Twin", "components": [{"type": "Gadget"}]}, {"name": "Twin"}]}]})",
                 "test.json: Root/Twin: name: "},
        BadScene{"TwoRootsOfOneName", R"({"name": "s", "objects": [{"name": "Root", "components": [{"type": "Gadget"}]},
                     {"name": "Root"}]})",
                 "test.json: Root: name: "},
        BadScene{"SliderMinimumAboveItsMaximum",
                 sceneWithChild(R"("components": [{"type": "Slider", "minValue": 2, "maxValue": 1}])"),
                 "test.json: Root/Child: Slider.minValue: "},
        BadScene{"NumberBeyondADouble", sceneWithChild(R"("components": [{"type": "Gadget", "speed": 1e400}])"),
                 "test.json: (scene): malformed JSON: number overflow"},
        BadScene{"ValueNested100000Deep",
                 sceneWithChild(R"("components": [{"type": "Gadget", "speed": )" + std::string(100000, '[') +
                                std::string(100000, ']') + "}]"),
                 "test.json: (scene): malformed JSON: nested deeper than "},
        BadScene{"ValueNestedDeepButAllowed",
                 sceneWithChild(R"("components": [{"type": "Gadget", "speed": )" + std::string(55, '[') +
                                std::string(55, ']') + "}]"),
                 "test.json: Root/Child: Gadget.speed: expected a number, got [[[[["},
        BadScene{"FieldNameWithALineFeed", sceneWithChild(R"("components": [{"type": "Gadget", "co\nunt": 1}])"),
                 R"(test.json: Root/Child: "Gadget.co\nunt": )"},
        BadScene{"ObjectNameWithALineFeed",
                 R"({"name": "s", "objects": [{"name": "Ro\not", "children": [{"name": "C", "x": 1}]}]})",
                 R"(test.json: "Ro\not/C": x: )"},
        BadScene{"ValueWithALineFeed", sceneWithChild(R"("components": [{"type": "Gadget", "side": "Mid\ndle"}])"),
                 "test.json: Root/Child: Gadget.side: expected one of "},
        BadScene{"StrayBytesInAReference",
                 sceneWithChild("\"components\": [{\"type\": \"Gadget\", \"other\": \"Root/\xff\"}]"),
                 "test.json: (scene): malformed JSON: "}),
    [](const ::testing::TestParamInfo<BadScene>& row) { return std::string(row.param.label); });

// Root stands before Panel and Later in the text, so both of its references point at something the
// loader has not reached yet when it reads them.
TEST_F(SceneLoaderTest, GoodSceneResolvesReferencesAndBindingsBeforeAnyAwake) {
    const std::string text = R"({"name": "good", "objects": [
        {"name": "Root", "components": [
            {"type": "Gadget", "count": 3, "speed": 1.5, "side": "Right",
             "other": "Root/Panel/Later", "peer": "Root/Panel/Later"}],
         "children": [
            {"name": "Panel", "active": false, "position": [1, 2, 3], "children": [
                {"name": "Later", "components": [{"type": "Gadget", "side": 1}]}]},
            {"name": "Go", "components": [
                {"type": "Button", "onClick": [
                    {"target": "Root", "call": "Gadget.add", "arg": 5},
                    {"target": "Root/Panel/Later", "call": "Gadget.ping"},
                    {"target": "Root", "call": "Gadget.add", "arg": -2}]}]}]}]})";
    std::string error;
    auto scene = parse(text, error);
    ASSERT_NE(scene, nullptr) << error;
    EXPECT_TRUE(calls.empty()) << "nothing is created before the scene is adopted";

    // Ownership passes to the runtime here, so from now on the test finds its objects through rt.
    rt.adoptScene(std::move(scene));
    EXPECT_EQ(rt.activeSceneName(), "good");
    EXPECT_EQ(calls, (std::vector<std::string>{"Root awake count=3 other=Root/Panel/Later"}))
        << "fields, forward references included, are set before awake; the hidden Panel is not created";

    auto* root = rt.findObject("Root")->getComponent<Gadget>();
    GameObject* later = rt.findObject("Root/Panel/Later");
    // Later sits under an inactive parent and has not run awake, yet it can be found by path and
    // its fields are already set.
    ASSERT_NE(later, nullptr);
    EXPECT_FLOAT_EQ(root->speed, 1.5F);
    EXPECT_EQ(root->side, TextAlign::Right);
    EXPECT_EQ(root->other.get(), later);
    EXPECT_EQ(root->peer.get(), later->getComponent<Gadget>());
    // The scene gives this side as the number 1 and not as a name. The default is Left, so a
    // number that was ignored would show up here.
    EXPECT_EQ(later->getComponent<Gadget>()->side, TextAlign::Center);
    EXPECT_FALSE(rt.findObject("Root/Panel")->activeSelf());
    EXPECT_EQ(rt.findObject("Root/Panel")->localPosition(), (Vec3{1.0F, 2.0F, 3.0F}));

    calls.clear();
    auto* button = rt.findObject("Root/Go")->getComponent<Button>();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isBoundTo("Gadget.ping"));
    button->press();
    // Bindings run in the order of the array, and the ping reaches Later although its parent is
    // hidden.
    EXPECT_EQ(calls, (std::vector<std::string>{"Root add 5", "Root/Panel/Later ping", "Root add -2"}));
    // The scene sets 3, and the press adds 5 and then -2, which gives 6.
    EXPECT_EQ(root->count, 6);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SceneLoaderTest, PressLogsABindingWhoseTargetIsGoneAndCallsTheRest) {
    const std::string text = R"({"name": "s", "objects": [
        {"name": "A", "components": [{"type": "Gadget"}]},
        {"name": "B", "components": [{"type": "Gadget"}]},
        {"name": "Go", "components": [{"type": "Button", "onClick": [
            {"target": "A", "call": "Gadget.ping"}, {"target": "B", "call": "Gadget.ping"}]}]}]})";
    std::string error;
    auto scene = parse(text, error);
    ASSERT_NE(scene, nullptr) << error;
    rt.adoptScene(std::move(scene));
    calls.clear();

    // The binding to A was valid when the scene was loaded, so only the press itself can find out
    // that its target has gone since.
    rt.destroy(*rt.findObject("A"));
    rt.findObject("Go")->getComponent<Button>()->press();
    EXPECT_EQ(calls, (std::vector<std::string>{"B ping"}));
    // This has to stop the test on failure, since the next line reads the first entry.
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_NE(errors[0].find("Gadget.ping"), std::string::npos) << errors[0];
}

// One button is pressed twice, before and after it is made interactable. The second press proves
// that the binding works, so the silence of the first comes from the flag alone. A refused press
// is not an error and logs none.
TEST_F(SceneLoaderTest, PressOnAButtonThatIsNotInteractableCallsNothing) {
    const std::string text = R"({"name": "s", "objects": [
        {"name": "A", "components": [{"type": "Gadget"}]},
        {"name": "Go", "components": [{"type": "Button", "interactable": false,
            "onClick": [{"target": "A", "call": "Gadget.ping"}]}]}]})";
    std::string error;
    auto scene = parse(text, error);
    ASSERT_NE(scene, nullptr) << error;
    rt.adoptScene(std::move(scene));
    calls.clear();

    auto* button = rt.findObject("Go")->getComponent<Button>();
    button->press();
    EXPECT_TRUE(calls.empty());
    button->setInteractable(true);
    button->press();
    EXPECT_EQ(calls, (std::vector<std::string>{"A ping"}));
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace quibbix
