// Sharing through the Android share sheet, driven as a player drives it: the
// social screen's buttons, focus changes and `bridge fail`, read back from
// the recorded `bridge` events.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/Harness.h"

namespace quibbix {
namespace {

// Presses the share buttons and checks the recorded calls into Android against one fixed list of
// thirteen. `bridgeCalls()` reads the events and keeps the books on handles and sounds,
// `expectContract()` checks order and targets, and `expectTexts()` checks what was passed. Two
// buttons share different texts through the same sequence. The tests also cover when a share ends,
// when a new one may begin, and that a failed call leaves no handle unreleased.
constexpr const char* kStore = "https://play.example/store/apps/details?id=com.quibbix.game";
constexpr const char* kPellow = "https://play.example/store/apps/details?id=com.quibbix.pellow";

test::Harness::Options withAddresses() {
    test::Harness::Options options;
    options.config.storeListingUrl = kStore;
    options.config.otherAppStoreUrl = kPellow;
    return options;
}

// One bridge call as the share sheet's contract lists it: the operation, the
// name, and what it was made on (the n-th call's result, counted from 1).
struct Call {
    const char* op;
    const char* name;
    // 0 marks a call made on no earlier result, such as looking up a class.
    int on;
};

// The targets link the calls: `startActivity` is made on result 11, the activity, which was itself
// read from the class found by call 10. `createChooser` goes to the Intent class of call 1, not to
// the object of call 2. Each target lies before the call that uses it.
const std::vector<Call>& thirteenCalls() {
    static const std::vector<Call> calls{
        {"class", "android.content.Intent", 0},
        {"new", "android.content.Intent", 0},
        {"field", "ACTION_SEND", 1},
        {"call", "setAction", 2},
        {"call", "setType", 2},
        {"field", "EXTRA_SUBJECT", 1},
        {"call", "putExtra", 2},
        {"field", "EXTRA_TEXT", 1},
        {"call", "putExtra", 2},
        {"class", "com.quibbix.game.ActivityHolder", 0},
        {"field", "currentActivity", 10},
        {"callStatic", "createChooser", 1},
        {"call", "startActivity", 11},
    };
    return calls;
}

// `given`, `released` and `buttonSounds` grow through the whole test and are not reset by a read.
// Comparing the two sets therefore covers every share read so far, not just the last one.
class TextSharing : public ::testing::Test {
protected:
    TextSharing() : game(withAddresses()) {}

    void SetUp() override {
        ASSERT_TRUE(game.start("MainScene"));
        game.ok("step");
        game.ok("press HomeScreen.onSocialClick");
        game.ok("wait 0.6");
        // Drops the sounds of the start and of opening the screen, which would otherwise be
        // counted with those of the share buttons.
        game.events();
    }

    // The bridge events since the last read, releases apart; the releases
    // go to `released`, and every handle given to `given`.
    std::vector<Json> bridgeCalls() {
        std::vector<Json> calls;
        // The sound count is brought up to date only here, so a test must call this before it
        // looks at `buttonSounds`.
        for (const Json& event : game.events()) {
            if (event["kind"] == "sound" && event["clip"] == "ButtonSound") {
                ++buttonSounds;
            }
            if (event["kind"] != "bridge") {
                continue;
            }
            if (event["op"] == "release") {
                // `insert` reports false for a handle already in the set, which is how a second
                // release shows up.
                EXPECT_TRUE(released.insert(event["on"].get<int>()).second) << "released twice: " << event.dump();
                // Releases are left out of the list, so that positions in it match those of the
                // contract.
                continue;
            }
            // Some calls yield a plain value or nothing, and then have no handle to release.
            if (event.contains("handle")) {
                given.insert(event["handle"].get<int>());
            }
            calls.push_back(event);
        }
        return calls;
    }

    // The calls follow the contract's order and targets, `count` of them.
    static void expectContract(const std::vector<Json>& calls, std::size_t count) {
        // A wrong count ends this function before the loop can index past the calls, but the
        // calling test goes on. `count` may be below 13, to check a share that broke off after its
        // first calls.
        ASSERT_EQ(calls.size(), count);
        const auto& contract = thirteenCalls();
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE("call " + std::to_string(i + 1));
            EXPECT_EQ(calls[i]["op"], contract[i].op);
            EXPECT_EQ(calls[i]["name"], contract[i].name);
            if (contract[i].on == 0) {
                EXPECT_FALSE(calls[i].contains("on"));
            } else {
                // Targets count from 1 and the list from 0. For `startActivity`, `on` is 11, so
                // its target must be the handle given by `calls[10]`.
                EXPECT_EQ(calls[i]["on"], calls[static_cast<std::size_t>(contract[i].on - 1)]["handle"]);
            }
        }
    }

    // What a complete share of these texts sends, call by call.
    static void expectTexts(const std::vector<Json>& calls, const std::string& subject, const std::string& body,
                            const std::string& title) {
        ASSERT_EQ(calls.size(), 13U);
        // The action name is passed on as the value that call 3 read, not as a text of the game's
        // own; the two `putExtra` keys below work the same way.
        EXPECT_EQ(calls[3]["args"], Json::array({calls[2]["value"]}));
        EXPECT_EQ(calls[4]["args"], Json::array({"text/plain"}));
        EXPECT_EQ(calls[6]["args"], Json::array({calls[5]["value"], subject}));
        EXPECT_EQ(calls[8]["args"], Json::array({calls[7]["value"], body}));
        EXPECT_EQ(calls[2]["type"], "string");
        EXPECT_EQ(calls[10]["type"], "object");
        // The chooser wraps the intent made by call 2, and the activity is then started with the
        // chooser's handle, not with the intent's.
        EXPECT_EQ(calls[11]["args"], Json::array({Json{{"handle", calls[1]["handle"]}}, title}));
        EXPECT_EQ(calls[12]["args"], Json::array({Json{{"handle", calls[11]["handle"]}}}));
        EXPECT_EQ(calls[12]["returns"], "none");
        // Calls 4, 5, 7, 9 and 12. They are expected to return objects even where the share has no
        // further use for them, so their handles have to be released as well.
        for (std::size_t i : {3U, 4U, 6U, 8U, 11U}) {
            EXPECT_EQ(calls[i]["returns"], "object") << "call " << i + 1;
        }
    }

    test::Harness game;
    std::set<int> given;
    std::set<int> released;
    int buttonSounds = 0;
};

TEST_F(TextSharing, TheInvitationIsTheThirteenCallsInOrderWithItsTextsAndEveryHandleReleased) {
    game.ok("press NativeAndroidTextSharing.ShareText");
    EXPECT_EQ(game.get("NativeAndroidTextSharing.isProcessing"), true);
    const auto calls = bridgeCalls();
    expectContract(calls, 13);
    const std::string body = std::string(
                                 "Hey! Download and Play this awesome game! \n"
                                 "Get the Quibbix game app from the link below. \n"
                                 "Cheers!\n\n") +
                             kStore;
    expectTexts(calls, "Quibbix Invitation!", body, "Share Quibbix!");
    // Checks the expected text itself: one break after each of the first two lines and two after
    // the greeting, which leaves an empty line before the address.
    EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 4);
    EXPECT_EQ(given, released);
    // The invite button also calls SocialScript.onInviteClick, which sounds too.
    EXPECT_EQ(buttonSounds, 2);

    // The app has had the focus since it started: the share ends next frame.
    game.ok("step");
    EXPECT_EQ(game.get("NativeAndroidTextSharing.isProcessing"), false);
    // Goes through whole only because the frame above ended the first share.
    game.ok("press NativeAndroidTextSharing.ShareText");
    expectContract(bridgeCalls(), 13);
}

TEST_F(TextSharing, PellowIsSharedOnTheFrameAfterEveryPressWithoutASound) {
    // Two presses before any frame runs: both must lead to a share of their own, with no lock like
    // the one the other button has.
    game.ok("press ShareVia.onInviteClick");
    game.ok("press ShareVia.onInviteClick");
    EXPECT_TRUE(bridgeCalls().empty()) << "the share waits 0.01 s, a frame here";
    game.ok("step");
    const auto calls = bridgeCalls();
    // Must hold before the list is cut in half at 13, as the iterators would otherwise run past
    // its end.
    ASSERT_EQ(calls.size(), 26U);
    const std::vector<Json> first(calls.begin(), calls.begin() + 13);
    const std::vector<Json> second(calls.begin() + 13, calls.end());
    for (const auto& share : {first, second}) {
        expectContract(share, 13);
        expectTexts(share, "Pellow", kPellow, "Share Pellow");
    }
    EXPECT_EQ(given, released);
    EXPECT_EQ(buttonSounds, 0);
}

TEST_F(TextSharing, ASecondPressDuringAShareOnlyPlaysTheButtonSound) {
    // Without the focus the share cannot end, which keeps it open through the thirty frames and
    // the presses below.
    game.ok("focus false");
    game.ok("press NativeAndroidTextSharing.ShareText");
    game.ok("press NativeAndroidTextSharing.ShareText");
    game.ok("step 30");
    game.ok("press NativeAndroidTextSharing.ShareText");
    // All three presses are covered by this one read, and only the first made calls.
    EXPECT_EQ(bridgeCalls().size(), 13U);
    EXPECT_EQ(buttonSounds, 6) << "each press: ShareText's sound and onInviteClick's";
    EXPECT_EQ(game.get("NativeAndroidTextSharing.isProcessing"), true);

    // Back from the share sheet: the share ends on the frame after the focus.
    game.ok("focus true");
    game.ok("step");
    EXPECT_EQ(game.get("NativeAndroidTextSharing.isProcessing"), false);
    game.ok("press NativeAndroidTextSharing.ShareText");
    EXPECT_EQ(bridgeCalls().size(), 13U);
}

TEST_F(TextSharing, AShareWhoseObjectIsHiddenMidWayDoesNotLockSharing) {
    game.ok("focus false");
    game.ok("press NativeAndroidTextSharing.ShareText");
    // Hiding stops the routine that would have ended the share.
    game.ok("set NativeAndroidTextSharing.active false");
    // Showing the object again does not resume the stopped routine, so the end of the share has to
    // come about in another way once the focus is back.
    game.ok("set NativeAndroidTextSharing.active true");
    game.ok("focus true");
    game.ok("step");
    EXPECT_EQ(game.get("NativeAndroidTextSharing.isProcessing"), false);
    game.ok("press NativeAndroidTextSharing.ShareText");
    // The first read since `SetUp`, so it holds both shares: 2 times 13 calls.
    EXPECT_EQ(bridgeCalls().size(), 26U);
}

TEST_F(TextSharing, AFailingCallEndsTheShareThereAndTheNextPressTriesAgain) {
    // Lets each of the thirteen calls fail in turn, because a different set of handles is open at
    // every point.
    for (std::size_t failing = 1; failing <= 13; ++failing) {
        SCOPED_TRACE("call " + std::to_string(failing) + " fails");
        game.ok("bridge fail " + std::to_string(failing));
        game.ok("press NativeAndroidTextSharing.ShareText");
        const auto calls = bridgeCalls();
        // The failing call is recorded as well, so a failure at call 5 leaves exactly the first 5
        // calls of the contract.
        expectContract(calls, failing);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // Successful calls may lack the field, so a missing one counts as false; only the last
            // call may carry the mark.
            EXPECT_EQ(calls[i].value("failed", false), i + 1 == failing) << "call " << i + 1;
        }
        EXPECT_EQ(given, released) << "a handle outlived the failed share";
        // Checked with no step in between: a failed share unlocks at once and does not wait for
        // the focus.
        EXPECT_EQ(game.get("NativeAndroidTextSharing.isProcessing"), false);

        // The armed failure was used up by the press before, so this share runs to its end.
        game.ok("press NativeAndroidTextSharing.ShareText");
        expectContract(bridgeCalls(), 13);
        // Ends the successful share. Without this frame the next round's press would be ignored,
        // and its armed failure would not be met.
        game.ok("step");
    }
}

TEST_F(TextSharing, AFailingCallEndsThePellowShareThere) {
    game.ok("bridge fail 9");
    game.ok("press ShareVia.onInviteClick");
    // The first frame covers the 0.01 s delay; the second shows that nothing follows the failed
    // call.
    game.ok("step 2");
    const auto calls = bridgeCalls();
    expectContract(calls, 9);
    EXPECT_EQ(calls.back()["failed"], true);
    EXPECT_EQ(given, released);
}

TEST_F(TextSharing, AReloadedSceneSharesAndEndsItsShareWithoutAFocusChange) {
    game.ok("load MainScene");
    game.ok("press HomeScreen.onSocialClick");
    game.ok("wait 0.6");
    // Used only to clear what the reload and the opening recorded.
    bridgeCalls();
    game.ok("press NativeAndroidTextSharing.ShareText");
    // The focus has not changed since the reload, so the new scene must already know that the app
    // has it in order to end the share here.
    game.ok("step");
    game.ok("press NativeAndroidTextSharing.ShareText");
    EXPECT_EQ(bridgeCalls().size(), 26U);
}

TEST_F(TextSharing, BridgeFailRefusesWhatItCannotCount) {
    for (const char* line :
         {"bridge", "bridge fail 0", "bridge fail -1", "bridge fail two", "bridge fails", "bridge fail 1 2"}) {
        SCOPED_TRACE(line);
        const Json reply = game.cmd(line);
        EXPECT_EQ(reply["ok"], false);
        EXPECT_NE(reply.value("error", "").find("usage: bridge fail [N]"), std::string::npos) << reply.dump();
    }
    // Nothing was armed: the share goes through whole.
    game.ok("press NativeAndroidTextSharing.ShareText");
    expectContract(bridgeCalls(), 13);
}

}  // namespace
}  // namespace quibbix
