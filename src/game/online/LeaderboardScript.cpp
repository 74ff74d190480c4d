/*
 * Opens the leaderboard for a signed-in player and otherwise slides an alert in on the home
 * screen, with the button disabled until the alert is gone. It also reports scores to the games
 * service. One instance survives scene loads, so a newly loaded copy first passes its scene's
 * button to the survivor. Objects of the home screen are looked up at each use instead of being
 * stored here.
 */
#include "game/online/LeaderboardScript.h"

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/widgets/Widgets.h"
#include "game/PlatformAccess.h"
#include "game/SceneEdits.h"
#include "game/audio/SoundManager.h"
#include "game/data/SingleInstance.h"
#include "game/online/GPGSIds.h"
#include "game/online/GoogleLoginHelper.h"
#include "game/screens/HomeScreen.h"
#include "game/screens/SubScreenPopup.h"
#include "services/GamesService.h"

namespace quibbix {

namespace {

constexpr float kAlertY = 300.0F;
// Serves both as the length of the slide and as the wait before the reset, so the alert is cleared
// just as the slide ends.
constexpr float kAlertSeconds = 1.5F;

// Null when there is no registry or it has no home screen; callers then skip the alert.
HomeScreen* homeScreenOf(Runtime& runtime) {
    auto* registry = SubScreenPopup::Instance(runtime);
    return registry != nullptr ? registry->homeScreen.get() : nullptr;
}

}  // namespace

void LeaderboardScript::awake() {
    Ref<LeaderboardScript>& kept = instance(runtime());
    // The handover must come before the single-instance rule, which removes this copy in favour of
    // the survivor. For the first instance there is no survivor and only the rule applies.
    if (LeaderboardScript* survivor = kept.get(); survivor != nullptr && survivor != this) {
        handOverTo(*survivor);
    }
    applySingleInstanceRule(*this, kept, Survival::SurvivesLoads);
}

void LeaderboardScript::handOverTo(LeaderboardScript& survivor) {
    // After a reload the survivor's button went with the old scene, and this
    // scene's button is bound to this copy, which is about to go: both now
    // lead to the survivor.
    Button* button = lbButton.get();
    if (button == nullptr) {
        return;
    }
    // A second copy in the same scene leaves the survivor's own button alone.
    if (!survivor.lbButton) {
        survivor.lbButton = Ref<Button>(button);
    }
    // Only bindings aimed at this copy's object are redirected; those with other targets stay as
    // they are.
    for (ButtonBinding& binding : button->onClick) {
        if (binding.target.get() == &gameObject()) {
            binding.target = Ref<GameObject>(&survivor.gameObject());
        }
    }
}

void LeaderboardScript::openLeaderboard() {
    if (SoundManager* sounds = SoundManager::instance(runtime()).get(); sounds != nullptr) {
        sounds->Play("ButtonSound");
    }
    GoogleLoginHelper* login = GoogleLoginHelper::instance(runtime()).get();
    // A missing login helper counts as signed out and leads to the alert.
    if (login != nullptr && login->googleLoginStatus == GoogleLoginStatus::LOGEDIN) {
        service<GamesService>(*this).showLeaderboard();
        return;
    }
    if (HomeScreen* home = homeScreenOf(runtime()); home != nullptr) {
        show(home->alertLabel, true);
        if (home->alertTween) {
            runtime().startTween(home->alertTween->gameObject(), TweenProperty::AnchoredY, kAlertY, kAlertSeconds);
        }
    }
    // Blocks further presses while the alert shows: each would start another slide and another
    // reset routine. alertTween() enables the button again.
    if (lbButton) {
        lbButton->setInteractable(false);
    }
    startRoutine(alertTween());
}

Routine LeaderboardScript::alertTween() {
    co_await seconds(kAlertSeconds);
    // Fetched again after the wait, since the scene may have changed meanwhile and a pointer taken
    // earlier could be stale.
    if (HomeScreen* home = homeScreenOf(runtime()); home != nullptr && home->alertLabel) {
        // The slide ends in this very frame, after the routines: it is
        // replaced by a standstill, or its last step would undo the reset.
        if (home->alertTween) {
            runtime().startTween(home->alertTween->gameObject(), TweenProperty::AnchoredY, 0.0F, 0.0F);
        }
        home->alertLabel->setActive(false);
        home->alertLabel->setLocalPosition(Vec3{0.0F, 0.0F, 0.0F});
    }
    // Stands outside the home screen test, so the button becomes usable again even if that screen
    // has gone.
    if (lbButton) {
        lbButton->setInteractable(true);
    }
}

void LeaderboardScript::UpdateLeaderboard(std::int32_t currentScore) {
    score = currentScore;
    // Counts reports sent, whether or not the service accepts them.
    ++submissions;
    service<GamesService>(*this).reportScore(
        static_cast<std::int64_t>(currentScore), GPGSIds::leaderboard_high_score(runtime()),
        [self = Ref<LeaderboardScript>(this)](bool accepted) {
            // The trace reads the score field when the result arrives: if 5 and then 8 are
            // reported before either result, both traces say 8.
            if (LeaderboardScript* script = self.get(); script != nullptr && accepted) {
                script->runtime().log().trace("Score Updated score " + std::to_string(script->score));
            }
        });
}

TypeInfo LeaderboardScript::describe() {
    return Describe<LeaderboardScript>("LeaderboardScript")
        .staticField("instance", &LeaderboardScript::instance)
        .field("lbButton", &LeaderboardScript::lbButton)
        .field("score", &LeaderboardScript::score)
        .field("submissions", &LeaderboardScript::submissions)
        .op("openLeaderboard", &LeaderboardScript::openLeaderboard)
        .op("UpdateLeaderboard", &LeaderboardScript::UpdateLeaderboard);
}

}  // namespace quibbix
