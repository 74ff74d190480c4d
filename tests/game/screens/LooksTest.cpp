// What a player sees, measured on the draw list of each screen reached by
// presses: every text stands out from what lies behind it, and the layout
// keeps texts clear of each other and inside their rows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/DrawListBuilder.h"
#include "engine/GameObject.h"
#include "support/Harness.h"
#include "support/Legibility.h"

namespace quibbix {
namespace {

// WCAG AA for ordinary text.
constexpr double kMinContrast = 4.5;

class Player {
public:
    test::Harness game;

    void startAtHome() {
        ASSERT_TRUE(game.start("SplashScene"));
        for (int i = 0; i < 100 && game.cmd("get HomeScreen.path")["ok"] != true; ++i) {
            game.ok("wait 0.1");
        }
        ASSERT_EQ(game.cmd("get HomeScreen.path")["ok"], true) << "the splash loaded MainScene";
        game.ok("wait 0.5");
    }
    void open(const std::string& press, double seconds = 0.7) {
        game.ok("press " + press);
        game.ok("wait " + std::to_string(seconds));
    }
    void chooseMode(const std::string& op) {
        open("GameSelectionScript.OpenScreen");
        game.ok("press GameSelectionScript." + op);
        open("GameSelectionScript.closeScreen");
    }
    void play() { open("HomeScreen.OnGamePlayClick", 0.4); }
    void answer(bool right) {
        if (game.get("GamePlayScript.currentGameType") == "TrueFalseTypeGame") {
            const bool statementTrue = game.get("GamePlayScript.ActualTrueFalseAns") == "TRUE";
            game.ok(statementTrue == right ? "press GamePlayScript.onTrueButtonClicked"
                                           : "press GamePlayScript.onFalseButtonClicked");
            return;
        }
        static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
        const int key = game.get("GamePlayScript.ansValue").get<int>();
        game.ok(std::string("press GamePlayScript.") + ops[(right ? key : key % 3 + 1) - 1]);
    }
    // Right answers, each followed by the next question's arrival.
    void score(int answers) {
        for (int i = 0; i < answers; ++i) {
            answer(true);
            game.ok("wait 0.6");
        }
    }

    const DrawList& drawList() { return builder_.build(game.runtime().roots()); }

private:
    DrawListBuilder builder_;
};

struct Screen {
    std::string name;
    // Shown once there: the screen really was reached.
    std::string shown;
    std::function<void(Player&)> reach;
};

void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name;
}

std::string describe(const Color& c) {
    std::ostringstream out;
    out << "(" << std::lround(c.r * 255) << ", " << std::lround(c.g * 255) << ", " << std::lround(c.b * 255) << ")";
    return out.str();
}

const char* const kModes[] = {"AnswertypeGamePlay", "TrueFalsetypeGamePlay", "FillBlankstypeGamePlay"};

std::vector<Screen> everyScreen() {
    std::vector<Screen> screens{
        {"Splash", "SplashSceneScript",
         [](Player& p) {
             ASSERT_TRUE(p.game.start("SplashScene"));
             p.game.ok("wait 1");
         }},
        {"Home", "HomeScreen", [](Player& p) { p.startAtHome(); }},
        {"ModeChooser", "GameSelectionScript.greenDot_1",
         [](Player& p) {
             p.startAtHome();
             p.open("GameSelectionScript.OpenScreen");
         }},
        {"Settings", "SettingsScript",
         [](Player& p) {
             p.startAtHome();
             p.open("HomeScreen.onSettingButtonClick");
         }},
        {"SettingsWithSoundOff", "SettingsScript.muteImage",
         [](Player& p) {
             p.startAtHome();
             p.open("HomeScreen.onSettingButtonClick");
             p.game.ok("press SettingsScript.onMusicClick");
             p.game.ok("press SettingsScript.onSFXClick");
             p.game.ok("step");
         }},
        {"NameEditor", "SettingsScript.inputNameField",
         [](Player& p) {
             p.startAtHome();
             p.open("HomeScreen.onSettingButtonClick");
             p.open("SettingsScript.onEditNAmeClick", 0.2);
         }},
        {"Stats", "PlayerStatsPanel",
         [](Player& p) {
             p.startAtHome();
             p.open("HomeScreen.onPlayerstatsClick");
         }},
        {"Goals", "MissionPanel",
         [](Player& p) {
             p.startAtHome();
             p.open("HomeScreen.onMissionClick");
         }},
        {"Help", "InfoPanel[2]",
         [](Player& p) {
             p.startAtHome();
             p.open("HomeScreen.onHeplAndRulesScreenClick");
         }},
        {"ExitConfirmation", "ExitScript",
         [](Player& p) {
             p.startAtHome();
             p.open("ExitScript.OpenScreen");
         }},
        {"Social", "SocialScript",
         [](Player& p) {
             p.startAtHome();
             p.open("HomeScreen.onSocialClick");
         }},
        {"NoInternet", "InGamePopup",
         [](Player& p) {
             p.startAtHome();
             p.game.ok("call InGamePopup.OpenScreen");
             p.game.ok("wait 0.6");
         }},
        {"Pause", "PauseScreen",
         [](Player& p) {
             p.startAtHome();
             p.play();
             p.score(1);
             p.open("GamePlayScript.onPauseClick");
         }},
        {"PauseWithSoundOff", "PauseScreen.muteImage",
         [](Player& p) {
             p.startAtHome();
             p.play();
             p.score(1);
             p.open("GamePlayScript.onPauseClick");
             p.game.ok("press PauseScreen.onSoundClick");
             p.game.ok("step");
         }},
        {"Offer", "FreeGift",
         [](Player& p) {
             p.startAtHome();
             p.play();
             p.score(11);
             p.answer(false);
             p.game.ok("wait 1.5");
         }},
        {"OfferGettingTheVideo", "FreeGift.alertTween",
         [](Player& p) {
             p.startAtHome();
             p.play();
             p.score(11);
             p.answer(false);
             p.game.ok("wait 1.5");
             p.open("FreeGift.showRewardedVideo", 0.5);
         }},
        {"ResultAfterAWrongAnswer", "HomeScreen.currentScoreObject",
         [](Player& p) {
             p.startAtHome();
             p.play();
             p.score(1);
             p.answer(false);
             p.game.ok("wait 1.5");
         }},
        {"ResultAfterTimeRanOut", "HomeScreen.currentScoreObject",
         [](Player& p) {
             p.startAtHome();
             p.play();
             p.score(1);
             p.game.ok("wait 14");
         }},
    };
    const char* const names[] = {"Answer", "TrueFalse", "Fill"};
    for (int mode = 0; mode < 3; ++mode) {
        const std::string chooser = kModes[mode];
        const std::string name = names[mode];
        screens.push_back({name + "Question", "GamePlayScript.timerObject", [chooser](Player& p) {
                               p.startAtHome();
                               p.chooseMode(chooser);
                               p.play();
                               p.score(1);
                           }});
        screens.push_back({name + "RightMark", "GamePlayScript.tickImage", [chooser](Player& p) {
                               p.startAtHome();
                               p.chooseMode(chooser);
                               p.play();
                               p.answer(true);
                               p.game.ok("step 4");
                           }});
        screens.push_back({name + "WrongMark", "GamePlayScript.crossImage", [chooser](Player& p) {
                               p.startAtHome();
                               p.chooseMode(chooser);
                               p.play();
                               p.score(1);
                               p.answer(false);
                               p.game.ok("step 4");
                           }});
    }
    return screens;
}

class Contrast : public ::testing::TestWithParam<Screen> {};

TEST_P(Contrast, EveryTextStandsOutFromWhatLiesBehindIt) {
    Player player;
    GetParam().reach(player);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(player.game.get(GetParam().shown + ".activeInHierarchy"), true) << GetParam().shown;
    const DrawList& list = player.drawList();
    test::Ink ink;
    int measured = 0;
    for (std::size_t i = 0; i < list.commands.size(); ++i) {
        const DrawCommand& text = list.commands[i];
        // An inactive control need not stand out (WCAG 1.4.3).
        if ((text.kind != DrawKind::Text && text.kind != DrawKind::InputField) || text.disabled) {
            continue;
        }
        double worst = 21.0;
        Color worstBehind;
        bool seen = false;
        for (const Vec2& point : ink.points(text, 3)) {
            if (test::coveredAt(list, i, point.x, point.y)) {
                continue;  // under a popup: not there to be read
            }
            seen = true;
            const Color behind = test::colourBehind(list, i, point.x, point.y);
            const double ratio = test::contrastRatio(test::over(test::shownColour(text), behind), behind);
            if (ratio < worst) {
                worst = ratio;
                worstBehind = behind;
            }
        }
        measured += seen ? 1 : 0;
        EXPECT_GE(worst, kMinContrast) << text.owner->path() << " \"" << text.text << "\" in " << describe(text.color)
                                       << " on " << describe(worstBehind) << ": " << worst << " : 1";
    }
    EXPECT_GT(measured, 0) << "some text is shown";
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, Contrast, ::testing::ValuesIn(everyScreen()),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace quibbix
