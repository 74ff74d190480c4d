// The window and the display it runs on: without one it stops at once,
// saying so; on a real X server (Xvfb) the keys a script presses with
// xdotool between commands are played before the next command, every run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/GameProcess.h"
#include "support/OwnXServer.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A file that can't be opened gives an empty string rather than an error, so a check on its
// contents then fails with nothing to show.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Under the leak checker: SDL leaves libdbus's allocations behind when it
// tries a display.
const std::string kLeakRules = "suppressions=" + std::string(QUIBBIX_SOURCE_DIR) + "/tests/desktop/x11-leaks.supp";

// The game, bounded by timeout(1): a window that runs unseen ends with 124.
test::GameProcess::Options windowWithout(const test::TempDir& dir, std::map<std::string, std::optional<std::string>> env) {
    test::GameProcess::Options options;
    options.executable = "/usr/bin/timeout";
    options.arguments = {"20", QUIBBIX_BINARY, "--windowed", "--prefs", (dir.path() / "prefs.json").string()};
    options.environment = std::move(env);
    // These lines come after the caller's map is moved in, so they win over an entry of the same
    // name. A video driver inherited from the shell, such as SDL's dummy one, would let the window
    // open without any display and the test would prove nothing.
    options.environment["SDL_VIDEODRIVER"] = std::nullopt;
    options.environment["SDL_AUDIODRIVER"] = "dummy";
    options.environment["LSAN_OPTIONS"] = kLeakRules;
    options.stderrFile = dir.path() / "stderr.txt";
    return options;
}

TEST(NoDisplay, TheWindowStopsAtOnceNamingTheDisplay) {
    const struct {
        const char* name;
        // nullopt and "" are different inputs here: a variable that is not set, and one that is
        // set but empty. The first two cases expect the same complaint for both.
        std::map<std::string, std::optional<std::string>> environment;
        std::string says;
    } cases[] = {
        {"none set", {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
         "quibbix: the window needs a display (DISPLAY or WAYLAND_DISPLAY is not set); without one, run quibbix "
         "--headless --control\n"},
        {"both empty", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, "the window needs a display"},
        // No X server listens there (nor an X socket under that name).
        {"one out of reach", {{"DISPLAY", ":31999"}, {"WAYLAND_DISPLAY", std::nullopt}, {"XDG_RUNTIME_DIR", std::nullopt}},
         "quibbix: the window cannot reach the display \":31999\" (DISPLAY); without one, run quibbix --headless "
         "--control\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so the prefs file checked for below can't be left over
        // from the case before.
        const test::TempDir dir;
        const auto options = windowWithout(dir, c.environment);
        const auto run = test::runToEnd(options, "");
        // timeout passes on the game's own exit status unless the 20 seconds run out, so a 1 here
        // comes from the game itself.
        EXPECT_EQ(run.status, 1) << "124: it ran unseen until killed";
        const std::string err = readAll(options.stderrFile);
        // A substring search: the second case gives only the start of the message, while the other
        // two run to the newline and so fix the end of the line as well.
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir.path() / "prefs.json")) << "nothing was played, so nothing written";
    }
}

// scripts/play.sh in a tree of its own: the game built with the tests, and
// set-up and build steps that do nothing.
TEST(NoDisplay, ThePlayScriptNamesABadOptionFirst) {
    const test::TempDir dir;
    const fs::path tree = dir.path() / "tree";
    fs::create_directories(tree / "scripts");
    fs::create_directories(tree / "build");
    fs::create_directories(dir.path() / "bin");
    fs::copy_file(fs::path(QUIBBIX_SOURCE_DIR) / "scripts" / "play.sh", tree / "scripts" / "play.sh");
    fs::create_symlink(QUIBBIX_BINARY, tree / "build" / "quibbix");
    for (const fs::path& stub : {tree / "scripts" / "setup.sh", tree / "scripts" / "jobs.sh", dir.path() / "bin" / "cmake"}) {
        // The temporary stream is closed at the end of this statement, so the stub is fully
        // written before its mode changes. A file made this way has no execute bit, which is why
        // the next line is needed.
        std::ofstream(stub) << "#!/bin/sh\necho 1\n";
        fs::permissions(stub, fs::perms::owner_all);
    }
    // Status 2 stands for a bad option, 1 for good options that still can't lead to a window.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string says;
    } cases[] = {
        {{"--bogus"}, 2, "--bogus"},
        {{"--seed", "many"}, 2, "--seed"},
        {{"--seed", "3"}, 1, "quibbix: the window needs a display"},
        // Nothing to check: it says so before any build.
        {{}, 1, "run scripts/play.sh --headless --control"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "no arguments" : c.arguments[0]);
        test::GameProcess::Options options;
        options.executable = "/bin/bash";
        options.arguments = {(tree / "scripts" / "play.sh").string()};
        options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
        options.arguments.push_back("--prefs");
        options.arguments.push_back((dir.path() / "prefs.json").string());
        // With no arguments the script must see none at all, so this cuts the list back to the
        // script's path and drops the --prefs pair just added. For {"--seed", "3"} the list stays
        // at five: script, --seed, 3, --prefs and the path.
        if (c.arguments.empty()) {
            options.arguments.resize(1);
        }
        // The stub directory leads PATH, so cmake resolves to the stub even where a real one is
        // installed.
        options.environment = {{"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"SDL_VIDEODRIVER", std::nullopt},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin"}};
        options.stderrFile = dir.path() / "stderr.txt";
        const auto run = test::runToEnd(options, "");
        const std::string err = readAll(options.stderrFile);
        EXPECT_EQ(run.status, c.status) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // No display is set in these runs, so any mention of one would mean that the script got as
        // far as the game before it looked at its options.
        if (c.status == 2) {
            EXPECT_EQ(err.find("display"), std::string::npos) << "the option comes first: " << err;
        }
    }
}

// Gives each test its own X server and a game driven by command lines on its input, with keys
// arriving separately through the X server. Commands and keys thus take two routes, and the tests
// check the order in which the game sees them.
class X11Window : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/xdotool", X_OK) != 0) {
            GTEST_SKIP() << "Xvfb or xdotool is missing (scripts/setup.sh --display-tools installs them)";
        }
        server_.emplace();
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        test::GameProcess::Options options;
        options.arguments = {"--control", "--seed", "1", "--window-size", "450x800", "--prefs",
                             (dir_.path() / "prefs.json").string()};
        options.environment = {{"DISPLAY", server_->display()},
                               {"WAYLAND_DISPLAY", std::nullopt},
                               {"SDL_VIDEODRIVER", "x11"},
                               {"SDL_AUDIODRIVER", "dummy"},
                               {"LSAN_OPTIONS", kLeakRules}};
        options.stderrFile = dir_.path() / "stderr.txt";
        game_.emplace(options);
    }

    void TearDown() override {
        // googletest calls TearDown even when SetUp skipped or failed, and then no game was
        // started.
        if (game_) {
            game_->send("quit\n");
            game_->closeInput();
            EXPECT_EQ(game_->wait(), 0) << readAll(dir_.path() / "stderr.txt");
        }
    }

    // Sends one command and reads one reply line, so calls stay in step with the game. The checks
    // are EXPECT because ASSERT can't be used in a function that returns a value. A missing reply
    // is read as "{}", which has no "ok" and so fails the second check too.
    Json ask(const std::string& line) {
        game_->send(line + "\n");
        const auto reply = game_->readLine();
        EXPECT_TRUE(reply.has_value()) << line << ": " << readAll(dir_.path() / "stderr.txt");
        Json parsed = Json::parse(reply.value_or("{}"), nullptr, false);
        EXPECT_EQ(parsed.value("ok", false), true) << line << " -> " << reply.value_or("");
        return parsed;
    }
    // A reply without "value" yields null, which equals neither true nor false, so either
    // expectation on it fails.
    Json get(const std::string& path) { return ask("get " + path)["value"]; }

    // The way scripts drive the window: find it, put the pointer on it, press
    // a key; xdotool has ended when this returns.
    void pressWithXdotool(const std::string& key) {
        // --sync blocks until a window of that name exists, and %1 is the first match. The key
        // step names no window, so the key goes to whichever has the focus.
        const std::string command = "DISPLAY=" + server_->display() +
                                    " /usr/bin/xdotool search --sync --name Quibbix mousemove --window %1 20 20 key " +
                                    key + " >/dev/null 2>&1";
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Members are destroyed in reverse order: the game goes first, then the server it draws on,
    // then the directory holding its files.
    test::TempDir dir_;
    std::optional<test::OwnXServer> server_;
    std::optional<test::GameProcess> game_;
};

TEST_F(X11Window, AKeyPressedBetweenCommandsIsPlayedBeforeTheNext) {
    ask("wait 4");
    // Each round ends as it began, with ExitScript inactive, so the rounds can repeat. A key lost
    // or played late would put the open and closed states out of step.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        pressWithXdotool("Escape");
        ask("wait 0.7");
        EXPECT_EQ(get("ExitScript.activeInHierarchy"), true) << "Escape at home asks";
        pressWithXdotool("Escape");
        ask("wait 0.8");
        EXPECT_EQ(get("ExitScript.activeInHierarchy"), false) << "and Escape again is its No";
    }
}

TEST_F(X11Window, EscapeOverTheNoInternetPopupAsksToLeave) {
    ask("wait 3");
    ask("http fail");
    ask("wait 0.6");
    // ASSERT, since the rest means nothing unless the failed request has brought the popup up.
    ASSERT_EQ(get("InGamePopup.activeInHierarchy"), true);
    pressWithXdotool("Escape");
    ask("wait 0.6");
    EXPECT_EQ(get("ExitScript.activeInHierarchy"), true);
    EXPECT_EQ(get("InGamePopup.activeInHierarchy"), true) << "the popup stays under it";
    // The second Escape must close only the question on top: ExitScript goes inactive while the
    // popup beneath is still active.
    pressWithXdotool("Escape");
    ask("wait 0.8");
    EXPECT_EQ(get("ExitScript.activeInHierarchy"), false);
    EXPECT_EQ(get("InGamePopup.activeInHierarchy"), true);
}

}  // namespace
}  // namespace quibbix
