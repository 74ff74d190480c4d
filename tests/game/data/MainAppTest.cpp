// MainApp's profile, coin and experience events: plain function pointers in
// subscription order, safe to change from inside a raise.
#include "game/data/MainApp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quibbix {

// The events are process-wide: each test starts them empty and leaves them empty.
class MainAppEventsTest : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    static void clear() {
        MainApp::updatePlayerScreenEvent = {};
        MainApp::updatePlayerCoins = {};
        MainApp::updatePlayerXP = {};
        calls().clear();
    }
    static void raiseScreen() { MainApp::updatePlayerScreenEvent.raise(); }
    static void raiseCoins(std::int32_t coins) { MainApp::updatePlayerCoins.raise(coins); }
    static void raiseXP(std::int32_t xp) { MainApp::updatePlayerXP.raise(xp); }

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
        MainApp::unsubscribeUpdatePlayerCoins(&coinsOnce);
    }
    // Brings another listener in during the raise.
    static void coinsInvites(std::int32_t value) {
        calls().push_back("coinsInvites " + std::to_string(value));
        MainApp::subscribeUpdatePlayerCoins(&coinsB);
    }
    // Removes the listener after it during the raise.
    static void coinsEvictsB(std::int32_t value) {
        calls().push_back("coinsEvictsB " + std::to_string(value));
        MainApp::unsubscribeUpdatePlayerCoins(&coinsB);
    }
};

namespace {
using Calls = std::vector<std::string>;
}  // namespace

TEST_F(MainAppEventsTest, CallbacksRunInSubscriptionOrderOnTheirOwnEventOnly) {
    MainApp::subscribeUpdatePlayerCoins(&coinsB);
    MainApp::subscribeUpdatePlayerCoins(&coinsA);
    MainApp::subscribeUpdatePlayerScreen(&screenA);
    MainApp::subscribeUpdatePlayerXP(&xpA);
    raiseCoins(5);
    raiseScreen();
    raiseXP(7);
    EXPECT_EQ(calls(), (Calls{"coinsB 5", "coinsA 5", "screenA", "xpA 7"}));
}

TEST_F(MainAppEventsTest, UnsubscribeRemovesTheMostRecentlyAddedEqualCallback) {
    MainApp::subscribeUpdatePlayerCoins(&coinsA);
    MainApp::subscribeUpdatePlayerCoins(&coinsB);
    MainApp::subscribeUpdatePlayerCoins(&coinsA);
    MainApp::unsubscribeUpdatePlayerCoins(&coinsA);
    raiseCoins(1);
    EXPECT_EQ(calls(), (Calls{"coinsA 1", "coinsB 1"}));

    calls().clear();
    MainApp::subscribeUpdatePlayerScreen(&screenA);
    MainApp::subscribeUpdatePlayerScreen(&screenA);
    MainApp::unsubscribeUpdatePlayerScreen(&screenA);
    raiseScreen();
    EXPECT_EQ(calls(), (Calls{"screenA"})) << "one removal takes one subscription";
}

TEST_F(MainAppEventsTest, UnsubscribingANeverSubscribedCallbackChangesNothing) {
    MainApp::subscribeUpdatePlayerCoins(&coinsA);
    MainApp::subscribeUpdatePlayerCoins(&coinsB);
    MainApp::unsubscribeUpdatePlayerCoins(&coinsOnce);
    MainApp::unsubscribeUpdatePlayerXP(&coinsA);  // subscribed, but to another event
    MainApp::unsubscribeUpdatePlayerScreen(&screenB);
    raiseCoins(2);
    raiseXP(3);
    EXPECT_EQ(calls(), (Calls{"coinsA 2", "coinsB 2"}));
}

TEST_F(MainAppEventsTest, ChangesMadeDuringARaiseTakeEffectFromTheNextRaise) {
    struct Case {
        const char* name;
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
        clear();
        for (auto callback : c.subscribed) {
            MainApp::subscribeUpdatePlayerCoins(callback);
        }
        raiseCoins(1);
        EXPECT_EQ(calls(), c.firstRaise);
        calls().clear();
        raiseCoins(2);
        EXPECT_EQ(calls(), c.secondRaise);
    }
}

}  // namespace quibbix
