// The window draws only what changed since its last frame. Here every frame
// of a short play, under SDL's offscreen driver, is drawn both ways: as the
// window draws it, over the frame before, and then whole. They must agree to
// the pixel, frame by frame, and the first must have drawn little.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include <SDL.h>

#include "desktop/DesktopGame.h"
#include "desktop/Png.h"

namespace quibbix {
namespace {

class BothWays {
public:
    // Frames of a stretch: how many drew only some rectangles, how many
    // nothing, how many everything, and the largest share of the window
    // one of the first kind drew.
    struct Tally {
        int partial = 0;
        int unchanged = 0;
        int whole = 0;
        double largestShare = 0.0;
    };

    BothWays() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        DesktopGame::Options options;
        options.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
        options.control = true;
        options.echoLogToStderr = false;
        options.windowWidth = 540;
        options.windowHeight = 960;
        game_ = std::make_unique<DesktopGame>(std::move(options));
        std::string error;
        EXPECT_TRUE(game_->start(error)) << error;
    }

    DesktopGame& game() { return *game_; }

    Json ok(const std::string& line) {
        Json reply = game_->execute(line);
        EXPECT_EQ(reply.value("ok", false), true) << line << " -> " << reply.dump();
        return reply;
    }
    Json get(const std::string& path) { return ok("get " + path)["value"]; }

    void key(SDL_Keycode code) {
        SDL_Event event{};
        event.key.keysym.sym = code;
        event.type = SDL_KEYDOWN;
        game_->handleEvent(event);
        event.type = SDL_KEYUP;
        game_->handleEvent(event);
    }
    void type(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        SDL_strlcpy(event.text.text, text, sizeof event.text.text);
        game_->handleEvent(event);
    }
    void mouse(Uint32 type, Vec2 canvas) {
        const PixelRect at = game_->letterbox().toPixels(CanvasRect{canvas.x, canvas.y, 0.0F, 0.0F});
        SDL_Event event{};
        event.type = type;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = static_cast<int>(at.x);
        event.button.y = static_cast<int>(at.y);
        game_->handleEvent(event);
    }
    SDL_Keycode rightAnswer() { return SDLK_0 + get("GamePlayScript.ansValue").get<int>(); }

    // `count` frames, each drawn both ways and compared.
    Tally frames(int count, const std::string& what) {
        Tally tally;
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
        const Renderer& renderer = *game_->renderer();
        long long drawn = 0;
        for (const SDL_Rect& rect : renderer.drawnRects()) {
            drawn += static_cast<long long>(rect.w) * rect.h;
        }
        if (renderer.drewAll()) {
            ++tally.whole;
        } else if (drawn == 0) {
            ++tally.unchanged;
        } else {
            ++tally.partial;
            tally.largestShare = std::max(
                tally.largestShare, static_cast<double>(drawn) / (static_cast<double>(shown.width) * shown.height));
        }
        ASSERT_TRUE(game_->capture(whole, error, DesktopGame::Drawing::Whole)) << error;
        ASSERT_EQ(shown.pixels.size(), whole.pixels.size()) << what;
        const auto differ = std::mismatch(shown.pixels.begin(), shown.pixels.end(), whole.pixels.begin());
        const auto at = static_cast<int>((differ.first - shown.pixels.begin()) / 4);
        ASSERT_TRUE(differ.first == shown.pixels.end())
            << what << ": drawn over the last frame it differs from the whole frame first at " << at % shown.width
            << "," << at / shown.width;
    }

private:
    std::unique_ptr<DesktopGame> game_;
};

TEST(PartialRedraw, EveryFrameOfAGameDrawnOverTheLastIsTheFrameDrawnWhole) {
    BothWays play;
    play.ok("step");
    BothWays::Tally tally;
    play.check("home", tally);
    tally = play.frames(5, "home, still");
    EXPECT_EQ(tally.unchanged, 5) << "a still screen draws nothing";

    play.ok("set GamePlayScript.active true");
    play.ok("call GamePlayScript.onPlayClick AnswerTypeGame");
    play.frames(2, "the first question");
    play.key(play.rightAnswer());
    // The points badge, the next question sliding in, then the bar draining.
    tally = play.frames(75, "the next question");
    EXPECT_GE(tally.partial, 10);
    tally = play.frames(24, "the bar draining");
    EXPECT_GE(tally.partial, 3) << "the bar drains a step every few frames";
    EXPECT_EQ(tally.whole, 0);
    EXPECT_LT(tally.largestShare, 0.03) << "only the bar";

    // A pressed answer, darker and smaller, let go off the button.
    const Vec2 button{220.0F, 1460.0F};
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
    play.type("Ada");
    play.frames(2, "a name typed");
    play.key(SDLK_BACKSPACE);
    tally = play.frames(2, "a letter taken back");
    EXPECT_GE(tally.partial, 1);
    play.key(SDLK_RETURN);
    play.frames(20, "the name saved");
}

}  // namespace
}  // namespace quibbix
