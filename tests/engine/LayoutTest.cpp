// Layout of the screen-rectangle tree and the draw list built from it.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/DrawListBuilder.h"
#include "engine/GameObject.h"
#include "engine/Layout.h"
#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "engine/widgets/Widgets.h"

namespace quibbix {

// gtest finds PrintTo by argument-dependent lookup, which searches the namespace of CanvasRect. It
// therefore stands in quibbix itself; inside the unnamed namespace below, that lookup would miss
// it.
void PrintTo(const CanvasRect& rect, std::ostream* out) {
    *out << "{" << rect.x << ", " << rect.y << ", " << rect.w << ", " << rect.h << "}";
}

namespace {

// One object's layout fields; no `rect` makes it a plain scene object.
struct Placement {
    // Anchors are fractions of the parent's rectangle and the pivot a fraction of the object's
    // own, both with y up. The size is added to the box between the anchors. When both anchors are
    // one point, that box is empty and size is the full size; with anchors {0, 0} and {1, 1} on
    // the 1080 by 1920 canvas, a size of {-40, -100} gives 1040 by 1820.
    struct Rect {
        Vec2 anchorMin{0.5F, 0.5F};
        Vec2 anchorMax{0.5F, 0.5F};
        Vec2 pivot{0.5F, 0.5F};
        Vec2 size{100.0F, 100.0F};
    };
    std::optional<Rect> rect;
    // Offset from the anchored place, y up, while the expected rectangles have y down. An offset
    // of {100, 300} therefore moves a box from {440, 910} to {540, 610}.
    Vec2 position{};
    // Works about the pivot, which stays where it is. A 200 by 100 box at {440, 910} with a
    // centred pivot goes to {490, 935} at half scale, shrinking evenly from both sides.
    Vec2 scale{1.0F, 1.0F};
};

// As a root this covers the canvas: {0, 0, 1080, 1920}. Children placed under it can be worked out
// against the canvas directly.
const Placement kFullCanvas{Placement::Rect{{0, 0}, {1, 1}, {0.5F, 0.5F}, {0, 0}}};
// As a root this lies at {340, 760, 400, 400}, since (1080 - 400) / 2 is 340 and (1920 - 400) / 2
// is 760. A child at its top right corner thus ends at x 740 and starts at y 760.
const Placement kCentredSquare{Placement::Rect{{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {400, 400}}};

// Takes the placement by value, so the shared constants stay as they are and one can be reused at
// several scales.
Placement scaled(Placement placement, float x, float y) {
    placement.scale = {x, y};
    return placement;
}

// One parent and one child. The parent is a root, so it is laid out against the canvas, and the
// child against the parent.
struct LayoutCase {
    const char* label;
    Placement parent;
    Placement child;
    CanvasRect expected;  // the child's, canvas pixels, y down
};

// Prints the label in place of the row's contents when gtest describes the parameter.
void PrintTo(const LayoutCase& row, std::ostream* out) {
    *out << row.label;
}

// Gives each test an empty Runtime whose log stays off stderr, and a way to turn a Placement into
// components and transform values on an object.
class LayoutTest : public ::testing::Test {
protected:
    LayoutTest() { log.setEchoToStderr(false); }

    // Without a rect no RectTransform is added, but position and scale are still set, which is
    // what the plain-parent case relies on. The z values are fixed at 0 and 1, as layout is
    // checked in two dimensions. Returning the object lets a test create and place it in one
    // expression.
    GameObject& place(GameObject& object, const Placement& placement) {
        if (placement.rect) {
            auto& rect = object.addComponent<RectTransform>();
            rect.setAnchorMin(placement.rect->anchorMin);
            rect.setAnchorMax(placement.rect->anchorMax);
            rect.setPivot(placement.rect->pivot);
            rect.setSize(placement.rect->size);
        }
        object.setLocalPosition({placement.position.x, placement.position.y, 0.0F});
        object.setLocalScale({placement.scale.x, placement.scale.y, 1.0F});
        return object;
    }

    // rt is built from types and log, so both are declared before it. Members are destroyed in
    // reverse order, so the Runtime also goes before they do.
    TypeRegistry types;
    Log log;
    Runtime rt{types, log};
};

class LayoutCases : public LayoutTest, public ::testing::WithParamInterface<LayoutCase> {};

// Anchors and pivot at the centre, so the box is centred on its parent: sized(200, 100) on the
// full canvas starts at 540 - 100 = 440 and 960 - 50 = 910.
Placement::Rect sized(float w, float h) {
    return {{0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {w, h}};
}

TEST_P(LayoutCases, PlacesTheChildOnTheCanvas) {
    const LayoutCase& c = GetParam();
    GameObject& parent = place(rt.createObject("Parent"), c.parent);
    GameObject& child = place(parent.addChild("Child"), c.child);
    std::vector<LayoutNode> layout;
    layoutScene(rt.roots(), layout);
    const LayoutNode* node = findNode(layout, child);
    // Stops here on a missing node, because the lines below read through the pointer.
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(node->rect.x, c.expected.x);
    EXPECT_FLOAT_EQ(node->rect.y, c.expected.y);
    EXPECT_FLOAT_EQ(node->rect.w, c.expected.w);
    EXPECT_FLOAT_EQ(node->rect.h, c.expected.h);
}

// Scales multiply down the tree and also shrink a child's offset. Under a parent at half scale, an
// offset of {100, 100} puts the child's centre at 540 + 50 = 590 and 960 - 50 = 910; its 100 by
// 100 box becomes 50 by 50 and starts at {565, 885}. A negative scale mirrors about the pivot but
// leaves the width positive: a box 200 wide with its pivot on the left edge at 540 reaches from
// 340 to 540. A scale of zero still gives a node, with no extent.
INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutCases,
    ::testing::Values(
        LayoutCase{"SizeAtTheCentre", kFullCanvas, {sized(200, 100)}, {440, 910, 200, 100}},
        LayoutCase{"AnchoredPositionMeasuresYUp", kFullCanvas, {sized(200, 100), {100, 300}}, {540, 610, 200, 100}},
        LayoutCase{"BottomLeftAnchorAndPivot",
                   kFullCanvas,
                   {Placement::Rect{{0, 0}, {0, 0}, {0, 0}, {200, 100}}, {10, 20}},
                   {10, 1800, 200, 100}},
        LayoutCase{"StretchAddsTheSizeToTheAnchorBox",
                   kFullCanvas,
                   {Placement::Rect{{0, 0}, {1, 1}, {0.5F, 0.5F}, {-40, -100}}},
                   {20, 50, 1040, 1820}},
        LayoutCase{"TopBandStretchedAcross",
                   kFullCanvas,
                   {Placement::Rect{{0, 1}, {1, 1}, {0.5F, 1}, {0, 200}}},
                   {0, 0, 1080, 200}},
        LayoutCase{"StretchedBoxOffsetFromItsPivotPoint",
                   kFullCanvas,
                   {Placement::Rect{{0, 0}, {1, 0.5F}, {0, 0}, {0, 0}}, {30, 40}},
                   {30, 920, 1080, 960}},
        LayoutCase{"AnchoredToTheParentsTopRightCorner",
                   kCentredSquare,
                   {Placement::Rect{{1, 1}, {1, 1}, {1, 1}, {100, 50}}},
                   {640, 760, 100, 50}},
        LayoutCase{"OwnScaleAboutACentredPivot", kFullCanvas, {sized(200, 100), {}, {0.5F, 0.5F}}, {490, 935, 100, 50}},
        LayoutCase{"OwnScaleAboutACornerPivot",
                   kFullCanvas,
                   {Placement::Rect{{0.5F, 0.5F}, {0.5F, 0.5F}, {0, 0}, {200, 100}}, {}, {0.5F, 0.5F}},
                   {540, 910, 100, 50}},
        LayoutCase{"ParentScaleShrinksTheChildAndItsOffset",
                   scaled(kCentredSquare, 0.5F, 0.5F),
                   {sized(100, 100), {100, 100}},
                   {565, 885, 50, 50}},
        LayoutCase{"NestedScalesCompose",
                   scaled(kCentredSquare, 0.5F, 0.5F),
                   {sized(200, 100), {}, {0.5F, 0.5F}},
                   {515, 947.5F, 50, 25}},
        LayoutCase{"OneAxisScale", kCentredSquare, {sized(200, 100), {}, {1, 0}}, {440, 960, 200, 0}},
        LayoutCase{"ParentScaleZeroLeavesNothing",
                   scaled(kCentredSquare, 0, 0),
                   {sized(200, 100), {150, 0}},
                   {540, 960, 0, 0}},
        LayoutCase{"APlainParentPassesItsRectAndScaleOn",
                   scaled(Placement{}, 0.5F, 0.5F),
                   {Placement::Rect{{0, 0}, {1, 1}, {0.5F, 0.5F}, {0, 0}}},
                   {270, 480, 540, 960}},
        LayoutCase{"MirroredByANegativeScale",
                   kFullCanvas,
                   {Placement::Rect{{0.5F, 0.5F}, {0.5F, 0.5F}, {0, 0.5F}, {200, 100}}, {}, {-1, 1}},
                   {340, 910, 200, 100}}),
    [](const ::testing::TestParamInfo<LayoutCase>& row) { return std::string(row.param.label); });

TEST_F(LayoutTest, OnlyShownObjectsAreLaidOutInTreeOrder) {
    GameObject& root = rt.createObject("Root");
    GameObject& a = root.addChild("A");
    a.addChild("A1");
    root.addChild("Hidden").setActive(false);
    // Under is active itself; it must be left out because its parent is not.
    root.findChild("Hidden")->addChild("Under");
    GameObject& b = root.addChild("B");
    GameObject& gone = b.addChild("Gone");
    rt.destroy(gone);  // still in the tree until the frame ends
    b.addChild("B1");
    std::vector<LayoutNode> layout{LayoutNode{}, LayoutNode{}};  // refilled, not appended to
    layoutScene(rt.roots(), layout);
    std::vector<std::string> paths;
    for (const auto& node : layout) {
        paths.push_back(node.object->path());
    }
    // Depth first, a parent before its children and siblings in the order they were added. Hidden
    // goes with its whole subtree, while Gone is left out as soon as it is marked for destruction.
    EXPECT_EQ(paths, (std::vector<std::string>{"Root", "Root/A", "Root/A/A1", "Root/B", "Root/B/B1"}));
}

// ---- the draw list ------------------------------------------------------------------

// Back to front: a full-screen backdrop; a panel with an image and a label; a
// hidden object with something to draw below it; a popup body at half size
// with a label that fits its box; one at no size; a disabled button with its
// label; a bar, a slider, a field.
constexpr const char* kFixture = R"({"name": "Looks", "objects": [
  {"name": "Screen", "components": [
     {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
     {"type": "Image", "color": [0, 0, 0, 1]}],
   "children": [
     {"name": "Panel", "position": [0, 500, 0], "components": [
        {"type": "RectTransform", "size": [600, 200]},
        {"type": "Image", "color": [1, 0, 0, 1], "cornerRadius": 20},
        {"type": "Text", "text": "Hi", "fontSize": 40, "color": [0, 1, 0, 1], "alignment": "Left", "bold": true}],
      "children": [
        {"name": "Hidden", "active": false, "components": [{"type": "Image"}],
         "children": [{"name": "Under", "components": [{"type": "Text", "text": "never"}]}]}]},
     {"name": "Half", "scale": [0.5, 0.5, 1], "components": [
        {"type": "RectTransform", "size": [400, 400]},
        {"type": "Image", "cornerRadius": 40}],
      "children": [
        {"name": "Caption", "components": [{"type": "RectTransform", "size": [400, 100]},
                                           {"type": "Text", "text": "Small", "fontSize": 60, "shrinkToFit": true}]}]},
     {"name": "Closed", "scale": [0, 0, 0], "components": [
        {"type": "RectTransform", "size": [400, 400]}, {"type": "Image"}],
      "children": [{"name": "Caption", "components": [{"type": "Text", "text": "unseen"}]}]},
     {"name": "Locked", "position": [0, -300, 0], "components": [
        {"type": "RectTransform", "size": [300, 120]},
        {"type": "Image"},
        {"type": "Button", "interactable": false}],
      "children": [
        {"name": "Label", "components": [{"type": "Text", "text": "Go"}, {"type": "Text", "text": ""}]}]},
     {"name": "Bar", "position": [0, -500, 0], "components": [
        {"type": "RectTransform", "size": [800, 40]},
        {"type": "FillImage", "fillAmount": 0.25, "direction": "RightToLeft", "color": [0, 0, 1, 1]}]},
     {"name": "Volume", "position": [0, -600, 0], "components": [
        {"type": "RectTransform", "size": [800, 40]},
        {"type": "Slider", "minValue": 2, "maxValue": 12, "value": 4.5, "interactable": false}]},
     {"name": "Name", "position": [0, -700, 0], "components": [
        {"type": "RectTransform", "size": [800, 80]},
        {"type": "InputField", "text": "Ann", "fontSize": 50}]}]}
]})";

// Loads scenes from JSON text and reads the draw list the Runtime makes of them. The tests address
// commands by index, so a change to the fixture's objects or their order shifts the numbers they
// use.
class DrawListTest : public ::testing::Test {
protected:
    // The widget types are registered before a test calls load, since the scene names its
    // components by type.
    DrawListTest() {
        registerWidgetTypes(types);
        log.setEchoToStderr(false);
    }

    // An ASSERT leaves only the function it stands in, which must return void. After a failed
    // parse load returns early, but the calling test carries on with no scene adopted.
    void load(const char* text) {
        std::string error;
        auto scene = SceneLoader(rt, "").parse(text, "looks.json", error);
        ASSERT_NE(scene, nullptr) << error;
        rt.adoptScene(std::move(scene));
    }

    // "Path Kind" per command, the order a renderer draws them in.
    std::vector<std::string> listed(const DrawList& list) {
        // Indexed by the numeric value of the command's kind, so the names must follow the order
        // of that enum, and a new kind needs a name here before a scene in these tests can draw
        // it.
        static const char* kinds[] = {"Image", "Text", "Fill", "Slider", "InputField"};
        std::vector<std::string> out;
        for (const auto& command : list.commands) {
            out.push_back(command.owner->path() + " " + kinds[static_cast<int>(command.kind)]);
        }
        return out;
    }

    TypeRegistry types;
    Log log;
    Runtime rt{types, log};
};

TEST_F(DrawListTest, BackToFrontInTreeAndComponentOrderSkippingWhatIsNotSeen) {
    load(kFixture);
    const DrawList& list = rt.drawList();
    // The Panel's image precedes its text because components draw in the order they are listed.
    // Closed and its caption are missing because their scale is zero, Hidden and Under because
    // Hidden is inactive. The second Text on Label is empty and adds no command, nor does the
    // Button on Locked.
    EXPECT_EQ(listed(list), (std::vector<std::string>{
                                "Screen Image",
                                "Screen/Panel Image",
                                "Screen/Panel Text",
                                "Screen/Half Image",
                                "Screen/Half/Caption Text",
                                "Screen/Locked Image",
                                "Screen/Locked/Label Text",
                                "Screen/Bar Fill",
                                "Screen/Volume Slider",
                                "Screen/Name InputField",
                            }));
}

TEST_F(DrawListTest, CommandsCarryTheirLooksScaledWithTheirAncestors) {
    load(kFixture);
    const DrawList& list = rt.drawList();
    // The fixed indexes below are valid only with this count, so the test stops here if it
    // differs.
    ASSERT_EQ(list.commands.size(), 10U);
    const DrawCommand& panel = list.commands[1];
    // The Panel lies 500 above the centre: 960 - 500 - 100 = 360 for its top, and 540 - 300 = 240
    // for its left edge.
    EXPECT_EQ(panel.rect, (CanvasRect{240, 360, 600, 200}));
    EXPECT_EQ(panel.color, (Color{1, 0, 0, 1}));
    EXPECT_FLOAT_EQ(panel.cornerRadius, 20);

    const DrawCommand& hi = list.commands[2];
    EXPECT_EQ(hi.text, "Hi");
    EXPECT_FLOAT_EQ(hi.fontSize, 40);
    EXPECT_EQ(hi.color, (Color{0, 1, 0, 1}));
    EXPECT_EQ(hi.alignment, TextAlign::Left);
    EXPECT_TRUE(hi.bold);
    EXPECT_FALSE(hi.shrinkToFit) << "a label wraps unless its scene says it fits";
    EXPECT_EQ(hi.rect, panel.rect) << "an object draws in its own rectangle";

    const DrawCommand& half = list.commands[3];
    // Half the 400 by 400 box about the centre: 540 - 100 = 440 and 960 - 100 = 860. The corner
    // radius is scaled as well, from 40 to 20.
    EXPECT_EQ(half.rect, (CanvasRect{440, 860, 200, 200}));
    EXPECT_FLOAT_EQ(half.cornerRadius, 20);
    const DrawCommand& small = list.commands[4];
    // The caption has no scale of its own; its parent's half scale takes 400 by 100 to 200 by 50
    // and the font size from 60 to 30.
    EXPECT_EQ(small.rect, (CanvasRect{440, 935, 200, 50}));
    EXPECT_FLOAT_EQ(small.fontSize, 30);
    EXPECT_TRUE(small.shrinkToFit);

    const GameObject* locked = rt.findObject("Screen/Locked");
    // The image sits on the button's own object, the text on a child without a Button. Both
    // commands must lead to the same button and take on its disabled state.
    for (const DrawCommand* command : {&list.commands[5], &list.commands[6]}) {
        ASSERT_NE(command->button, nullptr);
        EXPECT_EQ(&command->button->gameObject(), locked) << "a label belongs to its button";
        EXPECT_TRUE(command->disabled);
    }
    EXPECT_EQ(list.commands[1].button, nullptr);

    const DrawCommand& bar = list.commands[7];
    // Half the 40 high bar lies above its centre: 960 + 500 - 20 = 1440.
    EXPECT_EQ(bar.rect, (CanvasRect{140, 1440, 800, 40}));
    EXPECT_FLOAT_EQ(bar.fillAmount, 0.25F);
    EXPECT_EQ(bar.direction, FillDirection::RightToLeft);
    EXPECT_EQ(bar.color, (Color{0, 0, 1, 1}));

    const DrawCommand& volume = list.commands[8];
    // The value's place between minimum and maximum: (4.5 - 2) / (12 - 2) = 0.25.
    EXPECT_FLOAT_EQ(volume.value01, 0.25F);
    EXPECT_TRUE(volume.disabled);

    const DrawCommand& name = list.commands[9];
    EXPECT_EQ(name.text, "Ann");
    EXPECT_FLOAT_EQ(name.fontSize, 50);
    EXPECT_FALSE(name.disabled);
}

TEST_F(DrawListTest, ARebuildShowsTheSceneAsItIsNow) {
    load(kFixture);
    // Builds a list before the changes, so that the call further down has an earlier result to
    // replace.
    rt.drawList();
    rt.findObject("Screen/Panel")->setActive(false);
    rt.findObject("Screen/Half")->setLocalScale({1, 1, 1});
    rt.findObject("Screen/Bar")->getComponent<FillImage>()->setFillAmount(0.75F);
    // Label holds two Text components. The count checked below shows that the one changed is the
    // one that said "Go": filling the empty one would have added a command.
    auto* label = rt.findObject("Screen/Locked/Label")->getComponent<Text>();
    label->setText("Start");
    const DrawList& list = rt.drawList();
    // Hiding the Panel takes away its image and its text, so ten commands become eight and those
    // after it move down by two.
    ASSERT_EQ(list.commands.size(), 8U);
    EXPECT_EQ(list.commands[1].owner, rt.findObject("Screen/Half"));
    // At full size the box starts at 540 - 200 = 340 and 960 - 200 = 760, and the caption's font
    // is back at 60.
    EXPECT_EQ(list.commands[1].rect, (CanvasRect{340, 760, 400, 400}));
    EXPECT_FLOAT_EQ(list.commands[2].fontSize, 60);
    EXPECT_EQ(list.commands[4].text, "Start");
    // Equal addresses mean the command refers to the widget's characters and holds no copy. A
    // command's text is therefore good only until the widget's text changes or the widget goes.
    EXPECT_EQ(list.commands[4].text.data(), label->text().data()) << "the text is the widget's own";
    EXPECT_FLOAT_EQ(list.commands[5].fillAmount, 0.75F);
}

}  // namespace
}  // namespace quibbix
