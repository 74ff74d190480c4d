/*
 * Each test first lets a scene settle until nextWorkAt reports nothing, then adds one kind of work
 * and compares the reported time with the Runtime's clock. Work that needs the very next frame is
 * due at zero, a timed wait at its end, and a scene without work at infinity. The last two tests
 * run frames to show that the reported times are enough to go by.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Routine.h"
#include "engine/Runtime.h"
#include "support/EngineFixture.h"

// When the next frame has work: a front end that sleeps until then (the web
// page) must wake in time for everything that would have happened.

namespace quibbix {
namespace {

using test::kFrame;
constexpr double kNever = std::numeric_limits<double>::infinity();

// Its routines cover the three kinds of wait, on time, on the next frame and on a condition. Each
// writes to journal without a check once its wait is over, so the pointer must be set before one
// resumes.
class Waiter : public Component {
public:
    std::vector<std::string>* journal = nullptr;

    // The line is taken by value because the routine outlives the call that made it; a reference
    // to a temporary would dangle by the time the wait ends.
    Routine after(double duration, std::string line) {
        co_await seconds(duration);
        journal->push_back(line);
    }
    Routine nextOne() {
        co_await nextFrame();
        journal->push_back("next");
    }
    // Takes a pointer so that every test of the condition reads the current value. What it points
    // to must outlive the routine.
    Routine whenTold(const bool* told) {
        co_await until([told] { return *told; });
        journal->push_back("told");
    }
};

class NextWorkTest : public test::RuntimeFixture {
protected:
    Waiter& settledWaiter() {
        GameObject& object = rt.createObject("W");
        Waiter& waiter = object.addComponent<Waiter>();
        waiter.journal = &calls;
        // The first enable and start are work of their own.
        frames(2);
        return waiter;
    }
};

struct NextWorkCase {
    const char* label;
    std::function<void(NextWorkTest&, Runtime&, Waiter&)> arrange;
    // Seconds from now; kNever for nothing.
    double due;
};

std::ostream& operator<<(std::ostream& out, const NextWorkCase& c) {
    return out << c.label;
}

// At namespace scope it outlives the routines that point to it. Nothing sets it to true, so that
// wait stays open for its whole test.
bool told = false;

class NextWorkCases : public NextWorkTest, public ::testing::WithParamInterface<NextWorkCase> {};

TEST_P(NextWorkCases, ReportsTheEarliestFrameWithWork) {
    Waiter& waiter = settledWaiter();
    EXPECT_EQ(rt.nextWorkAt(), kNever) << "a settled scene with nothing waiting";
    GetParam().arrange(*this, rt, waiter);
    // Infinity minus a finite time is still infinity, so kNever survives the subtraction.
    const double due = rt.nextWorkAt() - rt.time();
    // Compared apart from the rest: the difference of two infinities is not a number, and
    // EXPECT_NEAR would fail on it.
    if (GetParam().due == kNever) {
        EXPECT_EQ(due, kNever);
    } else {
        // Timed waits end a hair early, as the scheduler rounds.
        EXPECT_NEAR(due, GetParam().due, 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Waits, NextWorkCases,
    ::testing::Values(
        NextWorkCase{"nothing", [](NextWorkTest&, Runtime&, Waiter&) {}, kNever},
        NextWorkCase{"one timed wait", [](NextWorkTest&, Runtime&, Waiter& w) { w.startRoutine(w.after(2.0, "a")); },
                     2.0},
        NextWorkCase{"the shorter of two",
                     [](NextWorkTest&, Runtime&, Waiter& w) {
                         w.startRoutine(w.after(3.0, "a"));
                         w.startRoutine(w.after(0.5, "b"));
                     },
                     0.5},
        NextWorkCase{"a frame wait", [](NextWorkTest&, Runtime&, Waiter& w) { w.startRoutine(w.nextOne()); }, 0.0},
        NextWorkCase{"a condition, tested every frame",
                     [](NextWorkTest&, Runtime&, Waiter& w) { w.startRoutine(w.whenTold(&told)); }, 0.0},
        NextWorkCase{"a running tween",
                     [](NextWorkTest&, Runtime& rt, Waiter& w) {
                         rt.startTween(w.gameObject(), TweenProperty::ScaleX, 2.0F, 1.0F);
                     },
                     0.0},
        NextWorkCase{"queued input", [](NextWorkTest&, Runtime& rt, Waiter&) { rt.queueInput([] {}); }, 0.0},
        NextWorkCase{"a new component's start",
                     [](NextWorkTest&, Runtime& rt, Waiter&) { rt.createObject("New").addComponent<Waiter>(); }, 0.0}),
    [](const ::testing::TestParamInfo<NextWorkCase>& param) {
        // gtest accepts only letters, digits and underscores in a test name, so the rest is
        // dropped: "a frame wait" becomes "aframewait". Labels must still differ after that.
        std::string name;
        for (const char* c = param.param.label; *c != '\0'; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c)) != 0) {
                name += *c;
            }
        }
        return name;
    });

TEST_F(NextWorkTest, OneFrameThatReachesTheDueTimeEndsTheWaitAsFrameByFrameWould) {
    Waiter& waiter = settledWaiter();
    waiter.startRoutine(waiter.after(1.0, "woke"));
    const double due = rt.nextWorkAt() - rt.time();
    // Sleeping up to a frame short of it wakes nothing.
    rt.frame(due - kFrame);
    EXPECT_TRUE(take().empty());
    // The long frame must move the clock without moving the due time, leaving one frame to go.
    EXPECT_NEAR(rt.nextWorkAt() - rt.time(), kFrame, 1e-5);
    rt.frame(kFrame);
    EXPECT_EQ(take(), (std::vector<std::string>{"woke"}));
    EXPECT_EQ(rt.nextWorkAt(), kNever) << "the routine is done";
}

TEST_F(NextWorkTest, ATweenKeepsFramesComingUntilItEnds) {
    Waiter& waiter = settledWaiter();
    rt.startTween(waiter.gameObject(), TweenProperty::ScaleX, 2.0F, 0.25F);
    int framesWithWork = 0;
    // The cap of 100 ends the loop if the tween never stops asking for frames.
    while (rt.nextWorkAt() <= rt.time() && framesWithWork < 100) {
        rt.frame(kFrame);
        ++framesWithWork;
    }
    // Compared exactly: the last frame must set the target value itself, not one close to it.
    EXPECT_EQ(waiter.gameObject().localScale.x, 2.0F) << "it ran to its end before the frames stopped";
    EXPECT_LE(framesWithWork, 17);
}

}  // namespace
}  // namespace quibbix
