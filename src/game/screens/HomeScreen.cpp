/*
 * Runs the home screen as the menu before a game and as the result page after it. A press of play
 * goes from OnGamePlayClick() to LoadGamePLay(), which slides the menu out, and on to
 * onPlayButtonClick(), which shows the game and hands it the chosen mode. After a game
 * resetButtonsTween() reads the outcome from the GamePlayScript's fields, fills the result texts
 * and slides the menu back. It therefore has to run while that script still holds the finished
 * game's values. The game script, the mode chooser, the settings and the social screen are reached
 * through the SubScreenPopup registry.
 */
#include "game/screens/HomeScreen.h"

#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "game/SceneEdits.h"
#include "game/audio/SettingsScript.h"
#include "game/audio/SoundManager.h"
#include "game/data/GameGlobal.h"
#include "game/data/GameTypeNames.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/online/SocialScript.h"
#include "game/screens/GameSelectionScript.h"
#include "game/screens/SubScreenPopup.h"
#include "services/PreferenceStore.h"

namespace quibbix {

namespace {

// Writes only a missing key, so a best score of 37 from an earlier run stays 37.
void storeZeroIfAbsent(PreferenceStore& store, const std::string& key) {
    if (!store.hasKey(key)) {
        store.setInt(key, 0);
    }
}

constexpr float kSlideSeconds = 0.3F;
constexpr float kNewBestSeconds = 0.4F;

}  // namespace

void HomeScreen::playButtonSound() {
    if (SoundManager* sounds = SoundManager::instance(runtime()).get(); sounds != nullptr) {
        sounds->playButtonSound();
    }
}

// Searches the runtime for a sound manager at each call, where playButtonSound() asks for the
// shared instance. Without one it stays silent.
void HomeScreen::playInScene(const std::string& name) {
    if (auto* sounds = runtime().findFirst<SoundManager>(); sounds != nullptr) {
        sounds->Play(name);
    }
}

void HomeScreen::start() {
    show(quibbixText, true);
    show(currentScoreObject, false);
    PreferenceStore& store = service<PreferenceStore>(*this);
    if (GameGlobal::musicOn(store)) {
        playInScene("GameMusic");
    }
    // Not the fill mode's key: its first game writes it.
    storeZeroIfAbsent(store, GameGlobal::BESTSCORE);
    storeZeroIfAbsent(store, GameGlobal::BestScore_1);
    storeZeroIfAbsent(store, GameGlobal::BestScore_2);
    showBestScores(store);
}

void HomeScreen::showBestScores(PreferenceStore& store) {
    setText(bestScoreText, "Best Score: " + std::to_string(store.getInt(GameGlobal::BESTSCORE)));
    setText(HighScore_1, "HS: " + std::to_string(store.getInt(GameGlobal::BestScore_1)));
    setText(HighScore_2, "HS: " + std::to_string(store.getInt(GameGlobal::BestScore_2)));
    // start() does not create this key, so before the first fill game the read can meet a missing
    // one.
    setText(HighScore_3,
            "HS: " + std::to_string(store.getInt(PlayerRecord::bestScoreKey(GameType::FillBlacnksTypeGame))));
}

std::string_view HomeScreen::modeName(GameType mode) {
    switch (mode) {
    case GameType::TrueFalseTypeGame:
        return "True / False";
    case GameType::FillBlacnksTypeGame:
        return "Fill the Blank";
    case GameType::AnswerTypeGame:
        // The answer mode leaves the switch and shares the last return with any value outside the
        // enum, so the function always gives a name. Without a default label, a compiler can still
        // warn about a newly added mode.
        break;
    }
    return "Answer";
}

void HomeScreen::showChosenMode(GameType mode) {
    setText(playModeText, std::string(modeName(mode)));
}

void HomeScreen::OnGamePlayClick() {
    // A second press before the game starts, or a press reaching through a
    // running game, would start the game again over the player's answers.
    if (startPending_ || (gamePlayScreen && gamePlayScreen->activeInHierarchy())) {
        return;
    }
    playButtonSound();
    // Set before the routine starts, so a second press during the 0.3 s slide is already refused.
    startPending_ = true;
    startRoutine(LoadGamePLay());
}

// The social entry goes to the left target, the settings and leaderboard entries both to the right
// one. The two arrays are matched by index and must keep the same order; an entry that is not set
// is passed over.
void HomeScreen::slideMenu(float left, float right) {
    const Ref<RectTransform>* entries[] = {&social, &settings, &leaderboard};
    const float targets[] = {left, right, right};
    for (std::size_t i = 0; i < 3; ++i) {
        if (*entries[i]) {
            runtime().startTween((*entries[i])->gameObject(), TweenProperty::AnchoredX, targets[i], kSlideSeconds);
        }
    }
}

Routine HomeScreen::LoadGamePLay() {
    slideMenu(-600.0F, 600.0F);
    // Waits exactly as long as the slide's tweens run, so the game appears once the menu has moved
    // out. Both use kSlideSeconds and must go on doing so.
    co_await seconds(kSlideSeconds);
    // No wait lies between clearing the flag and showing the game, so no press can slip in; from
    // then on the active game screen makes OnGamePlayClick() refuse.
    startPending_ = false;
    onPlayButtonClick();
}

void HomeScreen::onPlayButtonClick() {
    playButtonSound();
    show(gamePlayScreen, true);
    SubScreenPopup* registry = SubScreenPopup::Instance(runtime());
    if (registry == nullptr) {
        return;
    }
    // Copies the mode at the moment of starting, and resetButtonsTween() later uses this copy to
    // lay out the result. Without a chooser the last mode stays.
    if (registry->gameSelectionScript) {
        gameType = registry->gameSelectionScript->gameType;
    }
    if (registry->gamePlayScreen) {
        registry->gamePlayScreen->onPlayClick(gameType);
    }
}

// Puts the text in place of the first underscore only: "7 + _ = 9" with "2" gives "7 + 2 = 9". The
// text may be longer than one character, and a line without an underscore comes back unchanged.
std::string HomeScreen::filledEquation(const std::string& shown, const std::string& digit) {
    std::string line = shown;
    if (auto blank = line.find('_'); blank != std::string::npos) {
        line.replace(blank, 1, digit);
    }
    return line;
}

void HomeScreen::resetButtonsTween() {
    // Hidden first because only the true/false branches below turn it on again; otherwise the line
    // of an earlier true/false game would stay under another mode's result.
    if (trueFalseText) {
        trueFalseText->gameObject().setActive(false);
    }
    show(quibbixText, false);
    show(currentScoreObject, true);

    SubScreenPopup* registry = SubScreenPopup::Instance(runtime());
    GamePlayScript* game = registry != nullptr ? registry->gamePlayScreen.get() : nullptr;
    if (game == nullptr) {
        return;
    }
    // The fill mode works from the text on the game's own label, since that holds the underscore
    // to replace. With no label the line is empty and stays so.
    const std::string shownFill = game->equation ? game->equation->text() : std::string();
    const bool trueFalse = gameType == GameType::TrueFalseTypeGame;
    const bool fill = gameType == GameType::FillBlacnksTypeGame;
    // A game that ran out of time shows the right answer in green; any other end shows the
    // player's own answer under a taunt.
    if (GameGlobal::timeLimitEnds(runtime())) {
        if (messageText) {
            messageText->setColor(GameGlobal::equationTextColorGreen);
            messageText->setText("Let me help you out!");
        }
        if (trueFalse) {
            trueFalseText->gameObject().setActive(true);
            setText(eaquationText, game->currentEquation + std::to_string(game->generatedAnsForTrueFalse));
            // The two branches word the verdict differently. If the right word is "False" and the
            // player chose "True", running out of time gives "is False." and a wrong choice gives
            // "is True?".
            trueFalseText->setText("is " + game->ActualTrueFalseAns + ".");
            trueFalseText->setColor(GameGlobal::equationTextColorGreen);
        } else if (fill) {
            // The right digit in the blank: a true equation to learn from.
            setText(eaquationText, filledEquation(shownFill, std::to_string(game->ansValue)));
        } else {
            // The number is joined on directly, so the equation text must already end with its
            // equals sign and spacing: "2 + 3 = " and 5 give "2 + 3 = 5".
            setText(eaquationText, game->currentEquation + std::to_string(game->ansValue));
        }
    } else {
        // The number drawn is an index into wrongAnsText, so this range and the length of that
        // table have to be changed together.
        rand_ = runtime().random().range(0, 5);
        if (messageText) {
            messageText->setColor(GameGlobal::equationTextColorYellow);
            messageText->setText(GameGlobal::wrongAnsText[static_cast<std::size_t>(rand_)]);
        }
        if (trueFalse) {
            trueFalseText->gameObject().setActive(true);
            setText(eaquationText, game->currentEquation + std::to_string(game->generatedAnsForTrueFalse));
            trueFalseText->setText("is " + game->trueFalseAns_Given + "?");
            trueFalseText->setColor(Color{1.0F, 1.0F, 1.0F, 1.0F});
        } else if (fill) {
            // The player's digit in the blank, shown beside the taunt.
            setText(eaquationText, filledEquation(shownFill, game->currentAns));
        } else {
            setText(eaquationText, game->currentEquation + game->currentAns);
        }
    }
    setText(currentScoreText, std::to_string(game->currentScore));

    // The game was recorded when it ended.
    showBestScores(service<PreferenceStore>(*this));
    // Compared with the best from before the game, because the store already includes this score
    // and could never be beaten by it. A tie is no new best: after a best of 12, a score of 12
    // shows no mark and 13 does.
    const bool newBest = game->currentScore > game->bestBeforeGame;
    // Also hides the mark left by an earlier game when this one set no best.
    show(newBestMark, newBest);
    if (newBest && newBestMark) {
        // It pops up from nothing beside the score.
        newBestMark->setLocalScale(Vec3{0.0F, 0.0F, 1.0F});
        // Width and height grow in two tweens of equal length to the same target, so the mark
        // keeps its proportions.
        runtime().startTween(*newBestMark, TweenProperty::ScaleX, 1.0F, kNewBestSeconds);
        runtime().startTween(*newBestMark, TweenProperty::ScaleY, 1.0F, kNewBestSeconds);
    }
    startRoutine(resetTween());
}

Routine HomeScreen::resetTween() {
    // The resting places are -400 and 400, each 200 nearer the middle than the ones LoadGamePLay()
    // slides to.
    slideMenu(-400.0F, 400.0F);
    // Nothing is awaited here; the co_return is what makes this function a coroutine that can
    // return a Routine.
    co_return;
}

// The press sounds even when the registry or its settings screen is missing; then nothing opens.
void HomeScreen::onSettingButtonClick() {
    playInScene("ButtonSound");
    if (auto* registry = SubScreenPopup::Instance(runtime()); registry != nullptr && registry->settingScript) {
        registry->settingScript->OpenScreen();
    }
}

void HomeScreen::onHeplAndRulesScreenClick() {
    playInScene("ButtonSound");
}

// Activates the profile object directly, without the registry and without an OpenScreen() call.
void HomeScreen::onPlayerstatsClick() {
    playInScene("ButtonSound");
    show(playerProfileScreen, true);
}

void HomeScreen::onMissionClick() {
    playInScene("ButtonSound");
    show(missionScreen, true);
}

void HomeScreen::onAdClick() {
    playInScene("ButtonSound");
}

void HomeScreen::onSocialClick() {
    playInScene("ButtonSound");
    if (auto* registry = SubScreenPopup::Instance(runtime()); registry != nullptr && registry->socialScript) {
        registry->socialScript->OpenScreen();
    }
}

// HighScore_3, playModeText and newBestMark are listed without required(), so code that uses them
// must cope with their absence, as the test before the mark's tweens does.
TypeInfo HomeScreen::describe() {
    return Describe<HomeScreen>("HomeScreen")
        .field("gamePlayScreen", &HomeScreen::gamePlayScreen)
        .required()
        .field("settingScreen", &HomeScreen::settingScreen)
        .field("homeScreenObject", &HomeScreen::homeScreenObject)
        .field("playerProfileScreen", &HomeScreen::playerProfileScreen)
        .required()
        .field("missionScreen", &HomeScreen::missionScreen)
        .required()
        .field("missionAlert", &HomeScreen::missionAlert)
        .field("profile", &HomeScreen::profile)
        .field("mission", &HomeScreen::mission)
        .field("social", &HomeScreen::social)
        .required()
        .field("settings", &HomeScreen::settings)
        .required()
        .field("helpRules", &HomeScreen::helpRules)
        .field("leaderboard", &HomeScreen::leaderboard)
        .required()
        .field("Ad", &HomeScreen::Ad)
        .field("playerFBProfileImage", &HomeScreen::playerFBProfileImage)
        .field("alertLabel", &HomeScreen::alertLabel)
        .field("alertTween", &HomeScreen::alertTween)
        .field("alertText", &HomeScreen::alertText)
        .field("quibbixText", &HomeScreen::quibbixText)
        .required()
        .field("currentScoreObject", &HomeScreen::currentScoreObject)
        .required()
        .field("bestScoreText", &HomeScreen::bestScoreText)
        .required()
        .field("currentScoreText", &HomeScreen::currentScoreText)
        .required()
        .field("eaquationText", &HomeScreen::eaquationText)
        .required()
        .field("messageText", &HomeScreen::messageText)
        .required()
        .field("HighScore_1", &HomeScreen::HighScore_1)
        .required()
        .field("HighScore_2", &HomeScreen::HighScore_2)
        .required()
        .field("gameType", &HomeScreen::gameType)
        .field("trueFalseText", &HomeScreen::trueFalseText)
        .required()
        .field("HighScore_3", &HomeScreen::HighScore_3)
        .field("playModeText", &HomeScreen::playModeText)
        .field("newBestMark", &HomeScreen::newBestMark)
        .field("rand", &HomeScreen::rand_)
        .op("OnGamePlayClick", &HomeScreen::OnGamePlayClick)
        .op("AnswerGameType", &HomeScreen::AnswerGameType)
        .op("TrueFalseGameType", &HomeScreen::TrueFalseGameType)
        .op("FillBlanksGameType", &HomeScreen::FillBlanksGameType)
        .op("resetButtonsTween", &HomeScreen::resetButtonsTween)
        .op("onSettingButtonClick", &HomeScreen::onSettingButtonClick)
        .op("onHeplAndRulesScreenClick", &HomeScreen::onHeplAndRulesScreenClick)
        .op("onPlayerstatsClick", &HomeScreen::onPlayerstatsClick)
        .op("onMissionClick", &HomeScreen::onMissionClick)
        .op("onAdClick", &HomeScreen::onAdClick)
        .op("onSocialClick", &HomeScreen::onSocialClick);
}

}  // namespace quibbix
