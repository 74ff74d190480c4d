// The social screen as a player uses it: opened from the home screen's
// button, signing in and out from its sign-in button, and its other buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/Harness.h"

namespace quibbix {
namespace {

// Opens the social screen as a player would and checks its sign-in button, its label, and the
// addresses its other buttons open. The settings made here feed those addresses. The fixture runs
// one frame after the start, which leaves the start-up sign-in waiting, and most tests answer it
// before they open the screen. The label, the program's own status and the client's state are
// three separate things that can disagree, and several tests set them apart on purpose to see
// which one the screen follows.
test::Harness::Options withSettings() {
    test::Harness::Options options;
    options.config.packageId = "com.quibbix.game";
    options.config.storeListingUrl = "https://store.example/apps/quibbix";
    options.config.feedbackEmail = "feedback@quibbix.example";
    options.config.privacyPolicyUrl = "https://quibbix.example/privacy";
    options.config.termsUrl = "https://quibbix.example/terms";
    return options;
}

class Social : public ::testing::Test {
protected:
    explicit Social(test::Harness::Options options = withSettings()) : game(std::move(options)) {}
    void SetUp() override {
        ASSERT_TRUE(game.start("MainScene"));
        game.ok("step");
    }

    // Needs no step before the answer, since `SetUp` has already run the frame that sends the
    // sign-in. The step here delivers the result.
    void signInAtStart(const char* result) {
        game.ok(std::string("games signin ") + result);
        game.ok("step");
    }
    void open() {
        game.ok("press HomeScreen.onSocialClick");
        // Lets the opening run its frames before a test reads the label or presses a button on the
        // screen.
        game.ok("wait 0.5");
    }
    void close() {
        game.ok("press SocialScript.closeScreen");
        game.ok("wait 0.5");
    }
    // The text the player sees, which is not the same as `googleStatus` or the helper's status.
    std::string label() { return game.get("SocialScript.googleText.text").get<std::string>(); }

    struct Seen {
        std::vector<std::string> calls;
        std::vector<std::string> lines;
        std::vector<std::string> opened;
        int buttonSounds = 0;
    };
    // Each call uses up the events so far, so a test calls it once before an action to clear the
    // list and once after it to see what the action caused.
    Seen seen() {
        Seen out;
        for (const auto& event : game.events()) {
            if (event["kind"] == "games") {
                out.calls.push_back(event["op"].get<std::string>());
            } else if (event["kind"] == "log") {
                out.lines.push_back(event["level"].get<std::string>() + ": " + event["text"].get<std::string>());
            } else if (event["kind"] == "open") {
                out.opened.push_back(event["address"].get<std::string>());
            } else if (event["kind"] == "sound" && event["op"] == "play" && event["clip"] == "ButtonSound") {
                ++out.buttonSounds;
            }
        }
        return out;
    }

    test::Harness game;
};

TEST_F(Social, TheFirstOpeningShowsTheProgramsStatusAndLaterOnesTheClients) {
    signInAtStart("ok");
    // Sets the client against the program: the helper's status stays LOGEDIN from the result
    // above, while the client now says it is signed out.
    game.ok("games signedin false");
    seen();
    open();
    EXPECT_EQ(label(), "CONNECTED") << "the first enable follows googleLoginStatus";
    const Seen first = seen();
    // The client is asked twice on the first opening, yet its answer does not decide the label.
    EXPECT_EQ(first.calls, (std::vector<std::string>{"signedin", "signedin"}));
    // The order explains the label: the enable step first sets DISCONNECTED from the client, then
    // the start step sets CONNECTED from the program's status and so has the last word.
    EXPECT_EQ(first.lines, (std::vector<std::string>{
                               "error: SocialScript onEnable: isSignedIn: False",
                               "error: changeGoogleButtonStatus: status: DISCONNECTED",
                               "error: changeGoogleButtonStatus:start: googleStatus: CONNECTED",
                               "error: changeGoogleButtonStatus: status: CONNECTED",
                           }));
    close();
    EXPECT_FALSE(game.get("SocialScript.activeInHierarchy").get<bool>());
    open();
    // The start step does not run again, so nothing overrides the client's answer this time.
    EXPECT_EQ(label(), "DISCONNECTED") << "a later opening asks the client";
    close();
    game.ok("games signedin true");
    open();
    EXPECT_EQ(label(), "CONNECTED");
    EXPECT_EQ(game.get("SocialScript.googleStatus"), "CONNECTED");
}

TEST_F(Social, SigningOutAndInAgainFromTheSignInButton) {
    signInAtStart("ok");
    open();
    ASSERT_EQ(label(), "CONNECTED");
    seen();
    // The label reads CONNECTED, so the press signs out. That takes effect at once, which is why
    // the checks below need no step, unlike a sign-in.
    game.ok("press SocialScript.onGoogleClick");
    EXPECT_EQ(game.get("GoogleLoginHelper.googleLoginStatus"), "LOGEDOUT");
    EXPECT_EQ(label(), "DISCONNECTED");
    Seen out = seen();
    EXPECT_EQ(out.calls, std::vector<std::string>{"signout"});
    EXPECT_EQ(out.buttonSounds, 1);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"error: GoogleLoginCallBack Status:LOGEDOUT",
                                                   "error: changeGoogleButtonStatus: status: DISCONNECTED",
                                                   "error: Logout Called"}))
        << "the screen is refreshed before the log line";

    // A double press on a sign-in starts one sign-in.
    game.ok("press SocialScript.onGoogleClick");
    // A frame between the two presses shows that the second is ignored for as long as the result
    // is outstanding, not just within one frame.
    game.ok("step");
    game.ok("press SocialScript.onGoogleClick");
    EXPECT_EQ(seen().calls, std::vector<std::string>{"signin"});
    EXPECT_EQ(label(), "DISCONNECTED") << "until the result comes";
    // One result is enough to settle both presses; the refusal at the end confirms that no second
    // request was waiting.
    game.ok("games signin ok");
    game.ok("step");
    EXPECT_EQ(label(), "CONNECTED");
    EXPECT_EQ(game.get("GoogleLoginHelper.googleLoginStatus"), "LOGEDIN");
    EXPECT_EQ(seen().lines, (std::vector<std::string>{"info: Login Sucess", "error: GoogleLoginCallBack Status:LOGEDIN",
                                                      "error: changeGoogleButtonStatus: status: CONNECTED"}));
    EXPECT_FALSE(game.cmd("games signin ok")["ok"]) << "the second press asked for nothing";
}

TEST_F(Social, AFailedSignInLeavesTheButtonDisconnectedAndCanBeTriedAgain) {
    signInAtStart("fail");
    open();
    ASSERT_EQ(label(), "DISCONNECTED");
    game.ok("press SocialScript.onGoogleClick");
    game.ok("games signin fail");
    game.ok("step");
    EXPECT_EQ(label(), "DISCONNECTED");
    Seen out = seen();
    // Searches for one line instead of comparing the whole list, because the opening of the screen
    // has logged lines of its own since the start.
    EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), "info: Login failed"), out.lines.end());
    // The failed result must clear the mark of a running sign-in; otherwise this press would be
    // ignored like the second one of a double press.
    game.ok("press SocialScript.onGoogleClick");
    EXPECT_EQ(seen().calls, std::vector<std::string>{"signin"}) << "a new press after the result signs in again";
}

TEST_F(Social, TheButtonFollowsItsLabelNotTheStatus) {
    signInAtStart("fail");
    open();
    // The client signed in on its own: the label says so only after a refresh.
    game.ok("set SocialScript.googleText.text CONNECTED");
    seen();
    game.ok("press SocialScript.onGoogleClick");
    EXPECT_EQ(seen().calls, std::vector<std::string>{"signout"});
}

TEST_F(Social, OnlyTheExactWordConnectedShowsAsConnected) {
    struct Case {
        const char* status;
        const char* shown;
    };
    // The comparison is exact: other letter case or a trailing space counts as not connected. The
    // inner quotes belong to the command, and keep the space as part of the argument.
    for (const Case c :
         {Case{"CONNECTED", "CONNECTED"}, Case{"connected", "DISCONNECTED"}, Case{"\"\"", "DISCONNECTED"},
          Case{"\"CONNECTED \"", "DISCONNECTED"}, Case{"DISCONNECTED", "DISCONNECTED"}}) {
        game.ok(std::string("call SocialScript.changeGoogleButtonStatus ") + c.status);
        EXPECT_EQ(label(), c.shown) << c.status;
    }
}

TEST_F(Social, TheOtherButtonsOpenTheirAddressesInOrder) {
    signInAtStart("ok");
    open();
    seen();
    game.ok("press SocialScript.onRateusClick");
    game.ok("press SocialScript.onFeedBackClick");
    game.ok("press SocialScript.onPrivacyPolicyClick");
    game.ok("press SocialScript.onTermsAndCondiotionClick");
    game.ok("press SocialScript.onInviteClick");
    const Seen out = seen();
    // Five addresses from four buttons, because the rating button opens the market address and
    // then the store listing.
    EXPECT_EQ(out.opened, (std::vector<std::string>{
                              "market://details?id=com.quibbix.game",
                              "https://store.example/apps/quibbix",
                              "mailto:feedback@quibbix.example?subject=Quibbix Feedback",
                              "https://quibbix.example/privacy",
                              "https://quibbix.example/terms",
                          }));
    // The invite button sounds twice (its two operations) and shares, but
    // opens nothing.
    EXPECT_EQ(out.buttonSounds, 6);
    // None of these buttons may touch the games client, even with the player signed in.
    EXPECT_TRUE(out.calls.empty());
}

TEST(SocialSettings, AddressesMadeFromBadSettingsAreRefusedWithOneLineEach) {
    // One bad setting per case, with the button that uses it. `opened` lists what must still open,
    // which is nothing where the button has just one address.
    struct Case {
        const char* field;
        std::string value;
        const char* press;
        std::vector<std::string> opened;
    };
    // The rating button checks its two addresses separately: a bad `packageId` loses only the
    // market one, and a bad `storeListingUrl` only the listing. The mail cases try a query, a
    // second recipient and plain words in place of one address.
    const std::vector<Case> cases = {
        {"packageId", "com.x&id=evil", "onRateusClick", {"https://store.example/apps/quibbix"}},
        {"packageId", "com.x\n--help", "onRateusClick", {"https://store.example/apps/quibbix"}},
        {"packageId", "", "onRateusClick", {"https://store.example/apps/quibbix"}},
        {"storeListingUrl", "file:///etc/passwd", "onRateusClick", {"market://details?id=com.quibbix.game"}},
        {"feedbackEmail", "a@b.example?cc=evil@x.example", "onFeedBackClick", {}},
        {"feedbackEmail", "a@b.example,evil@x.example", "onFeedBackClick", {}},
        {"feedbackEmail", "not an address", "onFeedBackClick", {}},
        {"privacyPolicyUrl", "javascript:alert(1)", "onPrivacyPolicyClick", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.value);
        // Starts from good settings each time, so a refusal can only come from the field under
        // test.
        test::Harness::Options options = withSettings();
        if (std::string(c.field) == "packageId") {
            options.config.packageId = c.value;
        } else if (std::string(c.field) == "storeListingUrl") {
            options.config.storeListingUrl = c.value;
        } else if (std::string(c.field) == "feedbackEmail") {
            options.config.feedbackEmail = c.value;
        } else {
            // Takes whatever field name did not match above, so a case for another setting needs
            // its own branch or it would change the privacy address instead.
            options.config.privacyPolicyUrl = c.value;
        }
        test::Harness game(options);
        ASSERT_TRUE(game.start("MainScene"));
        game.ok("step");
        game.ok("press HomeScreen.onSocialClick");
        game.ok("wait 0.5");
        // Drops the events of the start and the opening, so that the lists below hold only what
        // the press caused.
        game.events();
        game.ok(std::string("press SocialScript.") + c.press);
        std::vector<std::string> opened;
        int refusals = 0;
        for (const auto& event : game.events()) {
            if (event["kind"] == "open") {
                opened.push_back(event["address"].get<std::string>());
            } else if (event["kind"] == "log") {
                const std::string text = event["text"].get<std::string>();
                // The comparison adds 1 for a matching line and 0 otherwise.
                refusals += text.find("refused to") != std::string::npos;
                // One case has a line break in its value. The log must not pass it on as it is, or
                // one refusal would look like two lines.
                EXPECT_EQ(text.find('\n'), std::string::npos);
            }
        }
        EXPECT_EQ(opened, c.opened);
        // Exactly one line for each bad setting: none would hide the refusal, and two would mean
        // it was reported twice.
        EXPECT_EQ(refusals, 1);
    }
}

}  // namespace
}  // namespace quibbix
