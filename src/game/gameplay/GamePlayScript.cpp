/*
 * Runs one quiz game, from drawing a question to scoring it and handing over to an offer or the
 * home screen. A right answer adds points and starts nextequation, which draws again through
 * onGameStart and then drains the bar that times the question. A wrong answer or an empty bar
 * leads to GameOverParameter, which stores the results and starts the closing routine. Two flags
 * gate the input: answersOpen_ holds while a game runs, awaitingNextQuestion_ from a right answer
 * to the next draw. The waits are routines, so an accepted answer or a pause stops them first.
 */
#include "game/gameplay/GamePlayScript.h"

#include <algorithm>
#include <string>

#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "game/SceneEdits.h"
#include "game/audio/SoundManager.h"
#include "game/data/GameGlobal.h"
#include "game/data/GameTypeNames.h"
#include "game/data/PlayerRecord.h"
#include "game/online/LeaderboardScript.h"
#include "game/screens/FreeGift.h"
#include "game/screens/HomeScreen.h"
#include "game/screens/PauseScreen.h"
#include "game/screens/SubScreenPopup.h"
#include "services/PreferenceStore.h"

namespace quibbix {

namespace {

void setInteractable(const Ref<Button>& button, bool interactable) {
    if (button) {
        button->setInteractable(interactable);
    }
}

// Best-score update: an absent key takes any score, 0 included; otherwise only
// a strictly greater score is written.
void updateBest(PreferenceStore& store, const std::string& key, std::int32_t gameScore) {
    if (!store.hasKey(key) || store.getInt(key) < gameScore) {
        store.setInt(key, gameScore);
    }
}

}  // namespace

// Takes the sound as a SoundManager member function, so one null check serves all callers; without
// a manager the game goes on silently. The sound switch is not consulted here.
void GamePlayScript::play(void (SoundManager::*sound)()) {
    if (SoundManager* manager = SoundManager::instance(runtime()).get(); manager != nullptr) {
        (manager->*sound)();
    }
}

void GamePlayScript::playIfSoundOn(void (SoundManager::*sound)()) {
    if (isSoundEnabled) {
        play(sound);
    }
}

// onPlayClick and onGameStart call this, so a switch changed during a question takes effect here
// at the next draw.
void GamePlayScript::readSoundSwitch() {
    isSoundEnabled = GameGlobal::musicOn(service<PreferenceStore>(*this));
}

void GamePlayScript::setButtonsInteractable(bool interactable) {
    for (const auto& button : buttons) {
        setInteractable(button, interactable);
    }
}

void GamePlayScript::setAnswerButtonsInteractable(bool interactable) {
    setInteractable(firstButton, interactable);
    setInteractable(secondButton, interactable);
    setInteractable(thirdButton, interactable);
}

void GamePlayScript::hideBadges() {
    show(ScoreImage_1, false);
    show(ScoreImage_2, false);
    show(ScoreImage_3, false);
}

// What the start-up reset and a new game both clear.
void GamePlayScript::resetScoreAndBar() {
    // The mode, isFirstEquation and recorded_ are left alone, since onPlayClick sets them before
    // calling here. The score has to be 0 before the next draw because drawRange picks the rows by
    // it.
    rand_ = 0;
    randAns_ = 1;
    currentScore = 0;
    setText(score, "0");
    ansValue_1 = 1;
    ansValue_2 = 2;
    ansValue_3 = 3;
    setText(ans_1, "1");
    setText(ans_2, "2");
    setText(ans_3, "3");
    trueFalseAns_Given.clear();
    trueFalseAns_Actual.clear();
    ActualTrueFalseAns.clear();
    if (fillAmount) {
        fillAmount->setFillAmount(1.0F);
    }
    generatedAnsForTrueFalse = 1;
    show(timerObject, false);
}

// Sets resetDone_ so that start and onPlayClick run this once between them: whichever comes first
// does it and the other skips it.
void GamePlayScript::startUpReset() {
    resetDone_ = true;
    setButtonsInteractable(true);
    resetScoreAndBar();
    onGameStart();
}

void GamePlayScript::start() {
    if (!resetDone_) {
        startUpReset();
    }
}

void GamePlayScript::hideEndMarks() {
    show(crossImage, false);
    show(timeUpImage, false);
    show(answerRightMark, false);
    show(trueFalseRightMark, false);
    show(fillRightMark, false);
}

void GamePlayScript::onPlayClick(GameType gameType) {
    // Set before anything is drawn: onGameStart picks the row range, the table and the answer by
    // it.
    currentGameType = gameType;
    show(answerTypeGamePlay, gameType == GameType::AnswerTypeGame);
    show(trueFalseTypeGamePlay, gameType == GameType::TrueFalseTypeGame);
    show(FillBlanksTypeGamePlay, gameType == GameType::FillBlacnksTypeGame);
    readSoundSwitch();
    isFirstEquation = true;
    setAnswerButtonsInteractable(true);
    hideEndMarks();
    show(tickImage, false);
    hideBadges();
    showVideoOncePerGame = false;
    // A fresh record makes the end of this game count as another game played; a continued game
    // keeps its old one.
    recorded_ = {};
    setText(currentScoreText_1, "");
    setText(currentScoreText_2, "");
    setText(currentScoreText_3, "");
    // Read now because the end of this game may overwrite the key.
    bestBeforeGame = service<PreferenceStore>(*this).getInt(PlayerRecord::bestScoreKey(gameType));
    resetScoreAndBar();
    onGameStart();
    if (!resetDone_) {
        // The panel's first show: its start-up reset would draw again at the
        // next frame, after this question had been on screen for one, and
        // after an answer given to it. Drawn now, in the same order, the
        // question shown is the one to answer.
        startUpReset();
    }
}

// Gives the rows to draw from, with first included and last excluded: the upper bands pass the
// table length, 204, which is not itself a valid row. The limits are tested in rising order, so a
// score of 40 draws from rows 0 to 39, 41 from 0 to 79, and 181 from 50 to 203.
void GamePlayScript::drawRange(GameType mode, std::int32_t score, std::int32_t& first, std::int32_t& last) {
    const auto tableLength = static_cast<std::int32_t>(GameGlobal::kQuestionCount);
    if (score <= 40) {
        first = 0, last = 40;
    } else if (score <= 60) {
        first = 0, last = 80;
    } else if (score <= 100) {
        first = 0, last = 100;
    } else if (score <= 140) {
        first = 0, last = tableLength;
    } else if (score <= 180) {
        first = 20, last = tableLength;
    } else {
        first = 50, last = tableLength;
    }
    // The fill table has 42 rows: beyond the first band the fill mode draws
    // from all of them, never past its end.
    const auto fillLength = static_cast<std::int32_t>(GameGlobal::kFillCount);
    // At score 50 in the fill mode the limit 80 becomes 42. first is cleared as well, since from
    // 181 points on it would be 50, past the end of that table.
    if (mode == GameType::FillBlacnksTypeGame && last > fillLength) {
        first = 0;
        last = fillLength;
    }
}

// Draws a question for the current mode and score and opens it for answers, so callers must have
// reset or raised the score already. The bar is not touched here; nextequation refills it after
// this call.
void GamePlayScript::onGameStart() {
    setButtonsInteractable(true);
    readSoundSwitch();
    playIfSoundOn(&SoundManager::playSwapSound);
    hideBadges();
    setAnswerButtonsInteractable(true);
    if (equationTween) {
        runtime().startTween(equationTween->gameObject(), TweenProperty::AnchoredX, 0.0F, 0.33F);
    }

    std::int32_t first = 0;
    std::int32_t last = 0;
    drawRange(currentGameType, currentScore, first, last);
    rand_ = runtime().random().range(first, last);
    // The value claimed in the true/false mode, 1 to 3: the upper bound is left out, as the row
    // draw above needs too.
    randAns_ = runtime().random().range(1, 4);
    const auto row = static_cast<std::size_t>(rand_);
    currentEquation = GameGlobal::equationArray[row] + "=";
    switch (currentGameType) {
    case GameType::AnswerTypeGame:
        setText(equation, GameGlobal::equationArray[row] + "=?");
        ansValue = GameGlobal::Ans[row];
        break;
    case GameType::TrueFalseTypeGame:
        setText(equation, currentEquation + std::to_string(randAns_));
        generatedAnsForTrueFalse = randAns_;
        ansValue = GameGlobal::Ans[row];
        // For a row whose answer is 2, a drawn 3 is shown after the equals sign and gives FALSE.
        ActualTrueFalseAns = randAns_ == ansValue ? "TRUE" : "FALSE";
        break;
    case GameType::FillBlacnksTypeGame:
        setText(equation, GameGlobal::equationArray_FillType[row]);
        ansValue = GameGlobal::Ans_FillType[row];
        break;
    }
    if (equationTween) {
        // Shown again only with its new text (see nextequation).
        equationTween->gameObject().setActive(true);
    }
    // Lifts the locks set by rightAnswer and GameOverParameter; without this, presses on the new
    // question would be ignored.
    awaitingNextQuestion_ = false;
    answersOpen_ = true;
}

void GamePlayScript::onNumberAnswer(std::int32_t buttonValue, const char* caption) {
    runtime().log().trace(std::string("Game Play script: ") + caption + " " + (isSoundEnabled ? "True" : "False"));
    if (!answersOpen_ || awaitingNextQuestion_) {
        return;  // a second press on the same question, or after the game ended
    }
    // Stops the bar's drain before judging; left running, it could still empty and end the game
    // after a right answer.
    stopAllRoutines();
    if (buttonValue == ansValue) {
        playIfSoundOn(&SoundManager::playCorrectAnsSound);
        rightAnswer();
    } else {
        playIfSoundOn(&SoundManager::playWrongAnsSound);
        wrongAnswer();
    }
    currentAns = caption;
}

void GamePlayScript::onJudgement(bool saysTrue) {
    play(&SoundManager::playButtonSound);
    if (!answersOpen_ || awaitingNextQuestion_) {
        return;
    }
    stopAllRoutines();
    trueFalseAns_Given = saysTrue ? "TRUE" : "FALSE";
    const bool statementTrue = ansValue == randAns_;
    // The player is right when both agree: with answer 2 and 3 shown the statement is false, so
    // pressing FALSE compares false with false and counts as right.
    const bool right = saysTrue == statementTrue;
    trueFalseAns_Actual = statementTrue ? "TRUE" : "FALSE";
    playIfSoundOn(right ? &SoundManager::playCorrectAnsSound : &SoundManager::playWrongAnsSound);
    right ? rightAnswer() : wrongAnswer();
}

void GamePlayScript::rightAnswer() {
    show(tickImage, true);
    addScore();
    setText(score, std::to_string(currentScore));
    // Until onGameStart clears this, further presses are ignored, and onResume uses it to tell
    // that a pause cut short the change of question.
    awaitingNextQuestion_ = true;
    startRoutine(nextequation());
}

void GamePlayScript::wrongAnswer() {
    show(crossImage, true);
    markRightAnswer();
    GameGlobal::timeLimitEnds(runtime()) = false;
    GameOverParameter();
}

// Puts the mark over the button that held the right answer and copies that button's caption to it.
// No mark appears when the layout, the mark or a matching button is missing.
void GamePlayScript::markRightAnswer() {
    const bool trueFalse = currentGameType == GameType::TrueFalseTypeGame;
    const bool fill = currentGameType == GameType::FillBlacnksTypeGame;
    const Ref<GameObject>& layout = trueFalse ? trueFalseTypeGamePlay
                                    : fill    ? FillBlanksTypeGamePlay
                                              : answerTypeGamePlay;
    const Ref<GameObject>& mark = trueFalse ? trueFalseRightMark : fill ? fillRightMark : answerRightMark;
    if (!layout || !mark) {
        return;
    }
    // The layout's buttons, left to right: 1, 2, 3, or TRUE, FALSE.
    const int wanted = trueFalse ? (ansValue == randAns_ ? 0 : 1) : ansValue - 1;
    GameObject* right = nullptr;
    int index = 0;
    for (const auto& child : layout->children()) {
        // index goes up only for live children with a Button, because && stops early, so other
        // children take no place in the count. An answer of 3 gives wanted 2 and matches the third
        // button.
        if (!child->isDestroyed() && child->getComponent<Button>() != nullptr && index++ == wanted) {
            right = child.get();
            break;
        }
    }
    if (right == nullptr) {
        return;
    }
    mark->setLocalPosition(Vec3{right->localPosition().x, right->localPosition().y, mark->localPosition().z});
    GameObject* face = mark->findChild("Face");
    GameObject* caption = face != nullptr ? face->findChild("Label") : nullptr;
    GameObject* buttonCaption = right->findChild("Label");
    auto* label = caption != nullptr ? caption->getComponent<Text>() : nullptr;
    const auto* buttonLabel = buttonCaption != nullptr ? buttonCaption->getComponent<Text>() : nullptr;
    if (label != nullptr && buttonLabel != nullptr) {
        label->setText(buttonLabel->text());
    }
    mark->setActive(true);
}

// Turns what is left of the bar into points. The limits belong to the higher step: 0.7 gives 3,
// 0.69 gives 2, 0.4 still gives 2 and 0.39 gives 1.
std::int32_t GamePlayScript::pointsFor(float fill) {
    if (fill >= 0.7F) {
        return 3;
    }
    if (fill >= 0.4F) {
        return 2;
    }
    return 1;
}

void GamePlayScript::addScore() {
    setButtonsInteractable(false);
    hideBadges();
    std::int32_t points = 1;
    // A new game's first question has no drain running, so it is worth a flat 1 point, and the
    // timer is shown only from here on.
    if (isFirstEquation) {
        isFirstEquation = false;
        show(timerObject, true);
    } else {
        // Has to be read before nextequation refills the bar. A missing bar counts as empty and
        // gives 1 point.
        points = pointsFor(fillAmount ? fillAmount->fillAmount() : 0.0F);
    }
    currentScore += points;
    const Ref<GameObject>& badge = points == 3 ? ScoreImage_3 : points == 2 ? ScoreImage_2 : ScoreImage_1;
    const Ref<Text>& caption = points == 3 ? currentScoreText_3 : points == 2 ? currentScoreText_2 : currentScoreText_1;
    show(badge, true);
    setText(caption, "+" + std::to_string(points));
}

// Gives the seconds to wait between two drain steps. The size of a step does not depend on this
// wait, so a shorter one empties the bar sooner. Only the answer mode speeds up with the score:
// 0.08 from 51 to 80, 0.06 up to 100 and 0.05 from 101.
float GamePlayScript::paceFor(GameType mode, std::int32_t score) {
    switch (mode) {
    case GameType::TrueFalseTypeGame:
        return 0.02F;
    case GameType::FillBlacnksTypeGame:
        return 0.03F;
    case GameType::AnswerTypeGame:
        break;
    }
    // 50 keeps the slow pace: the faster one starts at 51.
    if (score <= 50) {
        return 0.1F;
    }
    if (score <= 80) {
        return 0.08F;
    }
    if (score <= 100) {
        return 0.06F;
    }
    return 0.05F;
}

// Uses fillAmount unchecked: both routines that call this return early when it is unset.
void GamePlayScript::drainStep() {
    fillAmount->setFillAmount(fillAmount->fillAmount() - fillSpeed * runtime().deltaTime());
}

// Carries the game from a right answer to the next question, then acts as that question's timer
// until an answer or a pause stops it. Reaching the end of the loop means that time ran out.
Routine GamePlayScript::nextequation() {
    if (!equationTween || !fillAmount) {
        runtime().log().error("GamePlayScript: equationTween and fillAmount must be set in the scene");
        co_return;
    }
    co_await seconds(0.4);
    GameObject& rectangle = equationTween->gameObject();
    // Hidden before the jump to x 800, so the old question is not seen moving.
    rectangle.setActive(false);
    rectangle.setLocalPosition(Vec3{800.0F, 0.0F, 0.0F});
    hideBadges();
    show(tickImage, false);
    // The slide starts now but the rectangle stays hidden until onGameStart
    // gives it the next question: shown now, the old one would slide in.
    runtime().startTween(rectangle, TweenProperty::AnchoredX, 0.0F, 0.5F);
    co_await seconds(0.1);

    onGameStart();
    fillAmount->setFillAmount(1.0F);
    // Fixed for the whole question, with the points just earned already in currentScore.
    const float pace = paceFor(currentGameType, currentScore);
    while (fillAmount->fillAmount() > 0.0F) {
        co_await seconds(pace);
        drainStep();
    }
    playIfSoundOn(&SoundManager::playWrongAnsSound);
    GameGlobal::timeLimitEnds(runtime()) = true;
    setAnswerButtonsInteractable(false);
    show(timeUpImage, true);
    GameOverParameter();
}

void GamePlayScript::onPauseClick() {
    if (!answersOpen_) {
        return;  // an ended game's own waits lead home or to the offer; a pause would stop them for good
    }
    playIfSoundOn(&SoundManager::playButtonSound);
    // Freezes the bar where it stands or cuts short a change of question; onResume picks up from
    // either.
    stopAllRoutines();
    if (auto* registry = SubScreenPopup::Instance(runtime()); registry != nullptr && registry->pauseScreen) {
        registry->pauseScreen->OpenScreen();
    }
}

void GamePlayScript::onResume() {
    if (!answersOpen_) {
        return;  // nothing to resume: the game has ended
    }
    playIfSoundOn(&SoundManager::playButtonSound);
    if (awaitingNextQuestion_) {
        // Paused between a right answer and the next question: the transition
        // starts over, so the next question is drawn and can be answered.
        startRoutine(nextequation());
        return;
    }
    // At score 0 the first question is still open and had no timer, so there is no drain to
    // restart.
    if (currentScore >= 1) {
        startRoutine(resume());
    }
}

// Goes on draining from where the pause left the bar, without refilling it, in steps 0.02 seconds
// apart.
Routine GamePlayScript::resume() {
    if (!fillAmount) {
        co_return;
    }
    co_await seconds(0.1);
    while (fillAmount->fillAmount() > 0.0F) {
        co_await seconds(0.02);
        drainStep();
    }
    show(timeUpImage, true);
    GameOverParameter();
    GameGlobal::timeLimitEnds(runtime()) = true;
}

void GamePlayScript::onReplayClick() {
    playIfSoundOn(&SoundManager::playButtonSound);
    if (answersOpen_) {
        GameOverParameter();  // a game that has ended was counted already
    }
    runtime().reloadScene();
}

void GamePlayScript::playTrueFalseType() {
    play(&SoundManager::playButtonSound);
}

// Closes the game for input and stores its result. One game can end twice, through the offer's
// second chance, so the writes have to bear repetition: best scores only rise, and recorded_ keeps
// recordGame from counting the game again.
void GamePlayScript::GameOverParameter() {
    answersOpen_ = false;
    // Receives the score of the game just ended, even when it is no record; the best itself is
    // kept in the store by updateBest.
    GameGlobal::BESTSCORE_(runtime()) = currentScore;
    if (auto* leaderboard = LeaderboardScript::instance(runtime()).get(); leaderboard != nullptr) {
        leaderboard->UpdateLeaderboard(currentScore);
    }
    PreferenceStore& store = service<PreferenceStore>(*this);
    updateBest(store, GameGlobal::BESTSCORE, GameGlobal::BESTSCORE_(runtime()));
    // The fill mode has no branch here because recordGame keeps its best score.
    if (currentGameType == GameType::AnswerTypeGame) {
        GameGlobal::BestScore1_(runtime()) = currentScore;
        updateBest(store, GameGlobal::BestScore_1, GameGlobal::BestScore1_(runtime()));
    } else if (currentGameType == GameType::TrueFalseTypeGame) {
        GameGlobal::BestScore2_(runtime()) = currentScore;
        updateBest(store, GameGlobal::BestScore_2, GameGlobal::BestScore2_(runtime()));
    }
    // Recorded whole in this frame's preference write, so a quit before the
    // result display loses nothing of the game.
    PlayerRecord::recordGame(store, currentGameType, currentScore, recorded_);
    setButtonsInteractable(false);
    startRoutine(OpenFreeGiftSxreen());
}

Routine GamePlayScript::OpenFreeGiftSxreen() {
    playIfSoundOn(&SoundManager::playOhNoSound);
    co_await seconds(0.3);
    SubScreenPopup* registry = SubScreenPopup::Instance(runtime());
    FreeGift* offer = registry != nullptr ? registry->freeGiftRef.get() : nullptr;
    // The offer needs more than 10 points and comes only while no second chance has been used: 11
    // gets it, 10 goes to the home screen.
    if (!showVideoOncePerGame && currentScore > 10) {
        if (offer != nullptr) {
            offer->OpenScreen();
        }
        hideEndMarks();
        hideBadges();
    } else {
        if (offer != nullptr) {
            offer->isGameScreenNeedToClose = false;
        }
        startRoutine(resetHomeScreenWithTween());
    }
}

Routine GamePlayScript::resetHomeScreenWithTween() {
    co_await seconds(0.3);
    // Hiding the panel ends this routine after the current step, which still
    // hands over to the home screen.
    gameObject().setActive(false);
    show(homeScreen, true);
    if (auto* registry = SubScreenPopup::Instance(runtime()); registry != nullptr && registry->homeScreen) {
        registry->homeScreen->resetButtonsTween();
    }
    playIfSoundOn(&SoundManager::PlayLaughSound);
}

// Reopens the same question with a full bar; ansValue, the score and recorded_ stay as they were.
// Setting showVideoOncePerGame sends the next end of this game to the home screen, and keeping
// recorded_ means that only points earned from now on are added to the total.
void GamePlayScript::onShowRewardedVideoClick() {
    if (fillAmount) {
        fillAmount->setFillAmount(1.0F);
    }
    showVideoOncePerGame = true;
    hideEndMarks();
    setAnswerButtonsInteractable(true);
    setButtonsInteractable(true);
    answersOpen_ = true;
}

void GamePlayScript::onSkipClick() {
    if (equationTween) {
        // Leaves the question at x 800, so that the tween in onGameStart can slide the next one in
        // from there.
        equationTween->gameObject().setLocalPosition(Vec3{800.0F, 0.0F, 0.0F});
    }
    startRoutine(resetHomeScreenWithTween());
}

TypeInfo GamePlayScript::describe() {
    // The strings are the names reflection works with and are independent of the members: rand_
    // and randAns_ appear as rand and randAns. Renaming a member does not change them, so they
    // have to be kept in step by hand where that is wanted.
    return Describe<GamePlayScript>("GamePlayScript")
        .field("buttons", &GamePlayScript::buttons)
        .field("firstButton", &GamePlayScript::firstButton)
        .field("secondButton", &GamePlayScript::secondButton)
        .field("thirdButton", &GamePlayScript::thirdButton)
        .field("score", &GamePlayScript::score)
        .field("equation", &GamePlayScript::equation)
        .field("ans_1", &GamePlayScript::ans_1)
        .field("ans_2", &GamePlayScript::ans_2)
        .field("ans_3", &GamePlayScript::ans_3)
        .field("fillAmount", &GamePlayScript::fillAmount)
        .field("equationTween", &GamePlayScript::equationTween)
        .field("tickImage", &GamePlayScript::tickImage)
        .field("crossImage", &GamePlayScript::crossImage)
        .field("timeUpImage", &GamePlayScript::timeUpImage)
        .field("answerRightMark", &GamePlayScript::answerRightMark)
        .field("trueFalseRightMark", &GamePlayScript::trueFalseRightMark)
        .field("fillRightMark", &GamePlayScript::fillRightMark)
        .field("ScoreImage_1", &GamePlayScript::ScoreImage_1)
        .field("ScoreImage_2", &GamePlayScript::ScoreImage_2)
        .field("ScoreImage_3", &GamePlayScript::ScoreImage_3)
        .field("currentScoreText_1", &GamePlayScript::currentScoreText_1)
        .field("currentScoreText_2", &GamePlayScript::currentScoreText_2)
        .field("currentScoreText_3", &GamePlayScript::currentScoreText_3)
        .field("timerObject", &GamePlayScript::timerObject)
        .field("answerTypeGamePlay", &GamePlayScript::answerTypeGamePlay)
        .field("trueFalseTypeGamePlay", &GamePlayScript::trueFalseTypeGamePlay)
        .field("FillBlanksTypeGamePlay", &GamePlayScript::FillBlanksTypeGamePlay)
        .field("homeScreen", &GamePlayScript::homeScreen)
        .field("fillSpeed", &GamePlayScript::fillSpeed)
        .field("currentGameType", &GamePlayScript::currentGameType)
        .field("currentScore", &GamePlayScript::currentScore)
        .field("isFirstEquation", &GamePlayScript::isFirstEquation)
        .field("ansValue", &GamePlayScript::ansValue)
        .field("generatedAnsForTrueFalse", &GamePlayScript::generatedAnsForTrueFalse)
        .field("currentEquation", &GamePlayScript::currentEquation)
        .field("currentAns", &GamePlayScript::currentAns)
        .field("ActualTrueFalseAns", &GamePlayScript::ActualTrueFalseAns)
        .field("trueFalseAns_Given", &GamePlayScript::trueFalseAns_Given)
        .field("trueFalseAns_Actual", &GamePlayScript::trueFalseAns_Actual)
        .field("isSoundEnabled", &GamePlayScript::isSoundEnabled)
        .field("showVideoOncePerGame", &GamePlayScript::showVideoOncePerGame)
        .field("bestBeforeGame", &GamePlayScript::bestBeforeGame)
        .field("rand", &GamePlayScript::rand_)
        .field("randAns", &GamePlayScript::randAns_)
        .op("onPlayClick", &GamePlayScript::onPlayClick)
        .op("onGameStart", &GamePlayScript::onGameStart)
        .op("onAnsButtonOneClick", &GamePlayScript::onAnsButtonOneClick)
        .op("onAnsButtonTwoClick", &GamePlayScript::onAnsButtonTwoClick)
        .op("onAnsButtonThreeClick", &GamePlayScript::onAnsButtonThreeClick)
        .op("onTrueButtonClicked", &GamePlayScript::onTrueButtonClicked)
        .op("onFalseButtonClicked", &GamePlayScript::onFalseButtonClicked)
        .op("onPauseClick", &GamePlayScript::onPauseClick)
        .op("onReplayClick", &GamePlayScript::onReplayClick)
        .op("playTrueFalseType", &GamePlayScript::playTrueFalseType)
        .op("onResume", &GamePlayScript::onResume)
        .op("GameOverParameter", &GamePlayScript::GameOverParameter)
        .op("onShowRewardedVideoClick", &GamePlayScript::onShowRewardedVideoClick)
        .op("onSkipClick", &GamePlayScript::onSkipClick);
}

}  // namespace quibbix
