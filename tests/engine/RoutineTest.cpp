/*
 * Checks the coroutine routines that components run: when a wait ends, in which order routines
 * resume, how they are stopped and how long the runtime may idle. Routines, update hooks and
 * sentinels write lines into one journal, and a test compares the lines taken since the last look
 * with the exact expected order. Within a frame, updates run before routines are resumed, and many
 * expectations rest on that. Parameterized suites cover wait lengths and the ways a routine can be
 * ended, from outside, from its own step or from the condition it waits on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Routine.h"
#include "engine/Runtime.h"
#include "engine/widgets/Widgets.h"
#include "support/EngineFixture.h"

namespace quibbix {
namespace {

using Calls = std::vector<std::string>;
using test::kFrame;

// Writes a line when the routine frame that holds it is destroyed.
struct Sentinel {
    Calls* journal;
    std::string line;
    Sentinel(Calls* target, std::string text) : journal(target), line(std::move(text)) {}
    // A copy would write the line a second time on its destruction, and the tests count on one
    // line per routine frame.
    Sentinel(const Sentinel&) = delete;
    Sentinel& operator=(const Sentinel&) = delete;
    ~Sentinel() { journal->push_back(line); }
};

// A component whose routines and update hook are driven by the tests. The journal must be set
// before a routine that writes to it is started, because note() and Sentinel use the pointer
// unchecked.
class Host : public Component {
public:
    Calls* journal = nullptr;
    std::string tag;
    // May stay empty. Calling an empty std::function throws, which is why update() tests it first.
    std::function<void()> onUpdate;

    void update() override {
        if (onUpdate) {
            onUpdate();
        }
    }
    void note(const std::string& line) { journal->push_back(line); }

    Routine twoSteps() {
        // As a local of the coroutine it is destroyed when the body ends or when the suspended
        // frame is dropped, so "cleaned" marks both.
        Sentinel cleanup(journal, "cleaned");
        note("step 1");
        co_await nextFrame();
        note("step 2");
    }
    // Waits before it writes, so the first step inside startRoutine leaves no line and a count of
    // 3 gives one line in each of the next three frames.
    Routine ticks(int count) {
        for (int i = 0; i < count; ++i) {
            co_await nextFrame();
            note(tag);
        }
    }
    // The line is taken by value so that it lives in the coroutine frame. A reference to the
    // caller's temporary would dangle after the first wait.
    Routine forever(std::string line) {
        Sentinel cleanup(journal, line + " cleaned");
        for (;;) {
            co_await nextFrame();
            note(line);
        }
    }
};

class RoutineTest : public test::RuntimeFixture {
protected:
    // Every host made here writes to the fixture's one journal, which makes the order of lines
    // between different components comparable.
    Host& host(GameObject& object, std::string tag) {
        Host& added = object.addComponent<Host>();
        added.journal = &calls;
        added.tag = std::move(tag);
        return added;
    }
    Host& host(const std::string& name) { return host(rt.createObject(name), name); }
};

TEST_F(RoutineTest, FirstStepRunsInsideStartRoutine) {
    Host& h = host("H");
    h.startRoutine(h.twoSteps());
    EXPECT_EQ(take(), (Calls{"step 1"}));
    // The routine is suspended at its first wait, so it counts as running although startRoutine
    // has returned.
    EXPECT_EQ(rt.routines().countOf(h), 1U);

    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"step 2", "cleaned"})) << "a finished routine's frame is released";
    EXPECT_EQ(rt.routines().count(), 0U);
}

TEST_F(RoutineTest, NoRoutineStartsOnAHiddenObject) {
    GameObject& parent = rt.createObject("Parent");
    GameObject& child = parent.addChild("Child");
    Host& h = host(child, "H");
    // The child's own flag is not touched: being hidden through a parent is enough for a refusal.
    parent.setActive(false);
    h.startRoutine(h.twoSteps());
    EXPECT_TRUE(take().empty()) << "refused: not even its first step runs";
    EXPECT_EQ(rt.routines().count(), 0U);
    // Showing the object again must not revive the refused routine, as it was dropped and not
    // queued. The sentinel line is missing too, because the body was never entered.
    parent.setActive(true);
    frames(2);
    EXPECT_TRUE(take().empty());
}

// ---- When a wait ends --------------------------------------------------------------------

enum class BeganIn { BeforeFrames, Update, RoutineStep };

// One wait and the frames it should take. The count is a difference of frame numbers, so a wait
// begun in frame 4 and ended in frame 5 gives 1.
struct WaitCase {
    const char* label;
    std::function<WaitSeconds()> seconds;  // empty: wait for the next frame
    BeganIn beganIn;
    std::vector<double> frameTimes;  // used in turn, over and over
    int warmUpFrames;                // frames before the wait begins
    std::uint64_t expectedFrames;    // from the frame the wait began in to the one it ended in
};

void PrintTo(const WaitCase& row, std::ostream* out) {
    *out << row.label;
}

class WaitTest : public RoutineTest, public ::testing::WithParamInterface<WaitCase> {
protected:
    struct Timing {
        std::uint64_t began = 0;
        // Zero means the wait has not ended. That works because frame numbers start at 1, and a
        // wait never ends before the next frame.
        std::uint64_t ended = 0;
    };
    // The routine records the frame its wait began in and the one it resumed in.
    static Routine timed(Runtime& runtime, Timing& timing, bool stepFirst, std::function<WaitSeconds()> wait) {
        // One extra frame first makes the measured wait begin while routines are being resumed,
        // instead of inside startRoutine.
        if (stepFirst) {
            co_await nextFrame();
        }
        timing.began = runtime.frameCount();
        if (wait) {
            co_await wait();
        } else {
            co_await nextFrame();
        }
        timing.ended = runtime.frameCount();
    }
};

TEST_P(WaitTest, EndsOnTheExpectedFrame) {
    const WaitCase& row = GetParam();
    Host& h = host("H");
    Timing timing;
    std::size_t next = 0;
    // Warm-up and measured frames draw from the same cycle of times, so after an odd number of
    // warm-up frames a two-entry list would go on with its second entry.
    auto frameTime = [&] { return row.frameTimes[next++ % row.frameTimes.size()]; };
    for (int i = 0; i < row.warmUpFrames; ++i) {
        rt.frame(frameTime());
    }
    bool started = false;
    auto begin = [&] {
        // The update hook fires in each frame, but the wait must begin just once.
        if (!started) {
            started = true;
            h.startRoutine(timed(rt, timing, row.beganIn == BeganIn::RoutineStep, row.seconds));
        }
    };
    if (row.beganIn == BeganIn::Update) {
        h.onUpdate = begin;
    } else {
        begin();
    }
    // The limit turns a wait that never ends into a failure instead of a hang.
    for (int i = 0; i < 100000 && timing.ended == 0; ++i) {
        rt.frame(frameTime());
    }
    ASSERT_NE(timing.ended, 0U) << "never resumed";
    EXPECT_EQ(timing.ended - timing.began, row.expectedFrames);
}

WaitSeconds secondsOf(double duration) {
    return seconds(duration);
}

INSTANTIATE_TEST_SUITE_P(
    Routine, WaitTest,
    ::testing::Values(
        WaitCase{"Point4At60", [] { return secondsOf(0.4); }, BeganIn::BeforeFrames, {kFrame}, 0, 24},
        WaitCase{"Point4At60InUpdate", [] { return secondsOf(0.4); }, BeganIn::Update, {kFrame}, 0, 24},
        WaitCase{"Point4At60InRoutineStep", [] { return secondsOf(0.4); }, BeganIn::RoutineStep, {kFrame}, 0, 24},
        WaitCase{"Point4At60AfterAnHour", [] { return secondsOf(0.4); }, BeganIn::Update, {kFrame}, 216000, 24},
        WaitCase{"Point4At30", [] { return secondsOf(0.4); }, BeganIn::BeforeFrames, {1.0 / 30.0}, 0, 12},
        WaitCase{"Point1At50", [] { return secondsOf(0.1); }, BeganIn::Update, {1.0 / 50.0}, 7, 5},
        WaitCase{"JustOverAFrameTakesTwo", [] { return secondsOf(0.41); }, BeganIn::BeforeFrames, {kFrame}, 0, 25},
        WaitCase{"OneFrameLong", [] { return secondsOf(kFrame); }, BeganIn::Update, {kFrame}, 3, 1},
        WaitCase{"ZeroStillWaitsAFrame", [] { return secondsOf(0.0); }, BeganIn::Update, {kFrame}, 0, 1},
        WaitCase{"ZeroInRoutineStep", [] { return secondsOf(0.0); }, BeganIn::RoutineStep, {kFrame}, 0, 1},
        WaitCase{"UnevenFrames", [] { return secondsOf(0.4); }, BeganIn::BeforeFrames, {0.1, 0.25, 0.05, 1.0}, 0, 3},
        WaitCase{"OneLongFrameCoversIt", [] { return secondsOf(2.0); }, BeganIn::Update, {5.0}, 0, 1},
        WaitCase{"NextFrame", nullptr, BeganIn::BeforeFrames, {kFrame}, 0, 1},
        WaitCase{"NextFrameInUpdate", nullptr, BeganIn::Update, {kFrame}, 4, 1},
        WaitCase{"NextFrameInRoutineStep", nullptr, BeganIn::RoutineStep, {kFrame}, 0, 1}),
    [](const ::testing::TestParamInfo<WaitCase>& row) { return std::string(row.param.label); });

TEST_F(RoutineTest, UntilIsTestedOncePerFrameStartingWithTheNextOne) {
    Host& h = host("H");
    std::vector<std::uint64_t> tested;
    bool ready = false;
    // A static function with parameters keeps what it needs in the coroutine frame. A capturing
    // lambda as coroutine would read its captures through the lambda object, which may be gone
    // when the routine resumes.
    struct Waiter {
        static Routine run(Runtime& runtime, Host& self, std::vector<std::uint64_t>& log, bool& flag) {
            co_await until([&] {
                log.push_back(runtime.frameCount());
                return flag;
            });
            self.note("resumed at " + std::to_string(runtime.frameCount()));
        }
    };
    frames(2);
    // Frame 3 starts the routine from an update, and although routines are resumed later in that
    // frame, the condition is first tested in frame 4. In frame 6 the update sets the flag before
    // the test, so the wait ends in that same frame.
    h.onUpdate = [&] {
        if (rt.frameCount() == 3) {
            h.startRoutine(Waiter::run(rt, h, tested, ready));
        }
        ready = rt.frameCount() == 6;
    };
    // Runs frames 3 to 8. The flag is false again from frame 7 on, and the finished wait is not
    // tested any more.
    frames(6);
    EXPECT_EQ(tested, (std::vector<std::uint64_t>{4, 5, 6}));
    EXPECT_EQ(take(), (Calls{"resumed at 6"}));
}

TEST_F(RoutineTest, UntilThatAlreadyHoldsStillWaitsForTheNextFrame) {
    Host& h = host("H");
    std::vector<std::uint64_t> tested;
    bool ready = true;
    struct Waiter {
        static Routine run(Runtime& runtime, Host& self, std::vector<std::uint64_t>& log, bool& flag) {
            co_await until([&] {
                log.push_back(runtime.frameCount());
                return flag;
            });
            self.note("resumed");
        }
    };
    h.startRoutine(Waiter::run(rt, h, tested, ready));
    // Starting the routine must not test the condition, even though it would hold.
    EXPECT_TRUE(tested.empty());
    EXPECT_TRUE(take().empty());
    frames(3);
    // One test in frame 1 is enough, so the two frames after it add nothing.
    EXPECT_EQ(tested, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(take(), (Calls{"resumed"}));
}

TEST_F(RoutineTest, WaitingRoutinesStayAliveThroughSteadyFrames) {
    Host& h = host("H");
    bool release = false;
    struct Waits {
        static Routine long_(Host& self) {
            co_await seconds(10.0);
            self.note("ten seconds");
        }
        // The flag comes in by reference so that the test's later change is seen. A copy would
        // stay false for good.
        static Routine gated(Host& self, const bool& open) {
            co_await until([&] { return open; });
            self.note("gate opened");
        }
    };
    h.startRoutine(Waits::long_(h));
    h.startRoutine(Waits::gated(h, release));
    h.startRoutine(h.ticks(1000000));
    // 599 frames at 60 a second are just short of ten seconds, so all three routines must still be
    // waiting after each of them.
    for (int i = 0; i < 599; ++i) {
        rt.frame(kFrame);
        ASSERT_EQ(rt.routines().countOf(h), 3U) << "frame " << rt.frameCount();
    }
    // Frame 600 completes the ten seconds. The gate opens after it, so that condition holds in
    // frame 601, by which time the ticking routine has written 601 lines and is the one left.
    rt.frame(kFrame);
    release = true;
    rt.frame(kFrame);
    Calls lines = take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ten seconds"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "gate opened"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "H"), 601);
    EXPECT_EQ(rt.routines().countOf(h), 1U);
}

// ---- Order ----------------------------------------------------------------------------------

TEST_F(RoutineTest, ResumeInStartOrderAndLateStartsWaitForTheNextFrame) {
    // The hosts are created as X, Y, Z but their routines start as Z, X, Y, so the expected order
    // cannot come from the order of creation.
    Host& x = host("X");
    Host& y = host("Y");
    Host& z = host("Z");
    Host& w = host("W");
    struct Starter {
        static Routine run(Host& self, Host& other) {
            co_await nextFrame();
            self.note("Y starts W");
            other.startRoutine(other.forever("W"));
            // This second wait ends in frame 2, after which the routine is done, so the third
            // frame has no line from Y.
            co_await nextFrame();
            self.note("Y");
        }
    };
    z.startRoutine(z.ticks(3));
    x.startRoutine(x.ticks(3));
    y.startRoutine(Starter::run(y, w));
    frames(3);
    EXPECT_EQ(take(), (Calls{"Z", "X", "Y starts W",  // W's first step only waits
                             "Z", "X", "Y", "W",      // W goes after the ones started before it
                             "Z", "X", "W"}));
}

// ---- Stopping -------------------------------------------------------------------------------

TEST_F(RoutineTest, StopAllFromOutsideDropsOnlyThatComponentsRoutines) {
    Host& a = host("A");
    Host& b = host("B");
    a.startRoutine(a.forever("a1"));
    a.startRoutine(a.forever("a2"));
    b.startRoutine(b.forever("b"));
    rt.frame(kFrame);
    EXPECT_EQ(take(), (Calls{"a1", "a2", "b"}));

    // No frame runs between the stop and the look at the journal, so the sentinels must have been
    // destroyed within the call itself.
    a.stopAllRoutines();
    EXPECT_EQ(take(), (Calls{"a1 cleaned", "a2 cleaned"})) << "frames are released at once";
    EXPECT_EQ(rt.routines().countOf(a), 0U);
    frames(2);
    EXPECT_EQ(take(), (Calls{"b", "b"}));
}

TEST_F(RoutineTest, StopAllFromInsideFinishesTheStepAndDropsTheComponentsOthers) {
    Host& a = host("A");
    Host& other = host("Other");
    struct Stopper {
        static Routine run(Host& self) {
            Sentinel cleanup(self.journal, "stopper cleaned");
            co_await nextFrame();
            self.note("before stop");
            // The caller's own frame cannot be freed while it is executing. The other two are
            // dropped inside this call, and this routine runs on to its next wait and is dropped
            // there.
            self.stopAllRoutines();
            self.note("after stop");
            co_await nextFrame();
            self.note("never");
        }
    };
    a.startRoutine(a.forever("early"));
    a.startRoutine(Stopper::run(a));
    a.startRoutine(a.forever("late"));
    other.startRoutine(other.forever("other"));
    frames(3);
    // The routine called late never writes its own line, because it is stopped in frame 1 before
    // its turn comes.
    EXPECT_EQ(take(), (Calls{"early", "before stop", "early cleaned", "late cleaned", "after stop", "stopper cleaned",
                             "other", "other", "other"}));
}

// Each way a component's routines end, done between frames or from inside one
// of its own routines.
struct EndCase {
    const char* label;
    std::function<void(Runtime&, Host&)> end;
};

void PrintTo(const EndCase& row, std::ostream* out) {
    *out << row.label;
}

// The bool in the tuple chooses whether the end comes from the routine's own step or from the test
// between two frames.
class RoutineEndTest : public RoutineTest, public ::testing::WithParamInterface<std::tuple<EndCase, bool>> {
protected:
    struct Victim {
        // The end case is held by reference. It belongs to the test parameter, which outlives the
        // routine.
        static Routine run(Host& self, Runtime& runtime, const EndCase& how, bool fromInside) {
            Sentinel cleanup(self.journal, "cleaned");
            for (;;) {
                co_await nextFrame();
                self.note("tick");
                if (fromInside) {
                    how.end(runtime, self);
                    // This still uses the component after it may have been destroyed, so the
                    // object has to stay in memory until the step is over.
                    self.note("rest of the step");
                }
            }
        }
    };
};

TEST_P(RoutineEndTest, EndedRoutineNeverResumes) {
    const auto& [how, fromInside] = GetParam();
    GameObject& parent = rt.createObject("Parent");
    Host& victim = host(parent.addChild("Child"), "victim");
    Host& bystander = host("Bystander");
    victim.startRoutine(Victim::run(victim, rt, how, fromInside));
    bystander.startRoutine(bystander.ticks(1000));

    rt.frame(kFrame);
    // The victim has ticked once by now and is suspended in its next wait.
    if (!fromInside) {
        how.end(rt, victim);
    }
    frames(3);
    Calls lines = take();
    // The bystander writes in each frame, and removing its lines leaves the victim's alone to
    // compare.
    std::erase(lines, "Bystander");
    // Exactly one tick is expected although four frames have run: an ended routine gets no further
    // step, and its frame is released in both variants.
    EXPECT_EQ(lines, fromInside ? (Calls{"tick", "rest of the step", "cleaned"}) : (Calls{"tick", "cleaned"}));
    EXPECT_EQ(rt.routines().count(), 1U) << "the bystander's routine is untouched";
}

// The cases that go through parent() need a host on a child object, as it is dereferenced
// unchecked. Both suites below put their victim on one.
const auto kEndCases =
    ::testing::Values(EndCase{"StopAll", [](Runtime&, Host& h) { h.stopAllRoutines(); }},
                      EndCase{"HideObject", [](Runtime&, Host& h) { h.gameObject().setActive(false); }},
                      EndCase{"HideParent", [](Runtime&, Host& h) { h.gameObject().parent()->setActive(false); }},
                      EndCase{"DestroyComponent", [](Runtime& r, Host& h) { r.destroy(h); }},
                      EndCase{"DestroyObject", [](Runtime& r, Host& h) { r.destroy(h.gameObject()); }},
                      EndCase{"DestroyParent", [](Runtime& r, Host& h) { r.destroy(*h.gameObject().parent()); }});

// Six ways times two variants give twelve tests, with names such as HideParentFromInside.
INSTANTIATE_TEST_SUITE_P(Routine, RoutineEndTest, ::testing::Combine(kEndCases, ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<EndCase, bool>>& row) {
                             return std::string(std::get<0>(row.param).label) +
                                    (std::get<1>(row.param) ? "FromInside" : "FromOutside");
                         });

// The same ends, done by the condition a routine waits on while it is tested,
// whether the condition then holds or not.
class RoutineEndInConditionTest : public RoutineTest, public ::testing::WithParamInterface<std::tuple<EndCase, bool>> {
protected:
    static Routine waitOn(Host& self, Runtime& runtime, const EndCase& how, bool holds) {
        Sentinel cleanup(self.journal, "cleaned");
        // The lambda still reads holds after the end has been carried out, so the routine's frame
        // may not be freed until the condition has returned.
        co_await until([&self, &runtime, &how, holds] {
            self.note("tested");
            how.end(runtime, self);
            return holds;
        });
        // No expected list contains this line, so a routine resumed after its end is caught even
        // when the condition returned true.
        self.note("resumed");
    }
};

TEST_P(RoutineEndInConditionTest, StopsTheRoutineWithoutResumingIt) {
    const auto& [how, holds] = GetParam();
    GameObject& parent = rt.createObject("Parent");
    Host& victim = host(parent.addChild("Child"), "victim");
    Host& before = host("Before");
    // One routine is started before the victim and one after it, to show that removing an entry in
    // the middle of the pass neither skips nor repeats its neighbours.
    before.startRoutine(before.ticks(1000));
    victim.startRoutine(waitOn(victim, rt, how, holds));
    Host& after = host("After");
    after.startRoutine(after.ticks(1000));

    frames(3);
    // In frame 1 the victim is tested once and released before After gets its turn. The two later
    // frames contain the neighbours alone.
    EXPECT_EQ(take(), (Calls{"Before", "tested", "cleaned", "After", "Before", "After", "Before", "After"}));
    EXPECT_EQ(rt.routines().count(), 2U) << "the routines around it run on";
}

INSTANTIATE_TEST_SUITE_P(Routine, RoutineEndInConditionTest, ::testing::Combine(kEndCases, ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<EndCase, bool>>& row) {
                             return std::string(std::get<0>(row.param).label) +
                                    (std::get<1>(row.param) ? "ThenHolds" : "ThenFails");
                         });

TEST_F(RoutineTest, DestroyedComponentStartsNoRoutine) {
    Host& h = host("H");
    // No frame has run since the destroy, so h can still be called, but it must refuse the
    // routine.
    rt.destroy(h);
    h.startRoutine(h.twoSteps());
    EXPECT_TRUE(take().empty()) << "its first step never runs";
    EXPECT_EQ(rt.routines().count(), 0U);
}

// ---- How long a front end may sleep ------------------------------------------------------

TEST_F(RoutineTest, IdleSecondsIsTheTimeToTheEarliestTimedWaitAndZeroWhileAFrameHasWork) {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    Host& h = host("H");
    frames(1);
    // The host does have an update, so the infinite answer also shows that updates alone do not
    // ask for a frame.
    EXPECT_EQ(rt.idleSeconds(), kNever) << "nothing scheduled";
    struct Waits {
        static Routine after(Host& self, double seconds, std::string line) {
            co_await seconds_(seconds);
            self.note(line);
        }
        // Inside after() the parameter named seconds hides the function of that name, so the call
        // goes through this helper, whose parameter is named differently.
        static WaitSeconds seconds_(double s) { return seconds(s); }
    };
    h.startRoutine(Waits::after(h, 2.0, "two"));
    h.startRoutine(Waits::after(h, 5.0, "five"));
    // The nearer of the two waits decides: 2.0, not 5.0.
    EXPECT_DOUBLE_EQ(rt.idleSeconds(), 2.0);
    frames(1, 0.5);
    EXPECT_NEAR(rt.idleSeconds(), 1.5, 1e-5);
    // One frame as long as the sleep ends the wait, as the many short frames
    // it stands for would have.
    frames(1, rt.idleSeconds());
    EXPECT_EQ(take(), (Calls{"two"}));
    // The clock has moved by 0.5 + 1.5 = 2.0, which leaves 3.0 of the five seconds.
    EXPECT_NEAR(rt.idleSeconds(), 3.0, 1e-5);

    // Each of these makes the next frame matter whenever it comes.
    const std::vector<std::pair<const char*, std::function<void()>>> busy{
        {"a routine waiting a frame", [&] { h.startRoutine(h.twoSteps()); }},
        {"a routine waiting for a condition",
         [&] {
             struct Gate {
                 // Even a condition that already holds has to wait for the next frame's test, so
                 // the idle time must be zero until then.
                 static Routine wait(Host&) { co_await until([] { return true; }); }
             };
             h.startRoutine(Gate::wait(h));
         }},
        {"a tween", [&] { rt.startTween(h.gameObject(), TweenProperty::ScaleX, 2.0F, 0.3F); }},
        {"queued input", [&] { rt.queueInput([] {}); }},
        {"a key held", [&] { rt.setKeyHeld("space", true); }},
        {"a scene load", [&] { rt.loadScene("Elsewhere"); }},
        {"a destroy", [&] { rt.destroy(rt.createObject("Doomed")); }},
    };
    for (const auto& [what, begin] : busy) {
        SCOPED_TRACE(what);
        begin();
        // Asked with no frame in between, so the work must count from the moment it is begun.
        EXPECT_EQ(rt.idleSeconds(), 0.0);
        // A key left held would keep the idle time at zero for good. For the other entries this
        // changes nothing.
        rt.setKeyHeld("space", false);
        // The twenty frames have to outlast whatever the entry began, the tween included, or the
        // check below would still find work.
        frames(20);
        take();
        EXPECT_GT(rt.idleSeconds(), 0.0) << "idle again once it is done";
    }
}

// A change made after the updates ran (by a routine) is seen by the next
// frame's updates: that frame matters, when there are updates to run. A
// condition only input makes true holds no frame: input wakes the window.
TEST_F(RoutineTest, IdleSecondsKeepsTheFrameThatUpdatesSeeAChangeInAndNoneForAnInputCondition) {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    // Has no update of its own, so the runtime below has updates to run just when a Host is added
    // to it.
    struct Quiet : Component {
        static Routine growLater(Quiet& self) {
            co_await seconds(1.0);
            self.gameObject().setLocalScale(Vec3{2.0F, 2.0F, 1.0F});
            co_await seconds(1.0);
        }
        static Routine waitForInput(Quiet&, const bool& arrived) {
            co_await untilInput([&arrived] { return arrived; });
        }
    };
    for (const bool withUpdates : {false, true}) {
        SCOPED_TRACE(withUpdates ? "an update runs each frame" : "no updates");
        // A fresh runtime per pass keeps updates and routines from the other pass out of the
        // answer.
        Runtime fresh{types, log};
        Quiet& quiet = fresh.createObject("Q").addComponent<Quiet>();
        if (withUpdates) {
            fresh.createObject("U").addComponent<Host>().journal = &calls;
        }
        quiet.startRoutine(Quiet::growLater(quiet));
        fresh.frame(kFrame);
        EXPECT_NEAR(fresh.idleSeconds(), 1.0 - kFrame, 1e-6);
        // One long frame ends the first wait. The routine then changes the scale after that
        // frame's updates have run, and begins its second wait of one second.
        fresh.frame(fresh.idleSeconds());
        EXPECT_EQ(quiet.gameObject().localScale().x, 2.0F);
        if (withUpdates) {
            EXPECT_EQ(fresh.idleSeconds(), 0.0) << "the next frame's updates see the new scale";
            fresh.frame(kFrame);
        }
        // With updates, the extra frame has already used up kFrame of the second wait. Without
        // them no frame was run, and the full second is left.
        EXPECT_NEAR(fresh.idleSeconds(), withUpdates ? 1.0 - kFrame : 1.0, 1e-6);
    }

    Runtime fresh{types, log};
    Quiet& quiet = fresh.createObject("Q").addComponent<Quiet>();
    bool arrived = false;
    quiet.startRoutine(Quiet::waitForInput(quiet, arrived));
    fresh.frame(kFrame);
    // A wait made with until() would give zero here. This kind of condition is left out of the
    // idle time, so a sleeper depends on input to be woken.
    EXPECT_EQ(fresh.idleSeconds(), kNever);
    fresh.queueInput([&arrived] { arrived = true; });
    EXPECT_EQ(fresh.idleSeconds(), 0.0);
    // The queued input has to run before the condition is tested in this frame, or the routine
    // would still be counted below.
    fresh.frame(kFrame);
    EXPECT_EQ(fresh.routines().count(), 0U) << "the wait ended in the frame the input came in";
}

}  // namespace
}  // namespace quibbix
