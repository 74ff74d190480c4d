// The game finds its scenes and settings wherever it is started from.
#include "app/DataFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/Harness.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;

// Writes an empty JSON object, making the parent folders first.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{}";
}

// No program is created at bin/quibbix: the lookup goes by the path alone, and an empty scenes
// folder is enough for it.
TEST(DataFiles, AnInstalledLayoutWinsOverTheSourceTree) {
    test::TempDir prefix;
    touch(prefix.path() / "share/quibbix/app.json");
    fs::create_directories(prefix.path() / "share/quibbix/scenes");
    const DataFiles found = DataFiles::find(prefix.path() / "bin/quibbix");
    EXPECT_EQ(found.scenesFolder, prefix.path() / "share/quibbix/scenes");
    EXPECT_EQ(found.configFile, prefix.path() / "share/quibbix/app.json");
}

TEST(DataFiles, ABinaryWithNoDataNearbyFallsBackToTheTreeItWasBuiltFrom) {
    test::TempDir elsewhere;
    const DataFiles found = DataFiles::find(elsewhere.path() / "bin/quibbix");
    // Checked first, since an empty folder joined with the scene's name would be looked up in the
    // working folder.
    ASSERT_FALSE(found.scenesFolder.empty());
    EXPECT_TRUE(fs::exists(found.scenesFolder / "MainScene.json"));
    EXPECT_TRUE(fs::exists(found.configFile));
}

TEST(DataFiles, TheGameStartsFromAnyWorkingFolder) {
    test::TempDir dir;
    // From "/" a path relative to the source tree leads nowhere. The shell returns the status of
    // the last command in the pipe, the game, which has to exit with 0 when its input ends after
    // one command.
    const std::string command = "cd / && echo 'get GameGlobal.instance' | '" + std::string(QUIBBIX_BINARY) +
                                "' --headless --control --seed 3 --prefs '" + (dir.path() / "p.json").string() +
                                "' > '" + (dir.path() / "out").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream out(dir.path() / "out");
    std::string line;
    std::getline(out, line);
    EXPECT_NE(line.find("\"ok\":true"), std::string::npos) << line;
}

}  // namespace
}  // namespace quibbix
