/*
 * Advances the runtime by equal time steps and gathers error-level log lines, while tests drain
 * the journal between steps.
 */
#include "support/EngineFixture.h"

#include <utility>

#include "engine/widgets/Widgets.h"

namespace quibbix::test {

Engine::Engine() {
    registerWidgetTypes(types);
    log.setEchoToStderr(false);
    log.setSink([this](Log::Level level, std::string_view text) {
        if (level == Log::Level::Error) {
            errors.emplace_back(text);
        }
    });
}

void Engine::frames(int count, double seconds) {
    for (int i = 0; i < count; ++i) {
        rt.frame(seconds);
    }
}

std::vector<std::string> Engine::take() {
    // The exchange leaves an empty journal, so each entry is returned once.
    return std::exchange(calls, {});
}

}  // namespace quibbix::test
