// The page's front end under node, on the stand-in page: what only its own
// glue decides (sleeping and waking, input around the game's end, the test
// interface's quit), without a browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/Runtime.h"
#include "support/TempDir.h"
#include "web/PageStandIn.h"
#include "web/WebGame.h"
#include "web/WebPreferenceStore.h"

namespace quibbix {
namespace {

namespace page = test::page;

class PageGame : public ::testing::Test {
protected:
    PageGame() { page::reset(); }

    std::unique_ptr<WebGame> start(const std::string& scene, bool manual) {
        WebGame::Options options;
        options.host.seed = 1;
        options.host.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
        options.host.echoLogToStderr = false;
        options.scene = scene;
        options.manual = manual;
        options.leaderboardFile = dir_.path() / "leaderboard.json";
        auto game = std::make_unique<WebGame>(std::move(options));
        std::string error;
        EXPECT_TRUE(game->start(error)) << error;
        return game;
    }

    static std::size_t pressedCommands(WebGame& game) {
        const auto& commands = game.drawList().commands;
        return static_cast<std::size_t>(
            std::count_if(commands.begin(), commands.end(), [](const DrawCommand& c) { return c.pressed; }));
    }

    test::TempDir dir_;
};

// The store's next try is part of the page's idle time: before, the page
// asked an unused store and slept on until some input came.
TEST_F(PageGame, ARefusedPreferenceWriteWakesTheSleepingPageWhenItIsDue) {
    auto game = start("none", false);
    game->frame(0.0);
    EXPECT_EQ(game->nextFrameIn(), std::numeric_limits<double>::infinity()) << "nothing to do: it sleeps";
    page::refuseWrites(true);
    game->preferences().setInt("BESTSCORE", 5);
    game->frame(0.25);
    ASSERT_FALSE(page::stored(WebGame::Options{}.preferencesKey).has_value());
    const double sleep = game->nextFrameIn();
    EXPECT_EQ(sleep, WebPreferenceStore::kFirstWait) << "it wakes for the next try";
    page::refuseWrites(false);
    double now = 0.25 + sleep;
    game->frame(now);
    // The woken frames land on the try's time but for a rounding: a frame
    // more, at once, if the page says so.
    for (int more = 0; more < 2 && game->nextFrameIn() == 0.0; ++more) {
        game->frame(now += WebGame::kFrameSeconds);
    }
    const auto stored = page::stored(WebGame::Options{}.preferencesKey);
    ASSERT_TRUE(stored.has_value()) << "written on waking";
    EXPECT_NE(stored->find("\"BESTSCORE\": 5"), std::string::npos) << *stored;
    EXPECT_EQ(game->nextFrameIn(), std::numeric_limits<double>::infinity());
}

// Once the game has ended, every input the page hands over is dropped: a
// pointer the browser cancels then too.
TEST_F(PageGame, InputAfterTheGameHasEndedChangesNothing) {
    auto game = start("MainScene", false);
    double now = 0.0;
    for (int i = 0; i < 300; ++i) {
        game->frame(now += 0.05);
    }
    const auto& commands = game->drawList().commands;
    // The topmost, which nothing covers.
    const auto button = std::find_if(commands.rbegin(), commands.rend(),
                                     [](const DrawCommand& c) { return c.button != nullptr && !c.disabled; });
    ASSERT_NE(button, commands.rend()) << "the home screen has buttons";
    const Vec2 centre{button->rect.x + button->rect.w / 2, button->rect.y + button->rect.h / 2};
    game->pointerDown(1, centre, now);
    ASSERT_GT(pressedCommands(*game), 0U) << "held down";
    game->runtime().quit();
    game->frame(now += 0.05);
    ASSERT_TRUE(game->ended());
    const std::size_t pressed = pressedCommands(*game);
    const std::uint64_t frames = game->runtime().frameCount();

    const std::vector<std::function<void()>> inputs = {
        [&] { game->pointerCancel(1); },
        [&] { game->pointerUp(1, centre, now); },
        [&] { game->pointerDown(2, centre, now); },
        [&] { game->keyDown("escape", false, now); },
        [&] { game->keyUp("escape"); },
        [&] { game->type("x", now); },
        [&] { game->focus(false, now); },
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        inputs[i]();
        EXPECT_EQ(pressedCommands(*game), pressed) << "input " << i;
        EXPECT_EQ(game->runtime().frameCount(), frames) << "input " << i;
    }
    EXPECT_FALSE(game->frame(now + 1.0));
}

TEST_F(PageGame, AQuitTheBrowserRefusesToKeepSaysSoAndEndsTheGame) {
    auto game = start("none", true);
    EXPECT_EQ(game->command("pref BESTSCORE int 4")["ok"], true);
    page::refuseWrites(true);
    const Json reply = game->command("quit");
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], "the browser refused to keep the preferences");
    EXPECT_TRUE(game->ended());
    EXPECT_EQ(game->unsaved(), "the browser refused to keep the preferences");
}

}  // namespace
}  // namespace quibbix
