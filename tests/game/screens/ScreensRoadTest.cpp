// The main roads of the screens as a player takes them: only presses, keys,
// waits and reads, so the scene's bindings and what covers what are tested.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Layout.h"
#include "engine/Runtime.h"
#include "engine/widgets/Button.h"
#include "game/audio/SoundManager.h"
#include "game/data/GameGlobal.h"
#include "game/screens/HomeScreen.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

// Plays the game from the splash onwards with text commands and checks what the player would see,
// hear and find stored. The fixture holds the shared steps, used in this order: reach the home
// screen, optionally choose a mode, start a game, then answer right or wrong by the game's own
// key. The waits between steps let slides, popups and the next question finish, because a covered
// control refuses a press. Reading events consumes them, so tests that count sounds first throw
// away what came before. Some tests repeat the same road for several modes, frame rates or
// starting places.
class Road : public ::testing::Test {
protected:
    explicit Road(test::Harness::Options options = {}) : game(std::move(options)) {}

    // HomeScreen exists only once MainScene has replaced the splash, so the lookup is repeated
    // through cmd, which may fail, at 0.1 s apart and for at most 10 s. Starting here rather than
    // in MainScene also covers the splash's own hand-over.
    void startAtHome() {
        ASSERT_TRUE(game.start("SplashScene"));
        // About 2 s at 60 fps; slower where frames are shorter than the splash's 0.01 s step.
        for (int i = 0; i < 100 && game.cmd("get HomeScreen.path")["ok"] != true; ++i) {
            game.ok("wait 0.1");
        }
        ASSERT_EQ(game.cmd("get HomeScreen.path")["ok"], true) << "the splash loaded MainScene";
    }
    // Choosing a mode does not close the popup, so it is closed by its own button. The waits are
    // longer than its 0.5 s opening and 0.3 s closing, which leaves the home screen uncovered for
    // the next press.
    void chooseMode(const std::string& op) {
        game.ok("press GameSelectionScript.OpenScreen");
        game.ok("wait 0.6");
        game.ok("press GameSelectionScript." + op);
        game.ok("press GameSelectionScript.closeScreen");
        game.ok("wait 0.5");
    }
    void playFromHome() {
        game.ok("press HomeScreen.OnGamePlayClick");
        // Gives the home menu time to slide away and the game panel to take over before a test
        // reads or presses anything.
        game.ok("wait 0.35");
    }
    // Must be called while a question is up, as it reads that question's key. It does not wait
    // afterwards; callers wait about 0.5 s for the next question or longer for the result.
    void answer(bool right) {
        if (game.get("GamePlayScript.currentGameType") == "TrueFalseTypeGame") {
            const bool statementTrue = game.get("GamePlayScript.ActualTrueFalseAns") == "TRUE";
            // The TRUE button is right for a true statement and wrong for a false one, so it is
            // pressed when both flags agree. A right answer to a false statement compares false
            // with true and so presses FALSE.
            game.ok(statementTrue == right ? "press GamePlayScript.onTrueButtonClicked"
                                           : "press GamePlayScript.onFalseButtonClicked");
            return;
        }
        static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
        const int key = game.get("GamePlayScript.ansValue").get<int>();
        // The key runs from 1 to 3. A wrong answer takes the next button round, so key 1 presses
        // button 2 and key 3 presses button 1; the final -1 turns the number into an array index.
        game.ok(std::string("press GamePlayScript.") + ops[(right ? key : key % 3 + 1) - 1]);
    }
    bool shown(const std::string& path) { return game.get(path + ".activeInHierarchy").get<bool>(); }
    // Counts plays per clip since the events were last read. A sound played on a silenced source
    // is logged as well, with audible false, so pass true to count what can be heard.
    std::map<std::string, int> plays(bool audibleOnly = false) {
        std::map<std::string, int> counts;
        for (const auto& event : game.events()) {
            if (event["kind"] == "sound" && event["op"] == "play" && (!audibleOnly || event["audible"] == true)) {
                ++counts[event["clip"].get<std::string>()];
            }
        }
        return counts;
    }

    test::Harness game;
};

// The chooser is the operation pressed in the mode popup, the mode is the name the game then
// reports, and the played key is the stored counter which a finished game of that mode raises.
struct ModeCase {
    const char* chooser;
    const char* mode;
    const char* playedKey;
};

void PrintTo(const ModeCase& mode, std::ostream* out) {
    *out << mode.mode;
}

// The parameter comes through WithParamInterface because Road is already a Test; TestWithParam
// would add a second Test base.
class FreshInstall : public Road, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(FreshInstall, FromTheSplashToTheFirstGameAndItsResult) {
    const ModeCase c = GetParam();
    startAtHome();
    EXPECT_EQ(game.get("HomeScreen.bestScoreText.text"), "Best Score: 0");
    EXPECT_EQ(game.get("HomeScreen.HighScore_1.text"), "HS: 0");
    EXPECT_TRUE(shown("HomeScreen.quibbixText"));
    // The stored default is spelled AnswerGameType, while the game reports the same mode as
    // AnswerTypeGame. The two strings are not interchangeable.
    EXPECT_EQ(game.cmd("pref GAMETYPE")["value"], "AnswerGameType");
    EXPECT_EQ(plays()["Music"], 1) << "the music starts on a fresh install";

    chooseMode(c.chooser);
    EXPECT_FALSE(shown("GameSelectionScript"));
    playFromHome();
    EXPECT_EQ(game.get("GamePlayScript.currentGameType"), c.mode);
    EXPECT_EQ(game.get("HomeScreen.social.anchoredPosition")[0], -600.0) << "the menu slid out";

    // One right answer and one wrong one give a score of exactly 1, which the score, the best
    // score and the games counter below all rely on.
    answer(true);
    game.ok("wait 0.5");
    answer(false);
    game.ok("wait 0.65");
    EXPECT_FALSE(shown("GamePlayScript"));
    EXPECT_TRUE(shown("HomeScreen.currentScoreObject"));
    EXPECT_FALSE(shown("HomeScreen.quibbixText"));
    EXPECT_EQ(game.get("HomeScreen.currentScoreText.text"), "1");
    EXPECT_EQ(game.get("HomeScreen.messageText.color"), Json(Codec<Color>::write(GameGlobal::equationTextColorYellow)));
    const std::string line = game.get("HomeScreen.eaquationText.text").get<std::string>();
    const std::string shownEquation = game.get("GamePlayScript.equation.text").get<std::string>();
    // The result line is built differently per mode. True or false repeats the equation and puts
    // the claim in a second text, fill puts the answer into the blank, and the answer mode appends
    // it to the equation.
    if (std::string(c.mode) == "TrueFalseTypeGame") {
        EXPECT_TRUE(shown("HomeScreen.trueFalseText"));
        EXPECT_EQ(line, shownEquation);
        const std::string given = game.get("GamePlayScript.trueFalseAns_Given").get<std::string>();
        EXPECT_EQ(game.get("HomeScreen.trueFalseText.text"), "is " + given + "?");
    } else if (std::string(c.mode) == "FillBlacnksTypeGame") {
        EXPECT_FALSE(shown("HomeScreen.trueFalseText"));
        EXPECT_EQ(line,
                  HomeScreen::filledEquation(shownEquation, game.get("GamePlayScript.currentAns").get<std::string>()));
    } else {
        EXPECT_EQ(line, game.get("GamePlayScript.currentEquation").get<std::string>() +
                            game.get("GamePlayScript.currentAns").get<std::string>());
    }
    EXPECT_EQ(game.get("HomeScreen.bestScoreText.text"), "Best Score: 1");
    EXPECT_EQ(game.cmd("pref " + std::string(c.playedKey))["value"], 1) << "the game counts in the statistics";
    game.ok("wait 0.4");
    EXPECT_EQ(game.get("HomeScreen.social.anchoredPosition")[0], -400.0) << "and the menu slid back";
}

INSTANTIATE_TEST_SUITE_P(EveryMode, FreshInstall,
                         ::testing::Values(ModeCase{"AnswertypeGamePlay", "AnswerTypeGame", "GamesPlayed_1"},
                                           ModeCase{"TrueFalsetypeGamePlay", "TrueFalseTypeGame", "GamesPlayed_2"},
                                           ModeCase{"FillBlankstypeGamePlay", "FillBlacnksTypeGame", "GamesPlayed_3"}),
                         [](const auto& param) { return std::string(param.param.mode); });

struct Point {
    int x = 0;
    int y = 0;
};

// Where the player saw each shown control of the home screen: its centre, by path.
std::map<std::string, Point> homeControlCentres(Runtime& rt) {
    // Lays out the scene as it stands now, so the centres are those of the moment of the call and
    // do not follow later slides.
    std::vector<LayoutNode> layout;
    layoutScene(rt.roots(), layout);
    std::map<std::string, Point> centres;
    for (const LayoutNode& node : layout) {
        const std::string path = node.object->path();
        // The trailing slash limits the match to descendants of the home screen, and the button
        // test leaves out its texts and pictures.
        if (path.starts_with("Canvas/HomeScreen/") && node.object->getComponent<Button>() != nullptr) {
            centres[path] = {static_cast<int>(node.rect.x + node.rect.w / 2),
                             static_cast<int>(node.rect.y + node.rect.h / 2)};
        }
    }
    return centres;
}

class HomeUnderAGame : public Road, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(HomeUnderAGame, TakesNoTapWhileTheGameIsShown) {
    startAtHome();
    chooseMode(GetParam().chooser);
    // Taken before the game starts, because the home menu slides away afterwards and its controls
    // would no longer be where the player last saw them.
    const auto centres = homeControlCentres(game.runtime());
    ASSERT_EQ(centres.size(), 10U) << "exit, play, mode, three side buttons, four menu buttons";
    playFromHome();
    for (int i = 0; i < 3; ++i) {
        answer(true);
        game.ok("wait 0.55");
    }
    const Json score = game.get("GamePlayScript.currentScore");
    ASSERT_GT(score.get<int>(), 0);
    int onThePanel = 0;
    for (const auto& [control, at] : centres) {
        const std::string tap = "tap " + std::to_string(at.x) + " " + std::to_string(at.y);
        SCOPED_TRACE(control + ": " + tap);
        // Asks what a tap would hit without sending it. A centre may lie on an answer button or on
        // pause, and a real tap there would change the score that is compared below.
        const HitResult hit = game.runtime().hitTest(static_cast<float>(at.x), static_cast<float>(at.y));
        ASSERT_NE(hit.target, nullptr);
        if (hit.target->path() != "Canvas/GamePlay") {
            // The centre lies on one of the game's own controls: that one answers, never the home screen.
            EXPECT_TRUE(hit.target->path().starts_with("Canvas/GamePlay/")) << hit.target->path();
            continue;
        }
        ++onThePanel;
        EXPECT_EQ(game.ok(tap), (Json{{"ok", true}, {"button", nullptr}, {"covered", "Canvas/GamePlay"}}));
    }
    // Without this bound the loop could skip all ten controls as lying on game controls and still
    // pass.
    EXPECT_GE(onThePanel, 7) << "play, exit and the menu lie on the bare panel";
    // A press by name meets the same cover as a tap, and its error names both the wanted control
    // and what lies over it.
    EXPECT_EQ(game.cmd("press HomeScreen.OnGamePlayClick")["error"],
              "press HomeScreen.OnGamePlayClick: Canvas/HomeScreen/Play is covered by Canvas/GamePlay");
    game.ok("step");
    EXPECT_EQ(game.get("GamePlayScript.currentScore"), score) << "the running game goes on";
    EXPECT_EQ(game.get("GamePlayScript.currentGameType"), GetParam().mode);
    for (const char* panel : {"ExitScript", "PlayerStatsPanel", "MissionPanel", "SettingsScript"}) {
        EXPECT_FALSE(shown(panel)) << panel;
    }

    // Between the game's end and the result display the panel still covers the home screen.
    answer(false);
    // Five frames are about 0.08 s, well before the result display takes over. The game has ended
    // by now, so taps on its answer buttons must do nothing either, and this loop taps all ten
    // places.
    game.ok("step 5");
    for (const auto& [control, at] : centres) {
        SCOPED_TRACE(control);
        const Json reply = game.ok("tap " + std::to_string(at.x) + " " + std::to_string(at.y));
        // The cover may be the panel itself or one of its children, so the prefix has no trailing
        // slash here.
        EXPECT_EQ(reply["button"], nullptr);
        EXPECT_TRUE(reply["covered"].get<std::string>().starts_with("Canvas/GamePlay")) << reply.dump();
    }
    game.ok("wait 0.7");
    EXPECT_TRUE(shown("HomeScreen.currentScoreObject"));
    EXPECT_EQ(game.get("HomeScreen.currentScoreText.text"), std::to_string(score.get<int>()));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, HomeUnderAGame,
                         ::testing::Values(ModeCase{"AnswertypeGamePlay", "AnswerTypeGame", "GamesPlayed_1"},
                                           ModeCase{"TrueFalsetypeGamePlay", "TrueFalseTypeGame", "GamesPlayed_2"},
                                           ModeCase{"FillBlankstypeGamePlay", "FillBlacnksTypeGame", "GamesPlayed_3"}),
                         [](const auto& param) { return std::string(param.param.mode); });

TEST_F(Road, PauseShowsTheScoresSwitchesTheSoundAndResumes) {
    startAtHome();
    playFromHome();
    for (int i = 0; i < 3; ++i) {
        answer(true);
        game.ok("wait 0.5");
    }
    const int score = game.get("GamePlayScript.currentScore").get<int>();
    game.ok("wait 0.3");
    game.ok("press GamePlayScript.onPauseClick");
    EXPECT_FALSE(game.cmd("press GamePlayScript.onAnsButtonOneClick")["ok"]) << "the pause covers the game";
    game.ok("wait 0.5");
    // Read after half a second of pause and compared again after more than a second, so a bar that
    // still drains behind the popup shows up.
    const float paused = game.get("GamePlayScript.fillAmount.fillAmount").get<float>();
    EXPECT_EQ(game.get("PauseScreen.currentScore.text"), "Current Score: " + std::to_string(score));
    EXPECT_EQ(game.get("PauseScreen.bestScore.text"), "Best Score: " + std::to_string(score));
    EXPECT_TRUE(shown("PauseScreen.soundImage"));
    // Drops the events so far, so that the stop found below can only come from the sound button.
    game.events();

    game.ok("press PauseScreen.onSoundClick");
    // One press must reach several places: the stored switch, the two pictures here and the flags
    // that the game and the settings screen keep for themselves.
    EXPECT_EQ(game.cmd("pref MUSIC")["value"], 0);
    EXPECT_FALSE(shown("PauseScreen.soundImage"));
    EXPECT_TRUE(shown("PauseScreen.muteImage"));
    EXPECT_FALSE(game.get("GamePlayScript.isSoundEnabled").get<bool>());
    EXPECT_FALSE(game.get("SettingsScript.isSoundEnabled").get<bool>());
    bool musicStopped = false;
    for (const auto& event : game.events()) {
        musicStopped = musicStopped || (event["kind"] == "sound" && event["op"] == "stop" && event["clip"] == "Music");
    }
    EXPECT_TRUE(musicStopped);

    game.ok("press PauseScreen.onSoundClick");
    EXPECT_EQ(game.cmd("pref MUSIC")["value"], 1);
    EXPECT_TRUE(shown("PauseScreen.soundImage"));
    EXPECT_TRUE(game.get("GamePlayScript.isSoundEnabled").get<bool>());
    EXPECT_EQ(plays()["Music"], 1) << "the music starts again";

    game.ok("wait 1");
    EXPECT_FLOAT_EQ(game.get("GamePlayScript.fillAmount.fillAmount").get<float>(), paused) << "the bar stands still";
    game.ok("press PauseScreen.onResumeButtonbClick");
    // Longer than the pause screen's hide delay of 0.4 s, so the panel is gone and the bar has had
    // time to drain before both are read.
    game.ok("wait 0.5");
    EXPECT_FALSE(shown("PauseScreen"));
    EXPECT_LT(game.get("GamePlayScript.fillAmount.fillAmount").get<float>(), paused) << "and drains on";
    answer(true);
    EXPECT_GT(game.get("GamePlayScript.currentScore").get<int>(), score) << "the buttons take presses again";
}

TEST_F(Road, ThePauseScreensHomeButtonEndsTheGameAsAGameEnd) {
    startAtHome();
    playFromHome();
    for (int i = 0; i < 3; ++i) {
        answer(true);
        game.ok("wait 0.5");
    }
    const int score = game.get("GamePlayScript.currentScore").get<int>();
    ASSERT_GE(score, 3);
    game.ok("press GamePlayScript.onPauseClick");
    game.ok("wait 0.5");
    // The handler is named for a replay, but the button bound to it is the pause screen's Home.
    // The reply gives the path of the button that took the press.
    const Json home = game.ok("press GamePlayScript.onReplayClick");
    EXPECT_EQ(home["button"], "Canvas/PauseScreen/Body/Dialog/Home");
    // Lets the scene be loaded anew before anything is read from it.
    game.ok("step 2");
    // Recorded as a game that ended, and back at a fresh home screen.
    EXPECT_EQ(game.cmd("pref GamesPlayed_1")["value"], 1);
    // On a fresh install the first game's score is at once the total, the best of its mode and the
    // best overall.
    EXPECT_EQ(game.cmd("pref TotalScore")["value"], score);
    EXPECT_EQ(game.cmd("pref BestScore_1")["value"], score);
    EXPECT_EQ(game.cmd("pref BESTSCORE")["value"], score);
    EXPECT_FALSE(shown("GamePlayScript"));
    EXPECT_FALSE(shown("PauseScreen"));
    // The title shows here, whereas a game that ends by a wrong answer goes to the result display
    // with the title hidden.
    EXPECT_TRUE(shown("HomeScreen.quibbixText"));
    EXPECT_EQ(game.get("HomeScreen.HighScore_1.text"), "HS: " + std::to_string(score));
    // The next game starts from nothing.
    playFromHome();
    EXPECT_EQ(game.get("GamePlayScript.currentScore"), 0);
    answer(true);
    EXPECT_EQ(game.get("GamePlayScript.currentScore"), 1);
}

TEST_F(Road, ResumePressedTwiceAsThePauseClosesDrainsTheBarOnce) {
    // The bar's level a second after the resume, pressed once or twice.
    auto levelAfterResume = [this](int presses) {
        playFromHome();
        answer(true);
        game.ok("wait 0.5");
        game.ok("press GamePlayScript.onPauseClick");
        game.ok("wait 0.5");
        for (int i = 0; i < presses; ++i) {
            game.ok("press PauseScreen.onResumeButtonbClick");
            // A single frame between the presses puts the second one inside the pause screen's
            // closing time, while its button is still there to be pressed.
            game.ok("step");
        }
        game.ok("wait 0.5");
        return game.get("GamePlayScript.fillAmount.fillAmount").get<float>();
    };
    startAtHome();
    const float once = levelAfterResume(1);
    // The first measurement ends inside a running game. This call brings back a fresh home screen,
    // so the second one begins under the same conditions.
    game.ok("call GamePlayScript.onReplayClick");
    game.ok("step");
    const float twice = levelAfterResume(2);
    EXPECT_LT(once, 1.0F);
    // Two presses take one frame more than one press, a difference the tolerance absorbs. A second
    // drain running beside the first would pull the bar down twice as fast.
    EXPECT_NEAR(twice, once, 0.02F);
}

// Enough right answers on a full bar for the offer (above 10 points), then a wrong one.
void earnTheOffer(test::Harness& game) {
    // Works for the answer mode alone, since it reads the key and presses the three answer buttons
    // directly. Quick answers matter because the bar keeps draining between them.
    while (game.get("GamePlayScript.currentScore").get<int>() <= 10) {
        const int key = game.get("GamePlayScript.ansValue").get<int>();
        static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
        game.ok(std::string("press GamePlayScript.") + ops[key - 1]);
        game.ok("wait 0.55");  // the next question, drawn 0.5 s later on a frame boundary
    }
    const int key = game.get("GamePlayScript.ansValue").get<int>();
    static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
    // Indexing with the key modulo 3 picks the button after the right one: key 1 gives index 1,
    // the second button, and key 3 gives index 0, the first.
    game.ok(std::string("press GamePlayScript.") + ops[key % 3]);
    game.ok("wait 0.3");
}

class OfferAtFps : public Road, public ::testing::WithParamInterface<double> {
protected:
    // Static because Road's constructor needs the options before this object is built. GetParam is
    // static too and can be used at that point.
    static test::Harness::Options at(double fps) {
        test::Harness::Options options;
        options.fps = fps;
        return options;
    }
    OfferAtFps() : Road(at(GetParam())) {}
};

TEST_P(OfferAtFps, CountsDownForAboutFourSecondsThenGoesHome) {
    startAtHome();
    playFromHome();
    earnTheOffer(game);
    ASSERT_TRUE(shown("FreeGift")) << "the offer opened";
    EXPECT_FALSE(game.cmd("press GamePlayScript.onPauseClick")["ok"]) << "the offer covers the game";
    // Together with the 0.3 s already waited the offer has been up for about 4.2 s at most, so it
    // must still be counting here and be gone after another 0.8 s.
    game.ok("wait 3.9");
    EXPECT_TRUE(shown("FreeGift")) << "still counting at " << GetParam() << " fps";
    EXPECT_GT(game.get("FreeGift.pBar.fillAmount").get<float>(), 0.0F);
    game.ok("wait 0.8");
    EXPECT_FALSE(shown("FreeGift")) << "closed and hidden by 4.7 s";
    game.ok("wait 0.35");
    EXPECT_FALSE(shown("GamePlayScript"));
    EXPECT_TRUE(shown("HomeScreen.currentScoreObject")) << "the result display took over";
    // The offer needs more than 10 points, so the score shown has at least two digits. One digit
    // would mean the points were lost on the way to the result.
    EXPECT_GT(game.get("HomeScreen.currentScoreText.text").get<std::string>().size(), 1U);
}

// Frames last about 33 ms at 30 and 7 ms at 144 frames per second. The countdown has to take the
// same time at all three rates, so it may not depend on how many frames it spans.
INSTANTIATE_TEST_SUITE_P(FrameRates, OfferAtFps, ::testing::Values(60.0, 30.0, 144.0),
                         [](const auto& param) { return std::to_string(static_cast<int>(param.param)) + "fps"; });

TEST_F(Road, ALateRewardLeavesTheNextGamesOfferAbleToEndIt) {
    startAtHome();
    playFromHome();
    earnTheOffer(game);
    game.ok("wait 0.5");
    game.ok("press FreeGift.closeScreen");
    game.ok("wait 1");
    // The offer was closed and the game ended a second ago. A reward arriving now must leave both
    // flags cleared, or the next game would start with them set.
    game.ok("call FreeGift.closeScreenAfterVideoAd");  // the ads SDK's late event
    EXPECT_FALSE(game.get("FreeGift.isGameScreenNeedToClose").get<bool>());
    EXPECT_FALSE(game.get("GamePlayScript.showVideoOncePerGame").get<bool>()) << "the ended game did not go on";
}

TEST_F(Road, SettingsSwitchesActOnTheSourcesAndEffectsComeBackWhole) {
    startAtHome();
    game.ok("press HomeScreen.onSettingButtonClick");
    EXPECT_FALSE(game.cmd("press HomeScreen.OnGamePlayClick")["ok"]) << "settings cover the home screen";
    game.ok("wait 0.6");
    EXPECT_EQ(game.get("SettingsScript.version.text"), "Version " + std::string(QUIBBIX_VERSION));
    EXPECT_EQ(game.cmd("pref MUSIC")["value"], 1) << "a fresh install stores the music switch on";
    // From here on events are dropped after a switch is pressed, so the following count holds just
    // the press being tested.
    game.events();

    game.ok("press SettingsScript.onMusicClick");
    EXPECT_EQ(game.cmd("pref MUSIC")["value"], 0);
    EXPECT_TRUE(shown("SettingsScript.muteImage"));
    game.events();
    // The name editor's button stands in for an ordinary button with a sound. Its save button then
    // closes the editor again, so that the switches below are uncovered.
    game.ok("press SettingsScript.onEditNAmeClick");
    EXPECT_EQ(plays(true)["ButtonSound"], 0) << "the music switch silences the button sound";
    game.ok("press SettingsScript.onSaveButtonClick");
    game.ok("press SettingsScript.onMusicClick");
    EXPECT_EQ(game.cmd("pref MUSIC")["value"], 1);
    EXPECT_EQ(plays(true)["Music"], 1);

    game.ok("press SettingsScript.onSFXClick");
    EXPECT_EQ(game.get("SettingsScript.sfx.text"), "OFF");
    EXPECT_EQ(game.cmd("pref SFX")["value"], 0);
    game.events();
    game.ok("press SettingsScript.onEditNAmeClick");
    EXPECT_EQ(plays(true)["ButtonSound"], 0) << "effects off silence the buttons too";
    game.ok("press SettingsScript.onSaveButtonClick");
    game.ok("press SettingsScript.onSFXClick");
    EXPECT_EQ(game.get("SettingsScript.sfx.text"), "ON");
    EXPECT_EQ(game.cmd("pref SFX")["value"], 1);
    game.ok("press SettingsScript.closeScreen");
    game.ok("wait 0.5");

    // Every game sound sounds again after effects off and on.
    game.events();
    playFromHome();
    answer(true);
    game.ok("wait 0.5");
    answer(false);
    game.ok("wait 0.7");
    auto audible = plays(true);
    // Covers six clips after both switches were turned off and on. The bound is at least one
    // because some of them, such as the button sound, may play several times on this road.
    for (const char* clip : {"Sound_6", "Sound_4", "Sound_1", "Oh-No-Sound", "LoughSound", "ButtonSound"}) {
        EXPECT_GE(audible[clip], 1) << clip;
    }
}

class FirstRun : public Road, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(FirstRun, TheAnswersAreHeardAsTheSwitchesSay) {
    startAtHome();
    // Nothing is stored for either switch yet, so this road runs on the defaults. They have to
    // mean on, both for the sources and for what the settings screen shows later.
    ASSERT_EQ(game.cmd("pref MUSIC")["value"], nullptr);
    ASSERT_EQ(game.cmd("pref SFX")["value"], nullptr);
    chooseMode(GetParam().chooser);
    playFromHome();
    game.events();
    answer(true);
    EXPECT_EQ(plays(true)["Sound_4"], 1) << "the right answer's sound";
    game.ok("wait 0.5");
    answer(false);
    game.ok("wait 0.7");
    const auto audible = plays(true);
    for (const char* clip : {"Sound_1", "Oh-No-Sound", "LoughSound"}) {
        // The map has an entry only for a clip that was heard, so this checks that it sounded at
        // all and not how many times.
        EXPECT_EQ(audible.count(clip), 1U) << clip;
    }
    game.ok("press HomeScreen.onSettingButtonClick");
    game.ok("wait 0.6");
    EXPECT_TRUE(shown("SettingsScript.soundImage"));
    EXPECT_EQ(game.get("SettingsScript.sfx.text"), "ON");
}

INSTANTIATE_TEST_SUITE_P(EveryMode, FirstRun,
                         ::testing::Values(ModeCase{"AnswertypeGamePlay", "AnswerTypeGame", "GamesPlayed_1"},
                                           ModeCase{"TrueFalsetypeGamePlay", "TrueFalseTypeGame", "GamesPlayed_2"},
                                           ModeCase{"FillBlankstypeGamePlay", "FillBlacnksTypeGame", "GamesPlayed_3"}),
                         [](const auto& param) { return std::string(param.param.mode); });

TEST_F(Road, TheEffectsSwitchNeverTouchesTheMusic) {
    startAtHome();
    // Borrowed from the sound manager, which owns the source. This test does not reload the scene,
    // so the pointer stays usable to its end.
    const AudioSource* music = nullptr;
    for (const auto& source : SoundManager::instance(game.runtime())->audioSources()) {
        music = source->clip() == "Music" ? source.get() : music;
    }
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(music->isPlaying());
    game.ok("press HomeScreen.onSettingButtonClick");
    game.ok("wait 0.6");
    game.events();
    // Button presses make sounds of their own, so plays and stops are left out for all clips but
    // the music. For the music any event is kept, which means a missing Music entry proves it was
    // not touched.
    const auto switches = [&] {
        // Each clip's last enable or disable, and the music's last event of any kind.
        std::map<std::string, std::string> last;
        for (const auto& event : game.events()) {
            if (event["kind"] == "sound" && event["op"] != "play" && event["op"] != "stop") {
                last[event["clip"].get<std::string>()] = event["op"].get<std::string>();
            } else if (event["kind"] == "sound" && event["clip"] == "Music") {
                last["Music"] = event["op"].get<std::string>();
            }
        }
        return last;
    };

    game.ok("press SettingsScript.onSFXClick");
    // The whole map is compared, so an effect left out, an extra clip or any event of the music
    // fails.
    EXPECT_EQ(switches(), (std::map<std::string, std::string>{{"ButtonSound", "disable"},
                                                              {"Sound_6", "disable"},
                                                              {"Sound_4", "disable"},
                                                              {"Sound_1", "disable"},
                                                              {"Oh-No-Sound", "disable"},
                                                              {"LoughSound", "disable"}}))
        << "every effect, and nothing of the music";
    EXPECT_TRUE(music->enabled());
    EXPECT_TRUE(music->isPlaying()) << "the music plays on with the effects off";
    game.ok("press SettingsScript.onSFXClick");
    const auto back = switches();
    EXPECT_EQ(back.count("Music"), 0U);
    EXPECT_EQ(back.at("Sound_4"), "enable");
    EXPECT_TRUE(music->isPlaying());

    // The music switch alone stops and starts it, whatever the effects switch did in between.
    game.ok("press SettingsScript.onMusicClick");
    EXPECT_FALSE(music->isPlaying());
    // Turning the effects off and on again must not start the music, which its own switch has
    // stopped.
    game.ok("press SettingsScript.onSFXClick");
    game.ok("press SettingsScript.onSFXClick");
    EXPECT_FALSE(music->isPlaying());
    game.events();
    game.ok("press SettingsScript.onMusicClick");
    EXPECT_TRUE(music->isPlaying());
    EXPECT_EQ(plays(true)["Music"], 1);
}

TEST_F(Road, AfterAReplayTheEffectsSwitchStillSilencesTheGame) {
    startAtHome();
    playFromHome();
    // The replay loads the scene anew, and with it come new audio sources. The switch pressed
    // below has to reach those and not the ones of the earlier scene.
    game.ok("call GamePlayScript.onReplayClick");
    game.ok("step");
    game.ok("press HomeScreen.onSettingButtonClick");
    game.ok("wait 0.6");
    game.ok("press SettingsScript.onSFXClick");
    ASSERT_EQ(game.get("SettingsScript.sfx.text"), "OFF");
    game.ok("press SettingsScript.closeScreen");
    game.ok("wait 0.5");
    playFromHome();
    game.events();
    answer(true);
    game.ok("wait 0.5");
    answer(false);
    game.ok("wait 0.7");
    std::map<std::string, int> silent;
    for (const auto& event : game.events()) {
        if (event["kind"] == "sound" && event["op"] == "play") {
            // The game still asks for its sounds; they are logged as plays that cannot be heard.
            EXPECT_EQ(event["audible"], false) << event.dump();
            ++silent[event["clip"].get<std::string>()];
        }
    }
    for (const char* clip : {"Sound_4", "Sound_1", "Oh-No-Sound", "LoughSound"}) {
        // A count of exactly 1 shows that the sound was really asked for. Without it, a game that
        // played nothing at all would pass the check above.
        EXPECT_EQ(silent[clip], 1) << clip << " played on a disabled source";
    }
}

TEST_F(Road, TheNameEditorKeepsANameAndAnEmptyOneKeepsTheOld) {
    startAtHome();
    game.ok("press HomeScreen.onSettingButtonClick");
    game.ok("wait 0.6");
    EXPECT_EQ(game.get("SettingsScript.playerName.text"), "Player");
    game.ok("press SettingsScript.onEditNAmeClick");
    EXPECT_TRUE(shown("SettingsScript.inputNameField"));
    // The spaces are part of the test: they are trimmed on saving, so the stored name is Ada.
    // Input of spaces alone, as further down, trims to nothing and leaves the old name.
    game.ok("set SettingsScript.inputField.text \"  Ada  \"");  // what the player types
    game.ok("press SettingsScript.onSaveButtonClick");
    EXPECT_FALSE(shown("SettingsScript.inputNameField"));
    EXPECT_EQ(game.get("SettingsScript.playerName.text"), "Ada");
    EXPECT_EQ(game.cmd("pref PlayerName")["value"], "Ada");
    game.ok("press SettingsScript.onEditNAmeClick");
    game.ok("set SettingsScript.inputField.text \"   \"");
    game.ok("press SettingsScript.onSaveButtonClick");
    EXPECT_EQ(game.cmd("pref PlayerName")["value"], "Ada");
}

TEST_F(Road, StatisticsMissionsAndHelpOpenAndGoBack) {
    startAtHome();
    playFromHome();
    answer(true);
    game.ok("wait 0.5");
    answer(false);
    game.ok("wait 0.7");
    game.ok("press HomeScreen.onPlayerstatsClick");
    // The one game played had a score of 1, and the numbers on both the statistics and the mission
    // panel follow from it: 1 of 10 games fills a tenth of the bar.
    EXPECT_EQ(game.get("PlayerStatsPanel.gamesPlayed.text"), "Games played: 1");
    EXPECT_EQ(game.get("PlayerStatsPanel.modeLines[0].text"), "Answer: 1 games, best 1");
    EXPECT_FALSE(game.cmd("press HomeScreen.onMissionClick")["ok"]) << "the panel covers the menu";
    game.ok("press InfoPanel.Hide");
    EXPECT_FALSE(shown("PlayerStatsPanel"));

    game.ok("press HomeScreen.onMissionClick");
    EXPECT_EQ(game.get("MissionPanel.titles[0].text"), "Play 10 games");
    EXPECT_EQ(game.get("MissionPanel.progressTexts[0].text"), "1 / 10");
    EXPECT_FLOAT_EQ(game.get("MissionPanel.progressBars[0].fillAmount").get<float>(), 0.1F);
    game.ok("press InfoPanel.Hide");
    EXPECT_FALSE(shown("MissionPanel"));

    game.ok("press HomeScreen.onHeplAndRulesScreenClick");
    // Several panels share this component, so the help panel is addressed by its index, the third
    // one.
    EXPECT_TRUE(game.get("InfoPanel[2].activeInHierarchy").get<bool>()) << "the help button shows how to play";
    game.ok("press InfoPanel.Hide");
    EXPECT_FALSE(game.get("InfoPanel[2].activeInHierarchy").get<bool>());
}

TEST_F(Road, PolicyPagesOpenOnlyWebAddresses) {
    // The addresses must be set before the game is built, so this test uses a harness of its own
    // and leaves the fixture's unstarted.
    test::Harness::Options options;
    options.config.privacyPolicyUrl = "https://quibbix.example/privacy";
    options.config.termsUrl = "javascript:alert(1)";
    test::Harness local(options);
    ASSERT_TRUE(local.start("MainScene"));
    local.ok("step");
    local.ok("press HomeScreen.onSettingButtonClick");
    local.ok("wait 0.6");
    local.events();
    local.ok("press SettingsScript.onPrivacyPolicyClick");
    local.ok("press SettingsScript.onTermsAndCondiotionClick");
    std::vector<std::string> opened;
    int refusals = 0;
    for (const auto& event : local.events()) {
        if (event["kind"] == "open") {
            opened.push_back(event["address"].get<std::string>());
        }
        // The kind and level are tested before the text is read, so events without those fields
        // are passed over. A match adds 1.
        refusals += event["kind"] == "log" && event["level"] == "error" &&
                    event["text"].get<std::string>().find("refused to open") != std::string::npos;
    }
    // Comparing the whole list shows that the second address was not opened as well; the count of
    // refusals shows that it was turned down with a logged error and not silently dropped.
    EXPECT_EQ(opened, std::vector<std::string>{"https://quibbix.example/privacy"});
    EXPECT_EQ(refusals, 1);
}

struct BackKeyCase {
    const char* where;
    const char* open;  // a press that leads there
};

void PrintTo(const BackKeyCase& where, std::ostream* out) {
    *out << where.where;
}

class BackKey : public Road, public ::testing::WithParamInterface<BackKeyCase> {};

TEST_P(BackKey, QuitsAtTheNextFrameWithoutAsking) {
    startAtHome();
    game.ok(std::string("press ") + GetParam().open);
    // Long enough for a popup's 0.5 s opening, so the key arrives when the place is fully shown.
    game.ok("wait 0.6");
    game.ok("key escape down");
    // The wish to quit comes back in the reply to the step, as the key is handled when the next
    // frame runs.
    const Json reply = game.ok("step");
    EXPECT_EQ(reply["quit"], true) << GetParam().where;
    EXPECT_FALSE(shown("ExitScript")) << "no confirmation";
}

// Down and up in one event pump, as a phone delivers its back key.
TEST_P(BackKey, APressReleasedBeforeTheNextFrameQuitsToo) {
    startAtHome();
    game.ok(std::string("press ") + GetParam().open);
    game.ok("wait 0.6");
    game.ok("key escape down");
    // By the time the frame runs the key is up again. Code that looked only at its current state
    // would miss it, so the press has to be remembered until then.
    game.ok("key escape up");
    const Json reply = game.ok("step 2");
    EXPECT_EQ(reply["quit"], true) << GetParam().where;
}

INSTANTIATE_TEST_SUITE_P(Anywhere, BackKey,
                         ::testing::Values(BackKeyCase{"game", "HomeScreen.OnGamePlayClick"},
                                           BackKeyCase{"settings", "HomeScreen.onSettingButtonClick"},
                                           BackKeyCase{"mode", "GameSelectionScript.OpenScreen"}),
                         [](const auto& param) { return std::string(param.param.where); });

TEST_F(Road, TheExitConfirmationOpensFromItsControlAndItsNoKeepsPlaying) {
    startAtHome();
    game.ok("press ExitScript.OpenScreen");
    game.ok("wait 0.6");
    game.ok("press ExitScript.onCancelClick");
    // The wait passes the popup's hide delay of 0.2 s, and its reply would carry the quit flag if
    // the answer No had ended the game.
    EXPECT_NE(game.ok("wait 0.3")["quit"], true);
    EXPECT_FALSE(shown("ExitScript"));
    // Opened a second time to show that cancelling leaves the popup usable, and to reach its other
    // answer.
    game.ok("press ExitScript.OpenScreen");
    game.ok("wait 0.6");
    game.ok("press ExitScript.onYesClick");
    EXPECT_EQ(game.ok("step")["quit"], true);
}

TEST_F(Road, AfterAReplayTheRegistryIsTheNewScenes) {
    startAtHome();
    playFromHome();
    const Json before = game.get("SubScreenPopup._instance");
    game.ok("call GamePlayScript.onReplayClick");
    game.ok("step");
    game.ok("press HomeScreen.onSettingButtonClick");
    game.ok("wait 0.6");
    EXPECT_TRUE(shown("SettingsScript")) << "the new scene's registry opens the new scene's settings";
    // The value is a path, so it reads the same before and after the reload even though the object
    // behind it is new. The settings screen opening above is what shows the registry works in the
    // new scene.
    EXPECT_EQ(game.get("SubScreenPopup._instance"), before) << "the same path, a new registry";
}

}  // namespace
}  // namespace quibbix
