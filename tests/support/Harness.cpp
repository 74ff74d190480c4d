/*
 * Drives a headless game inside the test process and turns failed loads and commands into test
 * failures. A successful start opens the way for commands; cmd() passes a line to the game, and
 * ok(), get() and events() build on it by checking the reply.
 */
#include "support/Harness.h"

#include <gtest/gtest.h>

namespace quibbix::test {

namespace {
std::string printable(const Json& reply) {
    // Invalid UTF-8 is replaced instead of throwing, so a bad reply can still be shown in the
    // failure message.
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace

HeadlessGame::Options Harness::gameOptions(Options options) {
    HeadlessGame::Options game;
    game.host.seed = options.seed;
    game.fps = options.fps;
    game.host.scenesFolder = std::move(options.scenesFolder);
    game.host.preferencesFile.clear();  // in memory: nothing a test writes leaves the process
    game.host.echoLogToStderr = false;  // logs are read through events()
    game.host.extraTypes = std::move(options.extraTypes);
    game.config = std::move(options.config);
    return game;
}

Harness::Harness(Options options) : game_(gameOptions(std::move(options))) {}

bool Harness::start(const std::string& sceneNameOrFile) {
    started_ = game_.start(sceneNameOrFile, startError_);
    if (!started_) {
        // ADD_FAILURE does not end the test, so callers also need the returned result to stop
        // early.
        ADD_FAILURE() << "the scene \"" << sceneNameOrFile << "\" did not load: " << startError_;
    }
    return started_;
}

bool Harness::startFromText(const std::string& sceneJson) {
    started_ = game_.startFromText(sceneJson, startError_);
    if (!started_) {
        ADD_FAILURE() << "the test scene did not load: " << startError_;
    }
    return started_;
}

Json Harness::cmd(const std::string& line) {
    if (!started_) {
        ADD_FAILURE() << "\"" << line << "\" sent before a successful start()";
        // This has the form of a failed reply, so ok() and get() can check it like one from the
        // game.
        return {{"ok", false}, {"error", "not started"}};
    }
    return game_.execute(line);
}

Json Harness::ok(const std::string& line) {
    Json reply = cmd(line);
    // A reply without an "ok" field counts as failed.
    if (reply.value("ok", false) != true) {
        ADD_FAILURE() << "\"" << line << "\" failed: " << printable(reply);
    }
    return reply;
}

Json Harness::get(const std::string& path) {
    Json reply = cmd("get " + path);
    if (reply.value("ok", false) != true) {
        ADD_FAILURE() << "get " << path << " failed: " << printable(reply);
        return nullptr;
    }
    return reply["value"];
}

Json Harness::events() {
    return ok("events")["events"];
}

}  // namespace quibbix::test
