// What a hostile user can hand the executable: bad scene, settings and
// preference files, bad control lines, files it may not read or write. Each
// gets one clear line; nothing crashes and no preference is lost.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/Reflection.h"
#include "support/GameProcess.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;
using test::GameProcess;
using test::TempDir;

// Runs the built game as a child process on broken files, commands and options, and judges it from
// outside by its exit status, stdout replies, stderr lines and the files it leaves. The usual path
// is game() for the options, runToEnd() for a whole script, then checks on the captured result;
// two tests drive a GameProcess directly because something must change while it runs. Status 2
// means a refused scene, settings file or option, 1 means preferences that could not be saved or
// claimed, and 0 the rest. kDeep is well-formed JSON, 200,000 characters long, so its depth is
// what gets refused, not its syntax.
const std::string kDeep = std::string(100000, '[') + std::string(100000, ']');

// Binary mode and stream buffer iterators keep all bytes, whitespace included, so a kept file can
// be compared exactly with what was written. A file that cannot be opened gives an empty string
// instead of an error.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory order is unspecified, so the names go into a set. Comparing the whole set also catches
// extra files, such as a backup or a temporary file, that a check for one name would miss.
std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Options for a headless game under control, with its preferences and stderr both inside dir. The
// extra arguments go after the fixed ones, which keeps the positions of the fixed ones stable.
GameProcess::Options game(const TempDir& dir, std::vector<std::string> more = {}) {
    GameProcess::Options options;
    // The preference path must stay at index 5: several tests overwrite arguments[5] to point the
    // game at another file. Adding an argument before it would make them replace the wrong one.
    options.arguments = {"--headless", "--control", "--seed", "1", "--prefs", (dir.path() / "prefs.json").string()};
    options.arguments.insert(options.arguments.end(), more.begin(), more.end());
    options.stderrFile = dir.path() / "stderr.txt";
    return options;
}

// Puts a leaf inside depth nested objects, so the scene is depth + 1 objects deep:
// nestedObjects(2) gives n, n, leaf. In JSON terms that is 2 * depth + 3 levels, as each object
// adds itself and its children array, and the scene adds its own object and array.
std::string nestedObjects(int depth) {
    std::string opening;
    std::string closing;
    for (int level = 0; level < depth; ++level) {
        opening += R"({"name": "n", "children": [)";
        closing += "]}";
    }
    return R"({"name": "Deep", "objects": [)" + opening + R"({"name": "leaf"})" + closing + "]}";
}

// Pastes componentBody unescaped after a comma, so it must be at least one complete JSON member
// without a trailing comma, such as "fontSize": 1e400. Malformed text here would test the JSON
// syntax instead of the field.
std::string sceneWithText(const std::string& componentBody) {
    return R"({"name": "Bad", "objects": [{"name": "Root", "components": [{"type": "Text", )" + componentBody + "}]}]}";
}

// ---- start-up files -------------------------------------------------------------------

struct StartCase {
    const char* name;
    const char* option;  // --scene or --config
    std::string text;
};

// The bad file is refused before the first command is read. The \n in these raw strings stays a
// backslash and an n, so the JSON is valid and the line feed appears only once it is parsed; a
// message that printed it as it is would take two lines. 1e400 is likewise valid JSON, but a
// double ends near 1.8e308.
TEST(BadInput, ABadSceneOrSettingsFileStopsStartUpWithOneLine) {
    const std::vector<StartCase> cases = {
        {"number beyond a double in a scene field", "--scene", sceneWithText(R"("fontSize": 1e400)")},
        {"scene field nested 100000 levels deep", "--scene", sceneWithText(R"("color": )" + kDeep)},
        {"scene objects nested 100000 levels deep", "--scene", nestedObjects(100000)},
        {"scene objects one level too deep", "--scene", nestedObjects(31)},
        {"scene key holding a line feed", "--scene", sceneWithText(R"("font\nSize": 1)")},
        {"scene type holding a line feed", "--scene",
         R"({"name": "Bad", "objects": [{"name": "Root", "components": [{"type": "Te\nxt"}]}]})"},
        {"scene value holding a line feed", "--scene", sceneWithText(R"("fontSize": "big\nsmall")")},
        {"object name holding a line feed", "--scene", R"({"name": "Bad", "objects": [{"name": "a\nb", "x": 1}]})"},
        {"settings number beyond a double", "--config", R"({"leaderboardId": 1e400})"},
        {"settings nested 100000 levels deep", "--config", R"({"leaderboardId": )" + kDeep + "}"},
        {"settings key holding a line feed", "--config", R"({"leader\nboardId": "x"})"},
        {"settings that are an array", "--config", "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.write("bad.json", c.text);
        // The script would set a preference and run a frame if the game got that far, which gives
        // the checks on stdout and on the folder something to catch.
        const auto run = test::runToEnd(game(dir, {c.option, file.string()}), "pref MUSIC int 1\nstep\nquit\n");
        EXPECT_EQ(run.status, 2);
        // Three commands were waiting and none was answered, so the game stopped before it served
        // the control input.
        EXPECT_TRUE(run.out.empty());
        ASSERT_EQ(run.err.size(), 1U);
        EXPECT_NE(run.err[0].find(file.string()), std::string::npos) << run.err[0];
        EXPECT_LT(run.err[0].size(), 600U) << "a message quotes, it does not copy";
        // No prefs.json and no renamed copy of the bad file: a refused start leaves the folder as
        // it was, apart from the stderr capture.
        EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"bad.json", "stderr.txt"}));
    }
}

// The other side of the limit: 31 objects deep loads here, while nestedObjects(31), 32 deep, is
// refused above. Change the two numbers together if the limit moves.
TEST(BadInput, ADeepButAllowedSceneLoads) {
    TempDir dir;
    const fs::path file = dir.write("deep.json", nestedObjects(30));
    const auto run = test::runToEnd(game(dir, {"--scene", file.string()}), "step\nquit\n");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.out.size(), 2U);
    EXPECT_EQ(Json::parse(run.out[0])["ok"], true);
}

// Unlike a bad scene or settings file, a bad preference file does not stop the start. The game
// renames it, begins with no preferences and writes a new file under the old name.
TEST(BadInput, ABadPreferenceFileIsKeptAsideAndTheGameStarts) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"number beyond a double", R"({"MUSIC": 1e400})"},
        {"nested 100000 levels deep", "{\"MUSIC\": " + kDeep + "}"},
        {"key holding a line feed", R"({"MU\nSIC": true})"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        dir.write("prefs.json", text);
        // There is no step in this script, so the new file read below is written by the quit.
        const auto run = test::runToEnd(game(dir, {"--scene", "none"}), "pref MUSIC\npref MUSIC int 1\nquit\n");
        EXPECT_EQ(run.status, 0);
        ASSERT_EQ(run.out.size(), 3U);
        // The old MUSIC value is not salvaged from the damaged text: the key reads as unset.
        EXPECT_EQ(Json::parse(run.out[0])["value"], nullptr);
        ASSERT_EQ(run.err.size(), 1U);
        // The renamed file must match byte for byte, so the user can still repair it by hand.
        EXPECT_EQ(readAll(dir.path() / "prefs.json.corrupt-1"), text);
        EXPECT_EQ(Json::parse(readAll(dir.path() / "prefs.json")), (Json{{"MUSIC", 1}}));
    }
}

// ---- control lines ----------------------------------------------------------------------

struct LineCase {
    const char* name;
    std::string line;
    // The expected "ok" of the reply. It also decides which frame number the step after the line
    // reports.
    bool ok;
};

// Builds an array of empty objects; objects(3) is [{},{},{}]. With 700,000 of them the text has
// 2,100,001 characters, about a tenth of the 20 MiB line tested beside it.
std::string objects(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? "{}" : ",{}";
    }
    return text + "]";
}

// Places one odd line between good commands and checks that the game refuses just that line and
// carries on. The scene to load sits in a folder of its own, outside the one that holds the
// preferences.
TEST(BadInput, ABadControlLineIsRefusedAndTheRunKeepsItsPreferences) {
    TempDir scenes;
    const fs::path huge = scenes.write("Huge.json", sceneWithText(R"("fontSize": 1e400)"));
    const std::vector<LineCase> cases = {
        {"set with bytes that are not UTF-8", "set GamePlayScript.fillSpeed \"\xff\"", false},
        {"call with bytes that are not UTF-8", "call GamePlayScript.onPlayClick \xff\xfe", false},
        {"call with a cut UTF-8 sequence", "call SoundManager.Play Game\xc3", false},
        {"set with a value nested 100000 levels deep", "set GamePlayScript.fillSpeed " + kDeep, false},
        {"call with an unclosed value nested 100000 levels deep",
         "call GamePlayScript.onPlayClick " + std::string(100000, '['), false},
        {"pref with a value nested 100000 levels deep", "pref K int " + kDeep, false},
        {"set with a number beyond a double", "set GamePlayScript.fillSpeed 1e400", false},
        {"step beyond the limit", "step 999999999", false},
        {"step one past the limit", "step 1000001", false},
        {"wait beyond the limit", "wait 20000", false},
        {"load of a scene with a number beyond a double", "load " + huge.string(), true},
        {"a line past the longest a command may be", "pref K string " + std::string(20U << 20U, 'x'), false},
        {"a call with 700,000 objects", "call SoundManager.Play " + objects(700000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Five commands must give five replies, with the tested one at index 1. A case whose text
        // held a line feed would count as two commands and shift the replies after it.
        const auto run = test::runToEnd(game(dir), "pref A int 1\n" + c.line + "\npref A\nstep\nquit\n");
        EXPECT_EQ(run.status, 0);
        ASSERT_EQ(run.out.size(), 5U);
        const Json reply = Json::parse(run.out[1]);
        EXPECT_EQ(reply["ok"], c.ok) << run.out[1];
        if (!c.ok) {
            // The refused text can be megabytes long, so this bound shows that the error does not
            // echo it back.
            EXPECT_LT(reply["error"].get<std::string>().size(), 300U) << run.out[1];
        }
        EXPECT_EQ(Json::parse(run.out[2])["value"], 1) << "the run went on";
        // A refused line uses up no frame, so the step after it reports frame 1. The load is
        // accepted although its scene is bad, and it takes a frame itself, so there the step
        // reports 2.
        EXPECT_EQ(Json::parse(run.out[3])["frame"], c.ok ? 2 : 1) << run.out[3];
        // Written by the quit, after the bad line: the preference set before that line is still
        // saved.
        EXPECT_EQ(Json::parse(readAll(dir.path() / "prefs.json"))["A"], 1);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with this macro, Clang through __has_feature. A compiler with
// neither falls through to false, and __has_feature is not used where it is undefined.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

// A sparse file claims 20 GB and takes no room. Read whole it would take the
// machine's memory: the game runs with its address space capped, so that
// such a read ends at once in std::bad_alloc.
TEST(BadInput, AHugePreferenceOrLeaderboardFileIsMovedAsideUnread) {
    struct HugeCase {
        const char* name;
        // Arguments that come before the shared ones: --headless, or nothing for a run with a
        // window.
        std::vector<std::string> front;
        const char* file;
        // Matched as text after "more than the " in the message, so it must be spelled exactly as
        // the game prints it.
        const char* limit;
    };
    const std::vector<HugeCase> cases = {
        {"preferences, headless", {"--headless"}, "prefs.json", "1048576"},
        {"preferences, in the window", {}, "prefs.json", "1048576"},
        {"leaderboard, in the window", {}, "leaderboard.json", "4194304"},
    };
    // 21,474,836,480 bytes, about ten times the address space allowed below. The ULL suffix
    // matters, as the shift would overflow a 32-bit int.
    constexpr std::uintmax_t kClaimed = 20ULL << 30U;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path huge = dir.path() / c.file;
        // resize_file needs an existing file, so an empty one is created first. Growing it leaves
        // a hole that reads as zeros.
        std::ofstream(huge).close();
        fs::resize_file(huge, kClaimed);
        GameProcess::Options options;
        // The sanitizer's shadow memory takes more address space than any cap.
        if (!kAddressSanitizer) {
            // prlimit sets the cap and then runs the command that follows its own option, so the
            // order must be cap, game binary, game arguments. The cap stays in force for the game
            // it starts.
            options.executable = "/usr/bin/prlimit";
            options.arguments = {"--as=2000000000", QUIBBIX_BINARY};
        }
        options.arguments.insert(options.arguments.end(), c.front.begin(), c.front.end());
        for (const std::string more : {"--control", "--seed", "1", "--prefs"}) {
            options.arguments.push_back(more);
        }
        // The leaderboard has no option here. That case works because the game looks for
        // leaderboard.json beside the preference file.
        options.arguments.push_back((dir.path() / "prefs.json").string());
        // These SDL drivers let the window cases run on a machine with no display and no sound
        // device.
        options.environment = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}};
        options.stderrFile = dir.path() / "stderr.txt";
        const auto run = test::runToEnd(options, "step\nquit\n");
        EXPECT_EQ(run.status, 0);
        // A windowed run may print other lines to stderr, so the refusals are picked out and
        // counted, not the whole output. Exactly one is expected.
        std::vector<std::string> refusals;
        for (const std::string& line : run.err) {
            if (line.find(std::string("more than the ") + c.limit) != std::string::npos) {
                refusals.push_back(line);
            }
        }
        EXPECT_EQ(refusals.size(), 1U) << (run.err.empty() ? "" : run.err[0]);
        // The full size under the new name shows that the file was renamed, neither cut short nor
        // replaced.
        EXPECT_EQ(fs::file_size(dir.path() / (std::string(c.file) + ".corrupt-1")), kClaimed);
    }
}

// ---- saving -----------------------------------------------------------------------------

TEST(BadInput, AQuitWhoseSaveFailedSaysSoAndExitsNonZero) {
    for (const char* ending : {"quit\n", ""}) {
        SCOPED_TRACE(*ending != '\0' ? "quit" : "end of input");
        TempDir dir;
        dir.write("blocker", "a file where a folder should be");
        GameProcess::Options options = game(dir, {"--scene", "none"});
        options.arguments[5] = (dir.path() / "blocker" / "prefs.json").string();
        const auto run = test::runToEnd(options, std::string("pref A int 1\n") + ending);
        EXPECT_EQ(run.status, 1);
        ASSERT_EQ(run.err.size(), 1U);
        EXPECT_NE(run.err[0].find("blocker"), std::string::npos) << run.err[0];
        // At end of input there is no command to answer, so only the exit status and stderr can
        // report the failure.
        if (*ending != '\0') {
            ASSERT_EQ(run.out.size(), 2U);
            const Json reply = Json::parse(run.out[1]);
            EXPECT_EQ(reply["ok"], false);
            EXPECT_NE(reply["error"].get<std::string>().find("could not save"), std::string::npos);
        }
    }
}

// The script only reads a preference. With no change there is nothing to write, so the blocked
// path must cause neither an error nor a message.
TEST(BadInput, AQuitWithNothingToSaveExitsZeroEvenWhenTheFolderIsBlocked) {
    TempDir dir;
    dir.write("blocker", "x");
    GameProcess::Options options = game(dir, {"--scene", "none"});
    options.arguments[5] = (dir.path() / "blocker" / "prefs.json").string();
    const auto run = test::runToEnd(options, "pref A\nquit\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.empty());
}

// Needs a live process, because the obstacle is removed between two attempts. At 60 frames a
// second the steps end at frames 1, 101, 161 and 191; the attempts fall near 0.02 s, 1.02 s and
// 3.02 s.
TEST(BadInput, AFailedSaveIsRetriedOnTheGameClockNotEveryFrame) {
    TempDir dir;
    dir.write("blocker", "a file where a folder should be");
    const fs::path prefs = dir.path() / "blocker" / "prefs.json";
    GameProcess::Options options = game(dir, {"--scene", "none"});
    options.arguments[5] = prefs.string();
    GameProcess run(options);
    // Reads count replies and gives false as soon as the output ends, so a game that died fails
    // the test at that point.
    const auto replies = [&run](int count) {
        for (int i = 0; i < count; ++i) {
            if (!run.readLine()) {
                return false;
            }
        }
        return true;
    };
    // Tried at the first frame and 1 s later; the next try waits 2 s more.
    ASSERT_TRUE(run.send("pref A int 1\nstep\nstep 100\n"));
    // Wait for these replies before removing the blocker. Otherwise the second attempt might find
    // the path free and succeed, and the file would appear too early.
    ASSERT_TRUE(replies(3));
    fs::remove(dir.path() / "blocker");
    ASSERT_TRUE(run.send("step 60\n"));  // 2.7 s
    ASSERT_TRUE(replies(1));
    // Frame 161 is 2.68 s, still before the third attempt, though the path has been free since the
    // last step. A game that tried on every frame would have written the file by now.
    EXPECT_FALSE(fs::exists(prefs)) << "written before the wait was over";
    ASSERT_TRUE(run.send("step 30\n"));  // 3.2 s
    ASSERT_TRUE(replies(1));
    // Frame 191 is 3.18 s, past the third attempt. That attempt also had to create the folder,
    // since removing the blocker left nothing there.
    EXPECT_EQ(Json::parse(readAll(prefs)), Json({{"A", 1}}));
    ASSERT_TRUE(run.send("quit\n"));
    ASSERT_TRUE(replies(1));
    EXPECT_EQ(run.wait(), 0);
    std::ifstream err(options.stderrFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(err, line);) {
        lines.push_back(line);
    }
    // Two attempts failed, yet the user is told once.
    ASSERT_EQ(lines.size(), 1U) << "one line for the streak";
    EXPECT_NE(lines[0].find("blocker"), std::string::npos) << lines[0];
}

// Starts a second game while the first still runs, once by the same path and once through a
// symbolic link. The link case shows that the claim is on the file itself and not on the spelling
// of its path.
TEST(BadInput, ASecondGameOnTheSameFileIsRefusedAndTheFirstKeepsItsKeys) {
    for (const char* second : {"prefs.json", "link.json"}) {
        SCOPED_TRACE(second);
        TempDir dir;
        fs::create_symlink("prefs.json", dir.path() / "link.json");
        GameProcess first(game(dir, {"--scene", "none"}));
        ASSERT_TRUE(first.send("pref A int 1\nstep\n"));
        // Both replies are read before the second game starts, so the first has surely claimed the
        // file and saved A by then.
        ASSERT_TRUE(first.readLine() && first.readLine());

        GameProcess::Options options = game(dir, {"--scene", "none"});
        options.arguments[5] = (dir.path() / second).string();
        // The first game is still running with stderr.txt as its output, so the second needs a
        // file of its own.
        options.stderrFile = dir.path() / "second.txt";
        const auto run = test::runToEnd(options, "pref B int 2\nstep\nquit\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.empty());
        ASSERT_EQ(run.err.size(), 1U);
        EXPECT_NE(run.err[0].find("in use by another game"), std::string::npos) << run.err[0];
        // The message names the path the user gave, so the link case must mention link.json and
        // not its target.
        EXPECT_NE(run.err[0].find(second), std::string::npos) << run.err[0];
        EXPECT_EQ(Json::parse(readAll(dir.path() / "prefs.json")), Json({{"A", 1}}));

        ASSERT_TRUE(first.send("pref C int 3\nstep\nquit\n"));
        ASSERT_TRUE(first.readLine() && first.readLine() && first.readLine());
        EXPECT_EQ(first.wait(), 0);
        // The first game goes on saving as before: A and C are there, and B, sent to the refused
        // game, is not.
        EXPECT_EQ(Json::parse(readAll(dir.path() / "prefs.json")), Json({{"A", 1}, {"C", 3}}));
        EXPECT_TRUE(fs::is_symlink(dir.path() / "link.json"));
    }
}

// Root reads every file, so a root test runs the game as "nobody" (a copy
// of it, as the build tree may be where "nobody" may not enter).
constexpr uid_t kNobody = 65534;

// An unreadable file is not treated as a damaged one: the game starts and warns, but neither
// renames nor replaces it. A change made in that run cannot be saved, which costs a second message
// and status 1.
TEST(BadInput, AFileThatMayNotBeReadIsLeftAsItIs) {
    struct Case {
        const char* name;
        const char* input;
        int status;
        std::size_t errorLines;  // the refusal at start, and the loss at the end
    };
    const Case cases[] = {
        {"nothing changed", "pref MUSIC\nstep\nquit\n", 0, 1},
        {"a change is lost, and said so", "pref MUSIC int 0\nstep\nquit\n", 1, 2},
    };
    // The user check comes first, so the copy for another user is prepared only under root. If
    // that fails the whole test is skipped, as root could read the file whatever its mode.
    if (std::string why; ::geteuid() == 0 && !test::gameForAnyone(kNobody, why)) {
        GTEST_SKIP() << why;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string secret = R"({"MUSIC": 1})";
        const fs::path file = dir.write("prefs.json", secret);
        GameProcess::Options options = game(dir, {"--scene", "none"});
        options.stderrFile.clear();  // the child may not be able to create it
        if (::geteuid() == 0) {
            // The child owns the folder and could rename or create files in it, so an untouched
            // file is the game's choice and not a lack of rights.
            ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
            options.user = kNobody;
        }
        ASSERT_EQ(::chmod(file.c_str(), 0), 0);
        const fs::path err = dir.path() / "stderr.txt";
        { std::ofstream create(err); }
        // The child may run as another user, so its stderr file is made beforehand and opened to
        // everyone.
        ASSERT_EQ(::chmod(err.c_str(), 0666), 0);
        options.stderrFile = err;
        const auto run = test::runToEnd(options, c.input);
        EXPECT_EQ(run.status, c.status);
        ASSERT_EQ(run.out.size(), 3U);
        EXPECT_EQ(Json::parse(run.out[0])["ok"], true);
        EXPECT_EQ(run.err.size(), c.errorLines);
        ASSERT_FALSE(run.err.empty());
        EXPECT_NE(run.err[0].find("Permission denied"), std::string::npos) << run.err[0];
        // No .corrupt-1 copy and no temporary file, even in the case that tried to save a change.
        EXPECT_EQ(filesIn(dir.path()), (std::set<std::string>{"prefs.json", "stderr.txt"}));
        // Mode 0 shuts out the owner as well, so a test run without root must restore access
        // before it can read the file.
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        EXPECT_EQ(readAll(file), secret);
    }
}

// These runs end in the option parser, before any scene or preference matters. The text is
// searched for anywhere in stderr, not held to one line, since it is the parser's own wording.
TEST(BadInput, ABadCommandLineExitsTwoWithTheParsersMessage) {
    const TempDir dir;
    struct Case {
        std::vector<std::string> arguments;
        // The option that the message must name. When two options exclude each other, that is
        // --fullscreen, the second one.
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"--no-such-option"}, "--no-such-option"},
        {{"--fps", "0"}, "--fps"},
        {{"--fps", "fast"}, "--fps"},
        {{"--renderer", "magic"}, "--renderer"},
        {{"--window-size", "10x10"}, "--window-size"},
        {{"--window-size", "540x99999"}, "--window-size"},
        {{"--window-size", "big"}, "--window-size"},
        {{"--windowed", "--fullscreen"}, "--fullscreen"},
    };
    for (const Case& c : cases) {
        GameProcess::Options options;
        options.arguments = c.arguments;
        options.stderrFile = dir.path() / "stderr.txt";
        const auto outcome = test::runToEnd(options, "");
        EXPECT_EQ(outcome.status, 2) << c.arguments[0];
        EXPECT_NE(readAll(options.stderrFile).find(c.says), std::string::npos) << readAll(options.stderrFile);
        EXPECT_FALSE(fs::exists(dir.path() / "prefs.json"));
    }
}

// Neither run gets --control or any input, so both must end by themselves. rfind(text, 0) can
// match only at position 0, which makes it a test for a prefix.
TEST(BadInput, HelpAndVersionEndWellAndNameTheProgram) {
    GameProcess::Options options;
    options.arguments = {"--help"};
    const auto help = test::runToEnd(options, "");
    EXPECT_EQ(help.status, 0);
    ASSERT_FALSE(help.out.empty());
    EXPECT_EQ(help.out.front().rfind("Quibbix", 0), 0U) << help.out.front();
    bool usage = false;
    for (const std::string& line : help.out) {
        usage = usage || line.rfind("Usage: quibbix ", 0) == 0;
    }
    EXPECT_TRUE(usage) << "the usage line names the program, not the path it was started by";

    options.arguments = {"--version"};
    const auto version = test::runToEnd(options, "");
    EXPECT_EQ(version.status, 0);
    ASSERT_FALSE(version.out.empty());
    EXPECT_EQ(version.out.front().rfind("quibbix ", 0), 0U);
}

}  // namespace
}  // namespace quibbix
