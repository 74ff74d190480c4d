#include "host/ReplayFormat.h"

#include "engine/JsonInput.h"

namespace quibbix {

using Json = nlohmann::json;

std::string replayHeaderLine(const Replay& header) {
    Json line{{"seed", header.seed},
              {"fps", header.fps},
              {"version", header.version},
              {"scene", header.scene},
              {"prefs", header.preferences}};
    if (header.madeBy != "headless") {
        line["by"] = header.madeBy;
    }
    // A start scene named in bytes that are not UTF-8 cannot be replayed
    // anyway; the header still goes out.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> replayCommandLine(std::uint64_t frame, const std::string& command) {
    if (firstInvalidUtf8(command) != std::string::npos) {
        return std::nullopt;
    }
    return Json{{"frame", frame}, {"command", command}}.dump();
}

std::string replayFrameLine(std::uint64_t frame, double seconds) {
    return Json{{"frame", frame}, {"seconds", seconds}}.dump();
}

}  // namespace quibbix
