// What a replay file meets on a user's machine, through the executable: a
// disk that fills while it records, a name that is not the recorder's to
// replace, a recording killed mid-line, a hostile file handed over as a bug
// report, and a replay recorded onto itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "headless/Replay.h"
#include "support/GameProcess.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string header(const std::string& rest = "") {
    return std::string("{\"seed\": 5, \"fps\": 60, \"version\": \"") + QUIBBIX_VERSION + "\", \"scene\": \"none\"" +
           rest + "}\n";
}

std::size_t linesWith(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; }));
}

// A control session: a fresh one on no scene, or a replay's.
test::GameProcess::Options headlessRun(const test::TempDir& dir, std::vector<std::string> extra) {
    test::GameProcess::Options options;
    options.stderrFile = dir.path() / "err.txt";
    options.arguments = {"--headless", "--control"};
    if (std::find(extra.begin(), extra.end(), "--replay") == extra.end()) {
        options.arguments.insert(options.arguments.end(), {"--seed", "5", "--scene", "none"});
    }
    options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
    return options;
}

test::GameProcess::Options windowRun(const test::TempDir& dir, std::vector<std::string> extra) {
    test::GameProcess::Options options;
    options.stderrFile = dir.path() / "err.txt";
    options.environment["SDL_VIDEODRIVER"] = "offscreen";
    options.environment["SDL_AUDIODRIVER"] = "dummy";
    options.arguments = {"--window-size", "270x480", "--seed", "5"};
    options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
    return options;
}

// Where the disk fills mid-session: the command whose line could not be
// written still runs and its reply says the recording stopped; later ones
// are not recorded, `quit` fails naming the replay, the run exits 1, and
// the replay plays whole up to the last line written.
TEST(ReplayFile, ARecordingThatCannotBeWrittenStopsSaysSoAndFailsTheRun) {
    test::TempDir dir;
    const fs::path replay = dir.path() / "r.jsonl";
    auto options = headlessRun(dir, {"--prefs", (dir.path() / "p.json").string(), "--record", replay.string()});
    options.fileSizeLimit = 4096;
    test::GameProcess game(options);
    int lastRecorded = -1;
    int stopped = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(game.send("pref A int " + std::to_string(i) + "\n"));
        const Json reply = Json::parse(game.readLine().value_or("null"));
        EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
        if (reply.contains("record")) {
            ++stopped;
            EXPECT_NE(reply["record"].get<std::string>().find("File too large; the recording stopped"),
                      std::string::npos)
                << reply.dump();
        } else if (stopped == 0) {
            lastRecorded = i;
        }
    }
    EXPECT_EQ(stopped, 1) << "only the command that met the failure says so";
    ASSERT_GT(lastRecorded, 10);
    ASSERT_LT(lastRecorded, 150);
    ASSERT_TRUE(game.send("quit\n"));
    const Json quit = Json::parse(game.readLine().value_or("null"));
    EXPECT_EQ(quit.value("ok", true), false);
    EXPECT_NE(quit.value("error", "").find("of the replay " + replay.string()), std::string::npos) << quit.dump();
    EXPECT_EQ(game.wait(), 1);
    std::vector<std::string> err;
    std::istringstream errText(readText(dir.path() / "err.txt"));
    for (std::string line; std::getline(errText, line);) {
        err.push_back(line);
    }
    EXPECT_EQ(linesWith(err, "cannot write line"), 1U) << readText(dir.path() / "err.txt");

    const std::string text = readText(replay);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "the cut line is taken off again";
    const auto played = test::runToEnd(headlessRun(dir, {"--replay", replay.string()}), "pref A\nquit\n");
    EXPECT_EQ(played.status, 0);
    ASSERT_EQ(played.out.size(), 2U);
    EXPECT_EQ(Json::parse(played.out[0])["value"], lastRecorded);
    EXPECT_TRUE(played.err.empty()) << played.err[0];
}

// The window records its frames: the first it cannot write stops the
// recording with one line and the run ends with status 1.
TEST(ReplayFile, AWindowRecordingThatCannotBeWrittenFailsTheRun) {
    test::TempDir dir;
    const fs::path replay = dir.path() / "w.jsonl";
    auto options = windowRun(
        dir, {"--prefs", (dir.path() / "p.json").string(), "--record", replay.string(), "--measure-frames", "120"});
    options.fileSizeLimit = 2048;
    const auto run = test::runToEnd(options, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(linesWith(run.err, "cannot write line"), 1U) << (run.err.empty() ? "" : run.err[0]);
    std::string error;
    const auto read = readReplay(replay, error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(read->cut.empty());
    EXPECT_GT(read->steps.size(), 10U);
    EXPECT_LT(read->steps.size(), 100U);
}

// The FIFO is held open for reading, so a recorder that opened it would not
// wait: it would write there and end well.
class HeldFifo {
public:
    explicit HeldFifo(const fs::path& path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~HeldFifo() { ::close(fd_); }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;

private:
    int fd_ = -1;
};

TEST(ReplayFile, RecordRefusesWhatItMustNotReplace) {
    test::TempDir dir;
    const std::string prefsText = R"({"BESTSCORE": 41})";
    const fs::path prefs = dir.write("p.json", prefsText);
    const std::string boardText = R"({"players": [{"name": "Ann", "score": 41}]})";
    const fs::path board = dir.write("leaderboard.json", boardText);
    fs::create_symlink(prefs, dir.path() / "link.jsonl");
    fs::create_hard_link(prefs, dir.path() / "hard.jsonl");
    fs::create_directory(dir.path() / "folder.jsonl");
    const HeldFifo fifo(dir.path() / "fifo.jsonl");
    const struct {
        std::string file;
        const char* says;
    } cases[] = {
        {prefs.string(), "would replace the preference file"},
        {(dir.path() / "." / "p.json").string(), "would replace the preference file"},
        {(dir.path() / "link.jsonl").string(), "would replace the preference file"},
        {(dir.path() / "hard.jsonl").string(), "would replace the preference file"},
        {board.string(), "would replace the leaderboard"},
        {(dir.path() / "fifo.jsonl").string(), "it is a FIFO, not a regular file"},
        {"/dev/full", "it is a device, not a regular file"},
        {(dir.path() / "folder.jsonl").string(), "it is a folder, not a regular file"},
        {"/proc/version", "cannot write the replay /proc/version"},
    };
    for (const bool window : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file + (window ? " (window)" : " (headless)"));
            const std::vector<std::string> arguments = {"--prefs", prefs.string(), "--record", c.file};
            // A window that started would play on: a measured frame ends it,
            // and the measurement's own count comes last.
            auto played = arguments;
            played.insert(played.end(), {"--measure-frames", "1"});
            auto run = window ? test::runToEnd(windowRun(dir, played), "")
                              : test::runToEnd(headlessRun(dir, arguments), "pref BESTSCORE int 99\nquit\n");
            if (window && !run.err.empty() && run.err.back().starts_with("quibbix: frames drawn")) {
                run.err.pop_back();
            }
            EXPECT_EQ(run.status, 2);
            EXPECT_TRUE(run.out.empty());
            EXPECT_EQ(run.err.size(), 1U);
            if (run.err.empty()) {
                continue;
            }
            EXPECT_NE(run.err[0].find(c.says), std::string::npos) << run.err[0];
            EXPECT_EQ(readText(prefs), prefsText);
            EXPECT_EQ(readText(board), boardText);
        }
    }
    // A preference file not there yet is kept from the recorder all the same.
    const fs::path fresh = dir.path() / "fresh" / "p.json";
    fs::create_directory(fresh.parent_path());
    fs::create_symlink(fresh, dir.path() / "fresh-link.jsonl");
    for (const fs::path& file : {fresh, dir.path() / "fresh-link.jsonl"}) {
        const auto run = test::runToEnd(headlessRun(dir, {"--prefs", fresh.string(), "--record", file.string()}),
                                        "pref BESTSCORE int 99\nquit\n");
        EXPECT_EQ(run.status, 2) << file;
        EXPECT_FALSE(fs::exists(fresh)) << file;
    }
    // A regular file and a new name are written.
    for (const fs::path& file : {dir.write("old.jsonl", "old"), dir.path() / "new.jsonl"}) {
        const auto run = test::runToEnd(headlessRun(dir, {"--prefs", prefs.string(), "--record", file.string()}),
                                        "pref X int 1\nquit\n");
        EXPECT_EQ(run.status, 0) << file;
        std::string error;
        const auto read = readReplay(file, error);
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(read->steps.size(), 1U);
        EXPECT_EQ(read->steps[0].command, "pref X int 1");
    }
}

// A replay played back with --record: recorded onto itself it is refused
// and left as it was; onto another file it is the same replay, without a
// line for the `state` it prints at the end, however often that is done.
TEST(ReplayFile, AReplayRecordedOntoItselfIsRefusedAndARoundTripAddsNothing) {
    test::TempDir dir;
    const fs::path replay = dir.path() / "r.jsonl";
    const fs::path prefs = dir.path() / "p.json";
    ASSERT_EQ(test::runToEnd(headlessRun(dir, {"--prefs", prefs.string(), "--record", replay.string()}),
                             "pref A int 1\nstep 3\npref B int 2\nquit\n")
                  .status,
              0);
    const std::string text = readText(replay);
    fs::create_symlink(replay, dir.path() / "link.jsonl");
    fs::create_hard_link(replay, dir.path() / "hard.jsonl");
    for (const char* name : {"r.jsonl", "link.jsonl", "hard.jsonl"}) {
        SCOPED_TRACE(name);
        for (const bool control : {false, true}) {
            auto options = headlessRun(dir, {"--prefs", prefs.string(), "--replay", replay.string(), "--record",
                                             (dir.path() / name).string()});
            if (!control) {
                options.arguments.erase(std::find(options.arguments.begin(), options.arguments.end(), "--control"));
            }
            const auto run = test::runToEnd(options, "step\nquit\n");
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err.size(), 1U);
            if (run.err.empty()) {
                continue;
            }
            EXPECT_NE(run.err[0].find("would replace the replay it plays"), std::string::npos) << run.err[0];
            EXPECT_EQ(readText(replay), text);
        }
    }
    fs::path from = replay;
    for (int round = 0; round < 3; ++round) {
        const fs::path to = dir.path() / ("round" + std::to_string(round) + ".jsonl");
        test::GameProcess::Options options;
        options.arguments = {"--headless",  "--prefs",  prefs.string(), "--replay",
                             from.string(), "--record", to.string()};
        const auto run = test::runToEnd(options, "");
        EXPECT_EQ(run.status, 0);
        std::string error;
        const auto before = readReplay(from, error);
        const auto after = readReplay(to, error);
        ASSERT_TRUE(before && after) << error;
        EXPECT_EQ(after->steps.size(), 3U) << readText(to);
        EXPECT_EQ(readText(to), readText(from)) << "round " << round;
        from = to;
    }
}

// A recording killed mid-write ends in a cut line: the replay plays up to
// the line before, and one line says where it was cut.
TEST(ReplayFile, AReplayCutMidLinePlaysUpToItsLastWholeLine) {
    test::TempDir dir;
    const std::string whole =
        header() + "{\"frame\":0,\"command\":\"pref A int 1\"}\n" + "{\"frame\":0,\"command\":\"step 2\"}\n";
    for (const std::string& cut :
         {std::string("{\"frame\":2,\"comm"), std::string("{\"frame\":2,\"command\":\"pref A"), std::string("{")}) {
        SCOPED_TRACE(cut);
        const fs::path replay = dir.write("cut.jsonl", whole + cut);
        const auto run = test::runToEnd(headlessRun(dir, {"--replay", replay.string()}), "pref A\nstep\nquit\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.size(), 3U);
        if (run.out.size() != 3U) {
            continue;
        }
        EXPECT_EQ(Json::parse(run.out[0])["value"], 1);
        EXPECT_EQ(Json::parse(run.out[1])["frame"], 3) << "the whole lines were played";
        EXPECT_EQ(run.err.size(), 1U);
        if (run.err.empty()) {
            continue;
        }
        EXPECT_NE(run.err[0].find("ends in a cut line 4: played up to the line before"), std::string::npos)
            << run.err[0];
    }
    // A cut line anywhere but at the end is a fault of the file.
    const fs::path inside =
        dir.write("inside.jsonl", header() + "{\"frame\":0,\"comm\n{\"frame\":0,\"command\":\"step\"}\n");
    const auto run = test::runToEnd(headlessRun(dir, {"--replay", inside.string()}), "");
    EXPECT_EQ(run.status, 2);
    ASSERT_EQ(run.err.size(), 1U);
    EXPECT_NE(run.err[0].find("line 2: not JSON"), std::string::npos) << run.err[0];
}

// A hostile replay: its lines are bounded in length and depth, what it
// repeats in messages is escaped and cut, and its start scene is a name or
// a file below the folder, never a path out of it or a FIFO.
TEST(ReplayFile, AHostileReplayIsBoundedAndItsValuesReachNoTerminalRaw) {
    test::TempDir dir;
    const std::string escape = "\x1b]0;owned\x07\x1b[2J";
    const std::string huge(3U << 20U, 'v');
    fs::create_directory(dir.path() / "folder.json");
    const struct {
        std::string text;
        int status;
        const char* says;
    } cases[] = {
        {header() + "{\"frame\":0,\"command\":\"pref A string " + std::string(5U << 20U, 'x') + "\"}\n", 2,
         "line 2: longer than 4 MiB"},
        {header(", \"prefs\": " + std::string(100, '[') + std::string(100, ']')), 2,
         "line 1: nested deeper than 64 levels"},
        {header() + std::string(200000, '[') + "\n", 2, "line 2: nested deeper than 64 levels"},
        {"{\"seed\": 5, \"fps\": 60, \"scene\": \"none\", \"version\": " + Json(escape + huge).dump() + "}\n", 0,
         "the replay was made by version \"\\u001B]0;owned"},
        {header(", \"prefs\": {" + Json(escape + huge).dump() + ": 1.5}"), 2, "the header's preference \"\\u001B"},
        {header() + "{\"frame\":7,\"command\":" + Json("pref A string " + escape + huge).dump() + "}\n", 2,
         "left its recording at command 1 (\"pref A string \\u001B"},
        {R"({"seed": 5, "fps": 60, "version": "0", "scene": "/etc/hostname.json"})"
         "\n",
         2, "\"/etc/hostname.json\" is an absolute path"},
        {R"({"seed": 5, "fps": 60, "version": "0", "scene": "../../scenes/x.json"})"
         "\n",
         2, "leaves the folder by \"..\""},
        {R"({"seed": 5, "fps": 60, "version": "0", "scene": "../MainScene"})"
         "\n",
         2, "leaves the folder by"},
        {R"({"seed": 5, "fps": 60, "version": "0", "scene": "folder.json"})"
         "\n",
         2, "\"folder.json\" is a folder"},
        {R"({"seed": 5, "fps": 60, "version": "0", "scene": "fifo.json"})"
         "\n",
         2, "\"fifo.json\" is a FIFO"},
    };
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.json").c_str(), 0600), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const fs::path replay = dir.write("hostile.jsonl", c.text);
        // A game that opened the FIFO would get a scene and EOF, not wait.
        std::thread writer([&] {
            const int fd = ::open((dir.path() / "fifo.json").c_str(), O_WRONLY);
            EXPECT_EQ(::write(fd, "{}", 2), 2);
            ::close(fd);
        });
        auto options = headlessRun(dir, {"--replay", replay.string()});
        options.folder = dir.path();
        const auto run = test::runToEnd(options, "quit\n");
        const int reader = ::open((dir.path() / "fifo.json").c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        ::close(reader);
        EXPECT_EQ(run.status, c.status);
        if (run.err.empty()) {
            ADD_FAILURE() << "nothing on stderr";
            continue;
        }
        EXPECT_NE(run.err[0].find(c.says), std::string::npos) << run.err[0].substr(0, 300);
        for (const std::string& line : run.err) {
            EXPECT_EQ(line.find('\x1b'), std::string::npos);
            EXPECT_LT(line.size(), 500U);
        }
    }
}

}  // namespace
}  // namespace quibbix
