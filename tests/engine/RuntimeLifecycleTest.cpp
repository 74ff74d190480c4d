/*
 * Drives a runtime frame by frame and checks the exact order in which it creates, enables, starts,
 * updates, frees and loads things. Probe components write their hook calls to a shared journal
 * through note(); a test builds a tree, runs some frames and compares what take() returns with a
 * list of expected calls. The journal pointer is set by the RuntimeTest constructor and cleared by
 * its destructor, so entries are kept only while such a fixture exists. Several tests call take()
 * once after the set-up, so that the list they check starts at the step of interest. Actions
 * attached to probes change the tree from inside a hook.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Reflection.h"
#include "engine/Routine.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "engine/widgets/Widgets.h"
#include "support/EngineFixture.h"

namespace quibbix {
namespace {

using test::kFrame;

// Every hook call of the probes below lands here, in call order.
std::vector<std::string>* gJournal = nullptr;

// Does nothing without a journal, so a probe may be destroyed after the fixture has let go of its
// list.
void note(std::string entry) {
    if (gJournal != nullptr) {
        gJournal->push_back(std::move(entry));
    }
}

// Stream formatting drops trailing zeros, so 2.0F gives "2" and the expected text can say "sx=2";
// std::to_string would give "2.000000".
std::string num(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Records each hook as "<label>.<hook>"; the label defaults to the object's name.
class Probe : public Component {
public:
    Probe() = default;
    explicit Probe(std::string fixedLabel) : label(std::move(fixedLabel)) {}
    // An unlabelled probe asks its object for the name here, so the object must still be usable
    // while its components are being destroyed.
    ~Probe() override { note(name() + ".freed"); }

    // Fixed labels tell apart several probes on one object, which would otherwise all report the
    // object's name. A label has to be set before the first hook runs if that hook is to be
    // journalled under it.
    std::string label;
    // Leaves start and update out of the journal where only other hooks matter.
    bool quietFrames = false;
    // Each action runs right after its hook has been journalled. One for awake or enable must be
    // set while the object is hidden, because addComponent on a shown object runs both hooks
    // before it returns.
    std::function<void(Probe&)> whenAwake;
    std::function<void(Probe&)> whenEnable;
    std::function<void(Probe&)> whenStart;
    std::function<void(Probe&)> whenUpdate;

    void awake() override { hook("awake", whenAwake); }
    void onEnable() override { hook("onEnable", whenEnable); }
    void onDisable() override { note(name() + ".onDisable"); }
    void start() override { frameHook("start", whenStart); }
    void update() override { frameHook("update", whenUpdate); }

    std::string name() const { return label.empty() ? gameObject().name() : label; }

    // Never returns by itself, so it goes on until the runtime stops it. That makes a missing tick
    // proof that the routine was stopped and did not merely finish.
    Routine tickEachFrame() {
        for (;;) {
            co_await nextFrame();
            note(name() + ".tick");
        }
    }

    // These two strings are what the scene texts below refer to as "type" and as the "label" key.
    static TypeInfo describe() { return Describe<Probe>("Probe").field("label", &Probe::label); }

private:
    // A quiet probe still runs its action; only the journal entry is left out.
    void frameHook(const char* what, const std::function<void(Probe&)>& action) {
        if (quietFrames) {
            if (action) {
                action(*this);
            }
            return;
        }
        hook(what, action);
    }
    // The entry is written before the action runs, so whatever the action triggers is listed after
    // the hook that caused it: "C1.update" comes first, then the "P.onDisable" it brings about.
    void hook(const char* what, const std::function<void(Probe&)>& action) {
        note(name() + "." + what);
        if (action) {
            action(*this);
        }
    }
};

// Probes whose awake does something drastic; the behaviour sits in the type so
// that it also applies when the component is created inside addComponent.
enum class InAwake { DestroySelf, DestroyObject, HideObject, AddSibling, AddChild };

class Sibling : public Probe {
public:
    // The label is the same for each instance, so a test that ends up with two siblings sees every
    // "second" entry twice.
    Sibling() : Probe("second") {}
};

template <InAwake Act>
class Acting : public Probe {
public:
    Acting() : Probe("first") {}
    void awake() override {
        // Journals "first.awake" before acting, so the calls caused by the action follow it in the
        // list.
        Probe::awake();
        GameObject& object = gameObject();  // named, so that no compiler takes it as dependent
        switch (Act) {
        case InAwake::DestroySelf:
            // Destruction is deferred: "first.freed" is expected only after the updates of the
            // frame, so the rest of this call still runs on a live component.
            runtime().destroy(*this);
            break;
        case InAwake::DestroyObject:
            runtime().destroy(object);
            break;
        case InAwake::HideObject:
            object.setActive(false);
            break;
        case InAwake::AddSibling:
            object.addComponent<Sibling>();
            break;
        case InAwake::AddChild:
            // The child is created under an object that is already shown, so its probe gets awake
            // and onEnable inside this call, ahead of the onEnable of the component that is still
            // in its own awake.
            object.addChild("Kid").addComponent<Probe>();
            break;
        }
    }
};

class RuntimeTest : public test::RuntimeFixture {
protected:
    RuntimeTest() {
        // Scene texts name components by type, so Probe has to be registered before a scene that
        // uses it is parsed.
        types.add(typeInfoOf<Probe>());
        gJournal = &calls;
    }
    // A derived destructor runs before the inherited members are destroyed. Clearing the pointer
    // here means that probes freed along with the runtime write nothing, instead of reaching for a
    // list that may already be gone.
    ~RuntimeTest() override { gJournal = nullptr; }

    // An object built hidden so that its probes can be set up before their awake.
    GameObject& hiddenRoot(const std::string& name) {
        GameObject& object = rt.createObject(name);
        object.setActive(false);
        return object;
    }

    // Replaces the scene source with a lookup in the given texts. A later call has to list again
    // each scene the test still needs, since the lambda owns its own copy of the map and knows no
    // other.
    void useScenes(std::map<std::string, std::string> texts) {
        rt.setSceneSource([this, texts = std::move(texts)](const std::string& name, std::string& error) {
            auto it = texts.find(name);
            if (it == texts.end()) {
                error = "no scene " + name;
                // Spelled out as a typed null pointer because both returns of the lambda must
                // deduce the same type. An unknown name therefore gives no data plus an error
                // text.
                return std::unique_ptr<SceneData>();
            }
            // The second name becomes the prefix of parse errors, which the test of the broken
            // scene checks.
            return SceneLoader(rt, "").parse(it->second, "test.json", error);
        });
    }
};

using Calls = std::vector<std::string>;

// ---- Frame order -------------------------------------------------------------------------

TEST_F(RuntimeTest, OneFrameRunsStartsUpdatesRoutinesTweensThenDestroysAndLoads) {
    useScenes({{"next", R"({"name": "next", "objects": [{"name": "N", "components": [{"type": "Probe"}]}]})"}});
    GameObject& a = hiddenRoot("A");
    auto& pa = a.addComponent<Probe>();
    // Without the mark A would be freed with the old scene, and the second frame could not show a
    // survivor being updated next to a new object.
    a.markSurvivesLoads();
    GameObject& b = rt.createObject("B");
    b.addComponent<Probe>();
    GameObject& c = rt.createObject("C");
    c.addComponent<Probe>();

    pa.whenUpdate = [&](Probe&) {
        // Limits the action to the first frame. B is freed at the end of that frame, so running
        // this again would use a dangling reference.
        if (rt.frameCount() == 1) {
            rt.destroy(b);
            rt.loadScene("next");
        }
    };
    // A is shown last, so B and C are created before it. The frame walks go by tree order instead,
    // which is why A, the first root, starts and updates first.
    a.setActive(true);
    struct Steps {
        // Receives the runtime and the object as parameters because a coroutine keeps its
        // parameters in its own frame. Captures of a lambda would sit in the closure and could be
        // gone when the routine resumes.
        static Routine run(Runtime& runtime, GameObject& watched) {
            co_await nextFrame();
            note("routine sx=" + num(watched.localScale().x) + " roots=" + std::to_string(runtime.roots().size()) +
                 " scene=" + runtime.activeSceneName());
        }
    };
    pa.startRoutine(Steps::run(rt, a));
    // The tween has to reach its target within one frame: the routine step before it still reads
    // sx=1, the end-of-frame hook after it already reads sx=2.
    rt.startTween(a, TweenProperty::ScaleX, 2.0F, 0.01F);
    rt.setSceneLoadedHook([](const std::string& name) { note("loaded " + name); });
    rt.setEndOfFrameHook([&] { note("end sx=" + num(a.localScale().x)); });
    EXPECT_EQ(take(), (Calls{"B.awake", "B.onEnable", "C.awake", "C.onEnable", "A.awake", "A.onEnable"}));

    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"A.start", "B.start", "C.start",  // first enables of the whole tree first
                             "A.update", "C.update",           // B was destroyed by A's update
                             // B is still listed until the end of the frame
                             "routine sx=1 roots=3 scene=", "B.freed",
                             // the old scene is gone before the new one is created
                             "C.freed", "N.awake", "N.onEnable", "loaded next", "end sx=2"}));

    // The routine ended after its single step and the tween is done, so only hooks remain. N was
    // created at the end of the previous frame and therefore starts now; A had its start before
    // and is not started again.
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"N.start", "A.update", "N.update", "end sx=2"}));
}

TEST_F(RuntimeTest, ComponentAddedDuringUpdatesStartsOnTheNextFrame) {
    GameObject& a = hiddenRoot("A");
    auto& pa = a.addComponent<Probe>();
    pa.whenUpdate = [&](Probe&) {
        if (rt.frameCount() == 1) {
            // Creation and enabling happen inside this call, but the starts of frame 1 are already
            // over. Late therefore gets neither start nor update in that frame, and in frame 2 its
            // start comes before A's update.
            rt.createObject("Late").addComponent<Probe>();
        }
    };
    a.setActive(true);
    rt.frame(kFrame);
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"A.awake", "A.onEnable", "A.start", "A.update", "Late.awake", "Late.onEnable",
                             "Late.start", "A.update", "Late.update"}));
}

// ---- Created, each enable, first enable ---------------------------------------------------

TEST_F(RuntimeTest, HiddenComponentIsCreatedOnFirstShowAndEnabledOnEveryShow) {
    GameObject& o = hiddenRoot("O");
    o.addComponent<Probe>();
    rt.frame(kFrame);
    EXPECT_TRUE(take().empty()) << "a component of a hidden object is not created";

    o.setActive(true);
    EXPECT_EQ(take(), (Calls{"O.awake", "O.onEnable"})) << "at once, not at the next frame";
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"O.start", "O.update"}));

    o.setActive(false);
    rt.frame(kFrame);
    o.setActive(true);
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"O.onDisable", "O.onEnable", "O.update"})) << "no second awake or start";
}

// The start stays pending while the object is hidden. Two frames pass without it, then the first
// frame after showing delivers start followed by update, and the next one only update.
TEST_F(RuntimeTest, FirstEnableWaitsForTheFirstFrameTheComponentIsShownIn) {
    GameObject& o = rt.createObject("O");
    o.addComponent<Probe>();
    o.setActive(false);
    rt.frame(kFrame);
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"O.awake", "O.onEnable", "O.onDisable"}));

    o.setActive(true);
    rt.frame(kFrame);
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"O.onEnable", "O.start", "O.update", "O.update"}));
}

// Journals focus notifications besides the hooks.
class FocusProbe : public Probe {
public:
    void onApplicationFocus(bool hasFocus) override { note(name() + (hasFocus ? ".focus" : ".blur")); }
};

// The runtime remembers the latest focus state. After true and then false, a newcomer gets a
// single blur right after its onEnable and does not hear of the earlier focus.
TEST_F(RuntimeTest, AComponentFirstEnabledAfterAFocusNotificationLearnsTheStateOnce) {
    rt.createObject("Early").addComponent<FocusProbe>();
    GameObject& hidden = hiddenRoot("Hidden");
    hidden.addComponent<FocusProbe>();
    EXPECT_EQ(take(), (Calls{"Early.awake", "Early.onEnable"})) << "no state is known before a notification";

    rt.notifyFocus(true);
    rt.notifyFocus(false);
    EXPECT_EQ(take(), (Calls{"Early.focus", "Early.blur"})) << "a hidden component hears nothing";

    hidden.setActive(true);
    rt.createObject("Late").addComponent<FocusProbe>();
    EXPECT_EQ(take(),
              (Calls{"Hidden.awake", "Hidden.onEnable", "Hidden.blur", "Late.awake", "Late.onEnable", "Late.blur"}));
    hidden.setActive(false);
    hidden.setActive(true);
    EXPECT_EQ(take(), (Calls{"Hidden.onDisable", "Hidden.onEnable"})) << "only the first enable";
}

TEST_F(RuntimeTest, ActiveInHierarchyFollowsTheParents) {
    GameObject& parent = hiddenRoot("Parent");
    GameObject& shown = parent.addChild("Shown");
    shown.addComponent<Probe>();
    GameObject& hidden = parent.addChild("Hidden");
    hidden.addComponent<Probe>();
    // Switches off the child's own flag, which is separate from the parent's. Showing the parent
    // later leaves this child hidden until its own flag is set as well.
    hidden.setActive(false);

    parent.setActive(true);
    EXPECT_EQ(take(), (Calls{"Shown.awake", "Shown.onEnable"}));

    parent.setActive(false);
    parent.setActive(true);
    EXPECT_EQ(take(), (Calls{"Shown.onDisable", "Shown.onEnable"})) << "a hidden child stays quiet";

    parent.setActive(false);
    // Both flags matter: the child's own is on from here, yet the hidden parent holds back its
    // creation. The next show of the parent then enables Shown, which already exists, and creates
    // Hidden, which does not.
    hidden.setActive(true);
    EXPECT_EQ(take(), (Calls{"Shown.onDisable"})) << "showing a child of a hidden parent creates nothing yet";
    parent.setActive(true);
    EXPECT_EQ(take(), (Calls{"Shown.onEnable", "Hidden.awake", "Hidden.onEnable"}));
}

// What the hooks of an object see when one component's awake destroys, hides
// or grows the object, whether the awake ran on showing or inside addComponent.
struct AwakeCase {
    const char* label;
    bool onShow;  // else: added to a live object
    // Adds the component whose awake acts; the test itself adds "second" after it.
    std::function<void(GameObject&)> addFirst;
    Calls expected;  // through two frames, ending in the sweep
};

void PrintTo(const AwakeCase& row, std::ostream* out) {
    *out << row.label;
}

class AwakeActionTest : public RuntimeTest, public ::testing::WithParamInterface<AwakeCase> {};

TEST_P(AwakeActionTest, HooksAfterTheAwake) {
    const AwakeCase& param = GetParam();
    // On a hidden object both components wait and are created together by the later show. On a
    // live one the first is created, and acts, before the second is even added.
    GameObject& o = param.onShow ? hiddenRoot("O") : rt.createObject("O");
    param.addFirst(o);
    o.addComponent<Sibling>();
    if (param.onShow) {
        o.setActive(true);
    }
    rt.frame(kFrame);
    rt.frame(kFrame);
    EXPECT_EQ(take(), param.expected);
}

// Turns the compile-time action into an ordinary function object, so that rows with different
// component types fit into one table.
template <InAwake Act>
std::function<void(GameObject&)> adding() {
    return [](GameObject& object) { object.addComponent<Acting<Act>>(); };
}

// In the DestroySelf rows "first" is never enabled, and the sweep of frame 1 frees it between the
// two updates of "second". In the DestroyObject rows "second" is freed without ever having been
// created. In ShowAddSibling the added sibling is created and enabled within the awake of "first",
// so a "second" pair precedes "first.onEnable"; the pair after it belongs to the sibling added by
// the test. Two siblings then give two starts, and two updates in each frame.
INSTANTIATE_TEST_SUITE_P(
    Runtime, AwakeActionTest,
    ::testing::Values(AwakeCase{"ShowDestroySelf",
                                true,
                                adding<InAwake::DestroySelf>(),
                                {"first.awake", "second.awake", "second.onEnable", "second.start", "second.update",
                                 "first.freed", "second.update"}},
                      AwakeCase{"AttachDestroySelf",
                                false,
                                adding<InAwake::DestroySelf>(),
                                {"first.awake", "second.awake", "second.onEnable", "second.start", "second.update",
                                 "first.freed", "second.update"}},
                      AwakeCase{"ShowDestroyObject",
                                true,
                                adding<InAwake::DestroyObject>(),
                                {"first.awake", "first.freed", "second.freed"}},
                      AwakeCase{"AttachDestroyObject",
                                false,
                                adding<InAwake::DestroyObject>(),
                                {"first.awake", "first.freed", "second.freed"}},
                      // Hidden during its awake: never enabled, so never disabled either.
                      AwakeCase{"ShowHideObject", true, adding<InAwake::HideObject>(), {"first.awake"}},
                      AwakeCase{"AttachHideObject", false, adding<InAwake::HideObject>(), {"first.awake"}},
                      // Something added during an awake is created and enabled exactly once.
                      AwakeCase{"ShowAddSibling",
                                true,
                                adding<InAwake::AddSibling>(),
                                {"first.awake", "second.awake", "second.onEnable", "first.onEnable", "second.awake",
                                 "second.onEnable", "first.start", "second.start", "second.start", "first.update",
                                 "second.update", "second.update", "first.update", "second.update", "second.update"}},
                      AwakeCase{"ShowAddChild",
                                true,
                                adding<InAwake::AddChild>(),
                                {"first.awake", "Kid.awake", "Kid.onEnable", "first.onEnable", "second.awake",
                                 "second.onEnable", "first.start", "second.start", "Kid.start", "first.update",
                                 "second.update", "Kid.update", "first.update", "second.update", "Kid.update"}}),
    [](const ::testing::TestParamInfo<AwakeCase>& row) { return std::string(row.param.label); });

TEST_F(RuntimeTest, ComponentHiddenInItsAwakeIsEnabledOnTheNextShow) {
    GameObject& o = hiddenRoot("O");
    o.addComponent<Acting<InAwake::HideObject>>();
    o.addComponent<Sibling>();
    o.setActive(true);
    // Not a repeat of the line above: the awake run by the first show hid the object again, before
    // either component was enabled. This show skips the awake that "first" has had, enables it,
    // and creates "second" for the first time.
    o.setActive(true);
    EXPECT_EQ(take(), (Calls{"first.awake", "first.onEnable", "second.awake", "second.onEnable"}));
}

TEST_F(RuntimeTest, DestroyedObjectGetsNoFurtherCalls) {
    GameObject& a = rt.createObject("A");
    auto& pa = a.addComponent<Probe>();
    GameObject& b = rt.createObject("B");
    b.addComponent<Probe>();
    b.addChild("BKid").addComponent<Probe>();
    // Runs during the starts of the frame, ahead of B in the walk, so neither B nor its child is
    // started. Both stay in memory until the sweep, which frees the child's component before the
    // parent's.
    pa.whenStart = [&](Probe&) { rt.destroy(b); };
    take();
    rt.frame(kFrame);
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"A.start", "A.update", "BKid.freed", "B.freed", "A.update"}));
}

TEST_F(RuntimeTest, AChildAddedToADestroyedObjectIsDestroyedWithIt) {
    GameObject& doomed = rt.createObject("Doomed");
    rt.destroy(doomed);
    // The parent is marked as destroyed but not yet freed, so adding to it still works. The new
    // child counts as destroyed from the beginning, which is why the weak reference to it is empty
    // even before the frame.
    GameObject& late = doomed.addChild("Late");
    late.addComponent<Probe>();
    Ref<GameObject> lateRef(&late);
    EXPECT_FALSE(lateRef);
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"Late.freed"})) << "never created, never enabled";
}

// ---- Hooks that change the tree while a walk is inside it ------------------------------------

// P{p} with children C1{c1} and C2{c2}, C2 with a child G{g}; then a root Q{q}.
// C1's start (frame 1) or update (frame 2) acts on the tree.
struct WalkCase {
    const char* label;
    bool inStart;
    // Receives the parent of the acting object and its later sibling, which covers a change above
    // the current position of the walk and one ahead of it.
    std::function<void(Runtime&, GameObject& p, GameObject& c2)> act;
    Calls expected;  // the calls of the frame it acts in
};

void PrintTo(const WalkCase& row, std::ostream* out) {
    *out << row.label;
}

class WalkChangeTest : public RuntimeTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkChangeTest, LaterCallsSeeTheTreeAsItIsNow) {
    const WalkCase& row = GetParam();
    GameObject& p = rt.createObject("P");
    p.addComponent<Probe>();
    GameObject& c1 = p.addChild("C1");
    auto& acting = c1.addComponent<Probe>();
    GameObject& c2 = p.addChild("C2");
    c2.addComponent<Probe>();
    c2.addChild("G").addComponent<Probe>();
    rt.createObject("Q").addComponent<Probe>();
    bool done = false;
    // Acts from C1, in the middle of the walk: P has had its call, C2 and G have not, and Q lies
    // outside the subtree.
    auto once = [&](Probe&) {
        if (!done) {
            done = true;
            row.act(rt, p, c2);
        }
    };
    if (row.inStart) {
        acting.whenStart = once;
    } else {
        // Uses up the starts, so that the expected list of an update case holds nothing but
        // updates and their consequences.
        rt.frame(kFrame);
        acting.whenUpdate = once;
    }
    take();
    rt.frame(kFrame);
    EXPECT_EQ(take(), row.expected);
}

// Hiding P from C1's start cancels the starts of C2 and G and also the updates of P and C1 in that
// same frame; Q goes on as usual. Hiding and showing P at once disables and enables the whole
// subtree, then the walk carries on with C2 and G and does not repeat P or C1. Destroying P brings
// no onDisable: the remaining calls are skipped, and the sweep frees children before the
// components of their parent, hence C1, G, C2, P.
INSTANTIATE_TEST_SUITE_P(
    Runtime, WalkChangeTest,
    ::testing::Values(
        WalkCase{"StartHidesTheParent",
                 true,
                 [](Runtime&, GameObject& p, GameObject&) { p.setActive(false); },
                 {"P.start", "C1.start", "P.onDisable", "C1.onDisable", "C2.onDisable", "G.onDisable", "Q.start",
                  "Q.update"}},
        WalkCase{
            "StartHidesALaterSibling",
            true,
            [](Runtime&, GameObject&, GameObject& c2) { c2.setActive(false); },
            {"P.start", "C1.start", "C2.onDisable", "G.onDisable", "Q.start", "P.update", "C1.update", "Q.update"}},
        WalkCase{"UpdateHidesTheParent",
                 false,
                 [](Runtime&, GameObject& p, GameObject&) { p.setActive(false); },
                 {"P.update", "C1.update", "P.onDisable", "C1.onDisable", "C2.onDisable", "G.onDisable", "Q.update"}},
        WalkCase{"UpdateHidesALaterSibling",
                 false,
                 [](Runtime&, GameObject&, GameObject& c2) { c2.setActive(false); },
                 {"P.update", "C1.update", "C2.onDisable", "G.onDisable", "Q.update"}},
        WalkCase{"UpdateHidesAndShowsTheParent",
                 false,
                 [](Runtime&, GameObject& p, GameObject&) {
                     p.setActive(false);
                     p.setActive(true);
                 },
                 {"P.update", "C1.update", "P.onDisable", "C1.onDisable", "C2.onDisable", "G.onDisable", "P.onEnable",
                  "C1.onEnable", "C2.onEnable", "G.onEnable", "C2.update", "G.update", "Q.update"}},
        WalkCase{"UpdateDestroysTheParent",
                 false,
                 [](Runtime& runtime, GameObject& p, GameObject&) { runtime.destroy(p); },
                 {"P.update", "C1.update", "Q.update", "C1.freed", "G.freed", "C2.freed", "P.freed"}}),
    [](const ::testing::TestParamInfo<WalkCase>& row) { return std::string(row.param.label); });

// The every-frame walk passes by objects with nothing to update; one that
// gains an updating component below them is walked into again.
TEST_F(RuntimeTest, AnUpdatingComponentAddedBelowQuietObjectsIsUpdatedOnceStarted) {
    GameObject& root = rt.createObject("R");
    root.addComponent<RectTransform>();
    GameObject& leaf = root.addChild("Mid").addChild("L");
    leaf.addComponent<Text>();
    // Two frames with only quiet components come first, so that the walk has had the chance to
    // pass this branch by before the probe arrives.
    rt.frame(kFrame);
    rt.frame(kFrame);

    auto& probe = leaf.addComponent<Probe>();
    rt.frame(kFrame);
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"L.awake", "L.onEnable", "L.start", "L.update", "L.update"}));

    // Takes the branch back to having nothing to update. The first frame after this frees the
    // probe, the second runs without it.
    rt.destroy(probe);
    rt.frame(kFrame);
    rt.frame(kFrame);
    root.setActive(false);
    // Setting the label after addComponent is early enough here, because the hidden root delays
    // the awake until it is shown again.
    leaf.addComponent<Probe>().label = "second";
    rt.frame(kFrame);
    root.setActive(true);
    rt.frame(kFrame);
    rt.frame(kFrame);
    EXPECT_EQ(take(),
              (Calls{"L.freed", "second.awake", "second.onEnable", "second.start", "second.update", "second.update"}));
}

// ---- Hiding stops routines ------------------------------------------------------------------

TEST_F(RuntimeTest, HidingStopsTheRoutinesOnAndBelowTheObject) {
    GameObject& parent = rt.createObject("P");
    GameObject& child = parent.addChild("C");
    GameObject& grandchild = child.addChild("G");
    GameObject& other = rt.createObject("Other");
    std::vector<Probe*> probes;
    for (GameObject* object : {&parent, &child, &grandchild, &other}) {
        probes.push_back(&object->addComponent<Probe>());
        // Start and update entries would only clutter the list; the ticks are what counts.
        probes.back()->quietFrames = true;
        probes.back()->startRoutine(probes.back()->tickEachFrame());
    }
    rt.frame(kFrame);
    take();

    parent.setActive(false);
    // The first three probes sit on the parent, the child and the grandchild. The fourth belongs
    // to the other root, and its routine must go on ticking.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rt.routines().countOf(*probes[i]), 0U) << probes[i]->name();
    }
    rt.frame(kFrame);
    parent.setActive(true);
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"P.onDisable", "C.onDisable", "G.onDisable", "Other.tick", "P.onEnable", "C.onEnable",
                             "G.onEnable", "Other.tick"}))
        << "routines do not come back when the object is shown again";
}

TEST_F(RuntimeTest, RoutineThatHidesItsObjectFinishesItsStep) {
    struct Hider : Probe {
        Routine hideMyself(GameObject& toHide) {
            co_await nextFrame();
            note("before hide");
            // Hides an ancestor from within a running routine. The step is not cut off: it goes on
            // to the next co_await, so "after hide" is journalled, and it is not resumed from
            // there.
            toHide.setActive(false);
            note("after hide");
            co_await nextFrame();
            note("never");
        }
    };
    GameObject& parent = rt.createObject("P");
    GameObject& child = parent.addChild("C");
    auto& hider = child.addComponent<Hider>();
    auto& sibling = child.addComponent<Probe>();
    hider.quietFrames = true;
    sibling.quietFrames = true;
    sibling.label = "sibling";
    hider.startRoutine(hider.hideMyself(parent));
    sibling.startRoutine(sibling.tickEachFrame());
    take();

    rt.frame(kFrame);
    // Showing the object again must not revive either routine; the two frames that follow would
    // bring "never" or a sibling tick if it did.
    parent.setActive(true);
    rt.frame(kFrame);
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"before hide", "C.onDisable", "sibling.onDisable", "after hide", "C.onEnable",
                             "sibling.onEnable"}));
    // Both routines must be gone from the runtime's list, not just be silent.
    EXPECT_EQ(rt.routines().count(), 0U);
}

// ---- Scene loads ------------------------------------------------------------------------------

// A single-instance component: its awake reports whether the previous instance
// is still reachable through its weak reference.
class Keeper : public Component {
public:
    // Static, so that a new instance can look at the one before it. The value also outlives a
    // test, which is why the fixture resets it together with the instance count.
    static inline Ref<Keeper> last;
    static inline int instances = 0;

    std::int32_t counter = 0;
    bool released = false;

    void awake() override {
        // Has to look at the weak reference before it is pointed at this instance, or each later
        // one would report itself as the living predecessor.
        note(std::string("Keeper.awake ") + (instances == 0 ? "first" : (last ? "previous alive" : "previous gone")));
        ++instances;
        last = this;
    }
    Routine waitForRelease() {
        // The condition reads a member through this, so the routine depends on its component
        // staying alive. Reporting the counter afterwards shows which state the survivor carried
        // over.
        co_await until([this] { return released; });
        note("Keeper released, counter=" + std::to_string(counter));
    }

    static TypeInfo describe() { return Describe<Keeper>("Keeper").field("counter", &Keeper::counter); }
};

class SceneLoadTest : public RuntimeTest {
protected:
    SceneLoadTest() {
        types.add(typeInfoOf<Keeper>());
        Keeper::last.reset();
        // With a count left over from an earlier test in the same process, the first Keeper would
        // report "previous gone" instead of "first".
        Keeper::instances = 0;
        useScenes({{"a", kSceneA}, {"b", kSceneB}});
    }
    ~SceneLoadTest() override { Keeper::last.reset(); }

    std::vector<std::string> rootNames() const {
        std::vector<std::string> names;
        for (const auto& root : rt.roots()) {
            names.push_back(root->name());
        }
        return names;
    }

    // Kept lies two levels down, to test a survivor that has to leave its parents. Its counter of
    // 1 differs from the default 0, so a value that was not applied would show.
    static constexpr const char* kSceneA = R"({"name": "a", "objects": [
        {"name": "Root", "components": [{"type": "Probe", "label": "rootA"}], "children": [
            {"name": "Holder", "children": [
                {"name": "Kept", "components": [{"type": "Keeper", "counter": 1}]}]}]},
        {"name": "Solo", "components": [{"type": "Probe", "label": "solo"}]}]})";
    static constexpr const char* kSceneB = R"({"name": "b", "objects": [
        {"name": "Fresh", "components": [{"type": "Probe", "label": "fresh"}, {"type": "Keeper"}]}]})";
};

TEST_F(SceneLoadTest, LoadHappensAtTheEndOfTheFrame) {
    // Only queues the load: until the frame has run there is no object and no scene name. Since
    // loading comes after the starts and updates, the journal then holds awake and onEnable calls
    // but no start. The entries already read "rootA", so fields are set before awake.
    rt.loadScene("a");
    EXPECT_EQ(rt.findObject("Root"), nullptr);
    EXPECT_EQ(rt.activeSceneName(), "");
    rt.frame(kFrame);
    EXPECT_EQ(rt.activeSceneName(), "a");
    ASSERT_NE(rt.findObject("Root/Holder/Kept"), nullptr);
    EXPECT_EQ(rt.findObject("Root/Holder/Kept")->getComponent<Keeper>()->counter, 1) << "fields are applied";
    EXPECT_EQ(take(), (Calls{"rootA.awake", "rootA.onEnable", "Keeper.awake first", "solo.awake", "solo.onEnable"}));
}

TEST_F(SceneLoadTest, ReloadDestroysTheOldSceneBeforeCreatingTheNewOne) {
    rt.loadScene("a");
    rt.frame(kFrame);
    // A lookup by name would find the new Root after the reload; only a weak reference can tell
    // that the old one is gone.
    Ref<Probe> oldRoot(rt.findObject("Root")->getComponent<Probe>());
    take();

    rt.reloadScene();
    rt.frame(kFrame);
    EXPECT_FALSE(oldRoot);
    ASSERT_NE(rt.findObject("Root"), nullptr);
    EXPECT_EQ(rt.roots().size(), 2U);
    EXPECT_EQ(take(),
              (Calls{"rootA.start", "solo.start", "rootA.update", "solo.update",  // the frame itself
                     "rootA.freed", "solo.freed",                                 // then the old scene goes
                     "rootA.awake", "rootA.onEnable", "Keeper.awake previous gone", "solo.awake", "solo.onEnable"}));
}

TEST_F(SceneLoadTest, MarkedObjectsSurviveWithTheirState) {
    rt.loadScene("a");
    rt.frame(kFrame);
    GameObject* kept = rt.findObject("Root/Holder/Kept");
    GameObject* solo = rt.findObject("Solo");
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(solo, nullptr);
    kept->markSurvivesLoads();
    solo->markSurvivesLoads();
    auto* keeper = kept->getComponent<Keeper>();
    // The scene text says 1, so a 7 after the load can only come from the original component.
    keeper->counter = 7;
    kept->setLocalPosition({1.0F, 2.0F, 3.0F});
    keeper->startRoutine(keeper->waitForRelease());
    Ref<GameObject> keptRef(kept);
    Ref<Probe> rootProbe(rt.findObject("Root")->getComponent<Probe>());
    take();

    rt.loadScene("b");
    rt.frame(kFrame);
    EXPECT_FALSE(rootProbe);
    // Must hold before the raw pointers are used again below; they would dangle if the object had
    // been freed.
    ASSERT_TRUE(keptRef);
    EXPECT_EQ(keptRef.get(), kept);
    EXPECT_EQ(kept->parent(), nullptr) << "a marked child moves to the root";
    EXPECT_EQ(rt.findObject("Kept"), kept);
    EXPECT_EQ(rt.findObject("Root"), nullptr);
    EXPECT_EQ(kept->localPosition().y, 2.0F);
    EXPECT_EQ(rt.findObject("Solo"), solo);
    // The three roots are Kept, Solo and Fresh.
    EXPECT_EQ(rootNames().size(), 3U);
    EXPECT_EQ(take(), (Calls{"rootA.start", "solo.start", "rootA.update", "solo.update", "rootA.freed", "fresh.awake",
                             "fresh.onEnable", "Keeper.awake previous alive"}));

    keeper->released = true;
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"fresh.start", "solo.update", "fresh.update", "Keeper released, counter=7"}))
        << "a survivor keeps its routines and is not created again";
}

TEST_F(SceneLoadTest, ASurvivorHiddenOnlyByItsOldParentIsCreatedAtTheRoot) {
    rt.loadScene("a");
    rt.frame(kFrame);
    GameObject& holder = *rt.findObject("Root/Holder");
    GameObject& late = holder.addChild("Late");
    late.addComponent<Probe>();
    late.markSurvivesLoads();
    // Turns off only the holder's flag. Late's own flag stays on, so Late becomes active as soon
    // as it no longer hangs below the holder.
    holder.setActive(false);
    late.addComponent<Sibling>();  // added while hidden: not created yet
    take();

    rt.loadScene("b");
    rt.frame(kFrame);
    EXPECT_EQ(late.parent(), nullptr);
    EXPECT_TRUE(late.activeInHierarchy());
    const Calls seen = take();
    // Looks for single entries instead of comparing the whole list, so the order relative to the
    // rest of the load is left open. The count of 1 means that the probe disabled with the holder
    // is enabled once by the move, not twice.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "second.awake"), seen.end()) << ::testing::PrintToString(seen);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Late.onEnable"), 1) << ::testing::PrintToString(seen);
}

TEST_F(SceneLoadTest, BrokenSceneKeepsTheRunningOneAndLogsOneError) {
    // The key "colour" is not accepted by the loader, so parsing fails and the load is dropped
    // before the running scene is touched.
    useScenes({{"a", kSceneA}, {"bad", R"({"name": "bad", "objects": [{"name": "X", "colour": 1}]})"}});
    rt.loadScene("a");
    rt.frame(kFrame);
    take();
    rt.loadScene("bad");
    rt.frame(kFrame);
    EXPECT_EQ(rt.activeSceneName(), "a");
    EXPECT_NE(rt.findObject("Root"), nullptr);
    ASSERT_EQ(errors.size(), 1U);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // source name, object, then key.
    EXPECT_EQ(errors[0].rfind("test.json: X: colour: ", 0), 0U) << errors[0];
}

// ---- findFirst / findAll ----------------------------------------------------------------------

class Marker : public Component {
public:
    int id = 0;
};

TEST_F(RuntimeTest, FindVisitsLiveObjectsInTreeOrderIncludingHiddenOnes) {
    GameObject& gone = rt.createObject("Gone");
    // The ids 99 and 98 mark components that are destroyed before the search; neither may turn up
    // in a result.
    gone.addComponent<Marker>().id = 99;
    GameObject& hidden = rt.createObject("Hidden");
    hidden.setActive(false);
    hidden.addChild("Inner").addComponent<Marker>().id = 1;
    GameObject& shown = rt.createObject("Shown");
    auto& removed = shown.addComponent<Marker>();
    removed.id = 98;
    shown.addComponent<Marker>().id = 2;
    shown.addChild("Deep").addComponent<Marker>().id = 3;
    rt.createObject("Last").addComponent<Marker>().id = 4;
    rt.destroy(gone);
    rt.destroy(removed);

    auto ids = [&] {
        std::vector<int> found;
        for (Component* component : rt.findAll(typeInfoOf<Marker>())) {
            // The cast relies on findAll returning only components of the type it was asked for.
            found.push_back(static_cast<Marker*>(component)->id);
        }
        return found;
    };
    ASSERT_NE(rt.findFirst<Marker>(), nullptr);
    EXPECT_EQ(rt.findFirst<Marker>()->id, 1);
    // Tree order puts the hidden object's child first, then the component of Shown before that of
    // its child Deep, then Last.
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));

    rt.destroy(hidden);
    EXPECT_EQ(rt.findFirst<Marker>()->id, 2) << "skipped at once, before the sweep";
    rt.frame(kFrame);
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(rt.findFirst<Probe>(), nullptr);
}

}  // namespace
}  // namespace quibbix
