#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "engine/widgets/Widgets.h"
#include "game/data/GameType.h"

namespace quibbix {

class PreferenceStore;

// The home panel: music and best scores at start, the play button, the
// result display after a game, and the menu buttons.
class HomeScreen : public Component {
public:
    Ref<GameObject> gamePlayScreen;
    Ref<GameObject> settingScreen;
    Ref<GameObject> homeScreenObject;
    Ref<GameObject> playerProfileScreen;
    Ref<GameObject> missionScreen;
    Ref<GameObject> missionAlert;
    Ref<RectTransform> profile;
    Ref<RectTransform> mission;
    Ref<RectTransform> social;
    Ref<RectTransform> settings;
    Ref<RectTransform> helpRules;
    Ref<RectTransform> leaderboard;
    Ref<RectTransform> Ad;
    Ref<Image> playerFBProfileImage;
    Ref<GameObject> alertLabel;
    Ref<RectTransform> alertTween;
    Ref<Text> alertText;
    Ref<GameObject> quibbixText;
    Ref<GameObject> currentScoreObject;
    Ref<Text> bestScoreText;
    Ref<Text> currentScoreText;
    Ref<Text> eaquationText;
    Ref<Text> messageText;
    Ref<Text> HighScore_1;
    Ref<Text> HighScore_2;
    Ref<Text> trueFalseText;
    // "HS: " and the fill mode's best, beside the other two.
    Ref<Text> HighScore_3;
    // The mode PLAY starts, by its name.
    Ref<Text> playModeText;
    // Shown in the result display when the game beat the mode's best.
    Ref<GameObject> newBestMark;

    // The first enable: title, music, best scores.
    void start() override;
    // Hiding the panel stops a pending start with its routine.
    void onDisable() override { startPending_ = false; }

    void OnGamePlayClick();
    void AnswerGameType() { onPlayButtonClick(); }
    void TrueFalseGameType() { onPlayButtonClick(); }
    void FillBlanksGameType() { onPlayButtonClick(); }
    void resetButtonsTween();
    void onSettingButtonClick();
    void onHeplAndRulesScreenClick();
    void onPlayerstatsClick();
    void onMissionClick();
    void onAdClick();
    void onSocialClick();
    // The mode chooser's choice, at its start and on every change.
    void showChosenMode(GameType mode);

    static std::string_view modeName(GameType mode);

    // The result display's equation line of a fill-in-the-blank game: the
    // equation as shown with its blank filled by `digit`.
    static std::string filledEquation(const std::string& shown, const std::string& digit);

    static TypeInfo describe();

private:
    void onPlayButtonClick();
    Routine LoadGamePLay();
    Routine resetTween();
    void slideMenu(float left, float right);
    void showBestScores(PreferenceStore& store);
    void playButtonSound();
    void playInScene(const std::string& name);

    GameType gameType = GameType::AnswerTypeGame;
    std::int32_t rand_ = 0;
    // From the press of PLAY until its game starts.
    bool startPending_ = false;
};

}  // namespace quibbix
