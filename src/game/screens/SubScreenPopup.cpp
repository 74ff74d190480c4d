/*
 * Hands out a shared registry of the screens, searching for it again whenever the stored reference
 * is empty, and polls the escape key in update() to quit. Instance() and the reflected static
 * field use the same `_instance` slot, so reflection sees what Instance() last stored.
 */
#include "game/screens/SubScreenPopup.h"

#include "engine/Runtime.h"
#include "game/audio/SettingsScript.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/online/NetworkManager.h"
#include "game/online/SocialScript.h"
#include "game/screens/ExitScript.h"
#include "game/screens/FreeGift.h"
#include "game/screens/GameSelectionScript.h"
#include "game/screens/HomeScreen.h"
#include "game/screens/InGamePopup.h"
#include "game/screens/PauseScreen.h"
#include "game/screens/ScaleAnimation.h"

namespace quibbix {

SubScreenPopup* SubScreenPopup::Instance(Runtime& runtime) {
    Ref<SubScreenPopup>& stored = _instance(runtime);
    // An empty search result is stored too, so while no registry is loaded each call searches
    // again, and the first call after one appears keeps it. Callers must be ready for null.
    if (!stored) {
        stored = Ref<SubScreenPopup>(runtime.findFirst<SubScreenPopup>());
    }
    return stored.get();
}

void SubScreenPopup::update() {
    // Held, or pressed and already released since the last frame: a key held
    // since an earlier frame quits too.
    if (runtime().isKeyHeld("escape") || runtime().wasKeyPressed("escape")) {
        runtime().quit();
    }
}

TypeInfo SubScreenPopup::describe() {
    // Each screen reference is marked required on its own, right after the field it applies to.
    return Describe<SubScreenPopup>("SubScreenPopup")
        .staticField("_instance", &SubScreenPopup::_instance)
        .field("gamePlayScreen", &SubScreenPopup::gamePlayScreen)
        .required()
        .field("homeScreen", &SubScreenPopup::homeScreen)
        .required()
        .field("socialScript", &SubScreenPopup::socialScript)
        .required()
        .field("inGamepopup", &SubScreenPopup::inGamepopup)
        .required()
        .field("networkManager", &SubScreenPopup::networkManager)
        .required()
        .field("exitScript", &SubScreenPopup::exitScript)
        .required()
        .field("pauseScreen", &SubScreenPopup::pauseScreen)
        .required()
        .field("freeGiftRef", &SubScreenPopup::freeGiftRef)
        .required()
        .field("scaleTween", &SubScreenPopup::scaleTween)
        .required()
        .field("settingScript", &SubScreenPopup::settingScript)
        .required()
        .field("gameSelectionScript", &SubScreenPopup::gameSelectionScript)
        .required();
}

}  // namespace quibbix
