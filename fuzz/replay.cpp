// A replay file's text, as a bug report hands it over: every refusal is one
// short line of UTF-8 with nothing raw from the file, and what is accepted
// is written back by the recorder's own lines and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/JsonInput.h"
#include "headless/Replay.h"

namespace {

using namespace quibbix;

bool oneShortLine(const std::string& text) {
    return !text.empty() && text.size() < 8192 && text.find('\n') == std::string::npos &&
           text.find('\x1b') == std::string::npos && firstInvalidUtf8(text) == std::string::npos;
}

bool sameSteps(const Replay& a, const Replay& b) {
    if (a.steps.size() != b.steps.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.steps.size(); ++i) {
        if (a.steps[i].frame != b.steps[i].frame || a.steps[i].command != b.steps[i].command ||
            a.steps[i].seconds != b.steps[i].seconds) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string error;
    const auto replay = parseReplay(in, "the replay", error);
    if (!replay) {
        if (!oneShortLine(error)) {
            __builtin_trap();
        }
        return 0;
    }
    for (const std::string& warning : replayWarnings(*replay)) {
        if (!oneShortLine(warning)) {
            __builtin_trap();
        }
    }
    std::string written = replayHeaderLine(*replay) + "\n";
    for (const ReplayStep& step : replay->steps) {
        const auto line =
            step.seconds ? replayFrameLine(step.frame, *step.seconds) : replayCommandLine(step.frame, step.command);
        // A step read from JSON is UTF-8, so it always has a line.
        if (!line) {
            __builtin_trap();
        }
        written += *line + "\n";
    }
    std::istringstream again(written);
    const auto reread = parseReplay(again, "the replay", error);
    if (!reread || reread->seed != replay->seed || reread->fps != replay->fps || reread->version != replay->version ||
        reread->scene != replay->scene || reread->madeBy != replay->madeBy ||
        reread->preferences != replay->preferences || !sameSteps(*reread, *replay) || !reread->cut.empty()) {
        __builtin_trap();
    }
    return 0;
}
