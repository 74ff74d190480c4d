// The ads wrapper through the control protocol: the player's presses, and the
// SDK's answers given by `ads ...`, as the headless game records them.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "support/Harness.h"

namespace quibbix {
namespace {

// Drives the game as a player would and plays the ad SDK's part with `ads` lines. Events are
// consumed by reading, so a bare game.events() in a test throws away what came before the step
// under test.
class Ads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.start("MainScene"));
        // One frame lets the ads wrapper's first enable run, so every test begins with
        // interstitial 1 created and one video load pending.
        game.ok("step");
    }

    bool shown(const std::string& path) { return game.get(path + ".activeInHierarchy").get<bool>(); }

    void answer(bool right) {
        static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
        const int key = game.get("GamePlayScript.ansValue").get<int>();
        // The wrong button is the next one round: key 3 gives 3 % 3 + 1 = 1, hence index 0.
        game.ok(std::string("press GamePlayScript.") + ops[(right ? key : key % 3 + 1) - 1]);
    }

    // A game of the answer mode above 10 points, ended by a wrong answer,
    // its offer open and counting down.
    void reachTheOffer() {
        game.ok("press HomeScreen.OnGamePlayClick");
        game.ok("wait 0.35");
        // Ten points are not enough for the offer. The loop watches the score instead of counting
        // answers, because the points of an answer depend on how full the bar is.
        while (game.get("GamePlayScript.currentScore").get<int>() <= 10) {
            answer(true);
            game.ok("wait 0.55");
        }
        answer(false);
        game.ok("wait 0.6");
        ASSERT_TRUE(game.get("FreeGift.activeInHierarchy").get<bool>()) << "the offer opened";
    }

    // The `ads` events since the last read, as "op" or "op:detail".
    std::vector<std::string> adsCalls() {
        std::vector<std::string> calls;
        for (const Json& event : game.events()) {
            if (event["kind"] != "ads") {
                continue;
            }
            std::string call = event["op"].get<std::string>();
            // Handler events carry the handler's name and ad objects carry a handle, giving
            // "attach:loaded" or "loadBanner:2". Events with neither, such as "init", stay bare.
            if (event.contains("event")) {
                call += ":" + event["event"].get<std::string>();
            } else if (event.contains("handle")) {
                call += ":" + std::to_string(event["handle"].get<int>());
            }
            calls.push_back(call);
        }
        return calls;
    }
    static int count(const std::vector<std::string>& calls, const std::string& call) {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    // Takes events already read, so that one read can serve both the log lines and the ads calls;
    // a second read would find them gone.
    int logLines(const Json& events, const std::string& text) {
        int lines = 0;
        for (const Json& event : events) {
            lines += event["kind"] == "log" && event["text"] == text ? 1 : 0;
        }
        return lines;
    }

    test::Harness game;
};

TEST_F(Ads, TheFirstEnableInitialisesLoadsBothAndThenAttachesTheFourHandlers) {
    // The handlers are attached after the video load is asked for, yet miss no answer, since
    // answers are raised only at a later frame.
    EXPECT_EQ(adsCalls(),
              (std::vector<std::string>{"init", "createInterstitial:1", "loadInterstitial:1", "loadVideo",
                                        "attach:loaded", "attach:failed", "attach:rewarded", "attach:closed"}));
    game.ok("step 10");
    EXPECT_TRUE(adsCalls().empty()) << "nothing more until asked";
}

TEST_F(Ads, AWatchedVideoContinuesTheSameGame) {
    // Answers the load asked for by the first enable, so the video is ready when the offer opens.
    game.ok("ads loaded");
    reachTheOffer();
    const std::string question = game.get("GamePlayScript.equation.text").get<std::string>();
    const int score = game.get("GamePlayScript.currentScore").get<int>();
    game.events();

    game.ok("press AdManager.ShowRewaredVideo");  // the offer's Watch video
    EXPECT_EQ(adsCalls(), (std::vector<std::string>{"isVideoLoaded", "showVideo"}));
    EXPECT_FALSE(shown("FreeGift.alertTween")) << "no notice over a video that plays";
    const float fill = game.get("FreeGift.pBar.fillAmount").get<float>();
    // Six seconds would be enough for a running countdown to close the offer, so an unchanged bar
    // shows that it is really held.
    game.ok("wait 6");
    EXPECT_TRUE(shown("FreeGift")) << "the countdown stands still while the video plays";
    EXPECT_FLOAT_EQ(game.get("FreeGift.pBar.fillAmount").get<float>(), fill);

    game.ok("ads rewarded");
    game.ok("ads closed");
    // The two answers only wait in a queue until this frame raises them to the handlers.
    game.ok("step");
    const Json events = game.events();
    // The text is compared whole, including its trailing spaces.
    EXPECT_EQ(logLines(events, "video add finished:  "), 1);
    int loads = 0;
    for (const Json& event : events) {
        loads += event["kind"] == "ads" && event["op"] == "loadVideo" ? 1 : 0;
    }
    EXPECT_EQ(loads, 2) << "one from the rewarded handler, one from the closed one";
    game.ok("wait 0.6");
    EXPECT_FALSE(shown("FreeGift"));
    ASSERT_TRUE(shown("GamePlayScript")) << "the game goes on";
    EXPECT_FALSE(shown("HomeScreen.currentScoreObject")) << "no result display";
    EXPECT_EQ(game.get("GamePlayScript.equation.text"), question) << "on the same question";
    EXPECT_EQ(game.get("GamePlayScript.currentScore"), score);
    // The bar is refilled for the old question, so the player does not come back to one about to
    // time out.
    EXPECT_GT(game.get("GamePlayScript.fillAmount.fillAmount").get<float>(), 0.8F) << "with a refilled bar";
    answer(true);
    EXPECT_GT(game.get("GamePlayScript.currentScore").get<int>(), score) << "that takes answers";
}

TEST_F(Ads, AClosedVideoDoesNotContinueTheGame) {
    game.ok("ads loaded");
    reachTheOffer();
    game.ok("press AdManager.ShowRewaredVideo");
    game.ok("wait 2");
    const float fill = game.get("FreeGift.pBar.fillAmount").get<float>();
    // Closed without a reward before it: this is the only difference from the watched video.
    game.ok("ads closed");
    // Empties the log before the frame that raises the answer, so the next read holds only what
    // the closing caused.
    game.events();
    game.ok("step");
    const Json closing = game.events();
    EXPECT_EQ(logLines(closing, "video add finished:  "), 0);
    game.ok("wait 1");
    EXPECT_LT(game.get("FreeGift.pBar.fillAmount").get<float>(), fill) << "the countdown runs on";
    // With the second before it, this outlasts what is left of the countdown, and the offer ends
    // as if no video had been shown.
    game.ok("wait 5");
    EXPECT_FALSE(shown("FreeGift"));
    EXPECT_FALSE(shown("GamePlayScript")) << "the game ended";
    EXPECT_TRUE(shown("HomeScreen.currentScoreObject"));
    EXPECT_FALSE(game.get("GamePlayScript.showVideoOncePerGame").get<bool>());
}

TEST_F(Ads, WatchWithNoVideoLoadedAsksForOneAndShowsTheNotice) {
    // No load has been answered here, so the query finds no video.
    reachTheOffer();
    game.events();
    game.ok("press AdManager.ShowRewaredVideo");
    EXPECT_EQ(adsCalls(), (std::vector<std::string>{"isVideoLoaded", "loadVideo"}));
    EXPECT_TRUE(shown("FreeGift.alertTween")) << "the player hears the video is on its way";
    game.ok("wait 1.2");
    EXPECT_FALSE(shown("FreeGift.alertTween"));

    // Two loads are pending by now, one from the first enable and one from the press. One answer
    // is enough to make the video ready.
    game.ok("ads loaded");
    game.ok("step");
    game.events();
    game.ok("press AdManager.ShowRewaredVideo");
    EXPECT_EQ(adsCalls(), (std::vector<std::string>{"isVideoLoaded", "showVideo"})) << "the second press shows it";
}

// The reward counts only while an offer counts down: not at home, and not
// in the close of an offer the player turned down meanwhile.
TEST_F(Ads, ARewardWithNoOfferCountingDownContinuesNothing) {
    game.ok("ads video ready");
    // Called rather than pressed, because the home screen shows no offer to press.
    game.ok("call AdManager.ShowRewaredVideo");
    game.ok("ads rewarded");
    game.ok("ads closed");
    game.ok("step");
    Json events = game.events();
    // The handler still runs and logs the finished video; it is the offer that is missing, so no
    // game is told to go on.
    EXPECT_EQ(logLines(events, "video add finished:  "), 1);
    EXPECT_EQ(logLines(events, "AdManager: no offer is counting down; the reward goes to no game"), 1);
    EXPECT_FALSE(game.get("FreeGift.isGameScreenNeedToClose").get<bool>());

    game.ok("ads loaded");
    reachTheOffer();
    game.ok("step");
    game.ok("press AdManager.ShowRewaredVideo");
    // The offer is turned down while the video is showing, and the reward arrives during the
    // offer's closing, when its object still exists but no longer counts.
    game.ok("press FreeGift.closeScreen");  // "No thanks"
    game.ok("ads rewarded");
    game.ok("step");
    game.ok("wait 1");
    EXPECT_FALSE(game.get("FreeGift.isGameScreenNeedToClose").get<bool>());
    EXPECT_FALSE(game.get("GamePlayScript.showVideoOncePerGame").get<bool>()) << "the turned-down game ended";
    EXPECT_TRUE(shown("HomeScreen.currentScoreObject"));
}

TEST_F(Ads, AfterAReplayOnlyTheNewInstancesHandlersRun) {
    game.events();
    game.ok("call GamePlayScript.onReplayClick");
    game.ok("step 2");  // the reload at the end of one frame, the first enable in the next
    const std::vector<std::string> calls = adsCalls();
    // Attaches less detaches. The sum is also 0 if nothing happened at all, so the init count
    // below is what proves that a new instance started.
    int attached = 0;
    for (const std::string& call : calls) {
        attached += call.rfind("attach:", 0) == 0 ? 1 : call.rfind("detach:", 0) == 0 ? -1 : 0;
    }
    EXPECT_EQ(attached, 0) << "the ended instance's four went, the new one's four came";
    EXPECT_EQ(count(calls, "init"), 1);
    EXPECT_EQ(count(calls, "releaseInterstitial:1"), 1) << "the ended instance's interstitial is given back";

    game.ok("ads loaded");
    reachTheOffer();
    game.ok("press AdManager.ShowRewaredVideo");
    game.ok("ads rewarded");
    game.ok("ads closed");
    game.events();
    game.ok("step");
    const Json events = game.events();
    // Handlers left over from the ended instance would log a second grant here and double the two
    // loads below.
    EXPECT_EQ(logLines(events, "video add finished:  "), 1) << "one grant, not one per scene load";
    int loads = 0;
    for (const Json& event : events) {
        loads += event["kind"] == "ads" && event["op"] == "loadVideo" ? 1 : 0;
    }
    EXPECT_EQ(loads, 2);
}

// A case is a list of control lines and the exact ads calls they must cause, in order.
struct BannerCase {
    const char* name;
    std::vector<const char*> calls;
    std::vector<std::string> expected;
};

// Makes a failing case print its name. The test library finds it by argument lookup, so it has to
// stay in the namespace of the struct.
void PrintTo(const BannerCase& c, std::ostream* out) {
    *out << c.name;
}

class Banners : public Ads, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(Banners, OneBannerPerInstanceAndOneInterstitialAtATime) {
    // Drops the calls of the first enable, so the expected lists begin with the case's own.
    game.events();
    for (const char* call : GetParam().calls) {
        game.ok(call);
    }
    EXPECT_EQ(adsCalls(), GetParam().expected);
}

// Handles come from one sequence for banners and interstitials: the first enable takes 1, so a
// banner gets 2 and an interstitial after it gets 3. In the last case the old instance detaches
// and releases before the new one initialises. The names become parts of test names, so they may
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Requests, Banners,
    ::testing::Values(
        BannerCase{"HideWithNoBannerDoesNothing", {"call AdManager.HideBanner"}, {}},
        BannerCase{"ASecondRequestReusesTheBanner",
                   {"call AdManager.RequestBanner", "call AdManager.RequestBanner", "call AdManager.HideBanner"},
                   {"createBanner:2", "loadBanner:2", "showBanner:2", "loadBanner:2", "showBanner:2", "hideBanner:2"}},
        BannerCase{"AnInterstitialNotReadyIsReplacedAndTheOldOneReleased",
                   {"call AdManager.showFullscreenAd", "call AdManager.showFullscreenAd"},
                   {"isInterstitialLoaded:1", "releaseInterstitial:1", "createInterstitial:2", "loadInterstitial:2",
                    "isInterstitialLoaded:2", "releaseInterstitial:2", "createInterstitial:3", "loadInterstitial:3"}},
        BannerCase{"AReadyInterstitialIsShownAndNotReplaced",
                   {"ads interstitial ready", "call AdManager.showFullscreenAd"},
                   {"isInterstitialLoaded:1", "showInterstitial:1"}},
        BannerCase{
            "TheEndedInstanceGivesBackItsBannerAndInterstitial",
            {"call AdManager.RequestBanner", "load MainScene", "step"},
            {"createBanner:2", "loadBanner:2", "showBanner:2", "detach:loaded", "detach:failed", "detach:rewarded",
             "detach:closed", "releaseBanner:2", "releaseInterstitial:1", "init", "createInterstitial:3",
             "loadInterstitial:3", "loadVideo", "attach:loaded", "attach:failed", "attach:rewarded", "attach:closed"}}),
    [](const auto& param) { return std::string(param.param.name); });

struct RefusalCase {
    const char* line;
    const char* error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.line;
}

class AdsRefusals : public Ads, public ::testing::WithParamInterface<RefusalCase> {};

// The one pending load is used up first, so a further "ads loaded" has nothing to answer, and no
// video is showing for the reward and close lines. The frame afterwards must raise that first
// answer alone, which shows that the refused line queued nothing.
TEST_P(AdsRefusals, AnAnswerWithNothingPendingIsRefusedAndChangesNothing) {
    game.ok("ads loaded");  // the one load of the first enable
    game.events();
    // Sent with cmd, not ok, because the refusal itself is the expected reply.
    const Json reply = game.cmd(GetParam().line);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], GetParam().error);
    game.ok("step");
    EXPECT_EQ(adsCalls(), (std::vector<std::string>{"raise:loaded"}));
}

// No name generator is given, as the lines contain spaces that a test name cannot hold; the cases
// are numbered instead.
INSTANTIATE_TEST_SUITE_P(
    Lines, AdsRefusals,
    ::testing::Values(RefusalCase{"ads loaded", "ads loaded: no rewarded-video load is pending"},
                      RefusalCase{"ads failed", "ads failed: no rewarded-video load is pending"},
                      RefusalCase{"ads rewarded", "ads rewarded: no rewarded video is being shown"},
                      RefusalCase{"ads closed", "ads closed: no rewarded video is being shown"},
                      RefusalCase{"ads",
                                  "usage: ads rewarded|closed|loaded|failed, ads interstitial ready|notready, "
                                  "ads video ready|notready"},
                      RefusalCase{"ads video maybe",
                                  "usage: ads rewarded|closed|loaded|failed, ads interstitial "
                                  "ready|notready, ads video ready|notready"},
                      RefusalCase{"ads closed now",
                                  "usage: ads rewarded|closed|loaded|failed, ads interstitial "
                                  "ready|notready, ads video ready|notready"}));

TEST_F(Ads, AnswersGoToTheOldestPendingRequestAndReachTheGameAtTheNextFrame) {
    game.ok("call AdManager.ShowRewaredVideo");  // none loaded: a second load
    game.events();
    // The reply names the kind of request that was answered. This one goes to the first enable's
    // load and leaves the second pending.
    EXPECT_EQ(game.ok("ads failed")["answered"], "loadVideo");
    EXPECT_TRUE(adsCalls().empty()) << "nothing raised between frames";
    game.ok("ads loaded");
    game.ok("step");
    // Nothing but the two raises appears, so a failed load does not make the game ask again by
    // itself.
    EXPECT_EQ(adsCalls(), (std::vector<std::string>{"raise:failed", "raise:loaded"}));
    EXPECT_FALSE(game.cmd("ads loaded")["ok"]) << "both loads answered";

    // A readiness answer is for the next query only.
    game.ok("ads video notready");
    // This query takes the forced "not ready" and asks for another load, although a video was
    // loaded above. The next query sees the real state and shows it.
    game.ok("call AdManager.ShowRewaredVideo");
    game.ok("call AdManager.ShowRewaredVideo");
    EXPECT_EQ(adsCalls(), (std::vector<std::string>{"isVideoLoaded", "loadVideo", "isVideoLoaded", "showVideo"}));
}

// Builds its own scene from text, with two objects carrying the component, so it does not use the
// fixture that starts MainScene.
TEST(AdsAlone, ASecondAdManagerRemovesOnlyItselfAndAttachesNothing) {
    test::Harness game;
    ASSERT_TRUE(game.startFromText(R"({"name": "Two", "objects": [
      {"name": "First", "components": [{"type": "AdManager"}]},
      {"name": "Second", "components": [{"type": "AdManager"}]}]})"));
    game.ok("step");
    // The instance reads as the path of its object, so this tells which of the two was kept.
    EXPECT_EQ(game.get("AdManager.instance"), "First");
    EXPECT_EQ(game.get("AdManager[1].path"), nullptr) << "the copy's component is gone";
    EXPECT_NE(game.runtime().findObject("Second"), nullptr) << "its object is not";
    int attached = 0;
    int inits = 0;
    for (const Json& event : game.events()) {
        attached += event["kind"] == "ads" && event["op"] == "attach" ? 1 : 0;
        inits += event["kind"] == "ads" && event["op"] == "init" ? 1 : 0;
    }
    // Four handlers and one init are the share of a single instance, so the copy was gone before
    // it could enable itself.
    EXPECT_EQ(attached, 4);
    EXPECT_EQ(inits, 1);
}

}  // namespace
}  // namespace quibbix
