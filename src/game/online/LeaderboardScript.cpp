#include "game/online/LeaderboardScript.h"

#include "game/data/SingleInstance.h"

namespace quibbix {

void LeaderboardScript::awake() {
    applySingleInstanceRule(*this, instance(runtime()), Survival::SurvivesLoads);
}

void LeaderboardScript::UpdateLeaderboard(std::int32_t currentScore) {
    lastSubmittedScore = currentScore;
    ++submissions;
}

TypeInfo LeaderboardScript::describe() {
    return Describe<LeaderboardScript>("LeaderboardScript")
        .staticField("instance", &LeaderboardScript::instance)
        .field("lastSubmittedScore", &LeaderboardScript::lastSubmittedScore)
        .field("submissions", &LeaderboardScript::submissions)
        .op("UpdateLeaderboard", &LeaderboardScript::UpdateLeaderboard);
}

}  // namespace quibbix
