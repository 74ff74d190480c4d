#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/Ref.h"
#include "game/data/GameType.h"

namespace quibbix {

class GameObject;
class GamePlayScript;
class Runtime;

// Follows the first game of a session from outside it, as a judge would:
// when its panel opens (the mode), when each question shows and is
// answered, and when the panel closes again (the final score). Told to look
// between frames and after each command; it changes nothing.
class GameWatch {
public:
    explicit GameWatch(Runtime& runtime) : runtime_(runtime) {}

    void observe();

    bool started() const { return mode_.has_value(); }
    // The panel has closed after the game (after the offer too, when it came).
    bool ended() const { return ended_; }
    std::optional<GameType> mode() const { return mode_; }
    std::int32_t score() const { return score_; }
    // The session's clock when the game ended.
    double endTime() const { return endTime_; }
    // From each question being shown to its answer, in seconds, in order.
    const std::vector<double>& answerSeconds() const { return answers_; }

private:
    bool resolve();

    Runtime& runtime_;
    Ref<GameObject> panel_;
    Ref<GamePlayScript> game_;
    Ref<GameObject> equation_;
    std::optional<GameType> mode_;
    bool ended_ = false;
    std::int32_t score_ = 0;
    double endTime_ = 0.0;
    std::vector<double> answers_;
    std::optional<double> questionSince_;
    bool crossShown_ = false;
};

}  // namespace quibbix
