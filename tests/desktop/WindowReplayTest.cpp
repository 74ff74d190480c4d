// A player's window run, recorded, played back: headless and in the window
// it ends in the state the window ended in. The window runs in process under
// SDL's offscreen driver, driven by the events a mouse and keyboard make, on
// frames of uneven length as a real clock gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>

#include "headless/HeadlessGame.h"
#include "desktop/DesktopGame.h"
#include "engine/Layout.h"
#include "engine/widgets/Widgets.h"
#include "game/online/AdManager.h"
#include "headless/PathAccess.h"
#include "headless/Replay.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;

// Rooted at the source folder fixed at build time, so the scenes are found whatever directory the
// tests are run from.
const fs::path kScenes = fs::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";

// Stands in for the person at the window: each action builds SDL events and hands them straight to
// the game's handleEvent, and game time passes only in play(). An action therefore takes effect at
// the frame count where it is called, which is what the recording has to carry. It keeps a
// reference, so the game must outlive it.
class Player {
public:
    explicit Player(DesktopGame& game) : game_(game) {}

    // A path that cannot be read is noted as a failure but does not stop the test, since a
    // function that returns a value cannot use ASSERT. The caller goes on with whatever value came
    // back.
    Json get(const std::string& path) const {
        std::string error;
        Json value = PathAccess(game_.runtime()).get(path, error);
        EXPECT_TRUE(error.empty()) << path << ": " << error;
        return value;
    }

    // Frames as a real clock gives them: never two alike in a row. The first
    // few take real time too, for the local server's answers to come in.
    void play(double seconds) {
        // One round of the five lengths is 0.1035 seconds. Neighbours differ, and so do the last
        // and the first, so wrapping round never gives two equal frames in a row.
        static constexpr double kFrames[] = {0.0166, 0.0211, 0.0139, 0.0347, 0.0172};
        int count = 0;
        // Whole frames only, so a call runs on past `seconds` by less than one frame: from the
        // start of the table, play(0.05) stands at 0.0377 after two frames and ends at 0.0516
        // after three.
        for (double passed = 0.0; passed < seconds; ++count) {
            const double frame = kFrames[next_++ % std::size(kFrames)];
            game_.advance(frame);
            passed += frame;
            // `count` starts again with each call, so each stretch of play gives the server up to
            // ten pauses of at least 3 ms, not just the first stretch.
            if (count < 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        }
    }

    // A mouse click at the middle of the topmost shown button bound to `operation`.
    void click(std::string_view operation) {
        std::vector<LayoutNode> layout;
        layoutScene(game_.runtime().roots(), layout);
        // Walked from the back, so that of several buttons bound to the same operation the one
        // laid out last is taken. A node may name a button that sits on another object; it is
        // passed over, because the click must use the button's own rectangle.
        for (auto node = layout.rbegin(); node != layout.rend(); ++node) {
            if (node->button == nullptr || &node->button->gameObject() != node->object ||
                !node->button->isBoundTo(operation)) {
                continue;
            }
            const CanvasRect& r = node->rect;
            // A rectangle without size serves as a point: only the x and y of the result are used,
            // cut to whole pixels below because SDL's mouse events carry integers.
            const PixelRect at = game_.letterbox().toPixels(CanvasRect{r.x + r.w / 2, r.y + r.h / 2, 0.0F, 0.0F});
            for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                SDL_Event event{};
                event.type = type;
                event.button.button = SDL_BUTTON_LEFT;
                event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                event.button.x = static_cast<Sint32>(at.x);
                event.button.y = static_cast<Sint32>(at.y);
                game_.handleEvent(event);
            }
            return;
        }
        // Reached only when no node matched. The test goes on without the click, so later failures
        // may follow from this one.
        ADD_FAILURE() << "no shown button for " << operation;
    }

    // Down and up go in together with no frame between them, so the game meets both before its
    // next advance.
    void key(SDL_Keycode code) {
        for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event event{};
            event.type = type;
            event.key.keysym.sym = code;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            game_.handleEvent(event);
        }
    }

    void focus(bool gained) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        game_.handleEvent(event);
    }

    // The answer by its key: the right one or another.
    void answer(const std::string& mode, bool right) {
        // The key is T exactly when `truth` and `right` agree: a true statement answered rightly
        // or a false one answered wrongly. The other two pairings give F.
        if (mode == "TrueFalse") {
            const bool truth = get("GamePlayScript.ActualTrueFalseAns") == "TRUE";
            key(truth == right ? SDLK_t : SDLK_f);
            return;
        }
        const int slot = get("GamePlayScript.ansValue").get<int>();
        // SDL's digit keycodes are consecutive, so adding the slot gives its key. For a wrong
        // answer slot % 3 + 1 turns 1 into 2, 2 into 3 and 3 into 1, which is never the right slot
        // and stays within 1 to 3.
        key(SDLK_0 + (right ? slot : slot % 3 + 1));
    }

private:
    DesktopGame& game_;
    // Place in kFrames, kept between calls so that a new stretch goes on with the next length
    // instead of starting the table again.
    std::size_t next_ = 0;
};

// Two games of each mode, one lost by a wrong answer and one by the clock
// with the focus lost and back.
void playEveryMode(Player& player) {
    // These strings are also the front part of the method names clicked below, as in "Answer" +
    // "typeGamePlay", and answer() compares them, so they must keep this spelling.
    const std::vector<std::string> modes = {"Answer", "TrueFalse", "FillBlanks"};
    player.play(0.5);
    for (const std::string& mode : modes) {
        player.click("GameSelectionScript.OpenScreen");
        player.play(0.6);
        player.click("GameSelectionScript." + mode + "typeGamePlay");
        player.click("GameSelectionScript.closeScreen");
        player.play(0.5);
        for (int round = 0; round < 2; ++round) {
            player.click("HomeScreen.OnGamePlayClick");
            player.play(0.35);
            player.answer(mode, true);
            player.play(0.5);
            // Both rounds begin with a right answer. The first then ends on a wrong one; the
            // second gives no more answers, and the 12 seconds are there for the question's time
            // to run out.
            if (round == 0) {
                player.answer(mode, false);
            } else {
                player.focus(false);
                player.play(0.05);
                player.focus(true);
                player.play(12.0);
            }
            player.play(1.5);
        }
    }
}

TEST(WindowReplay, APlayersWindowRunReplaysHeadlessAndInTheWindowToTheSameState) {
    // SDL reads this variable when its video part starts, so it has to be set before the game is
    // started.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    test::LocalHttpServer server;
    test::TempDir dir;
    const fs::path file = dir.path() / "window.jsonl";
    // Declared outside the block because the recorded game is gone by the time its end state is
    // compared. The block also makes sure that the game is shut down before its file is read.
    Json played;
    {
        DesktopGame::Options options;
        options.host.seed = 23;
        options.host.scenesFolder = kScenes;
        options.scene = "MainScene";
        options.host.echoLogToStderr = false;
        options.windowWidth = 540;
        options.windowHeight = 960;
        options.recordFile = file;
        // The start-up probe and the one before each game, answered for real.
        options.config.probeUrl = server.url("/ok");
        // Any value but 0 would do: the check on the recording below falls back to 0 when the key
        // is missing, so a 7 there can only have come from the file.
        options.startPreferences = Json{{"BESTSCORE", 7}};
        DesktopGame game(std::move(options));
        std::string error;
        ASSERT_TRUE(game.start(error)) << error;
        Player player(game);
        playEveryMode(player);
        played = PathAccess(game.runtime()).state();
        game.shutDown();
    }
    std::string error;
    const auto replay = readReplay(file, error);
    ASSERT_TRUE(replay) << error;
    EXPECT_EQ(replay->madeBy, "window");
    EXPECT_EQ(replay->preferences.value("BESTSCORE", 0), 7);
    std::size_t frames = 0;
    std::size_t inputs = 0;
    // A step that holds seconds is a frame; one without is an input.
    for (const ReplayStep& step : replay->steps) {
        (step.seconds ? frames : inputs) += 1;
    }
    // The script plays for at least 54.05 seconds. At a mean of 0.0207 seconds a frame that is
    // about 2600 frames, so the bound leaves plenty of room.
    EXPECT_GT(frames, 1000U);
    // Each mode takes five clicks, three answers and two focus changes, which makes thirty actions
    // in all.
    EXPECT_GT(inputs, 20U) << "taps, keys and the focus, each a step";

    HeadlessGame::Options headless;
    // Seed, frame rate, scene and preferences come from the recording and not from the values
    // above, so the test also shows that the file alone is enough to repeat the run.
    headless.host.seed = replay->seed;
    headless.fps = replay->fps;
    headless.host.scenesFolder = kScenes;
    headless.host.echoLogToStderr = false;
    headless.startPreferences = replay->preferences;
    HeadlessGame game(std::move(headless));
    ASSERT_TRUE(game.start(replay->scene, error)) << error;
    ASSERT_TRUE(game.replay(replay->steps, error)) << error;
    const Json replayed = game.execute("state")["state"];
    EXPECT_EQ(replayed, played) << "the headless replay ended elsewhere";
    // Two rounds in each of three modes must have been counted. Without this, two runs that both
    // stood idle would still agree on their state.
    for (int mode = 1; mode <= 3; ++mode) {
        EXPECT_EQ(game.preferences().getInt("GamesPlayed_" + std::to_string(mode)), 2) << mode;
    }

    // Two windows are started from the recording, and each gets fresh options from here so that
    // they differ only in how they are paced.
    auto window = [&replay] {
        DesktopGame::Options options;
        options.host.seed = replay->seed;
        options.fps = replay->fps;
        options.host.scenesFolder = kScenes;
        options.scene = replay->scene;
        options.host.echoLogToStderr = false;
        options.windowWidth = 540;
        options.windowHeight = 960;
        options.control = true;
        options.answeredGames = true;
        options.startPreferences = replay->preferences;
        return options;
    };
    DesktopGame shown(window());
    ASSERT_TRUE(shown.start(error)) << error;
    ASSERT_TRUE(shown.replay(replay->steps, false, error)) << error;
    EXPECT_EQ(shown.execute("state")["state"], played) << "the window's replay ended elsewhere";

    // Paced, the frames in which nothing can change are slept through with
    // the next: the same frames draw, each shown when the recording showed it.
    std::vector<double> recordedStart = {0.0};  // of each frame
    // A running sum: entry n is the moment at which n frames have passed, so frames of 0.0166 and
    // 0.0211 give 0, 0.0166 and 0.0377. There is one entry more than there are frames.
    for (const ReplayStep& step : replay->steps) {
        if (step.seconds) {
            recordedStart.push_back(recordedStart.back() + *step.seconds);
        }
    }
    DesktopGame paced(window());
    ASSERT_TRUE(paced.start(error)) << error;
    double clock = 0.0;
    std::size_t sleeps = 0;
    // Replaces the real sleep: the time asked for is only added to `clock`, so the paced replay is
    // checked against the recording without waiting for it.
    paced.setPacingSleep([&](double seconds) {
        clock += seconds;
        ++sleeps;
        // After the sleep either a frame is drawn that has been played (its
        // start is now) or a command follows the played frames.
        const auto done = static_cast<std::size_t>(paced.runtime().frameCount());
        // Guards the index below. Inside this lambda a failed ASSERT leaves the lambda only, and
        // the replay carries on.
        ASSERT_LT(done, recordedStart.size());
        // With `done` frames played, entry done - 1 is the start of the last one and entry `done`
        // its end. The tolerance takes up rounding, as the sleeps may add the same lengths in
        // other groups.
        const bool drawsLast = done > 0 && std::abs(clock - recordedStart[done - 1]) < 1e-9;
        const bool beforeCommand = std::abs(clock - recordedStart[done]) < 1e-9;
        EXPECT_TRUE(drawsLast || beforeCommand) << "at frame " << done << " the clock says " << clock;
    });
    ASSERT_TRUE(paced.replay(replay->steps, true, error)) << error;
    EXPECT_EQ(paced.execute("state")["state"], played) << "the paced replay ended elsewhere";
    EXPECT_EQ(paced.framesDrawn(), shown.framesDrawn()) << "a changed frame was slept through";
    EXPECT_LT(sleeps, frames / 2) << "the quiet frames were not slept through together";
}

// Typing edits a field in the window alone: the replay carries its text.
TEST(WindowReplay, TextTypedIntoAFieldReplaysHeadless) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Both fields are there to tell them apart: "Name" has no position and lies at the canvas's
    // middle, where the click goes, while "Other" comes first in the order and has a different
    // limit.
    constexpr const char* kForm = R"({"name": "Form", "objects": [
      {"name": "Canvas", "components": [{"type": "RectTransform", "size": [1080, 1920]}], "children": [
        {"name": "Other", "position": [0, -600, 0], "components": [
          {"type": "RectTransform", "size": [800, 120]}, {"type": "InputField", "characterLimit": 8}]},
        {"name": "Name", "components": [
          {"type": "RectTransform", "size": [800, 120]}, {"type": "InputField", "characterLimit": 5}]}]}
    ]})";
    test::TempDir dir;
    const fs::path file = dir.path() / "typed.jsonl";
    Json played;
    {
        DesktopGame::Options options;
        options.host.scenesFolder = kScenes;
        options.sceneText = kForm;
        options.host.echoLogToStderr = false;
        options.windowWidth = 270;
        options.windowHeight = 480;
        options.recordFile = file;
        DesktopGame game(std::move(options));
        std::string error;
        ASSERT_TRUE(game.start(error)) << error;
        // The middle of the 1080 by 1920 canvas. The window has the same shape at a quarter of the
        // size, so this is pixel 135, 240.
        const PixelRect at = game.letterbox().toPixels(CanvasRect{540.0F, 960.0F, 0.0F, 0.0F});
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event event{};
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = static_cast<Sint32>(at.x);
            event.button.y = static_cast<Sint32>(at.y);
            game.handleEvent(event);
        }
        game.advance(0.02);
        // Tells characters from bytes: "Zoë" is three characters but four bytes. With a limit of 5
        // the second text adds only "An", and Backspace leaves "ZoëA". A limit counted in bytes
        // would have ended at "Zoë".
        for (const char* typed : {"Zoë", "Annabel"}) {
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            SDL_strlcpy(event.text.text, typed, sizeof event.text.text);
            game.handleEvent(event);
            game.advance(0.03);
        }
        SDL_Event back{};
        back.type = SDL_KEYDOWN;
        back.key.keysym.sym = SDLK_BACKSPACE;
        game.handleEvent(back);
        game.advance(0.01);
        played = PathAccess(game.runtime()).state();
        ASSERT_EQ(PathAccess(game.runtime()).get("InputField[1].text", error), "ZoëA");
        game.shutDown();
    }
    std::string error;
    const auto replay = readReplay(file, error);
    ASSERT_TRUE(replay) << error;
    HeadlessGame::Options headless;
    headless.host.seed = replay->seed;
    headless.host.scenesFolder = kScenes;
    headless.host.echoLogToStderr = false;
    HeadlessGame game(std::move(headless));
    // The form is no scene in the folder, so the replay has to be started from the same text.
    ASSERT_TRUE(game.startFromText(kForm, error)) << error;
    ASSERT_TRUE(game.replay(replay->steps, error)) << error;
    EXPECT_EQ(game.execute("state")["state"], played);
}

// A full-screen ad closed by Escape: the window's replay closes it again.
// The ad is asked for by the game's code, at the same frame in both runs.
TEST(WindowReplay, AnAdClosedByEscapeReplaysInTheWindow) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    test::TempDir dir;
    const fs::path file = dir.path() / "ad.jsonl";
    Json played;
    std::uint64_t asked = 0;
    {
        DesktopGame::Options options;
        options.host.scenesFolder = kScenes;
        options.scene = "MainScene";
        options.host.echoLogToStderr = false;
        options.windowWidth = 270;
        options.windowHeight = 480;
        options.recordFile = file;
        DesktopGame game(std::move(options));
        std::string error;
        ASSERT_TRUE(game.start(error)) << error;
        Player player(game);
        // Makes 59 frames: eleven rounds of the table come to 1.1385 seconds, and four more
        // lengths pass 1.2.
        player.play(1.2);
        asked = game.runtime().frameCount();
        game.runtime().findFirst<AdManager>()->showFullscreenAd();
        player.play(0.1);
        ASSERT_EQ(player.get("HouseAd[0].path"), "HouseInterstitial");
        player.key(SDLK_ESCAPE);
        player.play(0.2);
        // With no ad open the path reads as null without an error; an error would fail inside
        // get().
        ASSERT_TRUE(player.get("HouseAd[0].path").is_null()) << "closed";
        played = PathAccess(game.runtime()).state();
        game.shutDown();
    }
    std::string error;
    const auto replay = readReplay(file, error);
    ASSERT_TRUE(replay) << error;
    DesktopGame::Options window;
    window.host.seed = replay->seed;
    window.host.scenesFolder = kScenes;
    window.scene = replay->scene;
    window.host.echoLogToStderr = false;
    window.windowWidth = 270;
    window.windowHeight = 480;
    window.control = true;
    window.answeredGames = true;
    window.startPreferences = replay->preferences;
    DesktopGame shown(std::move(window));
    ASSERT_TRUE(shown.start(error)) << error;
    // Calling the ad directly is no input, so it is not a step of the recording and has to be
    // repeated by hand. The steps are cut at the frame count noted before that call: the earlier
    // ones run first, then the ad is asked for, and the rest, with the Escape that closes it,
    // follow on in the same window.
    const auto split = std::find_if(replay->steps.begin(), replay->steps.end(),
                                    [asked](const ReplayStep& step) { return step.frame >= asked; });
    ASSERT_TRUE(shown.replay({replay->steps.begin(), split}, false, error)) << error;
    shown.runtime().findFirst<AdManager>()->showFullscreenAd();
    ASSERT_TRUE(shown.replay({split, replay->steps.end()}, false, error)) << error;
    EXPECT_EQ(shown.execute("state")["state"], played);
}

}  // namespace
}  // namespace quibbix
