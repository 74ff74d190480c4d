// MainApp's profile, coin and experience events: plain function pointers in
// subscription order, safe to change from inside a raise.
#include "game/data/MainApp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Runtime.h"

namespace quibbix {

// The events belong to a runtime: each test has a fresh one.
class MainAppEventsTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    // The fixture's runtime is destroyed after this, so the static pointer is reset to avoid
    // dangling between tests.
    void TearDown() override { current() = nullptr; }

    // The callbacks are plain functions: the ones that change the lists reach
    // the test's runtime through here.
    static Runtime*& current() {
        static Runtime* runtime = nullptr;
        return runtime;
    }
    // Gives an empty set of subscriptions by building a new runtime, then repoints current() and
    // empties the call log. Tests with several cases call it again between cases.
    void clear() {
        runtime = std::make_unique<Runtime>(types, log);
        current() = runtime.get();
        calls().clear();
    }

    // Declared before runtime, and therefore destroyed after it: the runtime is built from both
    // types and log.
    TypeRegistry types;
    Log log;
    std::unique_ptr<Runtime> runtime;

    static void raiseScreen() { MainApp::events(*current()).updatePlayerScreenEvent.raise(); }
    static void raiseCoins(std::int32_t coins) { MainApp::events(*current()).updatePlayerCoins.raise(coins); }
    static void raiseXP(std::int32_t xp) { MainApp::events(*current()).updatePlayerXP.raise(xp); }

    // Static, because plain function callbacks have no fixture to write to. It outlives each test,
    // which is why clear() has to empty it.
    static std::vector<std::string>& calls() {
        static std::vector<std::string> log;
        return log;
    }

    static void screenA() { calls().push_back("screenA"); }
    static void screenB() { calls().push_back("screenB"); }
    static void coinsA(std::int32_t value) { calls().push_back("coinsA " + std::to_string(value)); }
    static void coinsB(std::int32_t value) { calls().push_back("coinsB " + std::to_string(value)); }
    static void xpA(std::int32_t value) { calls().push_back("xpA " + std::to_string(value)); }
    // Leaves during its own raise.
    static void coinsOnce(std::int32_t value) {
        calls().push_back("coinsOnce " + std::to_string(value));
        MainApp::unsubscribeUpdatePlayerCoins(*current(), &coinsOnce);
    }
    // Brings another listener in during the raise.
    static void coinsInvites(std::int32_t value) {
        calls().push_back("coinsInvites " + std::to_string(value));
        MainApp::subscribeUpdatePlayerCoins(*current(), &coinsB);
    }
    // Removes the listener after it during the raise.
    static void coinsEvictsB(std::int32_t value) {
        calls().push_back("coinsEvictsB " + std::to_string(value));
        MainApp::unsubscribeUpdatePlayerCoins(*current(), &coinsB);
    }
};

namespace {
using Calls = std::vector<std::string>;
}  // namespace

TEST_F(MainAppEventsTest, CallbacksRunInSubscriptionOrderOnTheirOwnEventOnly) {
    // coinsB is subscribed before coinsA so that the expected order can come only from
    // subscription order.
    MainApp::subscribeUpdatePlayerCoins(*current(), &coinsB);
    MainApp::subscribeUpdatePlayerCoins(*current(), &coinsA);
    MainApp::subscribeUpdatePlayerScreen(*current(), &screenA);
    MainApp::subscribeUpdatePlayerXP(*current(), &xpA);
    raiseCoins(5);
    raiseScreen();
    raiseXP(7);
    EXPECT_EQ(calls(), (Calls{"coinsB 5", "coinsA 5", "screenA", "xpA 7"}));
}

TEST_F(MainAppEventsTest, UnsubscribeRemovesTheMostRecentlyAddedEqualCallback) {
    MainApp::subscribeUpdatePlayerCoins(*current(), &coinsA);
    MainApp::subscribeUpdatePlayerCoins(*current(), &coinsB);
    MainApp::subscribeUpdatePlayerCoins(*current(), &coinsA);
    MainApp::unsubscribeUpdatePlayerCoins(*current(), &coinsA);
    // From A, B, A the last A goes, leaving A, B. Removing the first one instead would log coinsB
    // before coinsA.
    raiseCoins(1);
    EXPECT_EQ(calls(), (Calls{"coinsA 1", "coinsB 1"}));

    calls().clear();
    MainApp::subscribeUpdatePlayerScreen(*current(), &screenA);
    MainApp::subscribeUpdatePlayerScreen(*current(), &screenA);
    MainApp::unsubscribeUpdatePlayerScreen(*current(), &screenA);
    raiseScreen();
    EXPECT_EQ(calls(), (Calls{"screenA"})) << "one removal takes one subscription";
}

TEST_F(MainAppEventsTest, UnsubscribingANeverSubscribedCallbackChangesNothing) {
    MainApp::subscribeUpdatePlayerCoins(*current(), &coinsA);
    MainApp::subscribeUpdatePlayerCoins(*current(), &coinsB);
    MainApp::unsubscribeUpdatePlayerCoins(*current(), &coinsOnce);
    // This compiles because coin and experience callbacks share one signature. The coin
    // subscription has to survive it.
    MainApp::unsubscribeUpdatePlayerXP(*current(), &coinsA);  // subscribed, but to another event
    MainApp::unsubscribeUpdatePlayerScreen(*current(), &screenB);
    raiseCoins(2);
    raiseXP(3);
    EXPECT_EQ(calls(), (Calls{"coinsA 2", "coinsB 2"}));
}

// A raise works through the subscriptions as they stood when it began. With coinsOnce, coinsA,
// coinsOnce, the first call removes one coinsOnce, yet all three still run; the second removes the
// other, so the next raise reaches coinsA alone.
TEST_F(MainAppEventsTest, ChangesMadeDuringARaiseTakeEffectFromTheNextRaise) {
    struct Case {
        const char* name;
        // Subscribed in this order. One callback may appear more than once and then counts as
        // separate subscriptions.
        std::vector<UpdateUserCoinEvent> subscribed;
        Calls firstRaise;
        Calls secondRaise;
    };
    const Case cases[] = {
        {"a callback leaves", {&coinsOnce, &coinsA}, {"coinsOnce 1", "coinsA 1"}, {"coinsA 2"}},
        {"a callback leaves, listed first and last",
         {&coinsOnce, &coinsA, &coinsOnce},
         {"coinsOnce 1", "coinsA 1", "coinsOnce 1"},
         {"coinsA 2"}},
        {"a callback brings in another", {&coinsInvites}, {"coinsInvites 1"}, {"coinsInvites 2", "coinsB 2"}},
        {"a callback removes the next one",
         {&coinsEvictsB, &coinsB},
         {"coinsEvictsB 1", "coinsB 1"},
         {"coinsEvictsB 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new runtime for each case, so callbacks left by the previous case can't run in this
        // one.
        clear();
        for (auto callback : c.subscribed) {
            MainApp::subscribeUpdatePlayerCoins(*current(), callback);
        }
        raiseCoins(1);
        EXPECT_EQ(calls(), c.firstRaise);
        // Empties only the log. Calling clear() here would discard the subscription changes that
        // the second raise is meant to reveal.
        calls().clear();
        raiseCoins(2);
        EXPECT_EQ(calls(), c.secondRaise);
    }
}

}  // namespace quibbix
