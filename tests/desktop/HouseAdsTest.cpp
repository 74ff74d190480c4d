// The window's house ads, in process under SDL's offscreen video driver:
// clicks at window pixels, keys as SDL events, and what the frame shows.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include <SDL.h>

#include "desktop/DesktopGame.h"
#include "desktop/Png.h"
#include "services/local/HouseAdsSdk.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

// Runs a whole DesktopGame in process and judges the house ads from outside, by the replies to
// text commands and by pixels read back from screenshots. A test starts with open(), and the two
// about the offer then go on to reachTheOffer(), which plays until the score passes ten and
// answers wrongly. After that, step and wait commands carry the game forward between checks.
// Clicks and pixel probes share one conversion, from canvas points through the game's letterbox,
// so the points below do not depend on the window's size.
constexpr const char* kStore = "https://play.google.com/store/apps/details?id=com.quibbix.pellow";

// Canvas points of the house ads and of the offer (y down).
constexpr Vec2 kWatch{540.0F, 1070.0F};
// With the 540 by 960 window of open() the canvas is drawn at half scale, so this point is clicked
// at pixel 450,215.
constexpr Vec2 kAdClose{900.0F, 430.0F};
// Read as a pixel, not clicked: the flat colour here tells whether the video's card is drawn.
constexpr Vec2 kAdIcon{400.0F, 600.0F};  // beside its letter
constexpr Vec2 kAdGet{540.0F, 1260.0F};
// Serves twice, as the pixel that shows whether the banner is drawn and as the place where it is
// clicked.
constexpr Vec2 kBannerEdge{260.0F, 1800.0F};

class HouseAds : public ::testing::Test {
protected:
    // SDL reads this variable when its video starts, so it has to be set before open(). The last
    // argument replaces a value already in the environment.
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }

    // A failed start is recorded without ending the test, and the game is returned all the same.
    // One step is run first, so callers begin after a first frame.
    std::unique_ptr<DesktopGame> open() {
        DesktopGame::Options options;
        options.host.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
        options.control = true;
        options.host.echoLogToStderr = false;
        options.windowWidth = 540;
        options.windowHeight = 960;
        options.config.otherAppStoreUrl = kStore;
        auto game = std::make_unique<DesktopGame>(std::move(options));
        std::string error;
        EXPECT_TRUE(game->start(error)) << error;
        ok(*game, "step");
        return game;
    }

    // A reply without an "ok" member counts as a failure. The check is not fatal, so the caller
    // still gets the reply; a command that is meant to be refused goes through execute() directly
    // instead.
    static Json ok(DesktopGame& game, const std::string& line) {
        Json reply = game.execute(line);
        EXPECT_EQ(reply.value("ok", false), true) << line << " -> " << reply.dump();
        return reply;
    }
    // The reply is not checked here: one that carries no value gives null.
    static Json get(DesktopGame& game, const std::string& path) { return game.execute("get " + path)["value"]; }
    static bool shown(DesktopGame& game, const std::string& path) {
        return get(game, path + ".activeInHierarchy") == true;
    }

    // A click at the window pixel over a canvas point; the pressed button's path.
    static Json click(DesktopGame& game, Vec2 canvas) {
        // Only the position matters, so the rectangle has no size. The casts drop any fraction of
        // a pixel.
        const PixelRect at = game.letterbox().toPixels(CanvasRect{canvas.x, canvas.y, 0.0F, 0.0F});
        return ok(game, "click " + std::to_string(static_cast<int>(at.x)) + " " +
                            std::to_string(static_cast<int>(at.y)))["button"];
    }
    // Hands both halves of the key press straight to the game, without SDL's queue, so they have
    // been handled when this returns and the key is not left down.
    static void key(DesktopGame& game, SDL_Keycode code) {
        SDL_Event event{};
        event.key.keysym.sym = code;
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        game.handleEvent(event);
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        game.handleEvent(event);
    }
    // The frame's pixel over a canvas point.
    // The pixel over a canvas point in the `screenshot` of the frame.
    std::array<int, 3> pixel(DesktopGame& game, Vec2 canvas) {
        // Each call writes over the same file, so a colour has to be kept as a value to be
        // compared with a later frame.
        const auto file = dir.path() / "frame.png";
        ok(game, "screenshot " + file.string());
        RgbaImage image;
        std::string error;
        EXPECT_TRUE(readPng(file, image, error)) << error;
        const PixelRect at = game.letterbox().toPixels(CanvasRect{canvas.x, canvas.y, 0.0F, 0.0F});
        const std::uint8_t* p = image.at(static_cast<int>(at.x), static_cast<int>(at.y));
        return {p[0], p[1], p[2]};
    }
    // Allows each channel to be off by 4: for a wanted 0x2E, which is 46, it takes 42 to 50.
    static bool near(std::array<int, 3> pixel, int r, int g, int b) {
        return std::abs(pixel[0] - r) <= 4 && std::abs(pixel[1] - g) <= 4 && std::abs(pixel[2] - b) <= 4;
    }

    // Plays by reading the right answer from the game before each press, so it works whatever
    // questions come up.
    static void reachTheOffer(DesktopGame& game) {
        static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
        ok(game, "press HomeScreen.OnGamePlayClick");
        ok(game, "wait 0.35");
        // Goes on while the score is 10 or less, so it leaves the loop with at least 11.
        while (get(game, "GamePlayScript.currentScore").get<int>() <= 10) {
            // The answer counts from 1 and the array from 0, so answer 2 presses ops[1], the
            // second button.
            ok(game, std::string("press GamePlayScript.") + ops[get(game, "GamePlayScript.ansValue").get<int>() - 1]);
            ok(game, "wait 0.55");
        }
        // Without the subtraction the remainder picks a wrong button: answer 1 gives ops[1], 2
        // gives ops[2] and 3 wraps to ops[0].
        ok(game, std::string("press GamePlayScript.") + ops[get(game, "GamePlayScript.ansValue").get<int>() % 3]);
        ok(game, "wait 1.2");  // the offer grown to its full size
        // A fatal failure here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(shown(game, "FreeGift"));
    }

    test::TempDir dir;

    // Looks for the exact address among the reported events, so other events in the list do not
    // matter.
    static bool opened(DesktopGame& game, const std::string& address) {
        const Json reply = ok(game, "events");
        for (const Json& event : reply["events"]) {
            if (event["kind"] == "open" && event["address"] == address) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(HouseAds, AVideoWatchedToItsEndContinuesTheSameGame) {
    auto game = open();
    reachTheOffer(*game);
    // Kept to prove at the end that the same question is back, not a new game.
    const Json question = get(*game, "GamePlayScript.equation.text");
    EXPECT_EQ(click(*game, kWatch), "Canvas/FreeGift/Body/Dialog/Watch");
    ASSERT_EQ(get(*game, "HouseAd.path"), "HouseVideo");
    const auto icon = pixel(*game, kAdIcon);
    EXPECT_TRUE(near(icon, 0x2E, 0xCC, 0x71)) << icon[0] << "," << icon[1] << "," << icon[2];
    // Sent with execute() because a refusal is the wanted result, and ok() would count it as a
    // failure.
    const Json covered = game->execute("press FreeGift.closeScreen");
    EXPECT_EQ(covered["ok"], false) << "the video covers the offer";

    ok(*game, "events");
    EXPECT_EQ(click(*game, kAdGet), "HouseVideo/Card/Get");
    EXPECT_TRUE(opened(*game, kStore)) << "the ad's button opens the other app's store page";
    // Read while the video is up. The same value 4.5 seconds later shows that the offer's own
    // countdown stood still.
    const float fill = get(*game, "FreeGift.pBar.fillAmount").get<float>();
    ok(*game, "wait 4.5");
    EXPECT_EQ(get(*game, "HouseAd.path"), "HouseVideo") << "still counting down";
    EXPECT_FLOAT_EQ(get(*game, "FreeGift.pBar.fillAmount").get<float>(), fill) << "the offer waits for the video";
    // The two waits add up to 5.1 seconds: the video must still be there at 4.5 and be gone by
    // now.
    ok(*game, "wait 0.6");
    EXPECT_EQ(game->execute("get HouseAd.path")["ok"], false) << "the video has gone by itself";
    ok(*game, "wait 0.5");
    EXPECT_FALSE(shown(*game, "FreeGift"));
    EXPECT_TRUE(shown(*game, "GamePlayScript"));
    EXPECT_EQ(get(*game, "GamePlayScript.equation.text"), question);
    EXPECT_EQ(get(*game, "GamePlayScript.showVideoOncePerGame"), true);
    EXPECT_FALSE(shown(*game, "HomeScreen.currentScoreObject"));
}

TEST_F(HouseAds, AVideoClosedEarlyEarnsNothingAndTheOfferRunsOut) {
    auto game = open();
    reachTheOffer(*game);
    click(*game, kWatch);
    ok(*game, "wait 1");
    EXPECT_EQ(click(*game, kAdClose), "HouseVideo/Card/Close");
    ok(*game, "step");
    EXPECT_EQ(game->execute("get HouseAd.path")["ok"], false);
    EXPECT_FALSE(near(pixel(*game, kAdIcon), 0x2E, 0xCC, 0x71)) << "the card is no longer drawn";
    // Long enough for the offer's countdown, running again now that the video is closed, to reach
    // its end without a press.
    ok(*game, "wait 5");
    EXPECT_FALSE(shown(*game, "FreeGift"));
    EXPECT_FALSE(shown(*game, "GamePlayScript")) << "the game ended";
    EXPECT_TRUE(shown(*game, "HomeScreen.currentScoreObject"));
}

TEST_F(HouseAds, EscapeClosesAFullScreenAdAndDoesNotQuit) {
    auto game = open();
    ok(*game, "wait 1.1");  // the first loads have completed
    ok(*game, "call AdManager.ShowRewaredVideo");
    ASSERT_EQ(get(*game, "HouseAd.path"), "HouseVideo");
    // Sent once for the video and once more for the full screen ad below, as both kinds must take
    // the key themselves.
    key(*game, SDLK_ESCAPE);
    ok(*game, "step 3");
    EXPECT_FALSE(game->finished()) << "the back key went to the ad";
    EXPECT_EQ(game->execute("get HouseAd.path")["ok"], false);

    ok(*game, "call AdManager.showFullscreenAd");
    ASSERT_EQ(get(*game, "HouseAd.path"), "HouseInterstitial");
    key(*game, SDLK_ESCAPE);
    ok(*game, "step 3");
    EXPECT_FALSE(game->finished());
    EXPECT_EQ(game->execute("get HouseAd.path")["ok"], false);

    key(*game, SDLK_ESCAPE);  // with no ad up: the game's own Escape, which never quits
    ok(*game, "step");
    EXPECT_FALSE(game->finished());
}

TEST_F(HouseAds, OneBannerAtTheBottomOpensTheStoreAndHides) {
    auto game = open();
    // The colour without a banner, the reference for the checks before loading and after hiding.
    const auto bare = pixel(*game, kBannerEdge);
    ok(*game, "call AdManager.RequestBanner");
    // One step is too short for the load, which the wait of 1.1 seconds below lets finish.
    ok(*game, "step");
    EXPECT_EQ(pixel(*game, kBannerEdge), bare) << "not drawn before it has loaded";
    ok(*game, "wait 1.1");
    EXPECT_TRUE(near(pixel(*game, kBannerEdge), 0x24, 0x33, 0x5A));
    ok(*game, "call AdManager.RequestBanner");
    ok(*game, "wait 1.1");
    // Index 1 would be a second ad on the screen.
    EXPECT_EQ(get(*game, "HouseAd[1].path"), nullptr) << "a second request keeps the one banner";

    ok(*game, "events");
    EXPECT_EQ(click(*game, kBannerEdge), "HouseBanner");
    EXPECT_TRUE(opened(*game, kStore));
    ok(*game, "press HomeScreen.OnGamePlayClick");  // the rest of the screen still takes presses

    ok(*game, "call AdManager.HideBanner");
    ok(*game, "step");
    EXPECT_EQ(pixel(*game, kBannerEdge), bare);
}

// A leaderboard game's hold: as for a replay's SDK that nobody answers,
// nothing loads or shows meanwhile; what was asked for comes once released.
TEST_F(HouseAds, WhileHeldNoAdLoadsOrShowsAndAllComesOnceReleased) {
    auto game = open();
    // A cast to a reference throws if the game runs with another kind of ads, so the test fails
    // here instead of going on.
    auto& ads = dynamic_cast<HouseAdsSdk&>(game->frontEnd().ads());
    const auto bare = pixel(*game, kBannerEdge);
    ok(*game, "call AdManager.RequestBanner");
    ok(*game, "wait 1.1");
    ASSERT_TRUE(near(pixel(*game, kBannerEdge), 0x24, 0x33, 0x5A));
    // Started just before the hold, so the load is still under way when the hold begins.
    ads.rewardedVideo().load(AdRequest{}, "video");
    ads.hold(true);
    // As long as the wait that let the banner load above, so without the hold the video would be
    // ready by now.
    ok(*game, "wait 1.1");
    EXPECT_EQ(pixel(*game, kBannerEdge), bare) << "the loaded banner is not drawn";
    EXPECT_FALSE(ads.rewardedVideo().isLoaded());
    ads.rewardedVideo().show();
    ok(*game, "step");
    EXPECT_FALSE(ads.coversScreen());
    EXPECT_EQ(ads.idleSeconds(), std::numeric_limits<double>::infinity()) << "a held load wakes nothing";
    ads.hold(false);
    // One step is enough for both: the load that was held completes and the banner is drawn again
    // without a new request.
    ok(*game, "step");
    EXPECT_TRUE(ads.rewardedVideo().isLoaded());
    EXPECT_TRUE(near(pixel(*game, kBannerEdge), 0x24, 0x33, 0x5A));
}

}  // namespace
}  // namespace quibbix
