// What a player sees, measured on the draw list of each screen reached by
// presses: every text stands out from what lies behind it, and the layout
// keeps texts clear of each other and inside their rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/DrawListBuilder.h"
#include "engine/GameObject.h"
#include "engine/Layout.h"
#include "support/Harness.h"
#include "support/Legibility.h"

namespace quibbix {

// Found by argument lookup in the messages below; this file's own.
static std::ostream& operator<<(std::ostream& out, const CanvasRect& r) {
    // A rect at the origin of 200 by 100 prints as "[0, 0 200 x 100]": the corner first, then the
    // size.
    return out << "[" << r.x << ", " << r.y << " " << r.w << " x " << r.h << "]";
}

namespace {

// WCAG AA for ordinary text.
constexpr double kMinContrast = 4.5;

// Plays the game as a person would and reads back what is on screen. The moves drive the harness,
// while rectOf, textOf, imageOf and inkOf look at the frame as it stands, so a test has to let
// enough game time pass before it measures.
class Player {
public:
    test::Harness game;

    // The ASSERTs here leave only this function, not the test that called it. A caller that must
    // not go on after a failed start has to check HasFailure() itself, as the Contrast test does.
    void startAtHome() {
        ASSERT_TRUE(game.start("SplashScene"));
        // Polls for at most 100 waits of 0.1, ten seconds of game time. The raw reply of cmd is
        // examined because a refusal is expected while the splash is still up.
        for (int i = 0; i < 100 && game.cmd("get HomeScreen.path")["ok"] != true; ++i) {
            game.ok("wait 0.1");
        }
        ASSERT_EQ(game.cmd("get HomeScreen.path")["ok"], true) << "the splash loaded MainScene";
        game.ok("wait 0.5");
    }
    // Presses and then lets the game run, so that the next look or press finds the new screen.
    // Callers pass a shorter time where the default would be too long for what they want to see.
    void open(const std::string& press, double seconds = 0.7) {
        game.ok("press " + press);
        game.ok("wait " + std::to_string(seconds));
    }
    // Takes one of the names in kModes. The chooser is closed again afterwards, which leaves the
    // player on the home screen, where play() can be pressed.
    void chooseMode(const std::string& op) {
        open("GameSelectionScript.OpenScreen");
        game.ok("press GameSelectionScript." + op);
        open("GameSelectionScript.closeScreen");
    }
    void play() { open("HomeScreen.OnGamePlayClick", 0.4); }
    // Reads the right answer out of the game, so it works for whichever question is up. It does
    // not wait: callers decide whether to catch the mark a few steps later or to let the next
    // question or the result arrive.
    void answer(bool right) {
        if (game.get("GamePlayScript.currentGameType") == "TrueFalseTypeGame") {
            const bool statementTrue = game.get("GamePlayScript.ActualTrueFalseAns") == "TRUE";
            // A right answer to a true statement and a wrong answer to a false one both press
            // True; the other two cases press False.
            game.ok(statementTrue == right ? "press GamePlayScript.onTrueButtonClicked"
                                           : "press GamePlayScript.onFalseButtonClicked");
            return;
        }
        static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
        const int key = game.get("GamePlayScript.ansValue").get<int>();
        // A wrong answer is the next button round: key 1 gives 2, 2 gives 3, and 3 gives 3 % 3 + 1
        // = 1. The final - 1 turns the button number into an index, so ansValue has to lie between
        // 1 and 3.
        game.ok(std::string("press GamePlayScript.") + ops[(right ? key : key % 3 + 1) - 1]);
    }
    // Right answers, each followed by the next question's arrival.
    void score(int answers) {
        for (int i = 0; i < answers; ++i) {
            answer(true);
            game.ok("wait 0.6");
        }
    }

    const DrawList& drawList() { return game.runtime().drawList(); }

    // Laid out as drawn now; a failure and no area when the object is not shown.
    CanvasRect rectOf(const std::string& path) {
        // Searches the layout rather than the draw list, so an object that only groups others can
        // be measured too.
        for (const LayoutNode& node : game.runtime().layout()) {
            if (node.object->path() == path) {
                return node.rect;
            }
        }
        ADD_FAILURE() << path << " is not shown";
        return {};
    }
    // The shown text or input field of an object, as drawn now.
    const DrawCommand* textOf(const std::string& path) {
        // The kind is tested along with the path because one object may also own commands of other
        // kinds. The first match wins, and the pointer leads into the draw list, so use it before
        // the game moves on.
        for (const DrawCommand& command : drawList().commands) {
            if ((command.kind == DrawKind::Text || command.kind == DrawKind::InputField) &&
                command.owner->path() == path) {
                return &command;
            }
        }
        ADD_FAILURE() << path << " draws no text";
        return nullptr;
    }
    // The counterpart of textOf for pictures, with the same limit on how long the pointer may be
    // used.
    const DrawCommand* imageOf(const std::string& path) {
        for (const DrawCommand& command : drawList().commands) {
            if (command.kind == DrawKind::Image && command.owner->path() == path) {
                return &command;
            }
        }
        ADD_FAILURE() << path << " draws no image";
        return nullptr;
    }
    // Where the glyphs of an object's text lie.
    CanvasRect inkOf(const std::string& path) {
        // When there is no text, textOf has already recorded the failure, so the empty box
        // returned here cannot let a test pass unnoticed.
        const DrawCommand* text = textOf(path);
        return text != nullptr ? ink_.box(*text) : CanvasRect{};
    }

private:
    test::Ink ink_;
};

// The comparisons are strict, so rects that merely touch do not overlap: one from y 0 to 100 and
// another starting at y 100 are clear of each other.
bool overlap(const CanvasRect& a, const CanvasRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Shared edges are allowed, so a rect is inside itself and a text may fill its box exactly.
bool inside(const CanvasRect& inner, const CanvasRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// One row of the contrast table. The name becomes part of a test name, so it must be unique and
// hold only letters, digits and underscores.
struct Screen {
    std::string name;
    // Shown once there: the screen really was reached.
    std::string shown;
    // Runs on a fresh Player and must start the game itself, which keeps each row independent of
    // the others.
    std::function<void(Player&)> reach;
};

// GoogleTest finds this by argument lookup and prints the name; without it, a parameter would be
// shown as raw bytes.
void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name;
}

// Turns channels from 0 to 1 into the usual 0 to 255 for messages, so 0.5 reads as 128. Alpha is
// left out.
std::string describe(const Color& c) {
    std::ostringstream out;
    out << "(" << std::lround(c.r * 255) << ", " << std::lround(c.g * 255) << ", " << std::lround(c.b * 255) << ")";
    return out.str();
}

// Operations of GameSelectionScript. Their order matters: everyScreen pairs them by index with its
// short names.
const char* const kModes[] = {"AnswertypeGamePlay", "TrueFalsetypeGamePlay", "FillBlankstypeGamePlay"};

// Builds the table when the tests are registered. No game runs at that point; the lambdas are only
// stored, and each is called inside its own test. The single screens come first, then three
// moments of play for each mode.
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
             // Brought up by the call command instead of a press, unlike the other popups in this
             // table.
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
             // The number of right answers decides what follows the miss: after eleven the offer
             // appears, while the result rows below get there with one.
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
             // A short wait, so that the alert is still up when the screen is measured.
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
             // The first question has no timer, as the help page says, so one answer is needed
             // before time can run out.
             p.score(1);
             p.game.ok("wait 14");
         }},
    };
    // Same order as kModes: index 1 is TrueFalse here and TrueFalsetypeGamePlay there.
    const char* const names[] = {"Answer", "TrueFalse", "Fill"};
    for (int mode = 0; mode < 3; ++mode) {
        const std::string chooser = kModes[mode];
        const std::string name = names[mode];
        // The chooser is captured by value because the lambda is called long after this loop has
        // ended. One question is answered first, since the timer that proves the screen was
        // reached is absent from the first.
        screens.push_back({name + "Question", "GamePlayScript.timerObject", [chooser](Player& p) {
                               p.startAtHome();
                               p.chooseMode(chooser);
                               p.play();
                               p.score(1);
                           }});
        // Only four steps follow the answer: the mark is brief, and the wait used by score() would
        // bring the next question instead.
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

// Samples points on the glyphs of each enabled text, skips those hidden by something drawn later,
// and judges the text by its worst remaining point. One illegible letter over a bright patch is
// therefore enough to fail.
TEST_P(Contrast, EveryTextStandsOutFromWhatLiesBehindIt) {
    Player player;
    GetParam().reach(player);
    // A failed ASSERT inside reach ends only that function, so the test has to stop here or it
    // would measure the wrong screen.
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(player.game.get(GetParam().shown + ".activeInHierarchy"), true) << GetParam().shown;
    const DrawList& list = player.drawList();
    test::Ink ink;
    int measured = 0;
    // Walked by index because coveredAt and colourBehind need the text's place in the draw order.
    for (std::size_t i = 0; i < list.commands.size(); ++i) {
        const DrawCommand& text = list.commands[i];
        // An inactive control need not stand out (WCAG 1.4.3).
        if ((text.kind != DrawKind::Text && text.kind != DrawKind::InputField) || text.disabled) {
            continue;
        }
        // 21 : 1 is the highest ratio there is, black on white: (1 + 0.05) / (0 + 0.05). A text
        // with no visible point keeps it and passes, but is not counted as measured.
        double worst = 21.0;
        Color worstBehind;
        bool seen = false;
        for (const Vec2& point : ink.points(text, 3)) {
            if (test::coveredAt(list, i, point.x, point.y)) {
                continue;  // under a popup: not there to be read
            }
            seen = true;
            const Color behind = test::colourBehind(list, i, point.x, point.y);
            // The text colour is first laid over what is behind it, so a translucent text is
            // judged by the colour a player sees.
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
    // Without this, a screen that drew no readable text would pass with nothing checked.
    EXPECT_GT(measured, 0) << "some text is shown";
}

// The generator names each case after its screen, so a single one can be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(EveryScreen, Contrast, ::testing::ValuesIn(everyScreen()),
                         [](const auto& param) { return param.param.name; });

TEST(Layout, YourScoreSitsBelowTheExitButton) {
    Player p;
    p.startAtHome();
    p.play();
    p.score(1);
    p.answer(false);
    p.game.ok("wait 1.5");
    const CanvasRect exit = p.rectOf("Canvas/HomeScreen/Exit");
    const CanvasRect caption = p.rectOf("Canvas/HomeScreen/Result/Caption");
    const CanvasRect ink = p.inkOf("Canvas/HomeScreen/Result/Caption");
    EXPECT_FALSE(overlap(caption, exit)) << caption << " and the X at " << exit;
    // Being clear of the exit button is not enough, since a caption beside it would be too. The
    // glyphs themselves must begin at or below its lower edge.
    EXPECT_GE(ink.y, exit.y + exit.h) << "the caption's glyphs start below the X, not beside it";
    EXPECT_LT(ink.y + ink.h, p.inkOf("Canvas/HomeScreen/Result/Score").y) << "and above the score";
}

TEST(Layout, TheGoalsButtonOpensAPanelOfTheSameName) {
    Player p;
    p.startAtHome();
    const DrawCommand* button = p.textOf("Canvas/HomeScreen/Menu/Missions/Label");
    ASSERT_NE(button, nullptr);
    // Copied before the panel opens, because the command belongs to the draw list of the home
    // screen.
    const std::string word(button->text);
    p.open("HomeScreen.onMissionClick");
    const DrawCommand* title = p.textOf("Canvas/Missions/Dialog/Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(std::string(title->text), word);
}

TEST(Layout, EveryGoalKeepsItsTitleAndProgressOnTheirOwnRowsAboveNoBar) {
    Player p;
    p.startAtHome();
    // The widest figures each goal can show.
    p.game.ok("pref GamesPlayed_1 int 9");
    p.game.ok("pref BestScore_1 int 19");
    p.game.ok("pref BestScore_2 int 14");
    p.game.ok("pref BestScore_3 int 9");
    p.game.ok("pref TotalScore int 199");
    // Opened only after the preferences are set, so that the panel is filled from them.
    p.open("HomeScreen.onMissionClick");
    for (int goal = 1; goal <= 5; ++goal) {
        const std::string row = "Canvas/Missions/Dialog/Goal_" + std::to_string(goal);
        const CanvasRect line = p.rectOf(row);
        const CanvasRect bar = p.rectOf(row + "/Track");
        for (const char* part : {"/Title", "/Progress"}) {
            const CanvasRect ink = p.inkOf(row + part);
            const DrawCommand* text = p.textOf(row + part);
            // inkOf copes with a null text, but the font size read below does not.
            ASSERT_NE(text, nullptr);
            EXPECT_GT(ink.w, 0.0F) << row << part;
            // Glyphs of a single line stay under 1.2 times the font size, 48 for a size of 40; a
            // wrapped text adds a whole further line and exceeds it.
            EXPECT_LT(ink.h, text->fontSize * 1.2F) << row << part << " \"" << text->text << "\" takes one line";
            EXPECT_TRUE(inside(ink, p.rectOf(row + part))) << row << part << " " << ink << " fits its box";
            EXPECT_TRUE(inside(ink, line)) << row << part << " " << ink << " stays in its row " << line;
            EXPECT_FALSE(overlap(ink, bar)) << row << part << " " << ink << " is clear of the bar " << bar;
        }
        EXPECT_FALSE(overlap(p.inkOf(row + "/Title"), p.inkOf(row + "/Progress"))) << row;
    }
}

// Reads Line1, Line2 and so on until a number is not drawn, so lines may be added without touching
// this test as long as the numbering has no gap. The 40 is only an upper bound.
TEST(Layout, HelpLinesAreEvenlySpacedAndEachOnOne) {
    Player p;
    p.startAtHome();
    p.open("HomeScreen.onHeplAndRulesScreenClick");
    const CanvasRect dialog = p.rectOf("Canvas/Help/Dialog");
    std::vector<float> centres;
    CanvasRect previous;
    for (int line = 1; line <= 40; ++line) {
        const std::string path = "Canvas/Help/Dialog/Line" + std::to_string(line);
        bool shown = false;
        for (const DrawCommand& command : p.drawList().commands) {
            // Looked up by hand because textOf would record a failure for the line after the last,
            // which is the normal way out of the loop.
            shown = shown || command.owner->path() == path;
        }
        if (!shown) {
            break;
        }
        const DrawCommand* text = p.textOf(path);
        ASSERT_NE(text, nullptr);
        const CanvasRect ink = p.inkOf(path);
        EXPECT_LT(ink.h, text->fontSize * 1.2F) << path << " \"" << text->text << "\" takes one line";
        EXPECT_TRUE(inside(ink, p.rectOf(path))) << path << " " << ink << " fits its box";
        EXPECT_TRUE(inside(ink, dialog)) << path;
        if (line > 1) {
            EXPECT_FALSE(overlap(ink, previous)) << path;
        }
        previous = ink;
        const CanvasRect box = p.rectOf(path);
        // Spacing is taken from the boxes, not the ink, whose height changes with the letters in a
        // line.
        centres.push_back(box.y + box.h / 2.0F);
    }
    // Fatal, because the first two centres are read next.
    ASSERT_GE(centres.size(), 8U) << "the rules, the scores and the keys";
    const float step = centres[1] - centres[0];
    for (std::size_t i = 2; i < centres.size(); ++i) {
        EXPECT_NEAR(centres[i] - centres[i - 1], step, 0.5F) << "between lines " << i << " and " << i + 1;
    }
}

TEST(Layout, HelpNamesTheRulesAndTheKeysAPlayerMeets) {
    Player p;
    p.startAtHome();
    p.open("HomeScreen.onHeplAndRulesScreenClick");
    std::string page;
    for (const DrawCommand& command : p.drawList().commands) {
        if (command.kind == DrawKind::Text && command.owner->path().rfind("Canvas/Help/", 0) == 0) {
            // The line break keeps a phrase from being matched across the end of one text and the
            // start of the next.
            page += std::string(command.text) + "\n";
        }
    }
    for (const char* rule : {"first sum has no timer and scores 1", "3 points with 70 %", "2 points from 40 %, else 1",
                             "bar speeds up as you score", "1, 2, 3", "T", "F", "P or Space", "Esc", "F11"}) {
        EXPECT_NE(page.find(rule), std::string::npos) << rule << " in:\n" << page;
    }
}

// Round 0 sees both switches on. The presses at its end turn them off for round 1, where the same
// comparisons are made again.
TEST(Layout, BothSettingsSwitchesLookAlikeOnAndOff) {
    Player p;
    p.startAtHome();
    p.open("HomeScreen.onSettingButtonClick");
    for (int round = 0; round < 2; ++round) {
        // Music has a separate object for each state, while effects has one label whose text
        // changes; hence only the music path depends on the round.
        const std::string music = round == 0 ? "SoundImage" : "MuteImage";
        const DrawCommand* a = p.textOf("Canvas/Settings/Body/Dialog/Music/" + music);
        const DrawCommand* b = p.textOf("Canvas/Settings/Body/Dialog/Effects/Label");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(std::string(a->text), round == 0 ? "ON" : "OFF");
        EXPECT_EQ(std::string(a->text), std::string(b->text));
        EXPECT_EQ(a->bold, b->bold) << a->text;
        EXPECT_EQ(a->fontSize, b->fontSize) << a->text;
        EXPECT_EQ(a->color, b->color) << a->text;
        const DrawCommand* left = p.imageOf("Canvas/Settings/Body/Dialog/Music");
        const DrawCommand* right = p.imageOf("Canvas/Settings/Body/Dialog/Effects");
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        EXPECT_EQ(left->rect.w, right->rect.w);
        EXPECT_EQ(left->rect.h, right->rect.h);
        EXPECT_EQ(left->cornerRadius, right->cornerRadius);
        EXPECT_EQ(left->color, right->color);
        p.game.ok("press SettingsScript.onMusicClick");
        p.game.ok("press SettingsScript.onSFXClick");
        p.game.ok("step");
    }
}

// Sweeps the dialog from top to bottom and measures the gap between each part and the lowest edge
// reached so far.
TEST(Layout, ThePauseDialogHasNoEmptyBandAButtonWouldFit) {
    Player p;
    p.startAtHome();
    p.play();
    p.score(1);
    p.open("GamePlayScript.onPauseClick");
    const CanvasRect dialog = p.rectOf("Canvas/PauseScreen/Body/Dialog");
    test::Ink ink;
    std::vector<CanvasRect> parts;
    for (const DrawCommand& command : p.drawList().commands) {
        // The slash at the end leaves out the dialog's own background, which would otherwise fill
        // every gap.
        if (command.owner->path().rfind("Canvas/PauseScreen/Body/Dialog/", 0) != 0) {
            continue;
        }
        if (command.kind == DrawKind::Text) {
            // Texts count by their glyphs, since a tall box around a short text would hide the
            // empty space.
            parts.push_back(ink.box(command));
        } else if (command.kind == DrawKind::Image) {
            parts.push_back(command.rect);
        }
    }
    ASSERT_GE(parts.size(), 5U);
    std::sort(parts.begin(), parts.end(), [](const CanvasRect& a, const CanvasRect& b) { return a.y < b.y; });
    float reached = dialog.y;
    for (const CanvasRect& part : parts) {
        EXPECT_LT(part.y - reached, 120.0F) << "an empty band above " << part;
        // The maximum is needed because a tall part can reach below the next one: after parts at
        // 50 to 200 and 60 to 100, the edge stays at 200, and a part at 300 leaves a gap of 100.
        reached = std::max(reached, part.y + part.h);
    }
    EXPECT_LT(dialog.y + dialog.h - reached, 120.0F) << "an empty band at the bottom";
}

TEST(Layout, MenuEntriesSlidOutLeaveNoSliverOnTheCanvas) {
    Player p;
    p.startAtHome();
    p.game.ok("press HomeScreen.OnGamePlayClick");
    // Steps until the social entry has reached its final place at x -600, or for 60 steps at most.
    // If it never gets there, the checks below measure it wherever it is.
    for (int i = 0; i < 60 && p.game.get("HomeScreen.social.anchoredPosition")[0] != -600.0; ++i) {
        p.game.ok("step");
    }
    const CanvasRect canvas{0.0F, 0.0F, kCanvasWidth, kCanvasHeight};
    for (const char* entry : {"Social", "SettingsEntry", "Leaderboard"}) {
        const CanvasRect rect = p.rectOf(std::string("Canvas/HomeScreen/") + entry);
        // Touching the edge is allowed, as overlap is strict; anything that reaches onto the
        // canvas fails.
        EXPECT_FALSE(overlap(rect, canvas)) << entry << " at " << rect << " shows at the canvas's edge";
    }
    p.game.ok("wait 3");
    // The miss ends the game, and the entries must then be wholly back on the canvas.
    p.answer(false);
    p.game.ok("wait 1.5");
    for (const char* entry : {"Social", "SettingsEntry", "Leaderboard"}) {
        EXPECT_TRUE(inside(p.rectOf(std::string("Canvas/HomeScreen/") + entry), canvas)) << entry << " came back";
    }
}

TEST(Layout, TheVideoAlertNeverCoversTheOffersTitleOrText) {
    Player p;
    p.startAtHome();
    p.play();
    p.score(11);
    p.answer(false);
    p.game.ok("wait 1.5");
    p.game.ok("press FreeGift.showRewardedVideo");
    const std::string dialog = "Canvas/FreeGift/Body/Dialog";
    CanvasRect last;
    // Every step is checked, not just the end, because the alert could cross the title or text
    // while it moves.
    for (int frame = 0; frame < 64; ++frame) {
        p.game.ok("step");
        last = p.rectOf("Canvas/FreeGift/Body/Alert");
        for (const char* part : {"/Title", "/Text"}) {
            EXPECT_FALSE(overlap(last, p.rectOf(dialog + part)))
                << "frame " << frame << ": " << last << " over " << part;
        }
    }
    // Guards the loop above, which an alert that stayed off the canvas would also pass.
    EXPECT_TRUE(inside(last, CanvasRect{0.0F, 0.0F, kCanvasWidth, kCanvasHeight})) << last << " is seen";
}

}  // namespace
}  // namespace quibbix
