#pragma once

#include <cstdint>
#include <string>

#include "game/data/GameType.h"

namespace quibbix {

class PreferenceStore;

// What the statistics and mission panels show, kept in the preference store
// beside the game's own keys: games played and best score per mode, the
// points of every game added up, and the player's name.
namespace PlayerRecord {

inline const std::string PlayerName = "PlayerName";
inline const std::string TotalScore = "TotalScore";
inline const std::string defaultName = "Player";

// "GamesPlayed_1" to "GamesPlayed_3", by mode.
std::string gamesPlayedKey(GameType mode);
// The answer and true/false modes share the game's own best-score keys; the
// fill mode, which has none, gets "BestScore_3".
std::string bestScoreKey(GameType mode);

// What the ends of one game have recorded so far.
struct RecordedGame {
    bool counted = false;
    std::int32_t points = 0;
};

// A game's end; the game itself keeps the best of its first two modes. A game
// continued after its end (the offer's second chance) ends again with the
// same `recorded`: it stays one game, and only its new points are added.
void recordGame(PreferenceStore& store, GameType mode, std::int32_t score, RecordedGame& recorded);
std::int32_t gamesPlayed(const PreferenceStore& store);
std::string playerName(const PreferenceStore& store);

}  // namespace PlayerRecord

}  // namespace quibbix
