#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "engine/widgets/Widgets.h"
#include "game/screens/PopupTransition.h"

namespace quibbix {

// The second-chance offer after a game above 10 points: a draining bar, then
// the game ends unless a rewarded video was watched meanwhile.
class FreeGift : public Component {
public:
    Ref<GameObject> tweenParent;
    Ref<FillImage> pBar;
    float speedTimer = 0.025F;
    float fillSpeed = 0.5F;
    bool isGameScreenNeedToClose = false;
    Ref<RectTransform> alertTween;

    void OpenScreen();
    void closeScreen();
    void closeScreenAfterVideoAd();
    void showRewardedVideo();
    void closeGiftScreen() {}
    void onDisable() override { countingDown_ = false; }

    // From the open until a close: only then can a reward continue the game.
    bool isCountingDown() const { return countingDown_; }

    // The share of the bar one second of countdown drains, per unit of
    // fillSpeed: the default empties it in 4 s at any frame rate.
    static constexpr float kDrainPerSecond = 0.5F;

    static TypeInfo describe();

private:
    Routine timerStart();
    Routine closeAlert();

    PopupTransition transition_{0.5F, 0.5F, 0.4F};
    bool countingDown_ = false;
};

}  // namespace quibbix
