#pragma once

// In-process driver for end-to-end tests: the real game behind the control
// protocol, with an in-memory preference store and the log kept off stderr.
//
//   test::Harness game;                      // seed 1, 60 fps, assets/scenes
//   ASSERT_TRUE(game.start("MainScene"));    // or startFromText(R"({...})")
//   game.ok("step 10");                      // fails the test unless {"ok":true}
//   EXPECT_EQ(game.get("GameGlobal.instance"), "GameGlobal");
//   Json log = game.events();                // drained, like the `events` command

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "headless/HeadlessGame.h"
#include "support/TempDir.h"

namespace quibbix::test {

class Harness {
public:
    struct Options {
        std::uint64_t seed = 1;
        double fps = 60.0;
        // Where `load NAME` and scene reloads look; tests may point it at a
        // temporary folder of their own scenes.
        std::filesystem::path scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
        // Test-only components, registered beside the game's own.
        std::function<void(TypeRegistry&)> extraTypes;
        // The settings (addresses of outside services); empty by default.
        AppConfig config;
    };

    Harness() : Harness(Options{}) {}
    explicit Harness(Options options);

    // A scene name, a path to a scene file, or "none". A scene that fails to
    // load fails the test; the error stays readable in startError().
    bool start(const std::string& sceneNameOrFile);
    bool startFromText(const std::string& sceneJson);
    const std::string& startError() const { return startError_; }

    // One protocol line; the reply as the executable would print it.
    Json cmd(const std::string& line);
    // The same, failing the test unless the reply is {"ok":true,...}.
    Json ok(const std::string& line);
    // `get PATH`'s value; a failed get fails the test and gives null.
    Json get(const std::string& path);
    // Every event since the previous call.
    Json events();

    HeadlessGame& game() { return game_; }
    Runtime& runtime() { return game_.runtime(); }

private:
    static HeadlessGame::Options gameOptions(Options options);

    HeadlessGame game_;
    std::string startError_;
    bool started_ = false;
};

}  // namespace quibbix::test
