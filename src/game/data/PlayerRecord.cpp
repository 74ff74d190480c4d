/*
 * Adds finished games to the counters in the preference store and reads them back for display. The
 * caller keeps one RecordedGame per game and passes it at each end, which is how a continued game
 * avoids being counted twice.
 */
#include "game/data/PlayerRecord.h"

#include <algorithm>
#include <limits>

#include "services/PreferenceStore.h"

namespace quibbix::PlayerRecord {

namespace {

constexpr GameType kModes[] = {GameType::AnswerTypeGame, GameType::TrueFalseTypeGame, GameType::FillBlacnksTypeGame};

// Counters saturate rather than wrap after two billion.
std::int32_t plus(std::int32_t value, std::int32_t amount) {
    // Compares with max minus amount because value + amount could itself overflow, which is
    // undefined for signed integers.
    if (amount > 0 && value > std::numeric_limits<std::int32_t>::max() - amount) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return value + amount;
}

}  // namespace

std::string gamesPlayedKey(GameType mode) {
    return "GamesPlayed_" + std::to_string(static_cast<int>(mode) + 1);
}

std::string bestScoreKey(GameType mode) {
    return "BestScore_" + std::to_string(static_cast<int>(mode) + 1);
}

void recordGame(PreferenceStore& store, GameType mode, std::int32_t score, RecordedGame& recorded) {
    if (!recorded.counted) {
        const std::string played = gamesPlayedKey(mode);
        store.setInt(played, plus(store.getInt(played), 1));
        recorded.counted = true;
    }
    // Only the gain since the last end is added: ending at 15 and again at 22 adds 15, then 7.
    const std::int32_t added = score > recorded.points ? score - recorded.points : 0;
    store.setInt(TotalScore, plus(store.getInt(TotalScore), added));
    recorded.points = std::max(recorded.points, score);
    if (mode == GameType::FillBlacnksTypeGame) {
        const std::string best = bestScoreKey(mode);
        // The key test lets a first score of 0 be stored too.
        if (!store.hasKey(best) || store.getInt(best) < score) {
            store.setInt(best, score);
        }
    }
}

std::int32_t gamesPlayed(const PreferenceStore& store) {
    std::int32_t total = 0;
    for (GameType mode : kModes) {
        total = plus(total, store.getInt(gamesPlayedKey(mode)));
    }
    return total;
}

std::string playerName(const PreferenceStore& store) {
    std::string name = store.getString(PlayerName);
    return name.empty() ? defaultName : name;
}

}  // namespace quibbix::PlayerRecord
