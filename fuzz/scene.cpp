// A scene file, read, built and run for two frames as a start scene would be.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "headless/HeadlessGame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quibbix;
    HeadlessGame::Options options;
    options.host.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
    options.host.echoLogToStderr = false;
    HeadlessGame game(std::move(options));
    std::string error;
    if (game.startFromText(std::string(reinterpret_cast<const char*>(data), size), error)) {
        game.execute("step 2");
    } else if (error.find('\n') != std::string::npos) {
        __builtin_trap();  // an error is always one line
    }
    return 0;
}
