/*
 * Runs the pause popup: it fills in the scores and the sound icon on opening, lets the game resume
 * once per opening, and switches the sound. The settings and the game are looked up through the
 * SubScreenPopup registry at each use, and either may be absent. Opening copies the stored music
 * preference into the settings' isSoundEnabled, and onSoundClick works from that flag.
 */
#include "game/screens/PauseScreen.h"

#include <string>

#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "game/SceneEdits.h"
#include "game/audio/SettingsScript.h"
#include "game/data/GameGlobal.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/screens/SubScreenPopup.h"
#include "services/PreferenceStore.h"

namespace quibbix {

namespace {

// Null when there is no registry or its reference is empty, so callers check the result; gameOf
// follows the same rule.
SettingsScript* settingsOf(Runtime& runtime) {
    auto* registry = SubScreenPopup::Instance(runtime);
    return registry != nullptr ? registry->settingScript.get() : nullptr;
}

GamePlayScript* gameOf(Runtime& runtime) {
    auto* registry = SubScreenPopup::Instance(runtime);
    return registry != nullptr ? registry->gamePlayScreen.get() : nullptr;
}

}  // namespace

void PauseScreen::setSoundSystemUI() {
    PreferenceStore& store = service<PreferenceStore>(*this);
    Log& log = runtime().log();
    log.trace("setsound system : " + std::to_string(store.getInt(GameGlobal::MUSIC)));
    SettingsScript* settings = settingsOf(runtime());
    log.trace(store.hasKey(GameGlobal::MUSIC) ? "setsound system : 0 " : "setsound system : 1 ");
    // musicOn() alone decides the state; the traces above only report the raw key. One of the two
    // images is shown and the other hidden.
    const bool on = GameGlobal::musicOn(store);
    if (settings != nullptr) {
        settings->isSoundEnabled = on;
    }
    show(soundImage, on);
    show(muteImage, !on);
}

void PauseScreen::OpenScreen() {
    setSoundSystemUI();
    PreferenceStore& store = service<PreferenceStore>(*this);
    GamePlayScript* game = gameOf(runtime());
    const std::int32_t score = game != nullptr ? game->currentScore : 0;
    if (currentScore) {
        currentScore->setText("Current Score: " + std::to_string(score));
    }
    if (bestScore) {
        // Shows the larger of the running score and the stored best: with 42 in play, a stored 30
        // gives 42 and a stored 50 gives 50. With no stored best the running score stands. Nothing
        // is written to the store.
        std::int32_t best = score;
        if (store.hasKey(GameGlobal::BESTSCORE) && store.getInt(GameGlobal::BESTSCORE) >= score) {
            best = store.getInt(GameGlobal::BESTSCORE);
        }
        bestScore->setText("Best Score: " + std::to_string(best));
    }
    // Cleared on each opening; otherwise resume would work for the first pause only.
    resumed_ = false;
    transition_.open(*this, tweenParent);
}

void PauseScreen::closeScreen() {
    transition_.close(*this, tweenParent);
}

void PauseScreen::onResumeButtonbClick() {
    // A second press while the popup shrinks away would start a second drain
    // of the bar beside the first.
    if (resumed_) {
        return;
    }
    resumed_ = true;
    closeScreen();
    // The game's panel is made active before the game is told to resume, because a disabled object
    // loses its routines.
    show(gameplayScreen, true);
    if (GamePlayScript* game = gameOf(runtime()); game != nullptr) {
        game->onResume();
    }
}

void PauseScreen::onSoundClick() {
    const bool muteShown = muteImage && muteImage->activeSelf();
    runtime().log().trace(std::string("onsound Click :0 :  ") + (muteShown ? "True" : "False"));
    SettingsScript* settings = settingsOf(runtime());
    GamePlayScript* game = gameOf(runtime());
    // The settings' flag decides, not the icon: muteShown goes into the trace only. Without
    // settings the sound counts as off.
    const bool wasOn = settings != nullptr && settings->isSoundEnabled;
    if (wasOn) {
        if (game != nullptr) {
            game->isSoundEnabled = false;
        }
        show(soundImage, false);
        show(muteImage, true);
    } else {
        show(soundImage, true);
        show(muteImage, false);
        if (game != nullptr) {
            game->isSoundEnabled = true;
        }
        runtime().log().trace("onsound Click :0 :  >> ");
    }
    // Called last, after the old flag has picked the branch. This method changes the images and
    // the game's flag itself, but leaves the settings' own flag to the settings.
    if (settings != nullptr) {
        settings->onMusicClick();
    }
}

TypeInfo PauseScreen::describe() {
    return Describe<PauseScreen>("PauseScreen")
        .field("gameplayScreen", &PauseScreen::gameplayScreen)
        .required()
        .field("tweenParent", &PauseScreen::tweenParent)
        .required()
        .field("bestScore", &PauseScreen::bestScore)
        .required()
        .field("currentScore", &PauseScreen::currentScore)
        .required()
        .field("muteImage", &PauseScreen::muteImage)
        .required()
        .field("soundImage", &PauseScreen::soundImage)
        .required()
        .op("OpenScreen", &PauseScreen::OpenScreen)
        .op("closeScreen", &PauseScreen::closeScreen)
        .op("onResumeButtonbClick", &PauseScreen::onResumeButtonbClick)
        .op("onSoundClick", &PauseScreen::onSoundClick)
        .op("setSoundSystemUI", &PauseScreen::setSoundSystemUI);
}

}  // namespace quibbix
