#include "engine/Log.h"

#include <cstdio>

#include "engine/JsonInput.h"

namespace quibbix {

void Log::write(Level level, std::string_view text, bool trace) {
    // A line feed in a value would forge a line of its own, an escape
    // sequence would reach the terminal.
    const std::string line = printableText(text, kLineLimit);
    if (echoToStderr_ && (echoDiagnostics_ || (level == Level::Error && !trace))) {
        std::fprintf(stderr, "[%s] %s\n", levelName(level), line.c_str());
    }
    if (sink_) {
        sink_(level, line);
    }
}

}  // namespace quibbix
