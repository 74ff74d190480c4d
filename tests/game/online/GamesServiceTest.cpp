// The games service as the game uses it, through the control protocol: the
// sign-in at start, the leaderboard button and its alert, the reports of
// finished games, and a replay in the middle of it all. Results come from the
// `games` commands, as a platform's would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/online/LeaderboardScript.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

// Drives a headless game with text commands and judges it by component fields and by the events it
// drains. The fixture starts MainScene with a leaderboard identifier set; signInAtStart answers
// the first sign-in, playAndLose takes a game to its end, and seen sorts the events by kind. A
// `games` result command only hands in a result, which the scripts receive in the next frame, so
// the order is command, step, then read. Tests that need several fresh starts, or other scenes,
// build a Harness of their own.
test::Harness::Options withSettings() {
    test::Harness::Options options;
    options.config.leaderboardId = "board_best";
    return options;
}

class Games : public ::testing::Test {
protected:
    // The harness takes its options when it is built, so the identifier is in place before SetUp
    // loads the scene.
    Games() : game(withSettings()) {}
    void SetUp() override { ASSERT_TRUE(game.start("MainScene")); }

    // The `games` events and the log lines since the last call, in order.
    struct Seen {
        std::vector<Json> calls;
        std::vector<std::string> lines;
        std::vector<std::string> sounds;
        std::vector<std::string> opened;
    };
    // Draining is one-way: a second call holds only newer events, so a test that needs several
    // lists from one stretch keeps the returned value. A bare call throws away what came before
    // the part under test. Events of other kinds are dropped.
    Seen seen() {
        Seen out;
        for (const auto& event : game.events()) {
            if (event["kind"] == "games") {
                out.calls.push_back(event);
            } else if (event["kind"] == "log") {
                // The level is joined to the text, so a message logged at another level fails the
                // comparison too.
                out.lines.push_back(event["level"].get<std::string>() + ": " + event["text"].get<std::string>());
            } else if (event["kind"] == "sound" && event["op"] == "play") {
                out.sounds.push_back(event["clip"].get<std::string>());
            } else if (event["kind"] == "open") {
                out.opened.push_back(event["address"].get<std::string>());
            }
        }
        return out;
    }
    static std::vector<std::string> ops(const std::vector<Json>& calls) {
        std::vector<std::string> out;
        for (const auto& call : calls) {
            out.push_back(call["op"].get<std::string>());
        }
        return out;
    }

    // The start-up sign-in answered, and its frame run.
    void signInAtStart(bool ok) {
        // The helper asks to sign in during the first frame; before that there is no request for
        // the result command to answer.
        game.ok("step");
        game.ok(std::string("games signin ") + (ok ? "ok" : "fail"));
        // The result is taken in a frame's input, so the status is settled only after this step.
        game.ok("step");
    }

    // A game of the given mode up to its end by a wrong answer, `rights` right answers in.
    void playAndLose(int rights) {
        // The play call goes straight to the script without passing the home screen, so its object
        // is switched on first.
        game.ok("set GamePlayScript.active true");
        game.ok("call GamePlayScript.onPlayClick AnswerTypeGame");
        game.ok("step");
        // Runs rights + 1 times: with rights = 2, rounds 0 and 1 answer right and round 2 answers
        // wrong, which ends the game. With 0 the first press is already the wrong one.
        for (int i = 0; i <= rights; ++i) {
            const int key = game.get("GamePlayScript.ansValue").get<int>();
            static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
            const bool right = i < rights;
            // key is 1 to 3, and key % 3 + 1 is a different button for each: 1 gives 2, 2 gives 3,
            // 3 gives 1. The final - 1 turns the button number into an index, so a wrong press for
            // key 3 is onAnsButtonOneClick.
            game.ok(std::string("press GamePlayScript.") + ops[(right ? key : key % 3 + 1) - 1]);
            // ansValue is read afresh in each round, so the next question needs time to come up.
            game.ok("wait 0.5");
        }
        game.ok("wait 1");
    }

    bool shown(const std::string& path) { return game.get(path + ".activeInHierarchy").get<bool>(); }

    test::Harness game;
};

// Each result gets its own harness, because the start-up sign-in can be answered only once per
// start.
TEST_F(Games, TheStartUpSignInConfiguresOnceAndSetsTheStatusFromItsResult) {
    struct Case {
        const char* result;
        const char* status;
        const char* line;
    };
    for (const Case c :
         {Case{"ok", "LOGEDIN", "error: Logged n successfully"}, Case{"fail", "LOGEDOUT", "error: Failed to Login"}}) {
        SCOPED_TRACE(c.result);
        test::Harness run(withSettings());
        ASSERT_TRUE(run.start("MainScene"));
        run.ok("step");
        std::vector<std::string> calls;
        for (const auto& event : run.events()) {
            if (event["kind"] == "games") {
                calls.push_back(event["op"].get<std::string>());
            }
        }
        // Comparing the whole list checks the order and also that no call is made twice.
        EXPECT_EQ(calls, (std::vector<std::string>{"initialize", "debuglog", "activate", "signin"}));
        EXPECT_EQ(run.get("GoogleLoginHelper.googleLoginStatus"), "LOGEDOUT") << "signed out until a result says so";
        EXPECT_EQ(run.get("GoogleLoginHelper.platform"), true);

        run.ok(std::string("games signin ") + c.result);
        EXPECT_EQ(run.get("GoogleLoginHelper.googleLoginStatus"), "LOGEDOUT") << "results come in a frame's input";
        run.ok("step");
        EXPECT_EQ(run.get("GoogleLoginHelper.googleLoginStatus"), c.status);
        // The loop above already drained the first frame's events, logs included, so these lines
        // are the ones that followed the result.
        std::vector<std::string> lines;
        for (const auto& event : run.events()) {
            if (event["kind"] == "log") {
                lines.push_back(event["level"].get<std::string>() + ": " + event["text"].get<std::string>());
            }
        }
        EXPECT_EQ(lines, std::vector<std::string>{c.line}) << "the social screen is not touched at start";
        EXPECT_FALSE(run.cmd("games signin ok")["ok"]) << "nothing is waiting any more";
    }
}

TEST_F(Games, ResultCommandsNameWhatIsMissingAndTakeNoOtherWords) {
    // cmd hands back the reply even when it is a refusal, so it serves where a command is expected
    // to fail; ok is for those that must succeed.
    const Json none = game.cmd("games report ok");
    EXPECT_EQ(none["ok"], false);
    EXPECT_EQ(none["error"], "games report: no score report is waiting for its result");
    // No report is waiting here either, yet the reply is the usage text: the words are checked
    // before the queue of requests.
    for (const char* bad :
         {"games", "games signin", "games signin yes", "games report ok now", "games signedin 1", "games show ok"}) {
        const Json reply = game.cmd(bad);
        EXPECT_EQ(reply["ok"], false) << bad;
        EXPECT_NE(reply["error"].get<std::string>().find("usage: games"), std::string::npos) << bad;
    }
    // Unlike the result commands, this one is accepted with no request waiting.
    EXPECT_TRUE(game.cmd("games signedin true")["ok"]);
}

TEST_F(Games, TheLeaderboardButtonShowsTheViewOnlyWhenSignedIn) {
    signInAtStart(true);
    seen();
    game.ok("press LeaderboardScript.openLeaderboard");
    Seen after = seen();
    EXPECT_EQ(ops(after.calls), std::vector<std::string>{"show"});
    EXPECT_EQ(after.sounds, std::vector<std::string>{"ButtonSound"});
    EXPECT_FALSE(shown("HomeScreen.alertLabel"));
    EXPECT_EQ(game.get("LeaderboardScript.lbButton.interactable"), true);
}

// Both ways of being signed out are tried, since the status reads LOGEDOUT before the result as
// well as after a failed one.
TEST_F(Games, WithoutASignInTheButtonShowsTheAlertForOneAndAHalfSeconds) {
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "after a failed sign-in" : "before the sign-in's result");
        test::Harness run(withSettings());
        ASSERT_TRUE(run.start("MainScene"));
        run.ok("step");
        if (answered) {
            run.ok("games signin fail");
            run.ok("step");
        }
        // Clears the start-up events, so the search for a `show` call below covers only the press
        // and what follows it.
        run.events();
        run.ok("press LeaderboardScript.openLeaderboard");
        EXPECT_TRUE(run.get("HomeScreen.alertLabel.activeInHierarchy").get<bool>());
        EXPECT_EQ(run.get("LeaderboardScript.lbButton.interactable"), false);
        EXPECT_FALSE(run.cmd("press LeaderboardScript.openLeaderboard")["ok"]) << "the alert cannot be restarted";
        // The waits add up around the 1.5 s limit: 0.75 + 0.6 = 1.35 s finds the alert still
        // shown, and another 0.2 makes 1.55 s, when it must be gone.
        run.ok("wait 0.75");
        // Index 1 is the y coordinate. A value strictly between the two ends shows that the alert
        // is still moving at this moment.
        const double halfway = run.get("HomeScreen.alertTween.anchoredPosition")[1].get<double>();
        EXPECT_GT(halfway, -1100.0) << "it slides up from below";
        EXPECT_LT(halfway, 300.0);
        run.ok("wait 0.6");
        EXPECT_TRUE(run.get("HomeScreen.alertLabel.activeInHierarchy").get<bool>());
        run.ok("wait 0.2");
        EXPECT_FALSE(run.get("HomeScreen.alertLabel.activeInHierarchy").get<bool>());
        EXPECT_EQ(run.get("HomeScreen.alertLabel.localPosition"), (Json{0.0, 0.0, 0.0}));
        EXPECT_EQ(run.get("LeaderboardScript.lbButton.interactable"), true);
        // One more frame would reveal a tween still running and moving the label away from its
        // reset position.
        run.ok("step");
        EXPECT_EQ(run.get("HomeScreen.alertLabel.localPosition"), (Json{0.0, 0.0, 0.0})) << "and stays reset";
        bool viewAsked = false;
        for (const auto& event : run.events()) {
            viewAsked = viewAsked || (event["kind"] == "games" && event["op"] == "show");
        }
        EXPECT_FALSE(viewAsked);
    }
}

TEST_F(Games, EveryFinishedGameIsReportedOnceWithItsOwnScore) {
    signInAtStart(true);
    seen();
    playAndLose(2);
    playAndLose(0);
    // Signed out, a game is reported all the same.
    game.ok("call GoogleLoginHelper.LogOut");
    playAndLose(1);
    std::vector<Json> reports;
    // Only reports are kept, so sign-in or sign-out calls in the same stretch do not disturb the
    // indices below.
    for (const Json& call : seen().calls) {
        if (call["op"] == "report") {
            reports.push_back(call);
        }
    }
    ASSERT_EQ(reports.size(), 3U);
    EXPECT_EQ(reports[1]["score"], 0) << "a score below the best is reported too";
    for (const Json& report : reports) {
        EXPECT_EQ(report["leaderboard"], "board_best") << "the identifier from the settings";
    }
    // The points of an answer depend on how full the bar is, so only a lower bound is sure: two
    // right answers at one point or more each.
    EXPECT_GE(reports[0]["score"].get<int>(), 2);
    game.ok("call GamePlayScript.onReplayClick");
    game.ok("step 2");
    // The reloaded scene's helper signs in, which is the single call expected; a second report of
    // the last game would appear beside it.
    EXPECT_EQ(ops(seen().calls), (std::vector<std::string>{"signin"})) << "an ended game is not reported again";
}

TEST_F(Games, ReportsNeverAnsweredAreKeptOnlyUpToTheNewestHundred) {
    // A script that never answers (the bot) must not keep every game's report.
    signInAtStart(true);
    // One report more than the hundred that are kept, so exactly one has to be dropped.
    for (int score = 1; score <= 101; ++score) {
        game.ok("call LeaderboardScript.UpdateLeaderboard " + std::to_string(score));
    }
    for (int i = 0; i < 100; ++i) {
        game.ok("games report ok");
    }
    const Json refused = game.cmd("games report ok");
    EXPECT_EQ(refused["ok"], false) << "the oldest went unanswered";
    seen();
    // A single step delivers all hundred results handed in above.
    game.ok("step");
    const auto lines = seen().lines;
    // The line is built from the script's score at delivery, not from the score sent, so all
    // hundred say 101.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "error: Score Updated score 101"), 100)
        << "each answered report logs its line";
}

TEST_F(Games, AReportLogsTheLatestScoreWhenItIsTakenAndNothingWhenRefused) {
    signInAtStart(true);
    seen();
    game.ok("call LeaderboardScript.UpdateLeaderboard 4");
    game.ok("call LeaderboardScript.UpdateLeaderboard 9");
    // Results go to the reports in the order sent: ok answers the report of 4 and fail the report
    // of 9. The one line still says 9, because the score field was overwritten before the step
    // delivered anything.
    game.ok("games report ok");
    game.ok("games report fail");
    game.ok("step");
    EXPECT_EQ(seen().lines, std::vector<std::string>{"error: Score Updated score 9"})
        << "the first result reads the score of the second report";
    EXPECT_EQ(game.get("LeaderboardScript.score"), 9);
}

TEST_F(Games, AReplayDropsTheEndedHelpersResultAndSignsInWithoutConfiguring) {
    game.ok("step");
    game.ok("call GamePlayScript.onReplayClick");
    game.ok("step 2");  // the reload at the end of the first, the new helper's first enable in the second
    // Nothing was drained before this, so the list runs from the start of the game: four calls
    // from the first helper, then the lone sign-in of the second, as the service is configured
    // only once.
    EXPECT_EQ(ops(seen().calls), (std::vector<std::string>{"initialize", "debuglog", "activate", "signin", "signin"}));
    // The script outlives the reload, and the copy that the new scene brings must have removed
    // itself by now.
    EXPECT_EQ(game.runtime().findAll(typeInfoOf<LeaderboardScript>()).size(), 1U);

    game.ok("games signin ok");  // the helper that asked has ended with its scene
    game.ok("step");
    EXPECT_TRUE(seen().lines.empty());
    EXPECT_EQ(game.get("GoogleLoginHelper.googleLoginStatus"), "LOGEDOUT");
    // Sign-ins are answered oldest first, so only this second result reaches the helper of the
    // shown scene.
    game.ok("games signin ok");
    game.ok("step");
    EXPECT_EQ(seen().lines, std::vector<std::string>{"error: Logged n successfully"});
    EXPECT_EQ(game.get("GoogleLoginHelper.googleLoginStatus"), "LOGEDIN");
}

TEST_F(Games, AfterAReplayTheLeaderboardButtonOfTheNewSceneReachesTheSurvivor) {
    // Noted before the reload, to prove later that the instance is the same one and not the new
    // scene's copy.
    const Json survivor = game.get("LeaderboardScript.instance");
    signInAtStart(false);
    game.ok("call GamePlayScript.onReplayClick");
    game.ok("step 2");
    game.ok("games signin fail");
    game.ok("step");
    ASSERT_EQ(game.get("LeaderboardScript.instance"), survivor);
    seen();
    game.ok("press LeaderboardScript.openLeaderboard");
    EXPECT_EQ(game.get("LeaderboardScript.lbButton.interactable"), false) << "it holds the shown scene's button";
    EXPECT_TRUE(shown("HomeScreen.alertLabel"));
    EXPECT_FALSE(game.cmd("press LeaderboardScript.openLeaderboard")["ok"]);
    Seen after = seen();
    // One sound means that the press ran a single handler.
    EXPECT_EQ(after.sounds, std::vector<std::string>{"ButtonSound"});
    EXPECT_TRUE(after.lines.empty()) << "no button calls into the copy that left";
    // Just past the 1.5 s of the alert, when the button is given back.
    game.ok("wait 1.6");
    EXPECT_EQ(game.get("LeaderboardScript.lbButton.interactable"), true);
}

TEST(LeaderboardCopies, ASecondCopyInOneSceneKeepsTheFirstsButtonAndSendsItsOwnPressesThere) {
    test::Harness game;
    // The smallest scene with the conflict: two scripts side by side, each with its own button,
    // and each button calling its own script.
    ASSERT_TRUE(game.startFromText(R"({"name": "Two", "objects": [
      {"name": "First", "components": [{"type": "LeaderboardScript", "lbButton": "Canvas/A"}]},
      {"name": "Second", "components": [{"type": "LeaderboardScript", "lbButton": "Canvas/B"}]},
      {"name": "Canvas", "components": [{"type": "RectTransform", "size": [1080, 1920]}], "children": [
        {"name": "A", "position": [0, 300, 0], "components": [{"type": "RectTransform", "size": [200, 200]},
          {"type": "Button", "onClick": [{"target": "First", "call": "LeaderboardScript.openLeaderboard"}]}]},
        {"name": "B", "position": [0, -300, 0], "components": [{"type": "RectTransform", "size": [200, 200]},
          {"type": "Button", "onClick": [{"target": "Second", "call": "LeaderboardScript.openLeaderboard"}]}]}]}
    ]})"));
    game.ok("step");
    EXPECT_EQ(game.get("LeaderboardScript.instance"), "First");
    EXPECT_EQ(game.get("LeaderboardScript[1].path"), nullptr) << "the copy removed its object";
    // Both copies belong to the same scene, so the first must not trade its button for the
    // second's, as it does after a reload.
    EXPECT_EQ(game.get("LeaderboardScript.lbButton"), "Canvas/A");
    // Nobody is signed in here: a press that reaches the first copy disables its button.
    EXPECT_EQ(game.ok("tap 540 1260")["button"], "Canvas/B");
    // B was bound to the second script, which is gone. A's button going dead shows that the press
    // was passed on to the first.
    EXPECT_EQ(game.get("LeaderboardScript.lbButton.interactable"), false);
}

}  // namespace
}  // namespace quibbix
