/*
 * Keeps the chosen game mode in step between the gameType field, the preference store and the
 * screen. start() turns the stored name back into a mode, while the mode buttons go through
 * choose(), which writes the name out. Both use setUIAccordingly to move the dot and tell the home
 * screen. The mode is stored as a name, so each name a button writes needs its branch in start().
 */
#include "game/screens/GameSelectionScript.h"

#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "game/audio/SoundManager.h"
#include "game/data/GameGlobal.h"
#include "game/data/GameTypeNames.h"
#include "game/screens/HomeScreen.h"
#include "game/screens/SubScreenPopup.h"
#include "services/PreferenceStore.h"

namespace quibbix {

void GameSelectionScript::start() {
    PreferenceStore& store = service<PreferenceStore>(*this);
    if (store.hasKey(GameGlobal::GAMETYPE)) {
        // Holds the name as read at start; choose() does not update it, so gameType is the field
        // that follows later presses.
        gameplayType = store.getString(GameGlobal::GAMETYPE);
        if (gameplayType == GameGlobal::AnswerGameType) {
            gameType = GameType::AnswerTypeGame;
        } else if (gameplayType == GameGlobal::TrueFalseGameType) {
            gameType = GameType::TrueFalseTypeGame;
        } else if (gameplayType == GameGlobal::FillBlanksGameType) {
            gameType = GameType::FillBlacnksTypeGame;
        }
        // Any other string keeps the mode the scene gave.
    } else {
        // With nothing stored, the default is written as well as used, so the key exists from the
        // first start on.
        store.setString(GameGlobal::GAMETYPE, GameGlobal::AnswerGameType);
        gameType = GameType::AnswerTypeGame;
    }
    // Reached on every path, so the dots and the home screen are set even when the stored name was
    // unknown.
    setUIAccordingly(gameType);
}

// The mode's number is the dot's index: a mode of value 1 shows greenDot_2 and hides the other
// two.
void GameSelectionScript::setUIAccordingly(GameType mode) {
    const Ref<GameObject>* dots[] = {&greenDot_1, &greenDot_2, &greenDot_3};
    const auto chosen = static_cast<std::size_t>(mode);
    // A negative value would become a huge unsigned one in the cast, so this single test covers
    // both ends of the range, before anything is changed.
    if (chosen >= 3) {
        return;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (*dots[i]) {
            (*dots[i])->setActive(i == chosen);
        }
    }
    if (auto* registry = SubScreenPopup::Instance(runtime()); registry != nullptr && registry->homeScreen) {
        registry->homeScreen->showChosenMode(mode);
    }
}

// Nothing checks that storedName belongs to mode. Callers must pair them as start() does, or the
// next start restores a different mode.
void GameSelectionScript::choose(GameType mode, const std::string& storedName) {
    if (SoundManager* sounds = SoundManager::instance(runtime()).get(); sounds != nullptr) {
        sounds->playButtonSound();
    }
    setUIAccordingly(mode);
    gameType = mode;
    service<PreferenceStore>(*this).setString(GameGlobal::GAMETYPE, storedName);
}

void GameSelectionScript::AnswertypeGamePlay() {
    choose(GameType::AnswerTypeGame, GameGlobal::AnswerGameType);
}

void GameSelectionScript::TrueFalsetypeGamePlay() {
    choose(GameType::TrueFalseTypeGame, GameGlobal::TrueFalseGameType);
}

void GameSelectionScript::FillBlankstypeGamePlay() {
    choose(GameType::FillBlacnksTypeGame, GameGlobal::FillBlanksGameType);
}

void GameSelectionScript::OpenScreen() {
    transition_.open(*this, tweenParent);
}

void GameSelectionScript::closeScreen() {
    transition_.close(*this, tweenParent);
}

TypeInfo GameSelectionScript::describe() {
    return Describe<GameSelectionScript>("GameSelectionScript")
        .field("tweenParent", &GameSelectionScript::tweenParent)
        .required()
        .field("greenDot_1", &GameSelectionScript::greenDot_1)
        .required()
        .field("greenDot_2", &GameSelectionScript::greenDot_2)
        .required()
        .field("greenDot_3", &GameSelectionScript::greenDot_3)
        .required()
        .field("gameType", &GameSelectionScript::gameType)
        .field("gameplayType", &GameSelectionScript::gameplayType)
        .op("OpenScreen", &GameSelectionScript::OpenScreen)
        .op("closeScreen", &GameSelectionScript::closeScreen)
        .op("AnswertypeGamePlay", &GameSelectionScript::AnswertypeGamePlay)
        .op("TrueFalsetypeGamePlay", &GameSelectionScript::TrueFalsetypeGamePlay)
        .op("FillBlankstypeGamePlay", &GameSelectionScript::FillBlankstypeGamePlay);
}

}  // namespace quibbix
