// Sharing in the desktop window, in process under SDL's offscreen driver: the
// share sheet's text lands on the clipboard and a notice says so for a moment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "desktop/DesktopGame.h"
#include "desktop/DesktopJavaBridge.h"
#include "game/online/NativeAndroidTextSharing.h"
#include "game/online/ShareIntent.h"
#include "support/Harness.h"
#include "support/LocalHttpServer.h"

namespace quibbix {
namespace {

// The first test drives a whole running game with mouse events and simulated frames. The second
// has no game: it talks to the Java bridge directly, with its own log and notice callback. Both
// end at the real SDL clipboard, which is state shared by the process, so each test puts a marker
// text there first and can then tell a new write from old content. The click helper finds its
// target in the draw list, so frames must have run before a click, and enough of them for an
// opened dialog to be drawn.
constexpr const char* kStore = "https://play.example/store/apps/details?id=com.quibbix.game";
constexpr const char* kNotice = "Copied to the clipboard, ready to paste";

class DesktopShare : public ::testing::Test {
protected:
    // As a fixture member it outlives the game, which is a local of the test body, so the probe
    // address stays served for the game's whole life.
    test::LocalHttpServer server_;

    void SetUp() override {
        // SDL reads these variables when it starts its subsystems, so they must be set before the
        // game or the test initialises SDL. The final 1 replaces a value already in the
        // environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    // The game as a player runs it: real services, no protocol.
    std::unique_ptr<DesktopGame> play() {
        DesktopGame::Options options;
        options.host.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
        options.host.echoLogToStderr = false;
        options.windowWidth = 540;
        options.windowHeight = 960;
        options.config.storeListingUrl = kStore;
        // A probe that succeeds keeps the no-internet popup away.
        options.config.probeUrl = server_.url("/ok");
        auto game = std::make_unique<DesktopGame>(std::move(options));
        std::string error;
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the game.
        EXPECT_TRUE(game->start(error)) << error;
        return game;
    }

    // A left click at the middle of the object's drawn rectangle.
    static bool click(DesktopGame& game, const std::string& path) {
        // The first draw command whose owner has exactly this path is taken. An object that draws
        // nothing in the current frame cannot be clicked, and the result is false.
        for (const DrawCommand& command : game.drawList().commands) {
            if (command.owner == nullptr || command.owner->path() != path) {
                continue;
            }
            // A rectangle without size stands for a point. With x 100 and w 200 the middle is 200,
            // which at this window's scale of 0.5 becomes pixel 100.
            const CanvasRect middle{command.rect.x + command.rect.w / 2.0F, command.rect.y + command.rect.h / 2.0F,
                                    0.0F, 0.0F};
            const PixelRect at = game.letterbox().toPixels(middle);
            SDL_Event event{};
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = static_cast<Sint32>(at.x);
            event.button.y = static_cast<Sint32>(at.y);
            event.type = SDL_MOUSEBUTTONDOWN;
            game.handleEvent(event);
            event.type = SDL_MOUSEBUTTONUP;
            game.handleEvent(event);
            return true;
        }
        return false;
    }
    static void run(DesktopGame& game, double seconds) {
        // Time is simulated in frames of a sixtieth of a second, so 0.6 seconds is about 36 frames
        // however long they really take.
        for (double t = 0.0; t < seconds; t += 1.0 / 60.0) {
            game.advance(1.0 / 60.0);
        }
    }
    static bool drawsNotice(const DesktopGame& game) {
        for (const DrawCommand& command : game.drawList().commands) {
            if (command.kind == DrawKind::Text && command.text == kNotice) {
                return true;
            }
        }
        return false;
    }
    static std::string clipboard() {
        // SDL hands over memory that the caller must release with SDL_free, so the text is copied
        // into a string first.
        char* text = SDL_GetClipboardText();
        std::string copy = text != nullptr ? text : "";
        SDL_free(text);
        return copy;
    }
};

TEST_F(DesktopShare, TheInviteButtonPutsTheInvitationOnTheClipboardWithANoticeThatGoesBy) {
    auto game = play();
    SDL_SetClipboardText("before");
    run(*game, 0.1);
    ASSERT_TRUE(click(*game, "Canvas/HomeScreen/Social"));
    // Gives the dialog time to open, since its Invite button must be in the draw list for the next
    // click.
    run(*game, 0.6);
    ASSERT_TRUE(click(*game, "Canvas/Social/Body/Dialog/Invite"));
    EXPECT_EQ(clipboard(), NativeAndroidTextSharing::invitationBody(kStore));
    EXPECT_EQ(game->notice(), kNotice);
    EXPECT_TRUE(drawsNotice(*game));

    // The notice goes by itself.
    run(*game, 3.0);
    EXPECT_EQ(game->notice(), "");
    EXPECT_FALSE(drawsNotice(*game));

    // An offscreen window starts without the focus, and the game was told
    // so: the share waits for it, as on a phone, until the window has it.
    SDL_SetClipboardText("after");
    // The marker replaced the invitation left by the first share. Without it the last check below
    // would pass on the old text.
    ASSERT_TRUE(click(*game, "Canvas/Social/Body/Dialog/Invite"));
    EXPECT_EQ(clipboard(), "after");
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    game->handleEvent(focus);
    run(*game, 0.1);
    ASSERT_TRUE(click(*game, "Canvas/Social/Body/Dialog/Invite"));
    EXPECT_EQ(clipboard(), NativeAndroidTextSharing::invitationBody(kStore)) << "a second share goes through";
}

TEST_F(DesktopShare, OnlyAPlainTextShareReachesTheClipboardAndAnythingElseFailsWithOneLine) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Log log;
    log.setEchoToStderr(false);
    std::vector<std::string> logged;
    // The sink gets only a view of the line, so each line is copied into a string. It is set
    // before the first bridge call, so the count below covers the handle lookups too.
    log.setSink([&](Log::Level, std::string_view text) { logged.emplace_back(text); });
    std::vector<std::string> notices;
    DesktopJavaBridge bridge(log, [&](const std::string& text) { notices.push_back(text); });
    SDL_SetClipboardText("untouched");

    const auto intentClass = hold(bridge, bridge.classHandle("android.content.Intent"));
    const auto holder = hold(bridge, bridge.classHandle(kActivityHolderClass));
    const auto activity = hold(bridge, bridge.staticObjectField(holder->get(), kCurrentActivityField));
    const auto bare = hold(bridge, bridge.newObject("android.content.Intent", {}));
    ASSERT_TRUE(intentClass && holder && activity && bare);
    // The calls run here, in order, while the list is built; the loop only reads their results.
    const std::vector<std::pair<const char*, bool>> attempts{
        {"another class", bridge.classHandle("android.net.Uri").has_value()},
        {"another field", bridge.staticStringField(intentClass->get(), "ACTION_VIEW").has_value()},
        {"another method", bridge.call(bare->get(), "setData", {std::string("x")}, JavaResult::Object).has_value()},
        {"an intent with nothing to share",
         bridge.call(activity->get(), "startActivity", {bare->get()}, JavaResult::None).has_value()},
    };
    for (const auto& [what, succeeded] : attempts) {
        EXPECT_FALSE(succeeded) << what;
    }
    // One line for each attempt, and none from the four lookups above that succeeded.
    EXPECT_EQ(logged.size(), attempts.size());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(clipboard(), "untouched");

    ASSERT_TRUE(sendShareIntent(bridge, "Pellow", "https://pellow.example/", "Share Pellow"));
    EXPECT_EQ(clipboard(), "https://pellow.example/");
    EXPECT_EQ(notices, std::vector<std::string>{kNotice});
    // The four are the handles held above: the two classes, the activity and the bare intent.
    EXPECT_EQ(bridge.liveHandles(), 4U) << "the share released its own handles";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace quibbix
