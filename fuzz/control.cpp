// Control lines against the main scene: every line gets one reply that
// serialises, whatever it holds. The game is kept between inputs (starting
// the main scene for each would cost most of the time) and renewed after a
// quit and every so often, so state from earlier inputs cannot pile up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "headless/HeadlessGame.h"

namespace {

using namespace quibbix;

constexpr int kInputsPerGame = 500;
constexpr std::size_t kMaxLines = 16;
// Long runs of frames are the bound's business (tested elsewhere); here they
// would only slow the search down.
constexpr double kMaxFrames = 60;

std::unique_ptr<HeadlessGame> newGame() {
    HeadlessGame::Options options;
    options.host.scenesFolder = std::filesystem::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
    options.host.echoLogToStderr = false;
    auto game = std::make_unique<HeadlessGame>(std::move(options));
    std::string error;
    if (!game->start("MainScene", error)) {
        std::abort();
    }
    return game;
}

// A `state`, a `load` of the main scene, or a `quit` (which renews the game)
// costs as much as thousands of other commands under the sanitizers; the scene
// target reads scenes, and the tests cover all three.
bool isCostly(const std::string& line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return false;
    }
    for (const char* command : {"state", "load", "quit"}) {
        if (line.compare(start, std::strlen(command), command) == 0) {
            return true;
        }
    }
    return false;
}

bool tooLong(const std::string& line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return false;
    }
    const std::string_view command = std::string_view(line).substr(start);
    if (!command.starts_with("step") && !command.starts_with("wait")) {
        return false;
    }
    const double count = std::strtod(line.c_str() + start + 4, nullptr);
    return command.starts_with("wait") ? count * 60 > kMaxFrames : count > kMaxFrames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<HeadlessGame> game;
    static int inputs = 0;
    if (!game || game->finished() || ++inputs % kInputsPerGame == 0) {
        game.reset();
        game = newGame();
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t begin = 0;
    for (std::size_t lines = 0; begin <= text.size() && lines < kMaxLines && !game->finished(); ++lines) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        if (tooLong(line) || isCostly(line)) {
            continue;
        }
        const Json reply = game->execute(line);
        // Strict: a reply holding bytes that are not UTF-8 throws here.
        if (!reply.is_object() || !reply.contains("ok") || reply.dump().empty()) {
            __builtin_trap();
        }
    }
    // What an input leaves queued would look like a leak to the fuzzer's
    // check after every input.
    game->runtime().events().drain();
    return 0;
}
