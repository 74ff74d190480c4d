// The runtime's kept layout and draw list, redone only below what changed,
// against a whole layout of the same scene after every kind of change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/DrawListBuilder.h"
#include "engine/GameObject.h"
#include "engine/Layout.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Reflection.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "engine/widgets/Widgets.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

// A null object becomes "-", so a node or command that has lost its object still gives a line that
// can be compared. Objects that share a path read alike here, so only the rest of the line and its
// place in the list tell them apart.
std::string pathOf(const GameObject* object) {
    return object != nullptr ? object->path() : "-";
}

// The button is written as the path of the object that carries it. A kept node that still names a
// removed button, or has missed a new one, then differs from the fresh one.
std::string buttonOf(const Button* button) {
    return button != nullptr ? button->gameObject().path() : "-";
}

// Exact to the last bit, so that a value computed another way shows.
std::string exact(float value) {
    // 32 characters hold any float in this form, since the longest finite ones, such as
    // -0x1.fffffep+127, take under 20.
    char text[32];
    // Hexadecimal digits lose nothing, and widening a float to double is exact. 0.1F and the next
    // float above it look the same at six decimals but differ here. Minus zero also differs from
    // zero, though == would call them equal, while two NaNs can read alike, though == would not.
    std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
    return text;
}

std::string exact(const CanvasRect& r) {
    return exact(r.x) + "," + exact(r.y) + "," + exact(r.w) + "," + exact(r.h);
}

std::string exact(const Color& c) {
    return exact(c.r) + "," + exact(c.g) + "," + exact(c.b) + "," + exact(c.a);
}

// One line for each node, in list order, so a node that is right but in the wrong place counts as
// a difference too.
std::vector<std::string> describe(const std::vector<LayoutNode>& layout) {
    std::vector<std::string> out;
    for (const LayoutNode& node : layout) {
        out.push_back(pathOf(node.object) + " " + exact(node.rect) + " scale " + exact(node.scaleX) + "," +
                      exact(node.scaleY) + " button " + buttonOf(node.button));
    }
    return out;
}

// Reads the commands' text through views into the widgets' strings, so it must run while those
// widgets are alive and before their texts change again.
std::vector<std::string> describe(const DrawList& list) {
    std::vector<std::string> out;
    for (const DrawCommand& c : list.commands) {
        // The text's address too: a kept command must still read its widget's string.
        char where[32];
        std::snprintf(where, sizeof where, "%p", static_cast<const void*>(c.text.data()));
        // The address is left out for an empty text: an empty view has no characters to read, so
        // where it points makes no difference to what is drawn.
        out.push_back(pathOf(c.owner) + " kind " + std::to_string(static_cast<int>(c.kind)) + " " + exact(c.rect) +
                      " colour " + exact(c.color) + " radius " + exact(c.cornerRadius) + " text '" +
                      std::string(c.text) + "'@" + (c.text.empty() ? "" : where) + " size " + exact(c.fontSize) +
                      " align " + std::to_string(static_cast<int>(c.alignment)) + (c.bold ? " bold" : "") +
                      (c.shrinkToFit ? " fit" : "") + " fill " + exact(c.fillAmount) + " dir " +
                      std::to_string(static_cast<int>(c.direction)) + " value " + exact(c.value01) + " track " +
                      exact(c.trackColor) + " button " + buttonOf(c.button) + (c.disabled ? " disabled" : ""));
    }
    return out;
}

// Only the first line that differs: the lists are long.
void expectSameLines(const std::vector<std::string>& kept, const std::vector<std::string>& whole, const char* what) {
    // The failure below is not fatal: the caller goes on, and one call of expectSameAsWhole can
    // report both the layout and the draw list.
    if (kept == whole) {
        return;
    }
    // Giving both ends lets the lists differ in length. If the kept list has 5 lines, the whole
    // one 6 and the first 5 agree, the search stops at index 5, and the kept side prints "(none)".
    // Indexes count from 0.
    const auto at = std::mismatch(kept.begin(), kept.end(), whole.begin(), whole.end());
    const auto index = static_cast<std::size_t>(at.first - kept.begin());
    ADD_FAILURE() << what << ": " << kept.size() << " kept, " << whole.size() << " from a whole layout; line " << index
                  << " differs\n  kept:  " << (at.first != kept.end() ? *at.first : "(none)")
                  << "\n  whole: " << (at.second != whole.end() ? *at.second : "(none)");
}

// The kept layout and draw list equal a whole layout made now.
void expectSameAsWhole(Runtime& rt) {
    // Both lists start empty and are built from the scene's roots, with nothing taken from what
    // the runtime keeps. A change that failed to mark its object therefore can't spoil both sides
    // in the same way.
    std::vector<LayoutNode> whole;
    layoutScene(rt.roots(), whole);
    // Built from the fresh nodes, not from rt.layout(), so a wrong kept layout can't carry its
    // error into the list it is compared with.
    DrawList wholeList;
    buildDrawList(whole, wholeList);
    expectSameLines(describe(rt.layout()), describe(whole), "layout");
    expectSameLines(describe(rt.drawList()), describe(wholeList), "draw list");
}

// A canvas that stretches over the screen; a panel with an image and a label
// and a hidden child; a button with a label; a popup at half size; a bar, a
// slider, a field; a list of three items; a badge that survives scene loads;
// and a second root over it all.
constexpr const char* kScene = R"({"name": "Kept", "objects": [
  {"name": "Canvas", "components": [
     {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
     {"type": "Image", "color": [0, 0, 0, 1]}],
   "children": [
     {"name": "Panel", "position": [0, 500, 0], "components": [
        {"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "size": [-100, 200]},
        {"type": "Image", "color": [1, 0, 0, 1], "cornerRadius": 20},
        {"type": "Text", "text": "Hi", "fontSize": 40}],
      "children": [
        {"name": "Hidden", "active": false, "components": [{"type": "RectTransform", "size": [50, 50]},
                                                            {"type": "Image"}],
         "children": [{"name": "Under", "components": [{"type": "Text", "text": "never"}]}]},
        {"name": "Blank", "components": [{"type": "RectTransform", "size": [100, 40]},
                                         {"type": "Text", "text": ""}]}]},
     {"name": "Go", "position": [0, -300, 0], "components": [
        {"type": "RectTransform", "size": [300, 120]},
        {"type": "Image"},
        {"type": "Button"}],
      "children": [
        {"name": "Label", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                          "size": [-20, -20]},
                                         {"type": "Text", "text": "Go"}]}]},
     {"name": "Popup", "scale": [0.5, 0.5, 1], "components": [
        {"type": "RectTransform", "size": [400, 400]},
        {"type": "Image", "cornerRadius": 40}],
      "children": [
        {"name": "Caption", "components": [{"type": "RectTransform", "size": [400, 100]},
                                           {"type": "Text", "text": "Small", "fontSize": 60, "shrinkToFit": true}]}]},
     {"name": "Bar", "position": [0, -500, 0], "components": [
        {"type": "RectTransform", "size": [800, 40]},
        {"type": "FillImage", "fillAmount": 0.25}]},
     {"name": "Volume", "position": [0, -600, 0], "components": [
        {"type": "RectTransform", "size": [800, 40]},
        {"type": "Slider", "minValue": 0, "maxValue": 10, "value": 4}]},
     {"name": "Name", "position": [0, -700, 0], "components": [
        {"type": "RectTransform", "size": [800, 80]},
        {"type": "InputField", "text": "Ann", "fontSize": 50}]},
     {"name": "List", "position": [0, 200, 0], "components": [{"type": "RectTransform", "size": [600, 300]}],
      "children": [
        {"name": "A", "position": [0, 100, 0], "components": [{"type": "RectTransform", "size": [500, 80]},
                                                              {"type": "Image"}, {"type": "Text", "text": "a"}]},
        {"name": "B", "components": [{"type": "RectTransform", "size": [500, 80]},
                                     {"type": "Image"}, {"type": "Text", "text": "b"}]},
        {"name": "C", "position": [0, -100, 0], "components": [{"type": "RectTransform", "size": [500, 80]},
                                                               {"type": "Image"}, {"type": "Text", "text": "c"}]}]},
     {"name": "Badge", "position": [300, 800, 0], "components": [{"type": "RectTransform", "size": [100, 100]},
                                                                 {"type": "Image"}]}]},
  {"name": "Overlay", "components": [{"type": "RectTransform", "size": [200, 200]},
                                     {"type": "Image", "color": [1, 1, 1, 0.5]}]}
]})";

// What a scene load brings when the badge has been kept.
constexpr const char* kNextScene = R"({"name": "Next", "objects": [
  {"name": "Canvas", "components": [
     {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
     {"type": "Image", "color": [0, 0, 1, 1]}],
   "children": [{"name": "Title", "components": [{"type": "RectTransform", "size": [400, 100]},
                                                 {"type": "Text", "text": "next"}]}]}
]})";

// The tests here step by this: a 0.25 s tween lasts 0.25 * 60 = 15 frames.
constexpr double kFrame = 1.0 / 60.0;

// Holds one runtime and the means to fill it with the scene above. The single-change tests add a
// parameter to it through KeptChanges; the others use it as it is and may load the scene more than
// once into the same runtime.
class Kept : public ::testing::Test {
protected:
    Kept() {
        // The scenes name their components by type string, so the types have to be in the registry
        // before the first parse. The runtime already exists at this point, as members are built
        // before the constructor's body runs.
        registerWidgetTypes(types);
        log.setEchoToStderr(false);
    }

public:
    // Public, like load(), because the rows of the change table are plain lambdas outside the
    // class. A bad scene records a failure and gives null, which the caller must check: a fatal
    // assertion can't be used in a function that returns a value.
    std::unique_ptr<SceneData> parse(const char* text) {
        std::string error;
        auto scene = SceneLoader(rt, "").parse(text, "kept.json", error);
        EXPECT_NE(scene, nullptr) << error;
        return scene;
    }

    // Leaves the runtime with a layout and draw list already made and checked. Without that first
    // request, a change made next would be met by a first full layout, and the partial update
    // would go untested.
    void load() {
        auto scene = parse(kScene);
        ASSERT_NE(scene, nullptr);
        rt.adoptScene(std::move(scene));
        rt.frame(kFrame);
        expectSameAsWhole(rt);
    }

protected:
    TypeRegistry types;
    Log log;
    // Declared after the registry and the log it is given, so that it is built after them and
    // destroyed before them.
    Runtime rt{types, log};
};

// A change made between frames, as input or a script makes it. Each finds
// what it changes by path and does nothing when that is gone, so that the
// table can also run one after another.
struct Change {
    // Also the name of the generated test, so it must be unique and made of letters and digits,
    // with no spaces.
    const char* label;
    // Gets the fixture as well as the runtime, for the row that has to parse another scene.
    std::function<void(Kept& test, Runtime& rt)> apply;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as Change.
// Without it, a failing row would be shown as raw bytes.
void PrintTo(const Change& change, std::ostream* out) {
    *out << change.label;
}

// T has to be named at the call, since it can't be deduced from a lambda. Once it is named, the
// lambda converts to the function type, which also gives an "auto&" parameter its type. A missing
// object or a missing component both end in no change and no failure.
template <class T>
void on(Runtime& rt, const char* path, const std::function<void(T&)>& change) {
    if (GameObject* object = rt.findObject(path); object != nullptr) {
        if (T* part = object->getComponent<T>(); part != nullptr) {
            change(*part);
        }
    }
}

void onObject(Runtime& rt, const char* path, const std::function<void(GameObject&)>& change) {
    if (GameObject* object = rt.findObject(path); object != nullptr) {
        change(*object);
    }
}

// The parameter is added here and not in Kept, so that the tests that walk the whole table
// themselves can use Kept without one.
class KeptChanges : public Kept, public ::testing::WithParamInterface<Change> {};

// Built on the first call and never changed after, so references and pointers to its rows stay
// good until the program ends. Being inside a function also makes it ready whenever the test
// registration asks for it.
const std::vector<Change>& changes() {
    static const std::vector<Change> table = {
        {"MovePanel",
         [](Kept&, Runtime& rt) {
             // The panel's visible child has to move along with it, so everything below the panel
             // is redone although only the panel was touched.
             onObject(rt, "Canvas/Panel", [](GameObject& o) { o.setLocalPosition({10, 300, 0}); });
         }},
        {"MoveLabelInsideButton",
         [](Kept&, Runtime& rt) {
             // The opposite case: a leaf moves while its parent's rectangle stays as it was.
             on<RectTransform>(rt, "Canvas/Go/Label", [](auto& r) { r.setAnchoredPosition({5, -5}); });
         }},
        {"ResizePanel",
         [](Kept&, Runtime& rt) { on<RectTransform>(rt, "Canvas/Panel", [](auto& r) {
                                      // The panel's anchors span its parent's width, so the -300
                                      // is taken off that width: in a parent 1080 wide it goes
                                      // from 980 to 780. Its vertical anchors coincide, so 260 is
                                      // the plain height.
                                      r.setSize({-300, 260});
                                  }); }},
        {"ReanchorButton",
         [](Kept&, Runtime& rt) {
             on<RectTransform>(rt, "Canvas/Go", [](auto& r) {
                 // The upper anchor stays at the centre, so the button now spans half its parent
                 // plus its own size. In a parent of 1080 by 1920 that makes 540 + 300 = 840 by
                 // 960 + 120 = 1080, and the label stretched inside it follows.
                 r.setAnchorMin({0, 0});
                 r.setPivot({0, 0});
             });
         }},
        {"ResizeTheScreen",
         [](Kept&, Runtime& rt) { on<RectTransform>(rt, "Canvas", [](auto& r) {
                                      // Stretched children take their size from this one. If the
                                      // canvas shrinks from 1080 to 720 wide, the panel goes from
                                      // 980 to 620, though nobody touched it. The overlay is a
                                      // separate root and keeps its place.
                                      r.setSize({-360, -640});
                                  }); }},
        {"HidePanel",
         [](Kept&, Runtime& rt) { onObject(rt, "Canvas/Panel", [](GameObject& o) { o.setActive(false); }); }},
        {"ShowHiddenChild",
         [](Kept&, Runtime& rt) { onObject(rt, "Canvas/Panel/Hidden", [](GameObject& o) { o.setActive(true); }); }},
        {"ChangeUnderHiddenThenShow",
         [](Kept&, Runtime& rt) {
             on<Text>(rt, "Canvas/Panel/Hidden/Under", [](Text& t) { t.setText("now"); });
             // Lays out while the text is still hidden, between its change and the moment it is
             // shown. If this pass dropped the text's mark without redoing it, showing the parent
             // would bring back the old "never". Without this line both changes would be handled
             // in one pass and that case would be missed.
             rt.layout();
             onObject(rt, "Canvas/Panel/Hidden", [](GameObject& o) { o.setActive(true); });
         }},
        {"HideAndShowInOneFrame",
         [](Kept&, Runtime& rt) {
             onObject(rt, "Canvas/List", [](GameObject& o) {
                 // The list ends as it began, with no layout in between. Its items must come out
                 // once: not missing because of the hide, and not doubled because of the show.
                 o.setActive(false);
                 o.setActive(true);
             });
         }},
        {"HideTheScreen",
         [](Kept&, Runtime& rt) { onObject(rt, "Canvas", [](GameObject& o) { o.setActive(false); }); }},
        {"ScalePopup",
         [](Kept&, Runtime& rt) {
             // The two axes differ, so a scale applied to the wrong axis shows. The caption of 400
             // by 100 is drawn 600 by 25.
             onObject(rt, "Canvas/Popup", [](GameObject& o) { o.setLocalScale({1.5F, 0.25F, 1}); });
         }},
        {"ClosePopupToNothing",
         [](Kept&, Runtime& rt) { onObject(rt, "Canvas/Popup", [](GameObject& o) {
                                      // Scaled to nothing, the popup is still active, unlike a
                                      // hidden one. The kept result has to treat it and its
                                      // caption just as a whole layout does.
                                      o.setLocalScale({0, 0, 0});
                                  }); }},
        {"ChangeText",
         [](Kept&, Runtime& rt) { on<Text>(rt, "Canvas/Go/Label", [](Text& t) { t.setText("Start the game"); }); }},
        {"EmptyAText", [](Kept&, Runtime& rt) { on<Text>(rt, "Canvas/Panel", [](Text& t) { t.setText(""); }); }},
        {"FillAnEmptyText",
         [](Kept&, Runtime& rt) { on<Text>(rt, "Canvas/Panel/Blank", [](Text& t) { t.setText("filled"); }); }},
        {"TextLooks",
         [](Kept&, Runtime& rt) {
             // None of these moves a rectangle, so the layout stays equal even if a setter fails
             // to mark its widget. Only the comparison of draw lists can show that.
             on<Text>(rt, "Canvas/Popup/Caption", [](Text& t) {
                 t.setFontSize(20);
                 t.setBold(true);
                 t.setAlignment(TextAlign::Right);
                 t.setColor({0, 1, 0, 1});
             });
         }},
        {"ImageColour",
         [](Kept&, Runtime& rt) {
             on<Image>(rt, "Canvas/List/B", [](Image& i) {
                 i.setColor({0, 0, 1, 0.5F});
                 i.setCornerRadius(8);
             });
         }},
        {"BarDrains",
         [](Kept&, Runtime& rt) { on<FillImage>(rt, "Canvas/Bar", [](FillImage& f) { f.setFillAmount(0.125F); }); }},
        {"SliderMoves", [](Kept&, Runtime& rt) { on<Slider>(rt, "Canvas/Volume", [](Slider& s) { s.setValue(9); }); }},
        {"FieldTyped",
         [](Kept&, Runtime& rt) { on<InputField>(rt, "Canvas/Name", [](InputField& f) { f.setText("Annabel"); }); }},
        {"ButtonDisabled",
         [](Kept&, Runtime& rt) { on<Button>(rt, "Canvas/Go", [](Button& b) { b.setInteractable(false); }); }},
        {"ComponentAdded",
         [](Kept&, Runtime& rt) {
             onObject(rt, "Canvas/List/A", [](GameObject& o) {
                 // The object already has an image, so after the next line it has two. The kept
                 // list must treat the pair, and the new button, just as a whole one does.
                 o.addComponent<Button>();
                 o.addComponent<Image>().setColor({1, 1, 0, 1});
             });
         }},
        {"ComponentDestroyed",
         [](Kept&, Runtime& rt) {
             // The component is only marked here and is swept by the next frame, so it is checked
             // both while it waits to be swept and after it is gone.
             on<Image>(rt, "Canvas/List/C", [&](Image& i) { rt.destroy(i); });
             on<Button>(rt, "Canvas/Go", [&](Button& b) { rt.destroy(b); });
         }},
        {"ChildAdded",
         [](Kept&, Runtime& rt) {
             onObject(rt, "Canvas/List", [](GameObject& o) {
                 GameObject& d = o.addChild("D");
                 // The child gets its parts after it has joined the tree, so additions to an
                 // object that has never been laid out must count too. With no position set it
                 // lies exactly over B, which has the same size, so the order of the two matters.
                 d.addComponent<RectTransform>().setSize({500, 80});
                 d.addComponent<Text>().setText("d");
             });
         }},
        {"ChildDestroyed",
         [](Kept&, Runtime& rt) { onObject(rt, "Canvas/List/B", [&](GameObject& o) { rt.destroy(o); }); }},
        {"RootAdded",
         [](Kept&, Runtime& rt) {
             // A new root has no parent whose subtree could be marked for it, so the runtime must
             // notice the change in the list of roots itself.
             GameObject& top = rt.createObject("Top");
             top.addComponent<RectTransform>().setSize({100, 100});
             top.addComponent<Image>();
         }},
        {"RootDestroyed", [](Kept&, Runtime& rt) { onObject(rt, "Overlay", [&](GameObject& o) { rt.destroy(o); }); }},
        {"KeptThroughASceneLoad",
         [](Kept& test, Runtime& rt) {
             // The badge must be marked before the new scene is adopted, or it would go with the
             // old one. Afterwards paths such as Canvas/Panel are gone, so in a shuffled order
             // later changes to them do nothing. In table order this row comes last for that
             // reason.
             onObject(rt, "Canvas/Badge", [](GameObject& o) { o.markSurvivesLoads(); });
             if (auto next = test.parse(kNextScene)) {
                 rt.adoptScene(std::move(next));
             }
         }},
    };
    return table;
}

TEST_P(KeptChanges, EqualAWholeLayoutAfterTheChangeAndTheFramesAfter) {
    load();
    GetParam().apply(*this, rt);
    // Compared before any frame has run, since a tap between frames already reads the layout.
    expectSameAsWhole(rt);
    // The frame sweeps what was destroyed; the next changes nothing.
    for (int i = 0; i < 2; ++i) {
        rt.frame(kFrame);
        expectSameAsWhole(rt);
    }
}

// Each row becomes a test of its own with a new fixture, so a failure names one change and can't
// come from an earlier one.
INSTANTIATE_TEST_SUITE_P(Table, KeptChanges, ::testing::ValuesIn(changes()),
                         [](const ::testing::TestParamInfo<Change>& row) { return std::string(row.param.label); });

TEST_F(Kept, EqualAWholeLayoutThroughEveryChangeOneAfterAnother) {
    // Changes land on what earlier ones left: marks left in hidden or
    // removed subtrees must not lose a later change. A few fixed orders.
    for (const std::uint64_t seed : {1ULL, 2ULL, 3ULL, 4ULL}) {
        SCOPED_TRACE("order " + std::to_string(seed));
        // The runtime is not rebuilt between orders. What it kept for the last scene is still
        // there when the empty scene and then the test scene go in, so replacing a scene is
        // covered as well.
        rt.adoptScene(std::make_unique<SceneData>());
        load();
        std::vector<const Change*> order;
        for (const Change& change : changes()) {
            order.push_back(&change);
        }
        Random random(seed);
        for (std::size_t i = order.size(); i > 1; --i) {
            // Shuffles from the end, swapping each place with itself or an earlier one. This
            // relies on the upper bound being left out: in the first pass i is the number of rows,
            // and an index of i would lie past the end.
            std::swap(order[i - 1], order[static_cast<std::size_t>(random.range(0, static_cast<int>(i)))]);
        }
        for (std::size_t i = 0; i < order.size(); ++i) {
            SCOPED_TRACE(order[i]->label);
            order[i]->apply(*this, rt);
            // Every other change waits for a frame: some pile up unlaid.
            if (i % 2 == 1) {
                // With i counting from 0, the first check comes after two changes, the next after
                // four. Two changes can therefore meet in one update, even on the same object or
                // on a parent and its child.
                expectSameAsWhole(rt);
                rt.frame(kFrame);
            }
        }
        // Covers what the loop leaves unchecked: the frame run after the last comparison, or the
        // last change if the table has an odd number of rows.
        expectSameAsWhole(rt);
    }
}

TEST_F(Kept, ALayoutAskedAloneEqualsAWholeLayoutAndTheListAskedLaterAWholeList) {
    // Headless taps ask for the layout alone, and the list is not kept up
    // meanwhile; whoever asks for the list later, or between, gets it whole.
    for (const std::uint64_t listEvery : {0ULL, 3ULL}) {
        SCOPED_TRACE("list asked every " + std::to_string(listEvery) + " changes");
        rt.adoptScene(std::make_unique<SceneData>());
        load();
        std::size_t i = 0;
        for (const Change& change : changes()) {
            SCOPED_TRACE(change.label);
            change.apply(*this, rt);
            // Written out in place of expectSameAsWhole, which would ask for the draw list as well
            // and so keep it up to date, the very thing this test avoids.
            std::vector<LayoutNode> whole;
            layoutScene(rt.roots(), whole);
            expectSameLines(describe(rt.layout()), describe(whole), "layout");
            // With 3, the list is asked for after the third change, the sixth and so on. With 0
            // the first test fails, the counter never moves, and the check after the loop is this
            // test's first request for the list since load().
            if (listEvery != 0 && ++i % listEvery == 0) {
                expectSameAsWhole(rt);
            }
            rt.frame(kFrame);
        }
        expectSameAsWhole(rt);
    }
}

TEST_F(Kept, EqualAWholeLayoutOnEveryFrameOfATween) {
    struct Tweened {
        const char* path;
        TweenProperty property;
        float target;
    };
    // Covers a scale, with both axes run as separate tweens on one object, a position, and a
    // colour that leaves the layout alone. The changes come from inside frame(), not from a call
    // made between frames.
    const Tweened tweens[] = {
        {"Canvas/Popup", TweenProperty::ScaleX, 1.0F},
        {"Canvas/Popup", TweenProperty::ScaleY, 1.0F},
        {"Canvas/List/B", TweenProperty::AnchoredX, 200.0F},
        {"Canvas/Go", TweenProperty::ImageAlpha, 0.0F},
    };
    load();
    for (const Tweened& t : tweens) {
        GameObject* object = rt.findObject(t.path);
        // Unlike the change table, a missing path is an error here: a tween left out would make
        // the test pass with less to check.
        ASSERT_NE(object, nullptr) << t.path;
        rt.startTween(*object, t.property, t.target, 0.25F);
    }
    // A copy, because the runtime's own list changes as the frames run. The rectangles and scales
    // are held as they were, but the object pointers are followed again at the end, so the objects
    // must outlive the loop.
    const std::vector<LayoutNode> before = rt.layout();
    // The tweens take 15 frames, so the last 5 check that the layout stays right once they have
    // ended.
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        rt.frame(kFrame);
        expectSameAsWhole(rt);
    }
    // Without this the test would also pass if no tween ran. Only the popup and the list item can
    // satisfy it, as a changed alpha does not appear in the layout.
    EXPECT_NE(describe(rt.layout()), describe(before)) << "the tweens moved something";
}

// The real game, played through the protocol one frame at a time: every
// script's change reaches the kept layout.
TEST(KeptInTheGame, EqualAWholeLayoutOnEveryFrameOfAPlayedGame) {
    struct Step {
        const char* line;
        int frames;  // stepped one at a time after the line
    };
    // The lines go to the game as they stand, except "right answer" and "wrong answer", which are
    // turned into a button press when their turn comes. The order matters, as later presses use
    // screens that earlier ones opened.
    const Step script[] = {
        {"step", 30},
        {"press HomeScreen.onSettingButtonClick", 40},
        {"press SettingsScript.onEditNAmeClick", 10},
        {"press SettingsScript.onCancelNameClick", 10},
        {"press SettingsScript.onMusicClick", 5},
        {"press SettingsScript.closeScreen", 40},
        {"press GameSelectionScript.OpenScreen", 40},
        {"press GameSelectionScript.AnswertypeGamePlay", 5},
        {"press GameSelectionScript.closeScreen", 40},
        {"press HomeScreen.OnGamePlayClick", 30},
        {"right answer", 100},
        {"press GamePlayScript.onPauseClick", 30},
        {"set GamePlayScript.fillAmount.color [0, 1, 0, 1]", 2},
        {"press PauseScreen.onResumeButtonbClick", 30},
        {"right answer", 90},
        {"wrong answer", 150},
    };
    test::Harness game;
    ASSERT_TRUE(game.start("MainScene"));
    Runtime& rt = game.runtime();
    static const char* answers[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
    for (const Step& step : script) {
        SCOPED_TRACE(step.line);
        std::string line = step.line;
        if (line == "right answer" || line == "wrong answer") {
            // Read at the moment of answering, as the right button is not known when the script is
            // written. The check on the next line keeps the index into the three names in range.
            const int key = game.get("GamePlayScript.ansValue").get<int>();
            ASSERT_TRUE(key >= 1 && key <= 3) << key;
            // Keys run from 1 to 3, indexes from 0 to 2. For key 2 the right answer is index 1,
            // the second button, and the wrong one is 2 % 3 + 1 = 3, the third. Key 3 wraps round
            // to the first, so the wrong answer never matches the key.
            line = std::string("press GamePlayScript.") + answers[(line[0] == 'r' ? key : key % 3 + 1) - 1];
        }
        game.ok(line);
        // Checks the effect of the press itself, before a frame has had the chance to tidy up
        // after it.
        expectSameAsWhole(rt);
        // Stops at the first failure, non-fatal ones included, and the assertion after the loop
        // then ends the test. A layout that has gone wrong would otherwise report the same
        // difference for hundreds of frames.
        for (int i = 0; i < step.frames && !::testing::Test::HasFailure(); ++i) {
            game.ok("step");
            expectSameAsWhole(rt);
        }
        ASSERT_FALSE(::testing::Test::HasFailure());
    }
}

}  // namespace
}  // namespace quibbix
