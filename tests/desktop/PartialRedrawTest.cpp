// The window draws only what changed since its last frame. Here every frame
// of a short play, under SDL's offscreen driver, is drawn both ways: as the
// window draws it, over the frame before, and then whole. They must agree to
// the pixel, frame by frame, and the first must have drawn little.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include <SDL.h>

#include "desktop/DesktopGame.h"
#include "desktop/Png.h"

namespace quibbix {
namespace {

// Plays scripted stretches of the game and compares, byte by byte, the frame drawn over its
// predecessor with the same frame drawn afresh. BothWays owns one game and moves it with commands,
// keys, text and mouse events; frames() steps it and hands each frame to check(), which captures
// it twice and tallies how much the first capture drew. The order of the captures is essential:
// the incremental one comes first, and the renderer's record of it is read before the second.
// checkPlain() compares with the plain drawing instead, for the fading popups. The tests differ in
// the script they play, and a table of screens runs through one parameterised test.
class BothWays {
public:
    // Frames of a stretch: how many drew only some rectangles, how many
    // nothing, how many everything, and the largest share of the window
    // one of the first kind drew.
    struct Tally {
        // A compared frame raises exactly one of the three counters, so over a stretch that ran to
        // its end they add up to its number of frames.
        int partial = 0;
        int unchanged = 0;
        int whole = 0;
        // From 0 to 1, and untouched by whole frames. A single 54 by 96 rectangle in the 540 by
        // 960 window is 5184 of 518400 pixels, a share of 0.01.
        double largestShare = 0.0;
    };

    // The video driver is chosen before the game is made, since SDL reads it when its video
    // starts. No step is run here, so the caller decides when the first frame comes.
    explicit BothWays(const std::string& scene = "MainScene") {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        DesktopGame::Options options;
        options.scene = scene;
        options.host.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
        options.control = true;
        options.host.echoLogToStderr = false;
        options.windowWidth = 540;
        options.windowHeight = 960;
        game_ = std::make_unique<DesktopGame>(std::move(options));
        std::string error;
        EXPECT_TRUE(game_->start(error)) << error;
    }

    // Gives the tests the game itself, for events without a helper here and for the renderer's
    // counters.
    DesktopGame& game() { return *game_; }

    // Records a failure without stopping the test and returns the reply either way.
    Json ok(const std::string& line) {
        Json reply = game_->execute(line);
        EXPECT_EQ(reply.value("ok", false), true) << line << " -> " << reply.dump();
        return reply;
    }
    // Goes through ok(), so a path that cannot be read fails the test instead of passing as null.
    Json get(const std::string& path) { return ok("get " + path)["value"]; }
    bool shown(const std::string& path) { return get(path + ".activeInHierarchy") == true; }

    // Delivered directly and not through SDL's queue, so press and release are both handled before
    // the next step.
    void key(SDL_Keycode code) {
        SDL_Event event{};
        event.key.keysym.sym = code;
        event.type = SDL_KEYDOWN;
        game_->handleEvent(event);
        event.type = SDL_KEYUP;
        game_->handleEvent(event);
    }
    // The event holds its text in an array of fixed size; the copy cuts a longer text to fit and
    // ends it with a zero.
    void type(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        SDL_strlcpy(event.text.text, text, sizeof event.text.text);
        game_->handleEvent(event);
    }
    // Sends one half of a click, so a test can draw frames while the button is held and let go
    // somewhere else. At half scale the canvas point 220,1460 becomes pixel 110,730.
    void mouse(Uint32 type, Vec2 canvas) {
        const PixelRect at = game_->letterbox().toPixels(CanvasRect{canvas.x, canvas.y, 0.0F, 0.0F});
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        // Any type other than a button press is marked as released.
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = static_cast<int>(at.x);
        event.button.y = static_cast<int>(at.y);
        game_->handleEvent(event);
    }
    // SDL's digit keys have consecutive codes, so answer 2 gives SDLK_2. For a true or false
    // question use answerKey().
    SDL_Keycode rightAnswer() { return SDLK_0 + get("GamePlayScript.ansValue").get<int>(); }
    // The key of the right answer on the shown question, or of a wrong one.
    SDL_Keycode answerKey(bool right) {
        if (get("GamePlayScript.currentGameType") == "TrueFalseTypeGame") {
            const bool truth = get("GamePlayScript.ActualTrueFalseAns") == "TRUE";
            // T is pressed when the statement's truth and the wish agree: a false statement with a
            // right answer wanted gives F, and with a wrong one wanted gives T.
            return truth == right ? SDLK_t : SDLK_f;
        }
        const int answer = get("GamePlayScript.ansValue").get<int>();
        // The wrong answer is the next one round, so it stays between 1 and 3: 1 gives 2, 2 gives
        // 3 and 3 gives 1.
        return SDLK_0 + (right ? answer : answer % 3 + 1);
    }
    // Starts a game of the named mode directly, without the menu: the game screen is made active
    // first, then told to play.
    void startGame(const std::string& mode) {
        ok("set GamePlayScript.active true");
        ok("call GamePlayScript.onPlayClick " + mode);
    }
    // The window's own events, as its loop takes them.
    void pump() {
        // Empties SDL's queue. Events that SDL raises itself, as when the window changes to full
        // screen, wait there until they are polled.
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            game_->handleEvent(event);
        }
    }

    // `count` frames, each drawn both ways and compared.
    Tally frames(int count, const std::string& what) {
        // A new tally for each call, so what a test expects of it concerns this stretch alone.
        Tally tally;
        // A fatal failure in check() returns from check() only. Asking for it here stops at the
        // first frame that differs, before later ones repeat the report.
        for (int frame = 0; frame < count && !::testing::Test::HasFatalFailure(); ++frame) {
            ok("step");
            check(what + ", frame " + std::to_string(frame + 1), tally);
        }
        return tally;
    }

    // The frame as the window draws it, then whole.
    void check(const std::string& what, Tally& tally) {
        RgbaImage shown;
        RgbaImage whole;
        std::string error;
        ASSERT_TRUE(game_->capture(shown, error)) << error;
        // Must be read before the second capture below, which draws again.
        const Renderer& renderer = *game_->renderer();
        // The areas are summed in a wide type, rectangle by rectangle.
        long long drawn = 0;
        for (const SDL_Rect& rect : renderer.drawnRects()) {
            drawn += static_cast<long long>(rect.w) * rect.h;
        }
        // Asked first, so a whole frame is counted as such whatever its rectangles are.
        if (renderer.drewAll()) {
            ++tally.whole;
        } else if (drawn == 0) {
            ++tally.unchanged;
        } else {
            ++tally.partial;
            // Keeps the worst frame, not an average, so one frame that draws too much is enough to
            // break a limit.
            tally.largestShare = std::max(
                tally.largestShare, static_cast<double>(drawn) / (static_cast<double>(shown.width) * shown.height));
        }
        // Drawn without a step in between, so both images show the same state of the game and a
        // difference can come only from the way of drawing.
        ASSERT_TRUE(game_->capture(whole, error, DesktopGame::Drawing::Whole)) << error;
        // Has to hold before the comparison below, which takes the second image's length from the
        // first and would read past a shorter one.
        ASSERT_EQ(shown.pixels.size(), whole.pixels.size()) << what;
        const auto differ = std::mismatch(shown.pixels.begin(), shown.pixels.end(), whole.pixels.begin());
        // A pixel takes four bytes, so the byte offset is divided by 4. In a 540 wide image byte
        // 4330 lies in pixel 1082, reported as 2,2: the remainder and the quotient by the width.
        const auto at = static_cast<int>((differ.first - shown.pixels.begin()) / 4);
        ASSERT_TRUE(differ.first == shown.pixels.end())
            << what << ": drawn over the last frame it differs from the whole frame first at " << at % shown.width
            << "," << at / shown.width;
    }

    // The frame as the window draws it, then plainly: every command drawn
    // by SDL, nothing kept from an earlier frame.
    void checkPlain(const std::string& what) {
        // The same comparison as in check(), in the same order, but with no tally: what was drawn
        // is judged by the caller from the renderer's counters.
        RgbaImage shown;
        RgbaImage plain;
        std::string error;
        ASSERT_TRUE(game_->capture(shown, error)) << error;
        ASSERT_TRUE(game_->capture(plain, error, DesktopGame::Drawing::Plain)) << error;
        ASSERT_EQ(shown.pixels.size(), plain.pixels.size()) << what;
        const auto differ = std::mismatch(shown.pixels.begin(), shown.pixels.end(), plain.pixels.begin());
        const auto at = static_cast<int>((differ.first - shown.pixels.begin()) / 4);
        ASSERT_TRUE(differ.first == shown.pixels.end())
            << what << ": differs from the plain drawing first at " << at % shown.width << "," << at / shown.width;
    }

private:
    // Owned here, so each BothWays plays its own game, and a renderer reference taken from it must
    // not be used after it is gone.
    std::unique_ptr<DesktopGame> game_;
};

TEST(PartialRedraw, EveryFrameOfAGameDrawnOverTheLastIsTheFrameDrawnWhole) {
    BothWays play;
    play.ok("step");
    BothWays::Tally tally;
    // check() needs a tally, but this one is not judged: the first frame has nothing before it to
    // be compared in size with.
    play.check("home", tally);
    // Five steps in which nothing moves must each draw no rectangle at all.
    tally = play.frames(5, "home, still");
    EXPECT_EQ(tally.unchanged, 5) << "a still screen draws nothing";

    play.ok("set GamePlayScript.active true");
    play.ok("call GamePlayScript.onPlayClick AnswerTypeGame");
    play.frames(2, "the first question");
    // The answer is read from the game at this moment, so the question has to be on the screen
    // already.
    play.key(play.rightAnswer());
    // The points badge, the next question sliding in, then the bar draining.
    tally = play.frames(75, "the next question");
    EXPECT_GE(tally.partial, 10);
    tally = play.frames(24, "the bar draining");
    EXPECT_GE(tally.partial, 3) << "the bar drains a step every few frames";
    // Together with the limit below this rules out both ways of drawing too much: a frame redrawn
    // whole, and a partial one of 3 percent or more, which is 15552 of 518400 pixels.
    EXPECT_EQ(tally.whole, 0);
    EXPECT_LT(tally.largestShare, 0.03) << "only the bar";

    // A pressed answer, darker and smaller, let go off the button.
    const Vec2 button{220.0F, 1460.0F};
    // Pressed here and let go far away at 540,100, so the button changes its look twice.
    play.mouse(SDL_MOUSEBUTTONDOWN, button);
    play.frames(2, "an answer held down");
    play.mouse(SDL_MOUSEBUTTONUP, {540.0F, 100.0F});
    play.frames(2, "an answer let go");

    // A right answer: the score's text and the question change.
    play.key(play.rightAnswer());
    play.frames(10, "another right answer");

    // The pause screen fading in over the game, and out again.
    play.key(SDLK_p);
    play.frames(30, "the pause screen opening");
    play.key(SDLK_p);
    play.frames(40, "the game resumed");

    // A new window size: all of it drawn again, then only changes.
    play.ok("resize 600 900");
    tally = play.frames(3, "a new window size");
    // With only three frames, at least one whole and at least two others leave room for exactly
    // one whole frame.
    EXPECT_GE(tally.whole, 1);
    EXPECT_GE(tally.partial + tally.unchanged, 2);
}

TEST(PartialRedraw, APopupAndTypingInItsFieldDrawnOverTheLastFrameAreTheFramesDrawnWhole) {
    BothWays play;
    play.ok("step");
    BothWays::Tally tally;
    play.check("home", tally);
    play.ok("press HomeScreen.onSettingButtonClick");
    play.frames(40, "the settings opening");
    play.ok("press SettingsScript.onEditNAmeClick");
    play.frames(2, "the name editor");
    // Typed as one text event, so all three letters appear in the same frame.
    play.type("Ada");
    play.frames(2, "a name typed");
    play.key(SDLK_BACKSPACE);
    tally = play.frames(2, "a letter taken back");
    // Two frames follow the key, and at least one must redraw just a part, not the whole window.
    EXPECT_GE(tally.partial, 1);
    play.key(SDLK_RETURN);
    play.frames(20, "the name saved");
}

// While a popup's backdrop fades in and out over the home screen, what lies
// under it is kept as pixels and blended from there: every frame must still
// be the plain drawing's, and the kept image must go with the fading. The
// no-internet popup hides at once at OK; the exit popup fades out.
TEST(PartialRedraw, WhatLiesUnderAFadingBackdropIsBlendedFromAKeptImageAsThePlainDrawingDrawsIt) {
    // The last member is the least number of frames that must be blended from the kept image while
    // the popup closes. The value 0 asks for nothing, as that popup goes at once.
    const struct {
        const char* open;
        const char* close;
        const char* shown;
        std::uint64_t closingFromKept;
    } popups[] = {
        {"call InGamePopup.showInternetPopup", "press InGamePopup.onOkayClick", "InGamePopup", 0},
        {"press ExitScript.OpenScreen", "press ExitScript.onCancelClick", "ExitScript", 5},
    };
    for (const auto& popup : popups) {
        // Adds the popup's command to each failure message, since the loop runs the same checks
        // for both.
        SCOPED_TRACE(popup.open);
        BothWays play;
        play.frames(20, "home coming in");
        const Renderer& renderer = *play.game().renderer();
        // The renderer's count keeps growing, so it is noted here and later figures are
        // differences from it. This leaves out the frames of the home screen coming in.
        const std::uint64_t before = renderer.framesFromUnderlay();
        play.ok(popup.open);
        // Compares every frame of the fade, not just its end: a stale kept image could show in the
        // middle and be gone once the backdrop stands still.
        for (int frame = 0; frame < 45 && !::testing::Test::HasFatalFailure(); ++frame) {
            play.ok("step");
            play.checkPlain("the popup opening, frame " + std::to_string(frame + 1));
        }
        EXPECT_TRUE(play.shown(popup.shown));
        // Frames blended during the opening alone. It is kept because the closing is counted by
        // subtracting it too.
        const std::uint64_t opening = renderer.framesFromUnderlay() - before;
        EXPECT_GE(opening, 10U) << "the backdrop's frames blend the kept image";
        // Read after all 45 frames, when the fade is over.
        EXPECT_EQ(renderer.underlayBytes(), 0U) << "the kept image is freed once the backdrop stays put";
        play.ok(popup.close);
        for (int frame = 0; frame < 30 && !::testing::Test::HasFatalFailure(); ++frame) {
            play.ok("step");
            play.checkPlain("the popup closing, frame " + std::to_string(frame + 1));
        }
        EXPECT_FALSE(play.shown(popup.shown));
        // With 2 frames before, 15 in the opening and 24 now, 7 belong to the closing, which
        // satisfies the 5 asked of the exit popup.
        EXPECT_GE(renderer.framesFromUnderlay() - before - opening, popup.closingFromKept);
        EXPECT_EQ(renderer.underlayBytes(), 0U) << "the kept image is freed once the backdrop is gone";
    }
}

// Every screen, its way in and what moves on it, frame by frame both ways.
struct Screen {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    const char* scene;
    // Called once the first frame has been drawn and compared, with a game of its own.
    std::function<void(BothWays&)> play;
};

// The key is worked out anew for every round, since the question changes, and the 36 frames
// compared after it let the next question come in. The loop ends early after a fatal failure.
void answerRight(BothWays& play, int times, const std::string& what) {
    for (int i = 0; i < times && !::testing::Test::HasFatalFailure(); ++i) {
        play.key(play.answerKey(true));
        play.frames(36, what + ", right answer " + std::to_string(i + 1));
    }
}

// In these functions frames() both moves the game and compares, while a wait command only moves
// it. The numbers of frames cover the whole of a movement, so its last frames are compared too.
const Screen kScreens[] = {
    {"Splash", "SplashScene", [](BothWays& play) { play.frames(90, "the splash"); }},
    {"SettingsAndSocialPopups", "MainScene",
     [](BothWays& play) {
         play.frames(20, "home coming in");
         play.ok("press HomeScreen.onSettingButtonClick");
         play.frames(50, "the settings");
         EXPECT_TRUE(play.shown("SettingsScript"));
         play.key(SDLK_ESCAPE);
         play.frames(40, "the settings closing");
         play.ok("press HomeScreen.onSocialClick");
         play.frames(50, "the social popup");
         play.key(SDLK_ESCAPE);
         play.frames(40, "the social popup closing");
     }},
    {"ModeChoiceExitNoConnectionStatsAndMissionsPopups", "MainScene",
     [](BothWays& play) {
         play.frames(20, "home coming in");
         // Each popup opened, touched and closed, every frame of it.
         const struct {
             // Serves as the command to run and as the label in a failure message, so a differing
             // frame names the step that led to it.
             const char* command;
             int frames;
         } steps[] = {
             {"press GameSelectionScript.OpenScreen", 45},
             {"press GameSelectionScript.TrueFalsetypeGamePlay", 5},
             {"press GameSelectionScript.closeScreen", 40},
             {"press ExitScript.OpenScreen", 45},
             {"press ExitScript.onCancelClick", 40},
             {"call InGamePopup.showInternetPopup", 45},
             {"press InGamePopup.onOkayClick", 40},
             {"press HomeScreen.onPlayerstatsClick", 45},
             {"press InfoPanel.Hide", 40},
             {"press HomeScreen.onMissionClick", 45},
             {"press InfoPanel.Hide", 40},
         };
         for (const auto& step : steps) {
             play.ok(step.command);
             play.frames(step.frames, step.command);
         }
     }},
    {"PlayButtonSlidesTheMenuAwayAndTheGameIn", "MainScene",
     [](BothWays& play) {
         play.frames(20, "home coming in");
         play.ok("press HomeScreen.OnGamePlayClick");
         play.frames(90, "the menu sliding, the first question");
         EXPECT_TRUE(play.shown("GamePlayScript"));
     }},
    {"Leaderboard", "MainScene",
     [](BothWays& play) {
         // Each name is stored before the sign-in, and the score is sent after it, so the
         // leaderboard has two players to list.
         for (const auto& [name, score] : {std::pair{"Mia", 31}, std::pair{"Noor", 17}}) {
             play.ok(std::string("pref PlayerName string ") + name);
             play.ok("call GoogleLoginHelper.LogIn");
             play.frames(36, "signing in");
             play.ok("call LeaderboardScript.UpdateLeaderboard " + std::to_string(score));
         }
         play.ok("press LeaderboardScript.openLeaderboard");
         play.frames(20, "the leaderboard");
         EXPECT_TRUE(play.shown("LeaderboardOverlay"));
         play.key(SDLK_ESCAPE);
         play.frames(10, "the leaderboard closed");
     }},
    {"AnswerQuestionPauseWrongAnswerResult", "MainScene",
     [](BothWays& play) {
         play.startGame("AnswerTypeGame");
         play.frames(3, "the first question");
         answerRight(play, 1, "answer");
         play.key(SDLK_p);
         play.frames(40, "the pause");
         EXPECT_TRUE(play.shown("PauseScreen"));
         play.key(SDLK_p);
         play.frames(20, "resumed");
         // Chosen by answerKey(false), so it is wrong whatever question the game shows.
         play.key(play.answerKey(false));
         play.frames(120, "a wrong answer, then the result");
     }},
    {"TrueOrFalseQuestionTimeUp", "MainScene",
     [](BothWays& play) {
         play.startGame("TrueFalseTypeGame");
         play.frames(3, "the first question");
         answerRight(play, 1, "true or false");
         // Leaves the bar almost empty, so the time runs out within the 90 frames below instead of
         // after a full countdown.
         play.ok("set GamePlayScript.fillAmount.fillAmount 0.01");
         play.frames(90, "the time running out");
     }},
    {"FillTheBlankQuestion", "MainScene",
     [](BothWays& play) {
         play.startGame("FillBlacnksTypeGame");
         play.frames(3, "the first question");
         answerRight(play, 2, "fill the blank");
     }},
    {"TheOfferAndItsVideo", "MainScene",
     [](BothWays& play) {
         play.startGame("AnswerTypeGame");
         play.frames(2, "the first question");
         // Past ten points a wrong answer brings the offer.
         for (int i = 0; i < 11; ++i) {
             // Eleven right answers are got through with waits and no comparison, as answerRight()
             // would compare 36 frames for each.
             play.key(play.answerKey(true));
             play.ok("wait 0.6");
         }
         play.frames(3, "eleven points");
         play.key(play.answerKey(false));
         play.frames(90, "the offer");
         EXPECT_TRUE(play.shown("FreeGift"));
         // Pressed from the offer, so the frames that follow have the video coming up over a popup
         // that is already open.
         play.ok("press AdManager.ShowRewaredVideo");
         play.frames(60, "the video");
         EXPECT_EQ(play.get("HouseAd.path"), "HouseVideo");
         play.key(SDLK_ESCAPE);
         play.frames(20, "the video closed");
     }},
    {"FullScreenAdAndBanner", "MainScene",
     [](BothWays& play) {
         // The ad has to be loaded before it can be shown, so these frames come before the call.
         play.frames(70, "the ads loading");
         play.ok("call AdManager.showFullscreenAd");
         play.frames(30, "the full screen ad");
         EXPECT_EQ(play.get("HouseAd.path"), "HouseInterstitial");
         play.key(SDLK_ESCAPE);
         play.frames(10, "the full screen ad closed");
         play.ok("call AdManager.RequestBanner");
         // Here the request comes first: the stretch covers the frames before the banner is ready
         // and the one in which it appears.
         play.frames(70, "the banner loading and shown");
         EXPECT_EQ(play.get("HouseAd.path"), "HouseBanner");
         play.ok("call AdManager.HideBanner");
         play.frames(3, "the banner hidden");
     }},
};
// A case is named by its screen, not by its bytes.
void PrintTo(const Screen& screen, std::ostream* out) {
    *out << screen.name;
}

// Adds nothing to GoogleTest's class: the game is made in the test body, because its scene comes
// from the row.
class EveryScreen : public ::testing::TestWithParam<Screen> {};

TEST_P(EveryScreen, ComingInAndMovingDrawnOverTheLastFrameIsTheFrameDrawnWhole) {
    const Screen& screen = GetParam();
    BothWays play(screen.scene);
    play.ok("step");
    BothWays::Tally tally;
    // Compared before the script runs, so the script's own first frame already has a frame to be
    // drawn over.
    play.check("the first frame", tally);
    screen.play(play);
}

// Names each case by its screen instead of its index, so a single screen can be picked by name
// when tests are run.
INSTANTIATE_TEST_SUITE_P(PartialRedraw, EveryScreen, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& row) { return std::string(row.param.name); });

// What the window showed may be gone or moved: the next frame is all of it,
// and the one after only what changed again.
TEST(PartialRedraw, AWindowEventThatMayLoseWhatWasShownDrawsTheNextFrameWhole) {
    // The first two rows hand the game a made-up window event. The other two change the window
    // itself, by the full screen key and by the resize command.
    const struct {
        const char* name;
        std::function<void(BothWays&)> happen;
    } events[] = {
        {"exposed",
         [](BothWays& play) {
             SDL_Event event{};
             event.type = SDL_WINDOWEVENT;
             event.window.event = SDL_WINDOWEVENT_EXPOSED;
             play.game().handleEvent(event);
         }},
        {"restored",
         [](BothWays& play) {
             SDL_Event event{};
             event.type = SDL_WINDOWEVENT;
             event.window.event = SDL_WINDOWEVENT_RESTORED;
             play.game().handleEvent(event);
         }},
        {"full screen and back",
         [](BothWays& play) {
             play.key(SDLK_F11);
             // The key only asks for the change; the window events that SDL queues for it still
             // have to be passed to the game before the next frame.
             play.pump();
         }},
        {"resized", [](BothWays& play) { play.ok("resize 500 1000"); }},
    };
    for (const auto& row : events) {
        SCOPED_TRACE(row.name);
        // A new game for each row, so an earlier event cannot have left a redraw waiting.
        BothWays play;
        play.ok("step");
        BothWays::Tally tally;
        play.check("the first frame", tally);
        // Lets the screen settle into drawing nothing new, so a whole frame after the event is due
        // to the event.
        play.frames(3, "still");
        row.happen(play);
        // One frame alone, so the whole drawing must come at once and not a frame late.
        tally = play.frames(1, "after the event");
        EXPECT_EQ(tally.whole, 1);
        // Nothing moves on this screen, so the full redraw must not be repeated: both frames have
        // to draw nothing.
        tally = play.frames(2, "still again");
        EXPECT_EQ(tally.unchanged, 2);
        // This row alone changes back afterwards, and leaving full screen must bring a whole frame
        // just as entering it did. The name is made a string so that its text is compared, not its
        // address.
        if (std::string(row.name) == "full screen and back") {
            play.key(SDLK_F11);
            play.pump();
            tally = play.frames(1, "back from full screen");
            EXPECT_EQ(tally.whole, 1);
        }
    }
}

}  // namespace
}  // namespace quibbix
