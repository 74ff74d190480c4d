/*
 * Shows and hides scene panels, and fills the statistics and mission panels from the preference
 * store. Those two read the store in onEnable, so their figures date from the moment they were
 * enabled and don't follow later changes while they stay open. Nothing here writes to the store.
 */
#include "game/screens/InfoPanels.h"

#include <algorithm>

#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "game/SceneEdits.h"
#include "game/audio/SoundManager.h"
#include "game/data/GameGlobal.h"
#include "game/data/PlayerRecord.h"
#include "services/PreferenceStore.h"

namespace quibbix {

namespace {

// Runs parallel to kModes: the same index names the same mode in both, and the statistics lines
// follow this order, so the two must be changed together.
constexpr const char* kModeTitles[] = {"Answer", "True / False", "Fill the Blank"};
constexpr GameType kModes[] = {GameType::AnswerTypeGame, GameType::TrueFalseTypeGame, GameType::FillBlacnksTypeGame};

}  // namespace

void InfoPanel::Show() {
    gameObject().setActive(true);
}

void InfoPanel::Hide() {
    // Without a SoundManager the click is skipped and the panel is still hidden.
    if (auto* sounds = runtime().findFirst<SoundManager>(); sounds != nullptr) {
        sounds->Play("ButtonSound");
    }
    gameObject().setActive(false);
}

TypeInfo InfoPanel::describe() {
    return Describe<InfoPanel>("InfoPanel").op("Show", &InfoPanel::Show).op("Hide", &InfoPanel::Hide);
}

void PlayerStatsPanel::onEnable() {
    const PreferenceStore& store = service<PreferenceStore>(*this);
    setText(playerName, PlayerRecord::playerName(store));
    setText(gamesPlayed, "Games played: " + std::to_string(PlayerRecord::gamesPlayed(store)));
    setText(bestScore, "Best Score: " + std::to_string(store.getInt(GameGlobal::BESTSCORE)));
    // The 3 is the length of both mode arrays. With fewer lines just those are filled, and lines
    // past the third keep their text. A line reads, for instance, "Answer: 4 games, best 12".
    for (std::size_t i = 0; i < std::min<std::size_t>(modeLines.size(), 3); ++i) {
        setText(modeLines[i], std::string(kModeTitles[i]) + ": " +
                                  std::to_string(store.getInt(PlayerRecord::gamesPlayedKey(kModes[i]))) +
                                  " games, best " +
                                  std::to_string(store.getInt(PlayerRecord::bestScoreKey(kModes[i]))));
    }
}

TypeInfo PlayerStatsPanel::describe() {
    return Describe<PlayerStatsPanel>("PlayerStatsPanel")
        .field("playerName", &PlayerStatsPanel::playerName)
        .required()
        .field("gamesPlayed", &PlayerStatsPanel::gamesPlayed)
        .required()
        .field("bestScore", &PlayerStatsPanel::bestScore)
        .required()
        .field("modeLines", &PlayerStatsPanel::modeLines);
}

const std::vector<MissionPanel::Goal>& MissionPanel::goals() {
    // Built on the first call and shared afterwards. The number inside a title is plain text, so
    // it has to change along with the target beside it.
    static const std::vector<Goal> list{
        {"Play 10 games", 10, [](const PreferenceStore& s) { return PlayerRecord::gamesPlayed(s); }},
        {"Score 20 in Answer", 20, [](const PreferenceStore& s) { return s.getInt(GameGlobal::BestScore_1); }},
        {"Score 15 in True / False", 15, [](const PreferenceStore& s) { return s.getInt(GameGlobal::BestScore_2); }},
        {"Score 10 in Fill the Blank", 10,
         [](const PreferenceStore& s) { return s.getInt(PlayerRecord::bestScoreKey(GameType::FillBlacnksTypeGame)); }},
        {"Collect 200 points", 200, [](const PreferenceStore& s) { return s.getInt(PlayerRecord::TotalScore); }},
    };
    return list;
}

void MissionPanel::onEnable() {
    const PreferenceStore& store = service<PreferenceStore>(*this);
    const auto& list = goals();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Goal& goal = list[i];
        // Held between 0 and the target: 27 against 20 becomes 20, "Done" and a full bar, while 7
        // gives "7 / 20" and a fill of 0.35. A target must be above zero, since the fill divides
        // by it.
        const std::int32_t reached = std::clamp(goal.progress(store), 0, goal.target);
        // The three widget lists may differ in length, so each has its own bounds check and a goal
        // can have text without a bar.
        if (i < titles.size()) {
            setText(titles[i], goal.title);
        }
        if (i < progressTexts.size()) {
            setText(progressTexts[i],
                    reached >= goal.target ? "Done" : std::to_string(reached) + " / " + std::to_string(goal.target));
        }
        if (i < progressBars.size() && progressBars[i]) {
            progressBars[i]->setFillAmount(static_cast<float>(reached) / static_cast<float>(goal.target));
        }
    }
}

TypeInfo MissionPanel::describe() {
    return Describe<MissionPanel>("MissionPanel")
        .field("titles", &MissionPanel::titles)
        .field("progressTexts", &MissionPanel::progressTexts)
        .field("progressBars", &MissionPanel::progressBars);
}

}  // namespace quibbix
