// The real executable with its window, under SDL's offscreen video driver and
// the dummy audio driver: what it draws, read back from its screenshots, and
// where its clicks land, at several window sizes. No display needed.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/Letterbox.h"
#include "desktop/Png.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// What a finished run leaves behind: one reply for each line of stdout, in the order of the
// commands, and the lines of stderr. The tests find a reply by its command's position. A status of
// -1 means there was no normal exit.
struct WindowResult {
    int status = -1;
    std::vector<Json> replies;
    std::vector<std::string> err;

    // The checked at() throws on a missing reply, which fails the test instead of reading past the
    // end.
    const Json& reply(std::size_t i) const { return replies.at(i); }
};

// A file that cannot be opened gives no lines, the same as an empty one. The line break at the end
// of the last line adds no empty line.
std::vector<std::string> linesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// For the shell command in runWindow: the quotes keep spaces in a path together. The path itself
// must not contain a single quote.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// One run of the windowed game under --control; `environment` goes before
// the command (the drivers by default).
WindowResult runWindow(const TempDir& dir, const std::string& arguments, const std::vector<std::string>& commands,
                       const std::string& environment = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy") {
    std::string input;
    for (const std::string& command : commands) {
        input += command + "\n";
    }
    const fs::path in = dir.write("stdin.txt", input);
    const fs::path out = dir.path() / "stdout.txt";
    const fs::path err = dir.path() / "stderr.txt";
    // `environment` stands directly before the binary, so it may end in a command of its own that
    // then receives the binary and its arguments. The preferences file lies in the test's own
    // folder, so runs in different folders share no saved state.
    const std::string command = "env " + environment + " " + std::string(QUIBBIX_BINARY) +
                                " --control --seed 1 --prefs " + quoted(dir.path() / "prefs.json") + " " + arguments +
                                " < " + quoted(in) + " > " + quoted(out) + " 2> " + quoted(err);
    // Waits until the game has ended, so both output files are complete when they are read. The
    // commands come from a file, and its end closes a session that was given no quit.
    const int raw = std::system(command.c_str());
    WindowResult run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    for (const std::string& line : linesOf(out)) {
        // Parsed without exceptions: a line that is not JSON becomes a discarded value but still
        // takes its place, so the later replies keep their numbers.
        run.replies.push_back(Json::parse(line, nullptr, false));
    }
    run.err = linesOf(err);
    return run;
}

// Cannot use ASSERT because it returns a value. After a failed read the caller gets the image as
// it stands, with the failure already noted.
RgbaImage picture(const fs::path& file) {
    RgbaImage image;
    std::string error;
    EXPECT_TRUE(readPng(file, image, error)) << error;
    return image;
}

// `color` holds fractions from 0 to 1 as the game reports them. For example 0.78 becomes 199, and
// a channel from 196 to 202 passes. Only red, green and blue are compared.
bool near(const std::uint8_t* pixel, const Json& color, int tolerance = 3) {
    for (int c = 0; c < 3; ++c) {
        const int want = static_cast<int>(std::lround(color[static_cast<std::size_t>(c)].get<double>() * 255.0));
        if (std::abs(pixel[c] - want) > tolerance) {
            return false;
        }
    }
    return true;
}

// The most pixels of one row that show `color`.
int widestRun(const RgbaImage& image, const Json& color) {
    int best = 0;
    for (int y = 0; y < image.height; ++y) {
        // Counts matches along the whole row whether or not they touch, so something drawn over
        // the bar only takes away its own pixels. The same colour elsewhere in that row would be
        // counted too.
        int count = 0;
        for (int x = 0; x < image.width; ++x) {
            count += near(image.at(x, y), color) ? 1 : 0;
        }
        best = std::max(best, count);
    }
    return best;
}

TEST(WindowRun, TheDrawnTimerBarIsAsLongAsItsFillAmountSays) {
    TempDir dir;
    std::vector<std::string> commands = {"set GamePlayScript.active true",
                                         "call GamePlayScript.onPlayClick AnswerTypeGame", "step",
                                         "set GamePlayScript.timerObject.active true"};
    // The full bar has to come first: its measured width is the measure for the others.
    const std::vector<double> amounts = {1.0, 0.5, 0.25, 0.0};
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        commands.push_back("set GamePlayScript.fillAmount.fillAmount " + std::to_string(amounts[i]));
        // The colour is asked for again at each amount, so the count goes by what the bar has at
        // that moment and not by a colour written down here.
        commands.push_back("get GamePlayScript.fillAmount.color");
        commands.push_back("screenshot " + (dir.path() / ("bar" + std::to_string(i) + ".png")).string());
    }
    const WindowResult run = runWindow(dir, "--scene MainScene --window-size 540x960", commands);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.replies.size(), commands.size());
    int full = 0;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        // Four set-up commands come first, then three for each amount: set, colour, screenshot.
        // For i = 2 these are replies 10, 11 and 12.
        const Json& color = run.reply(5 + 3 * i)["value"];
        ASSERT_EQ(run.reply(6 + 3 * i)["ok"], true) << run.reply(6 + 3 * i);
        const int width = widestRun(picture(dir.path() / ("bar" + std::to_string(i) + ".png")), color);
        if (i == 0) {
            full = width;
            EXPECT_GT(full, 200) << "the full bar spans most of the 540-pixel window";
        } else {
            // Two pixels either way allow for rounding at the bar's end. At amount 0 this also
            // demands that hardly a pixel in any row shows the bar's colour.
            EXPECT_NEAR(width, full * amounts[i], 2.0) << "fill " << amounts[i];
        }
    }
}

TEST(WindowRun, APopupDimsTheScreenBehindIt) {
    TempDir dir;
    const fs::path before = dir.path() / "before.png";
    const fs::path after = dir.path() / "after.png";
    // The sixty frames give the popup time to finish appearing before the second picture is taken.
    const WindowResult run = runWindow(dir, "--scene MainScene --window-size 540x960",
                                       {"step", "screenshot " + before.string(), "set PauseScreen.active true",
                                        "step 60", "screenshot " + after.string()});
    ASSERT_EQ(run.status, 0);
    for (const Json& reply : run.replies) {
        ASSERT_EQ(reply["ok"], true) << reply;
    }
    const RgbaImage home = picture(before);
    const RgbaImage dimmed = picture(after);
    // Near the corners, outside the dialog: the same place, darker, not black.
    int checked = 0;
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{530, 10}, std::pair{10, 950}, std::pair{530, 950}}) {
        const std::uint8_t* was = home.at(x, y);
        const std::uint8_t* now = dimmed.at(x, y);
        // The three channels are added up and compared as one number: a place that had 300 must
        // now lie between 60 and 180. A place that was black would fail, since 0 is not less than
        // 0.
        const int brightness = was[0] + was[1] + was[2];
        const int dim = now[0] + now[1] + now[2];
        EXPECT_LT(dim, brightness * 0.6) << x << "," << y;
        EXPECT_GT(dim, brightness * 0.2) << x << "," << y;
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

// A button in the middle, a hidden popup over it, and the game's sound table
// so that a press is seen as the button sound it plays.
constexpr const char* kBoard = R"({"name": "Board", "objects": [
  {"name": "SoundManager", "components": [{"type": "SoundManager", "sounds": [
    {"name": "ButtonSound", "clip": "ButtonSound", "volume": 1.0, "pitch": 1.0, "loop": false}]}]},
  {"name": "Canvas", "components": [{"type": "RectTransform", "size": [1080, 1920]},
                                    {"type": "Image", "color": [0.09, 0.13, 0.23, 1]}],
   "children": [
     {"name": "Go", "components": [
       {"type": "RectTransform", "size": [400, 200]},
       {"type": "Image", "color": [1, 0.78, 0.24, 1], "cornerRadius": 30},
       {"type": "Button", "onClick": [{"target": "SoundManager", "call": "SoundManager.Play", "arg": "ButtonSound"}]}]},
     {"name": "Popup", "active": false, "components": [
       {"type": "RectTransform", "size": [1080, 1920]},
       {"type": "Image", "color": [0, 0, 0, 0.6], "blocksPresses": true}]}]}
]})";

// Takes the reply to an `events` command; the list must be there, as a missing key is not checked
// for.
int soundsIn(const Json& reply) {
    int count = 0;
    for (const Json& event : reply["events"]) {
        count += event["kind"] == "sound" ? 1 : 0;
    }
    return count;
}

// The sizes cover the three cases of fitting the canvas: the same shape with no bars, a wide
// window with bars at the sides, and a narrow one with bars above and below. At 1280 by 720 the
// canvas is 405 pixels wide, which leaves 437.5 on either side.
TEST(WindowRun, AClickPressesWhatItLandsOnAndNothingUnderAPopupAtAnyWindowSize) {
    for (const auto& [w, h] : {std::pair{540, 960}, std::pair{1280, 720}, std::pair{333, 1001}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        TempDir dir;
        const fs::path scene = dir.write("board.json", kBoard);
        // The window pixel over the canvas's middle, and one on a bar (or the edge).
        const Letterbox box(w, h, w, h);
        const PixelRect middle = box.toPixels(CanvasRect{540.0F, 960.0F, 0.0F, 0.0F});
        // The button is 200 high around 960, so it ends at 1060 and this point lies 20 units
        // beyond it. That is about 6 pixels in the narrowest window, enough that cutting to whole
        // pixels cannot move the click back onto the button.
        const PixelRect edge = box.toPixels(CanvasRect{540.0F, 960.0F + 120.0F, 0.0F, 0.0F});
        const std::string click =
            "click " + std::to_string(static_cast<int>(middle.x)) + " " + std::to_string(static_cast<int>(middle.y));
        const std::string offButton =
            "click " + std::to_string(static_cast<int>(edge.x)) + " " + std::to_string(static_cast<int>(edge.y));
        // Each `events` reply holds what has happened since the one before it. The first clears
        // away the start, so the next counts only the first click, and the third covers both
        // clicks that should miss.
        const WindowResult run =
            runWindow(dir, "--scene " + quoted(scene) + " --window-size " + std::to_string(w) + "x" + std::to_string(h),
                      {"events", click, "events", offButton, "click 0 0", "events", "set Image[2].active true",
                       "get Image[2].path", click, "events"});
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.replies.size(), 10U);
        EXPECT_EQ(run.reply(1)["button"], "Canvas/Go");
        EXPECT_EQ(soundsIn(run.reply(2)), 1);
        EXPECT_TRUE(run.reply(3)["button"].is_null());
        EXPECT_TRUE(run.reply(4)["button"].is_null());
        EXPECT_EQ(soundsIn(run.reply(5)), 0);
        // Checks that Image[2] really is the popup: the canvas and the button hold the two images
        // before it. Were the order to change, the covered click below would prove nothing.
        ASSERT_EQ(run.reply(7)["value"], "Canvas/Popup");
        EXPECT_TRUE(run.reply(8)["button"].is_null()) << "the popup covers the button";
        EXPECT_EQ(soundsIn(run.reply(9)), 0);
    }
}

TEST(WindowRun, ASliverOfAWindowKeepsTheGameRunningAndDrawsAsBeforeWhenItComesBack) {
    TempDir dir;
    const fs::path before = dir.path() / "before.png";
    const fs::path after = dir.path() / "after.png";
    // All the replies must be ok, so even the screenshot of a window one pixel in size has to
    // succeed.
    const WindowResult run = runWindow(dir, "--scene MainScene --window-size 540x960",
                                       {"step", "screenshot " + before.string(), "resize 1 1", "step 30",
                                        "screenshot " + (dir.path() / "sliver.png").string(), "resize 540 3", "step 30",
                                        "resize 540 960", "step", "screenshot " + after.string()});
    ASSERT_EQ(run.status, 0);
    for (const Json& reply : run.replies) {
        EXPECT_EQ(reply["ok"], true) << reply;
    }
    // One frame from the first step and thirty from the second.
    EXPECT_EQ(run.reply(3)["frame"], 31) << "frames ran while the window was a sliver";
    const RgbaImage first = picture(before);
    const RgbaImage last = picture(after);
    EXPECT_EQ(last.width, 540);
    EXPECT_EQ(last.height, 960);
    // Compared byte for byte although the second picture is of frame 62 and the first of frame 1,
    // so the home screen must look the same at both.
    EXPECT_TRUE(first.pixels == last.pixels);
}

TEST(WindowRun, WindowCommandsRefuseBadArgumentsAndTheSessionGoesOn) {
    TempDir dir;
    const WindowResult run = runWindow(
        dir, "--window-size 540x960",
        {"click", "click 10", "click ten 20", "resize 0 5", "resize 5", "screenshot",
         "screenshot " + (dir.path() / "no" / "such" / "x.png").string(), "keystroke", "keystroke NoSuchKey", "step"});
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.replies.size(), 10U);
    // The first nine commands are the bad ones, and each must say why it was refused. The step
    // after them is frame 1, which shows that the refusals ran no frames.
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(run.reply(i)["ok"], false) << run.reply(i);
        EXPECT_FALSE(run.reply(i)["error"].get<std::string>().empty());
    }
    EXPECT_EQ(run.reply(9)["frame"], 1);
    // A screenshot into a missing folder must not create that folder on the way.
    EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

TEST(WindowRun, ClickAndResizeTakeOnlyPlainNumbersAndResizeNoMoreThanTheCommandLineDoes) {
    TempDir dir;
    const fs::path shot = dir.path() / "after.png";
    // These stand first in the list of commands, so a reply's number tells whether it should have
    // been refused.
    const std::vector<std::string> refused = {
        // The exit X sits at the top left: hexadecimal would reach it.
        "click 0x10 0x20", "click 1e1 10", "click 10  20", "click 10 20 30", "click inf 5", "click 10 nan",
        "click +-5 5", "click . 5", "click 1,5 5", "click 5.5.5 5", "click - 5", "click 100001 5",
        // As --window-size: 1 to 16384 points a side, in plain digits.
        "resize 16385 100", "resize 30000 30000", "resize 65535 65535", "resize 0x20 20", "resize 5 -5", "resize +5 5",
        "resize 5.5 5", "resize 5 5 5",
        // A NUL in the file's name.
        "screenshot " + (dir.path() / "a.png").string() + std::string(1, '\0') + "b.png"};
    std::vector<std::string> commands = refused;
    // The order matters: the huge size is accepted and then set back to 540 by 960, so that the
    // picture has a known width and the last click lands where the exit button is.
    for (const std::string& accepted :
         {std::string("click 540.5 -3"), std::string("click +.5 -1."), std::string("resize 16384 2"), std::string("resize 540 960"),
          "screenshot " + shot.string(), std::string("click 30 30")}) {
        commands.push_back(accepted);
    }
    const WindowResult run = runWindow(dir, "--scene MainScene --window-size 540x960", commands);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.replies.size(), commands.size());
    for (std::size_t i = 0; i < refused.size(); ++i) {
        EXPECT_EQ(run.reply(i)["ok"], false) << commands[i] << " -> " << run.reply(i);
    }
    for (std::size_t i = refused.size(); i < commands.size(); ++i) {
        EXPECT_EQ(run.reply(i)["ok"], true) << commands[i] << " -> " << run.reply(i);
    }
    EXPECT_TRUE(run.replies.back()["button"].is_string()) << "a plain click still reaches the exit X";
    EXPECT_EQ(picture(shot).width, 540);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A name cut at the NUL would leave a file called a.png. Going by the start of the name also
    // finds one that kept the rest.
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("a.png"); }),
              0);
}

#if !defined(__SANITIZE_ADDRESS__)
// Left out under AddressSanitizer, which reserves far more address space for itself than the limit
// set here allows.
TEST(WindowRun, AScreenshotThereIsNoMemoryForIsRefusedAndTheSessionGoesOn) {
    // The window's own 256 MiB fit under the limit; a second copy for the
    // picture does not.
    TempDir dir;
    const fs::path small = dir.path() / "small.png";
    // 8192 by 8192 pixels of four bytes are 256 MiB. The limit is 430000 KiB, about 420 MiB, so
    // one such block fits and two do not. The shell takes the binary as $0 and its arguments as
    // $@, lowers the limit and replaces itself with the game, so the status is still the game's
    // own.
    const WindowResult run = runWindow(
        dir, "--scene MainScene --window-size 8192x8192",
        {"step", "screenshot " + (dir.path() / "big.png").string(), "resize 540 960", "screenshot " + small.string()},
        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy sh -c 'ulimit -v 430000 && exec \"$0\" \"$@\"'");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.replies.size(), 4U);
    EXPECT_EQ(run.reply(1)["ok"], false);
    EXPECT_NE(run.reply(1).value("error", "").find("memory"), std::string::npos) << run.reply(1);
    // The refusal must leave no file behind, not even an empty or partial one.
    EXPECT_FALSE(fs::exists(dir.path() / "big.png"));
    // Once the window is small again a screenshot fits under the same limit, so the failed attempt
    // has not cost the session its memory.
    EXPECT_EQ(run.reply(3)["ok"], true) << run.reply(3);
    EXPECT_EQ(picture(small).width, 540);
}
#endif

TEST(WindowRun, TheKeyboardsEscapeGoesBackAndOnlyThePhonesBackKeyQuits) {
    TempDir dir;
    const WindowResult run = runWindow(
        dir, "--scene MainScene --window-size 540x960",
        {"step", "press HomeScreen.OnGamePlayClick", "wait 0.4", "keystroke Escape", "wait 0.6", "keystroke Escape",
         "wait 0.6", "keystroke Escape", "wait 0.6", "get PauseScreen.activeInHierarchy", "key escape down", "step"});
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.replies.size(), 12U);
    // Escape presses whatever button leads back from the current screen: pause in the game, resume
    // in the pause dialog, then pause again. After three of them the pause screen is open, as
    // reply 9 confirms.
    EXPECT_EQ(run.reply(3)["button"], "Canvas/GamePlay/PauseButton");
    EXPECT_EQ(run.reply(5)["button"], "Canvas/PauseScreen/Body/Dialog/Resume");
    EXPECT_EQ(run.reply(7)["button"], "Canvas/GamePlay/PauseButton");
    // Includes reply 10, the back key itself: the quit is reported only by the step that follows.
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_FALSE(run.reply(i).contains("quit")) << i;
    }
    EXPECT_EQ(run.reply(9)["value"], true);
    EXPECT_EQ(run.reply(11)["quit"], true);
}

// The game's traces (its button and switch lines, written at the error level)
// and information lines reach stderr only with --verbose; faults always do,
// and the protocol's events carry everything either way.
TEST(WindowRun, DiagnosticLinesReachStderrOnlyWhenVerbose) {
    // True when a line contains `part` anywhere, so whatever stands before or after it does not
    // matter.
    const auto has = [](const std::vector<std::string>& lines, const std::string& part) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        TempDir dir;
        // The name has to match the one runWindow passes as the preferences file, otherwise the
        // game would never read this text.
        dir.write("prefs.json", "{not json");  // a fault: moved aside, one error line
        const WindowResult run =
            runWindow(dir, std::string("--scene MainScene --window-size 540x960") + (verbose ? " --verbose" : ""),
                      {"step", "press HomeScreen.onSettingButtonClick", "wait 0.6", "press SettingsScript.onMusicClick",
                       "events"});
        ASSERT_EQ(run.status, 0);
        ASSERT_EQ(run.replies.size(), 5U);
        bool traced = false;
        for (const Json& event : run.reply(4)["events"]) {
            // Comparing rfind from position 0 with 0 asks whether the text begins with these
            // words. The level is checked as well, because the trace is an error-level line that
            // stderr must still hold back when quiet.
            traced = traced || (event["kind"] == "log" && event["level"] == "error" &&
                                event["text"].get<std::string>().rfind("music switch: ", 0) == 0);
        }
        EXPECT_TRUE(traced) << "the trace is a log event";
        EXPECT_TRUE(has(run.err, "[error] preferences file")) << "a fault always reaches stderr";
        // One comparison covers both runs: the trace must be in stderr when verbose and must be
        // missing when not.
        EXPECT_EQ(has(run.err, "music switch: "), verbose);
    }
}

TEST(WindowRun, AStartThatCannotOpenItsFontsOrItsWindowEndsWithOneLineAndStatusOne) {
    // Each row breaks one thing the start needs and names a word that the message must contain, so
    // that a start failing for another reason does not pass.
    const struct {
        const char* what;
        std::string arguments;
        std::string environment;
        const char* mentions;
    } table[] = {
        {"no fonts", "--fonts /nonexistent/fonts", "SDL_VIDEODRIVER=offscreen", "DejaVuSans.ttf"},
        {"no video", "", "SDL_VIDEODRIVER=nosuchdriver", "SDL"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        // The row's environment replaces the default one altogether. The two commands are there to
        // show that neither is answered when the start fails.
        const WindowResult run = runWindow(dir, row.arguments, {"step", "quit"}, row.environment);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.replies.empty()) << "nothing on stdout";
        // Must stop the test on failure, as the first line is read next.
        ASSERT_EQ(run.err.size(), 1U);
        EXPECT_NE(run.err[0].find(row.mentions), std::string::npos) << run.err[0];
        // A start that failed must not have written any preferences.
        EXPECT_FALSE(fs::exists(dir.path() / "prefs.json"));
    }
}

}  // namespace
}  // namespace quibbix
