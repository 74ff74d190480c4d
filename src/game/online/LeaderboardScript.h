#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "engine/widgets/Button.h"
#include "game/data/RuntimeInstance.h"

namespace quibbix {

// Reports the score of every finished game to the leaderboard and opens the
// games service's leaderboard view from the home screen's button; without a
// sign-in that button shows a short alert instead. It outlives scene loads.
class LeaderboardScript : public Component {
public:
    static Ref<LeaderboardScript>& instance(Runtime& runtime) { return runtimeInstance<LeaderboardScript>(runtime); }

    Ref<Button> lbButton;
    // The latest report's score: its success line reads it when the result comes.
    std::int32_t score = 0;
    // Reports made so far.
    std::int32_t submissions = 0;

    void awake() override;

    void openLeaderboard();
    void UpdateLeaderboard(std::int32_t currentScore);

    static TypeInfo describe();

private:
    // A reloaded scene's copy leaves, but hands its scene's button over first.
    void handOverTo(LeaderboardScript& survivor);
    Routine alertTween();
};

}  // namespace quibbix
