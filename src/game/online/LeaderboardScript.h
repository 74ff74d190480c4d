#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "game/data/RuntimeInstance.h"

namespace quibbix {

// Submits finished games to the games-service leaderboard. Until that service
// exists it only counts and keeps what it was asked to submit.
class LeaderboardScript : public Component {
public:
    static Ref<LeaderboardScript>& instance(Runtime& runtime) { return runtimeInstance<LeaderboardScript>(runtime); }

    std::int32_t lastSubmittedScore = 0;
    std::int32_t submissions = 0;

    void awake() override;
    void UpdateLeaderboard(std::int32_t currentScore);

    static TypeInfo describe();
};

}  // namespace quibbix
