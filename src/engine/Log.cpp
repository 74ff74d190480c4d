#include "engine/Log.h"

#include <cstdio>

namespace quibbix {

void Log::write(Level level, std::string_view text) {
    if (echoToStderr_) {
        std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(text.size()), text.data());
    }
    if (sink_) {
        sink_(level, text);
    }
}

}  // namespace quibbix
