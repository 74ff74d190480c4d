// The executable picks a front end: headless runs on the core alone, and the
// window's module (with SDL) is loaded only for a window, from where an
// install or the build tree puts it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/DataFiles.h"
#include "support/GameProcess.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;
using test::GameProcess;
using test::TempDir;

// SDL reads these variables to choose its drivers, so the window tests need neither a display nor
// a sound device.
const std::map<std::string, std::optional<std::string>> kOffscreen{{"SDL_VIDEODRIVER", "offscreen"},
                                                                    {"SDL_AUDIODRIVER", "dummy"}};

// Reads to the end of the stream without asking for a size, since files under /proc report a size
// of 0. A file that cannot be opened gives an empty string.
std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The built file at `to`, linked rather than copied where the folder allows.
void place(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    std::error_code error;
    // The overload with an error code does not throw. A link across file systems fails, for
    // example, and the copy below then takes over; that one throws if it fails as well.
    fs::create_hard_link(from, to, error);
    if (error) {
        fs::copy_file(from, to);
    }
}

// The libraries and modules a running game has mapped, one path a line.
std::string mappedFiles(const GameProcess& game) {
    // The kernel gives this list only while the process lives, so callers read it before they send
    // "quit".
    return fileText("/proc/" + std::to_string(game.pid()) + "/maps");
}

// The reply to "state" is awaited first: it shows that the start is over, so whatever the start
// loads is mapped by the time the list is read. Names are looked for as parts of a path, which
// finds a library whatever version follows its name.
TEST(FrontEnd, AHeadlessRunMapsNoSdlNorAnyOtherLibraryOfTheWindow) {
    TempDir dir;
    GameProcess::Options options;
    options.arguments = {"--headless", "--control", "--seed", "1", "--prefs", (dir.path() / "p.json").string()};
    GameProcess game(options);
    ASSERT_TRUE(game.send("state\n"));
    const auto reply = game.readLine();
    ASSERT_TRUE(reply && reply->starts_with("{\"ok\":true")) << reply.value_or("(no reply)");
    const std::string maps = mappedFiles(game);
    for (const char* library : {"libSDL2", "quibbix-desktop", "libcurl", "libpng", "libfreetype", "libasound"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped:\n" << maps;
    }
    game.send("quit\n");
    EXPECT_EQ(game.wait(), 0);
}

// Starts `program` in its window (offscreen), asks for the state and
// checks that `module` and SDL are what it loaded.
void expectWindowFrom(const fs::path& program, const fs::path& module, const fs::path& prefs) {
    GameProcess::Options options;
    options.arguments = {"--control", "--seed", "1", "--prefs", prefs.string()};
    options.environment = kOffscreen;
    options.executable = program;
    GameProcess game(options);
    // These ASSERTs leave only this helper, not the test that called it, which goes on with its
    // next statement.
    ASSERT_TRUE(game.send("state\n"));
    const auto reply = game.readLine();
    ASSERT_TRUE(reply && reply->starts_with("{\"ok\":true")) << reply.value_or("(no reply)");
    const std::string maps = mappedFiles(game);
    // The whole path is looked for, not just the module's name, so a module loaded from the build
    // tree would not pass. A hard link made by place() is listed under the path it was opened by.
    EXPECT_NE(maps.find(module.string()), std::string::npos) << maps;
    EXPECT_NE(maps.find("libSDL2"), std::string::npos) << maps;
    game.send("quit\n");
    EXPECT_EQ(game.wait(), 0);
}

// The layout is checked twice: first the lookup alone, where the path under lib/ must be the first
// candidate, then a real start that has to map the module from there.
TEST(FrontEnd, AnInstalledProgramFindsItsWindowUnderLib) {
    TempDir prefix;
    place(QUIBBIX_BINARY, prefix.path() / "bin" / "quibbix");
    place(QUIBBIX_DESKTOP_MODULE, prefix.path() / "lib" / "quibbix" / "quibbix-desktop.so");
    EXPECT_EQ(DataFiles::desktopModules(prefix.path() / "bin" / "quibbix").front(),
              prefix.path() / "lib" / "quibbix" / "quibbix-desktop.so");
    expectWindowFrom(prefix.path() / "bin" / "quibbix", prefix.path() / "lib" / "quibbix" / "quibbix-desktop.so",
                     prefix.path() / "p.json");
}

// What `cmake --install` lays out (stripped, the module under lib/) runs both
// front ends.
TEST(FrontEnd, TheInstallRulesLayOutAProgramThatStartsBothWays) {
    TempDir prefix;
    // The paths are quoted for the shell in case they hold spaces. Only standard output is
    // dropped, so an install error still shows in the test's log.
    const std::string command = std::string("\"") + QUIBBIX_CMAKE + "\" --install \"" + QUIBBIX_BUILD_DIR +
                                "\" --prefix \"" + prefix.path().string() + "\" >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const fs::path program = prefix.path() / "bin" / "quibbix";
    ASSERT_TRUE(fs::exists(program));
    expectWindowFrom(program, prefix.path() / "lib" / "quibbix" / "quibbix-desktop.so", prefix.path() / "p.json");

    // The second start uses the same program with the window's module installed next to it, so the
    // missing SDL comes from --headless and not from a missing module.
    GameProcess::Options options;
    options.arguments = {"--headless", "--control", "--seed", "1", "--prefs", (prefix.path() / "p.json").string()};
    options.executable = program;
    GameProcess game(options);
    ASSERT_TRUE(game.send("state\n"));
    const auto reply = game.readLine();
    ASSERT_TRUE(reply && reply->starts_with("{\"ok\":true")) << reply.value_or("(no reply)");
    EXPECT_EQ(mappedFiles(game).find("libSDL2"), std::string::npos);
    game.send("quit\n");
    EXPECT_EQ(game.wait(), 0);
}

// One way the window's module can be unusable. A null `contents` and an empty one differ: the
// first leaves no module at all, the second a module of zero bytes, and they end in different
// messages.
struct BadModuleCase {
    const char* name;
    // What lies beside the program as its window's module; null: nothing.
    const char* contents;
    // A part of the error line, not the whole of it.
    const char* said;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const BadModuleCase& c, std::ostream* out) {
    *out << c.name;
}

class BadModule : public ::testing::TestWithParam<BadModuleCase> {};

// Only the program is placed in the temporary folder, so the sole module near it is the one the
// case puts there. The run must then end by itself with status 2, one line on stderr and nothing
// on stdout.
TEST_P(BadModule, EndsTheStartWithOneLineAndStatusTwo) {
    TempDir dir;
    const fs::path program = dir.path() / "bin" / "quibbix";
    place(QUIBBIX_BINARY, program);
    const fs::path module = program.parent_path() / "quibbix-desktop.so";
    const std::string contents = GetParam().contents != nullptr ? GetParam().contents : "";
    // This text is a marker and is never written out: it selects the branch that copies a real
    // library. A null was turned into an empty string above so that the comparison is valid, and
    // the branch below therefore asks GetParam() again.
    if (contents == "a library without the entry") {
        // Any real shared library will do; the C library is always there.
        for (const char* candidate : {"/lib/x86_64-linux-gnu/libm.so.6", "/usr/lib/x86_64-linux-gnu/libm.so.6",
                                      "/lib64/libm.so.6", "/usr/lib/libm.so.6"}) {
            if (fs::exists(candidate)) {
                fs::copy_file(candidate, module);
                break;
            }
        }
        ASSERT_TRUE(fs::exists(module)) << "no libm.so.6 to stand in for a foreign library";
    } else if (GetParam().contents != nullptr) {
        std::ofstream(module) << contents;
    }
    GameProcess::Options options;
    options.arguments = {"--seed", "1", "--prefs", (dir.path() / "p.json").string()};
    options.stderrFile = dir.path() / "err.txt";
    options.environment = kOffscreen;
    options.executable = program;
    const auto run = test::runToEnd(options, "");
    EXPECT_EQ(run.status, 2);
    // An ASSERT, because the checks below index the first line.
    ASSERT_EQ(run.err.size(), 1U) << fileText(dir.path() / "err.txt");
    EXPECT_TRUE(run.err[0].starts_with("quibbix: ")) << run.err[0];
    EXPECT_NE(run.err[0].find(GetParam().said), std::string::npos) << run.err[0];
    EXPECT_TRUE(run.out.empty());
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores, each name once.
INSTANTIATE_TEST_SUITE_P(
    Window, BadModule,
    ::testing::Values(BadModuleCase{"Missing", nullptr, "cannot find the window's front end"},
                      BadModuleCase{"NotALibrary", "not a library\n", "cannot load the window's front end"},
                      BadModuleCase{"Empty", "", "cannot load the window's front end"},
                      BadModuleCase{"AForeignLibrary", "a library without the entry", "has no quibbix_desktop_main"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quibbix
