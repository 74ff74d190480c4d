// A tour of the game's screens in its window. Each picture must show the
// screen it is named after, not an empty frame. With QUIBBIX_WRITE_SCREENSHOTS=1
// the pictures go to docs/screenshots/ for the README and the icon to
// assets/desktop/; otherwise to the build tree's screenshots/, leaving the
// source tree alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <SDL.h>

#include "desktop/DesktopGame.h"
#include "desktop/Icon.h"
#include "desktop/Png.h"
#include "support/GameProcess.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = QUIBBIX_SOURCE_DIR;
const fs::path kBuild = QUIBBIX_BUILD_DIR;

bool writingIntoTheTree() {
    const char* flag = std::getenv("QUIBBIX_WRITE_SCREENSHOTS");
    return flag != nullptr && std::string(flag) == "1";
}

const fs::path& pictureFolder() {
    static const fs::path folder = [] {
        // The build tree's own: a fixed name in the temporary folder would be
        // the first user's, and no other user's run could write there.
        fs::path chosen = writingIntoTheTree() ? kSource / "docs" / "screenshots" : kBuild / "screenshots";
        fs::create_directories(chosen);
        return chosen;
    }();
    return folder;
}

class Tour {
public:
    explicit Tour(const std::string& scene = "MainScene") {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        DesktopGame::Options options;
        options.scene = scene;
        options.host.scenesFolder = kSource / "assets" / "scenes";
        options.control = true;
        options.host.echoLogToStderr = false;
        options.windowWidth = 540;
        options.windowHeight = 960;
        game_ = std::make_unique<DesktopGame>(std::move(options));
        std::string error;
        EXPECT_TRUE(game_->start(error)) << error;
    }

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
    // The key of the right answer on the shown question, or of a wrong one.
    SDL_Keycode answerKey(bool right) {
        if (get("GamePlayScript.currentGameType") == "TrueFalseTypeGame") {
            const bool truth = get("GamePlayScript.ActualTrueFalseAns") == "TRUE";
            return truth == right ? SDLK_t : SDLK_f;
        }
        const int answer = get("GamePlayScript.ansValue").get<int>();
        return SDLK_0 + (right ? answer : answer % 3 + 1);
    }
    void startGame(const std::string& mode) {
        ok("set GamePlayScript.active true");
        ok("call GamePlayScript.onPlayClick " + mode);
        ok("step 2");
    }

    // Writes the picture and checks it has the variety of a drawn screen.
    RgbaImage shoot(const std::string& name) {
        const fs::path file = pictureFolder() / (name + ".png");
        ok("screenshot " + file.string());
        RgbaImage image;
        std::string error;
        EXPECT_TRUE(readPng(file, image, error)) << error;
        std::set<std::uint32_t> colours;
        for (int y = 0; y < image.height; y += 4) {
            for (int x = 0; x < image.width; x += 4) {
                const std::uint8_t* p = image.at(x, y);
                colours.insert(static_cast<std::uint32_t>(p[0]) << 16U | static_cast<std::uint32_t>(p[1]) << 8U | p[2]);
            }
        }
        EXPECT_GT(colours.size(), 8U) << name << " looks empty";
        expectPlainLooksTheSame(name, image);
        return image;
    }

    // The frame with hidden layers skipped and wide fills, drawn whole or
    // only where it changed since the screen before (the screenshot), must
    // be the one drawn command by command with SDL's own fills.
    void expectPlainLooksTheSame(const std::string& name, const RgbaImage& shot) {
        RgbaImage quick;
        RgbaImage plain;
        std::string error;
        // Whole last, as the window would draw it: the next screenshot is
        // drawn over it.
        ASSERT_TRUE(game_->capture(plain, error, DesktopGame::Drawing::Plain)) << error;
        ASSERT_TRUE(game_->capture(quick, error, DesktopGame::Drawing::Whole)) << error;
        for (const auto& [way, image] :
             {std::pair{"whole", &std::as_const(quick)}, std::pair{"over the last screen", &shot}}) {
            ASSERT_EQ(image->pixels.size(), plain.pixels.size()) << name;
            const auto differ = std::mismatch(image->pixels.begin(), image->pixels.end(), plain.pixels.begin());
            const auto at = static_cast<int>((differ.first - image->pixels.begin()) / 4);
            EXPECT_TRUE(differ.first == image->pixels.end())
                << name << " drawn " << way << " differs from its plain drawing first at " << at % image->width << ","
                << at / image->width;
        }
    }

private:
    std::unique_ptr<DesktopGame> game_;
};

TEST(ScreenshotTour, EveryScreenIsDrawn) {
    {
        Tour tour("SplashScene");
        tour.ok("wait 1");
        tour.shoot("splash");
    }
    {
        Tour tour;
        tour.ok("step 30");
        tour.shoot("home");
        tour.ok("press HomeScreen.onSettingButtonClick");
        tour.ok("wait 0.8");
        tour.shoot("settings");
    }
    {
        Tour tour;
        tour.ok("step 30");
        tour.ok("press HomeScreen.onSocialClick");
        tour.ok("wait 0.8");
        tour.shoot("social");
    }
    {
        // Three players on this computer's board, the last one signed in.
        Tour tour;
        tour.ok("step");
        const struct {
            const char* name;
            int score;
        } players[] = {{"Mia", 31}, {"Noor", 17}, {"Sam", 24}};
        for (const auto& player : players) {
            tour.ok(std::string("pref PlayerName string ") + player.name);
            tour.ok("call GoogleLoginHelper.LogIn");
            tour.ok("wait 0.6");
            tour.ok("call LeaderboardScript.UpdateLeaderboard " + std::to_string(player.score));
        }
        tour.ok("press LeaderboardScript.openLeaderboard");
        tour.ok("wait 0.2");
        tour.shoot("leaderboard");
    }
    const struct {
        const char* mode;
        const char* name;
    } modes[] = {{"AnswerTypeGame", "question-answer"},
                 {"TrueFalseTypeGame", "question-true-false"},
                 {"FillBlacnksTypeGame", "question-fill"}};
    for (const auto& row : modes) {
        Tour tour;
        tour.startGame(row.mode);
        // One right answer: the points badge, then the next question with the timer running.
        tour.key(tour.answerKey(true));
        tour.ok("wait 0.8");
        tour.shoot(row.name);
    }
    {
        Tour tour;
        tour.startGame("AnswerTypeGame");
        tour.key(tour.answerKey(true));
        tour.ok("wait 0.8");
        tour.key(SDLK_p);
        tour.ok("wait 0.8");
        tour.shoot("pause");
    }
    {
        Tour tour;
        tour.startGame("AnswerTypeGame");
        // Past ten points a wrong answer brings the offer.
        for (int i = 0; i < 11; ++i) {
            tour.key(tour.answerKey(true));
            tour.ok("wait 0.6");
        }
        tour.key(tour.answerKey(false));
        tour.ok("wait 1.5");
        tour.shoot("offer");
        // Its Watch video: the house ad's video, counting down.
        tour.ok("press AdManager.ShowRewaredVideo");
        tour.ok("wait 1");
        tour.shoot("video");
    }
    {
        Tour tour;
        tour.startGame("AnswerTypeGame");
        tour.key(tour.answerKey(true));
        tour.ok("wait 0.8");
        tour.key(tour.answerKey(false));
        tour.ok("step 3");
        tour.shoot("wrong-answer");
        tour.ok("wait 1.5");
        // The first game's point is a new best.
        tour.shoot("result");
    }
    {
        Tour tour;
        tour.startGame("AnswerTypeGame");
        tour.key(tour.answerKey(true));
        tour.ok("wait 0.8");
        tour.ok("set GamePlayScript.fillAmount.fillAmount 0.01");
        tour.ok("wait 0.5");
        tour.shoot("time-up");
    }
}

bool questionInk(const std::uint8_t* p) {
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}

// The longest expression at a score that draws it: one line inside the
// question's box, clear of the timer bar above and of the marks below.
TEST(ScreenshotTour, ALongExpressionStaysOnItsLine) {
    Tour tour;
    tour.startGame("AnswerTypeGame");
    tour.key(tour.answerKey(true));
    tour.ok("wait 0.8");
    tour.ok("set GamePlayScript.currentScore 118");
    for (int i = 0; i < 2000 && tour.get("GamePlayScript.equation.text") != "1+1-1+(2÷2)=?"; ++i) {
        tour.ok("call GamePlayScript.onGameStart");
    }
    ASSERT_EQ(tour.get("GamePlayScript.equation.text"), "1+1-1+(2÷2)=?");
    tour.ok("wait 0.5");
    const RgbaImage image = tour.shoot("question-long");
    // Half the canvas: the bar ends at row 212, the box spans rows 250 to 380.
    int top = image.height;
    int bottom = -1;
    int left = image.width;
    int right = -1;
    for (int y = 213; y < 480; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (questionInk(image.at(x, y))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GE(bottom, 0) << "the question is drawn";
    EXPECT_GE(top, 250) << "nothing between the bar and the box";
    EXPECT_LE(bottom, 380);
    EXPECT_LT(bottom - top, 100) << "one line, not two";
    EXPECT_GE(left, 20);
    EXPECT_LE(right, 520);
}

TEST(ScreenshotTour, TheMenuIconIsTheOneTheWindowShows) {
    std::string error;
    auto fonts = Fonts::open(error);
    ASSERT_NE(fonts, nullptr) << error;
    const RgbaImage icon = drawIcon(256, *fonts);
    const fs::path file =
        writingIntoTheTree() ? kSource / "assets" / "desktop" / "quibbix.png" : pictureFolder() / "icon.png";
    ASSERT_TRUE(writePng(file, icon, error)) << error;
    RgbaImage back;
    ASSERT_TRUE(readPng(file, back, error)) << error;
    EXPECT_EQ(back.pixels, icon.pixels);
}

// The icon's test again, in a process of its own whose temporary folder holds
// what another user's run could have left there under a fixed name.
TEST(ScreenshotTour, ARunLeavesTheTemporaryFolderAlone) {
    test::TempDir tmp;
    tmp.write("quibbix-screenshots", "another user's");
    test::GameProcess::Options options;
    options.executable = fs::read_symlink("/proc/self/exe");
    options.arguments = {"--gtest_filter=ScreenshotTour.TheMenuIconIsTheOneTheWindowShows"};
    options.environment = {{"TMPDIR", tmp.path().string()}, {"QUIBBIX_WRITE_SCREENSHOTS", std::nullopt}};
    options.stderrFile = tmp.path() / "stderr.txt";
    const auto run = test::runToEnd(options, "");
    EXPECT_EQ(run.status, 0) << testing::PrintToString(run.out);
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "quibbix-screenshots"));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"quibbix-screenshots", "stderr.txt"}));
    EXPECT_TRUE(fs::is_regular_file(kBuild / "screenshots" / "icon.png"));
}

}  // namespace
}  // namespace quibbix
