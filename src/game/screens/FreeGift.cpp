#include "game/screens/FreeGift.h"

#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "game/audio/SoundManager.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/screens/SubScreenPopup.h"

namespace quibbix {

namespace {

void playButtonSound(Runtime& runtime) {
    if (auto* sounds = runtime.findFirst<SoundManager>(); sounds != nullptr) {
        sounds->Play("ButtonSound");
    }
}

GamePlayScript* gameOf(Runtime& runtime) {
    auto* registry = SubScreenPopup::Instance(runtime);
    return registry != nullptr ? registry->gamePlayScreen.get() : nullptr;
}

}  // namespace

void FreeGift::OpenScreen() {
    if (pBar) {
        pBar->setFillAmount(1.0F);
    }
    transition_.open(*this, tweenParent);
    countingDown_ = true;
    startRoutine(timerStart());
}

Routine FreeGift::timerStart() {
    co_await seconds(0.2);
    // Each step drains by the time it really took, so the offer lasts as long
    // at 30, 60 or 144 frames per second.
    double lastStep = runtime().time();
    while (pBar && pBar->fillAmount() > 0.0F) {
        co_await seconds(speedTimer);
        const double now = runtime().time();
        const auto elapsed = static_cast<float>(now - lastStep);
        lastStep = now;
        // A video over the offer holds the countdown: the player is watching
        // for the very chance it counts down.
        if (service<AdsSdk>(*this).coversScreen()) {
            continue;
        }
        pBar->setFillAmount(pBar->fillAmount() - fillSpeed * kDrainPerSecond * elapsed);
    }
    closeScreen();
}

void FreeGift::closeScreen() {
    countingDown_ = false;
    transition_.close(*this, tweenParent, [this] {
        if (!isGameScreenNeedToClose) {
            if (GamePlayScript* game = gameOf(runtime()); game != nullptr) {
                game->onSkipClick();
            }
        }
    });
}

void FreeGift::closeScreenAfterVideoAd() {
    // A reward that arrives once the offer is closing or closed belongs to a
    // game that is ending or has ended: taking it would leave the next game's
    // offer unable to end its game.
    if (!countingDown_) {
        runtime().log().info("FreeGift: a reward arrived after the offer closed; ignored");
        return;
    }
    isGameScreenNeedToClose = true;
    if (GamePlayScript* game = gameOf(runtime()); game != nullptr) {
        game->onShowRewardedVideoClick();
    }
    closeScreen();
}

void FreeGift::showRewardedVideo() {
    playButtonSound(runtime());
    // The same press asked the ads for the video: when it is on screen there
    // is nothing to announce, otherwise the alert says it is on its way.
    if (!alertTween || service<AdsSdk>(*this).coversScreen()) {
        return;
    }
    alertTween->gameObject().setActive(true);
    runtime().startTween(alertTween->gameObject(), TweenProperty::AnchoredY, 500.0F, 1.0F);
    startRoutine(closeAlert());
}

Routine FreeGift::closeAlert() {
    co_await seconds(1.1);
    if (alertTween) {
        alertTween->gameObject().setActive(false);
        alertTween->gameObject().setLocalPosition(Vec3{0.0F, 0.0F, 0.0F});
    }
}

TypeInfo FreeGift::describe() {
    return Describe<FreeGift>("FreeGift")
        .field("tweenParent", &FreeGift::tweenParent)
        .required()
        .field("pBar", &FreeGift::pBar)
        .required()
        .field("speedTimer", &FreeGift::speedTimer)
        .field("fillSpeed", &FreeGift::fillSpeed)
        .field("isGameScreenNeedToClose", &FreeGift::isGameScreenNeedToClose)
        .field("alertTween", &FreeGift::alertTween)
        .required()
        .op("OpenScreen", &FreeGift::OpenScreen)
        .op("closeScreen", &FreeGift::closeScreen)
        .op("closeScreenAfterVideoAd", &FreeGift::closeScreenAfterVideoAd)
        .op("showRewardedVideo", &FreeGift::showRewardedVideo)
        .op("closeGiftScreen", &FreeGift::closeGiftScreen);
}

}  // namespace quibbix
