#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Reflection.h"
#include "engine/widgets/Widgets.h"
#include "game/data/GameType.h"
#include "game/data/PlayerRecord.h"

namespace quibbix {

class SoundManager;

// Runs one game on the gameplay panel: draws and shows questions, judges
// answers, scores them by the timer bar, drains the bar, and ends the game.
class GamePlayScript : public Component {
public:
    // Scene references.
    std::vector<Ref<Button>> buttons;
    Ref<Button> firstButton;
    Ref<Button> secondButton;
    Ref<Button> thirdButton;
    Ref<Text> score;
    Ref<Text> equation;
    Ref<Text> ans_1;
    Ref<Text> ans_2;
    Ref<Text> ans_3;
    Ref<FillImage> fillAmount;
    Ref<RectTransform> equationTween;
    Ref<GameObject> tickImage;
    Ref<GameObject> crossImage;
    // Shown where the cross would be when the bar runs out.
    Ref<GameObject> timeUpImage;
    // One per mode layout: laid over the right button after a wrong answer,
    // undimmed, its "Face/Label" showing the button's caption.
    Ref<GameObject> answerRightMark;
    Ref<GameObject> trueFalseRightMark;
    Ref<GameObject> fillRightMark;
    Ref<GameObject> ScoreImage_1;
    Ref<GameObject> ScoreImage_2;
    Ref<GameObject> ScoreImage_3;
    Ref<Text> currentScoreText_1;
    Ref<Text> currentScoreText_2;
    Ref<Text> currentScoreText_3;
    Ref<GameObject> timerObject;
    Ref<GameObject> answerTypeGamePlay;
    Ref<GameObject> trueFalseTypeGamePlay;
    Ref<GameObject> FillBlanksTypeGamePlay;
    Ref<GameObject> homeScreen;

    float fillSpeed = 0.5F;

    // Game state, read by the home and pause screens.
    GameType currentGameType = GameType::AnswerTypeGame;
    std::int32_t currentScore = 0;
    bool isFirstEquation = true;
    std::int32_t ansValue = 0;
    std::int32_t generatedAnsForTrueFalse = 1;
    std::string currentEquation;
    std::string currentAns;
    std::string ActualTrueFalseAns;
    std::string trueFalseAns_Given;
    std::string trueFalseAns_Actual;
    bool isSoundEnabled = false;
    bool showVideoOncePerGame = false;
    // The stored best of the mode when the game started: the result display
    // greets a score above it.
    std::int32_t bestBeforeGame = 0;

    // The start-up reset.
    void start() override;

    void onPlayClick(GameType gameType);
    void onGameStart();
    void onAnsButtonOneClick() { onNumberAnswer(ansValue_1, "1"); }
    void onAnsButtonTwoClick() { onNumberAnswer(ansValue_2, "2"); }
    void onAnsButtonThreeClick() { onNumberAnswer(ansValue_3, "3"); }
    void onTrueButtonClicked() { onJudgement(true); }
    void onFalseButtonClicked() { onJudgement(false); }
    void onPauseClick();
    void onReplayClick();
    void playTrueFalseType();
    void onResume();
    void GameOverParameter();
    void onShowRewardedVideoClick();
    void onSkipClick();

    // Seconds between two drain steps for a question drawn at this score.
    static float paceFor(GameType mode, std::int32_t score);
    // The half-open index range [first, last) of the question draw.
    static void drawRange(GameType mode, std::int32_t score, std::int32_t& first, std::int32_t& last);
    // Points for a later right answer by the bar's fill amount.
    static std::int32_t pointsFor(float fill);

    static TypeInfo describe();

private:
    Routine nextequation();
    Routine resume();
    Routine OpenFreeGiftSxreen();
    Routine resetHomeScreenWithTween();

    void resetScoreAndBar();
    void startUpReset();
    void hideEndMarks();
    void markRightAnswer();
    void onNumberAnswer(std::int32_t buttonValue, const char* caption);
    void onJudgement(bool saysTrue);
    void rightAnswer();
    void wrongAnswer();
    void addScore();
    void drainStep();
    void setButtonsInteractable(bool interactable);
    void setAnswerButtonsInteractable(bool interactable);
    void hideBadges();
    void readSoundSwitch();
    // Button sounds play whatever the switch says; the game's own sounds only
    // while isSoundEnabled.
    void play(void (SoundManager::*sound)());
    void playIfSoundOn(void (SoundManager::*sound)());

    std::int32_t rand_ = 0;
    std::int32_t randAns_ = 1;
    std::int32_t ansValue_1 = 1;
    std::int32_t ansValue_2 = 2;
    std::int32_t ansValue_3 = 3;
    // True from a right answer until the next question is drawn: answers are
    // not taken then, and a resume after a pause in that gap draws the
    // question the transition would have drawn.
    bool awaitingNextQuestion_ = false;
    // False once the game has ended, until it goes on or a new one starts.
    bool answersOpen_ = false;
    // What this game's ends have written to the statistics: a game that goes
    // on after the offer counts once.
    PlayerRecord::RecordedGame recorded_;
    // The start-up reset has run, from start() or early from onPlayClick.
    bool resetDone_ = false;
};

}  // namespace quibbix
