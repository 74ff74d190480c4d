// Replays through the executable: a session recorded by presses, played back
// headless, ends where the session ended; a replay file that cannot be read
// stops the start with one line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/GameProcess.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Drives the executable as a child process to record sessions, replay them and compare where both
// end. The recording tests hold a conversation, one command and one reply at a time, because a
// wrong answer can only be chosen once the right one has been read. The replays need no such
// choice and run from start to finish on prepared input. Comparisons use the raw state line or the
// file's bytes where the two runs must agree exactly, and each recording process has exited before
// its replay file is read.
Json ask(test::GameProcess& game, const std::string& line) {
    EXPECT_TRUE(game.send(line + "\n"));
    const auto reply = game.readLine();
    EXPECT_TRUE(reply.has_value()) << line;
    return reply ? Json::parse(*reply) : Json();
}

// Binary mode keeps line ends as they are on disk, so comparing two results compares the files
// byte for byte.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One answer as a player gives it: the right one or another.
void answer(test::GameProcess& game, const std::string& mode, bool right) {
    if (mode == "TrueFalse") {
        ask(game, right ? "press GamePlayScript.onTrueButtonClicked" : "press GamePlayScript.onFalseButtonClicked");
        return;
    }
    static const char* ops[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
    const Json key = ask(game, "get GamePlayScript.ansValue")["value"];
    // The assertion leaves this function only; the caller goes on with its next command, but the
    // test is already marked as failed.
    ASSERT_TRUE(key.is_number_integer()) << key.dump();
    // The key runs from 1 to 3, and key % 3 + 1 is a different slot in that range: 1 gives 2, 2
    // gives 3 and 3 gives 1.
    const int slot = right ? key.get<int>() : key.get<int>() % 3 + 1;
    // Slots count from 1 and the array from 0. A refused press would leave the game unanswered, so
    // the reply is checked.
    EXPECT_EQ(ask(game, std::string("press GamePlayScript.") + ops[slot - 1])["ok"], true);
}

// Two games of the mode: one lost by a wrong answer, one by the clock, with a
// change of focus, a key and a preference write in between.
void playGames(test::GameProcess& game, const std::string& mode, int modeNumber) {
    ask(game, "press GameSelectionScript.OpenScreen");
    ask(game, "wait 0.6");
    // The mode is the first part of the operation's name: "Answer" makes
    // GameSelectionScript.AnswertypeGamePlay. The name is case sensitive text, so the list of
    // modes in the test has to keep this spelling.
    EXPECT_EQ(ask(game, "press GameSelectionScript." + mode + "typeGamePlay")["ok"], true);
    ask(game, "press GameSelectionScript.closeScreen");
    ask(game, "wait 0.5");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ask(game, "press HomeScreen.OnGamePlayClick")["ok"], true);
        ask(game, "wait 0.35");
        answer(game, mode, true);
        ask(game, "wait 0.5");
        // The first round ends by a wrong answer. The second leaves its question open, runs three
        // frames without focus, and then waits 12 seconds for the clock to end the game.
        if (round == 0) {
            answer(game, mode, false);
        } else {
            ask(game, "focus false");
            ask(game, "step 3");
            ask(game, "focus true");
            ask(game, "wait 12");
        }
        // The next round starts with a press on the home screen that has to succeed, so the ended
        // game needs time to give way to it.
        ask(game, "wait 1.5");
    }
    // The count tells that both rounds really ended. A game still running here would make the
    // later comparison cover less than the test claims.
    EXPECT_EQ(ask(game, "pref GamesPlayed_" + std::to_string(modeNumber))["value"], 2) << "both games ended";
    // The step between down and up makes the key held for one whole frame, so the recording has a
    // key that spans frames.
    ask(game, "key space down");
    ask(game, "step");
    ask(game, "key space up");
    // This write comes from a command and not from play; record() reads it back, and the replay
    // has to bring the same value.
    ask(game, "pref Note string " + mode);
}

// The state stays as the text received, because it is compared character for character; the
// preference reply is parsed and compared by value.
struct Recorded {
    std::string state;
    Json prefs;
};

// The session: its replay file and its final `state` reply.
Recorded record(const test::TempDir& dir, const fs::path& replay, const std::string& mode, int modeNumber) {
    // Best scores of 7 exist before the session starts, so the replay has starting preferences to
    // carry and does not begin from nothing.
    const fs::path prefs = dir.write("prefs-" + mode + ".json", R"({"BESTSCORE": 7, "BestScore_1": 7})");
    test::GameProcess::Options options;
    options.arguments = {"--headless", "--control", "--seed",       "11",       "--scene",
                         "MainScene",  "--prefs",   prefs.string(), "--record", replay.string()};
    test::GameProcess game(options);
    ask(game, "step");
    playGames(game, mode, modeNumber);
    Recorded result;
    // ask() would return parsed JSON and lose the exact text, so this command is sent by hand. A
    // missing reply becomes an empty string, which the mode test asserts against.
    EXPECT_TRUE(game.send("state\n"));
    result.state = game.readLine().value_or("");
    result.prefs = ask(game, "pref Note");
    // Quitting and waiting for the exit come before the return, so the caller reads a replay file
    // that is no longer being written.
    EXPECT_EQ(ask(game, "quit")["ok"], true);
    EXPECT_EQ(game.wait(), 0);
    return result;
}

TEST(Replay, ARecordedSessionOfEachModeReplaysToTheSameState) {
    const std::vector<std::string> modes = {"Answer", "TrueFalse", "FillBlanks"};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const std::string& mode = modes[i];
        SCOPED_TRACE(mode);
        test::TempDir dir;
        const fs::path replay = dir.path() / "session.jsonl";
        // Mode numbers start at 1 in the order of the list: Answer is 1, TrueFalse 2 and
        // FillBlanks 3. They select the GamesPlayed_ key, so the list cannot be reordered freely.
        const Recorded recorded = record(dir, replay, mode, static_cast<int>(i) + 1);
        ASSERT_FALSE(recorded.state.empty());
        EXPECT_NE(readText(replay).find("\"BESTSCORE\":7"), std::string::npos)
            << "the preferences it started from are in the header";

        // The replay runs on its own preferences: the file named here is
        // neither read nor written.
        const std::string untouched = R"({"BESTSCORE": 99})";
        // The 99 differs from the 7 in the recording's header, so a replay that took its best
        // score from this file could be told apart.
        const fs::path other = dir.write("other.json", untouched);
        test::GameProcess::Options control;
        control.arguments = {"--headless", "--control", "--prefs", other.string(), "--replay", replay.string()};
        // The commands are answered once the replay has been played, one line for each of the
        // three.
        const auto controlled = test::runToEnd(control, "state\npref Note\nquit\n");
        EXPECT_EQ(controlled.status, 0);
        ASSERT_EQ(controlled.out.size(), 3U);
        EXPECT_EQ(controlled.out[0], recorded.state) << "state after the replay answers as at the session's end";
        EXPECT_EQ(Json::parse(controlled.out[1]), recorded.prefs);
        // The text is compared, not the parsed values, so even a rewrite with the same content but
        // other spacing would show.
        EXPECT_EQ(readText(other), untouched);

        // Without --control it says where it ended and stops.
        test::GameProcess::Options plain = control;
        // Only the arguments are replaced in the copied options. With no commands sent, the single
        // output line has to come from the replay's own end.
        plain.arguments = {"--headless", "--prefs", other.string(), "--replay", replay.string()};
        const auto alone = test::runToEnd(plain, "");
        EXPECT_EQ(alone.status, 0);
        ASSERT_EQ(alone.out.size(), 1U);
        EXPECT_EQ(alone.out[0], recorded.state);
    }
}

TEST(Replay, AReplayRecordedAgainIsTheSameReplay) {
    test::TempDir dir;
    const fs::path first = dir.path() / "first.jsonl";
    // The returned state is not needed here; the call is made for the file it leaves, complete
    // because the process has exited.
    record(dir, first, "Answer", 1);
    const fs::path second = dir.path() / "second.jsonl";
    test::GameProcess::Options options;
    // No seed or scene is given, and p.json does not exist in the new directory. Seed, scene and
    // starting preferences can therefore come only from the first replay, and the second header
    // has to repeat them.
    options.arguments = {"--headless", "--control",    "--prefs",  (dir.path() / "p.json").string(),
                         "--replay",   first.string(), "--record", second.string()};
    const auto run = test::runToEnd(options, "quit\n");
    EXPECT_EQ(run.status, 0);
    // Equal bytes cover the header, the order of the lines and the frame number on each of them.
    EXPECT_EQ(readText(second), readText(first));
}

// A window's replay, frames of uneven length around a tap and a key, played
// by the executable headless and in a window: both end in the same state.
TEST(Replay, AWindowsReplayEndsTheSameHeadlessAndInTheWindow) {
    test::TempDir dir;
    std::string text = std::string("{\"by\": \"window\", \"seed\": 5, \"fps\": 60, \"version\": \"") + QUIBBIX_VERSION +
                       "\", \"scene\": \"MainScene\", \"prefs\": {\"BESTSCORE\": 3}}\n";
    // The four lengths add up to 0.0787 s and repeat 30 times over 120 frames, 2.361 s in all. At
    // an even 60 frames a second it would be 2 s, so a replay that ignored the lengths would end
    // at another time.
    const double lengths[] = {0.0166, 0.0311, 0.0139, 0.0171};
    for (int frame = 0; frame < 120; ++frame) {
        // The command is written ahead of the line with the length of the same frame, so the tap
        // is there before frame 40 is played. The key at frame 90 follows the same order.
        if (frame == 40) {
            text += "{\"frame\": 40, \"command\": \"tap 540 1400\"}\n";
        }
        if (frame == 90) {
            text += "{\"frame\": 90, \"command\": \"key space down\"}\n";
        }
        // The JSON dump writes digits that read back as the same double, so both runs get
        // identical lengths.
        text += "{\"frame\": " + std::to_string(frame) + ", \"seconds\": " + Json(lengths[frame % 4]).dump() + "}\n";
    }
    const fs::path replay = dir.write("window.jsonl", text);
    test::GameProcess::Options headless;
    headless.arguments = {"--headless", "--prefs", (dir.path() / "p.json").string(), "--replay", replay.string()};
    const auto alone = test::runToEnd(headless, "");
    ASSERT_EQ(alone.status, 0);
    ASSERT_EQ(alone.out.size(), 1U);
    // The default of false makes a reply without "ok" fail the check and not throw.
    EXPECT_EQ(Json::parse(alone.out[0]).value("ok", false), true) << alone.out[0].substr(0, 200);

    test::GameProcess::Options window = headless;
    // SDL's offscreen and dummy drivers let the window run on a machine without a display or sound
    // device.
    window.environment["SDL_VIDEODRIVER"] = "offscreen";
    window.environment["SDL_AUDIODRIVER"] = "dummy";
    // The window is a quarter of the 1080 by 1920 canvas each way. The recorded tap at 540, 1400
    // lies outside 270 by 480, so it has to be taken as a canvas point.
    window.arguments = {"--window-size", "270x480",      "--prefs", (dir.path() / "p.json").string(),
                        "--replay",      replay.string()};
    const auto shown = test::runToEnd(window, "");
    ASSERT_EQ(shown.status, 0);
    ASSERT_EQ(shown.out.size(), 1U);
    EXPECT_EQ(Json::parse(shown.out[0]), Json::parse(alone.out[0]));
    // Both runs were given this same path, so one check covers the two of them.
    EXPECT_FALSE(fs::exists(dir.path() / "p.json")) << "a replay writes no preference file";
}

TEST(Replay, AFileThatIsNotAReplayIsRefusedInOneLine) {
    struct Case {
        std::string text;
        // A piece of the expected message, looked for anywhere in the line, so the text around it
        // may change.
        const char* says;
    };
    const Case cases[] = {
        {"", "is empty: it has no header line"},
        {"{\"seed\": 1, \"fps\": 60\n", "line 1: not JSON"},
        {"[1, 2]\n", "line 1: the first line is not the header"},
        {"{\"fps\": 60, \"version\": \"0\"}\n", "line 1: the header's \"seed\" is not a whole number"},
        {"{\"seed\": -3, \"fps\": 60, \"version\": \"0\"}\n", "the header's \"seed\" is not a whole number"},
        {"{\"seed\": 1, \"fps\": 0, \"version\": \"0\"}\n", "the header's \"fps\" is not a number from 1 to 1000"},
        {"{\"seed\": 1, \"fps\": 60}\n", "the header's \"version\" is not a string"},
        {"{\"seed\": 1, \"fps\": 60, \"version\": \"0\", \"scene\": 4}\n",
         "the header's \"scene\" is not a scene name or file"},
        {"{\"seed\": 1, \"fps\": 60, \"version\": \"0\", \"prefs\": {\"A\": 1.5}}\n",
         "the header's preference \"A\" is neither a 32-bit integer nor a string"},
        {"{\"seed\": 1, \"fps\": 60, \"version\": \"0\"}\n{\"frame\": 0}\n", "line 2: \"command\" is not a string"},
        {"{\"seed\": 1, \"fps\": 60, \"version\": \"0\"}\n{\"command\": \"step\"}\n",
         "line 2: \"frame\" is not a whole number"},
        {"{\"seed\": 1, \"fps\": 60, \"version\": \"0\", \"by\": \"phone\"}\n",
         "the header's \"by\" is neither \"headless\" nor \"window\""},
        {"{\"seed\": 1, \"fps\": 60, \"version\": \"0\"}\n{\"frame\": 0, \"seconds\": -0.01}\n",
         "line 2: \"seconds\" is not a number from 0 to 1.0"},
        {"{\"seed\": 1, \"fps\": 60, \"version\": \"0\"}\n{\"frame\": 0, \"seconds\": 0.02, \"command\": \"step\"}\n",
         "line 2: a line has \"command\" or \"seconds\", not both"},
        {"{\"seed\": 1, \"fps\": 60, \"version\": \"0\"}\n{\"frame\": 4, \"command\": \"step\"}\n"
         "{\"frame\": 2, \"command\": \"step\"}\n",
         "line 3: frame 2 comes after frame 4"},
        {std::string("{\"seed\": 1, \"fps\": 60, \"version\": \"") + QUIBBIX_VERSION +
             "\", \"scene\": \"MainScene\"}\n{\"frame\": 5, \"command\": \"step\"}\n",
         "the replay has left its recording at command 1 (step): the game is at frame 0, the recording at 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new directory for each case means a p.json found at the end was written by this case
        // and not by an earlier one.
        test::TempDir dir;
        const fs::path replay = dir.write("bad.jsonl", c.text);
        test::GameProcess::Options options;
        options.stderrFile = dir.path() / "err.txt";
        options.arguments = {"--headless", "--control",    "--prefs", (dir.path() / "p.json").string(),
                             "--replay",   replay.string()};
        // A state command is waiting on the input, yet no reply may come: the bad replay ends the
        // run with status 2 before commands are answered.
        const auto run = test::runToEnd(options, "state\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.out.empty());
        ASSERT_EQ(run.err.size(), 1U);
        EXPECT_NE(run.err[0].find(c.says), std::string::npos) << run.err[0];
        EXPECT_FALSE(fs::exists(dir.path() / "p.json")) << "nothing written";
    }
    test::TempDir dir;
    // These options serve the remaining runs too; each run replaces the arguments and keeps the
    // stderr file.
    test::GameProcess::Options options;
    options.stderrFile = dir.path() / "err.txt";
    options.arguments = {"--headless", "--replay", (dir.path() / "missing.jsonl").string()};
    const auto run = test::runToEnd(options, "");
    EXPECT_EQ(run.status, 2);
    ASSERT_EQ(run.err.size(), 1U);
    EXPECT_NE(run.err[0].find("cannot read the replay"), std::string::npos) << run.err[0];

    // The folder in the record path does not exist. The run has to fail at the start, before the
    // waiting state command is answered, and not after a session that could not be saved.
    options.arguments = {"--headless", "--control",
                         "--prefs",    (dir.path() / "p.json").string(),
                         "--record",   (dir.path() / "no-folder" / "r.jsonl").string()};
    const auto unwritable = test::runToEnd(options, "state\n");
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_TRUE(unwritable.out.empty());
    ASSERT_EQ(unwritable.err.size(), 1U);
    EXPECT_NE(unwritable.err[0].find("cannot write the replay"), std::string::npos) << unwritable.err[0];

    // The window: its play records, not a control session or a replay.
    const fs::path replay =
        dir.write("r.jsonl", std::string("{\"seed\": 1, \"fps\": 60, \"version\": \"") + QUIBBIX_VERSION + "\"}\n");
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } refused[] = {
        {{"--control", "--record", (dir.path() / "w.jsonl").string()}, "record that session with --headless"},
        {{"--replay", replay.string(), "--record", (dir.path() / "w.jsonl").string()}, "records headless only"},
        {{"--record", (dir.path() / "no-folder" / "w.jsonl").string()}, "cannot write the replay"},
    };
    for (const auto& c : refused) {
        // The arguments leave out --headless, which makes these window runs, and the preference
        // path is appended to keep them inside the temporary directory.
        options.arguments = c.arguments;
        options.arguments.insert(options.arguments.end(), {"--prefs", (dir.path() / "p.json").string()});
        options.environment["SDL_VIDEODRIVER"] = "offscreen";
        options.environment["SDL_AUDIODRIVER"] = "dummy";
        const auto window = test::runToEnd(options, "");
        EXPECT_EQ(window.status, 2) << c.says;
        ASSERT_EQ(window.err.size(), 1U) << c.says;
        EXPECT_NE(window.err[0].find(c.says), std::string::npos) << window.err[0];
        // In the first two cases the record path could be written, so its absence shows that they
        // were refused before the file was created.
        EXPECT_FALSE(fs::exists(dir.path() / "w.jsonl"));
    }
}

}  // namespace
}  // namespace quibbix
