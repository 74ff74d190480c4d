// A real HTTP answer comes whenever the server sends it, mostly in the middle
// of a wait: its replay gives it at that frame, as the session got it.
#include <gtest/gtest.h>

#include <filesystem>

#include "headless/HeadlessGame.h"
#include "headless/Replay.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

TEST(ReplayAnswer, AnAnswerRecordedInsideAWaitIsGivenAtItsFrame) {
    test::TempDir dir;
    HeadlessGame::Options options;
    options.host.seed = 5;
    options.host.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
    options.host.preferencesFile = dir.path() / "prefs.json";
    options.host.echoLogToStderr = false;
    // The home screen's connection check is the pending GET.
    options.config.probeUrl = "http://127.0.0.1:9/v1/health";
    HeadlessGame game(std::move(options));
    std::string error;
    ASSERT_TRUE(game.start("MainScene", error)) << error;
    const std::vector<ReplayStep> steps = {{0, "wait 1", {}}, {10, "http 200", {}}, {60, "wait 0.5", {}}};
    EXPECT_TRUE(game.replay(steps, error)) << error;
    EXPECT_EQ(game.runtime().frameCount(), 90U);
    EXPECT_EQ(game.execute("http 200")["ok"], false) << "the check's GET was answered by the replay";
    game.shutDown();
}

}  // namespace
}  // namespace quibbix
