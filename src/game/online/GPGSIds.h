#pragma once

#include <string>

#include "engine/Runtime.h"
#include "game/PlatformAccess.h"

namespace quibbix {

// The games service's identifiers of this app. The service issues them, so
// they come with the settings (config/app.json), not with the code.
struct GPGSIds {
    static const std::string& leaderboard_high_score(Runtime& runtime) {
        return platformOf(runtime).settings.leaderboardId;
    }
};

}  // namespace quibbix
