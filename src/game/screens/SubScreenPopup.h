#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "game/data/RuntimeInstance.h"

namespace quibbix {

class GamePlayScript;
class HomeScreen;
class SocialScript;
class InGamePopup;
class NetworkManager;
class ExitScript;
class PauseScreen;
class FreeGift;
class ScaleAnimation;
class SettingsScript;
class GameSelectionScript;

// The screen registry: every component reaches every screen through Instance().
// It also watches the back key, which quits at once from any screen.
class SubScreenPopup : public Component {
public:
    static Ref<SubScreenPopup>& _instance(Runtime& runtime) { return runtimeInstance<SubScreenPopup>(runtime); }

    Ref<GamePlayScript> gamePlayScreen;
    Ref<HomeScreen> homeScreen;
    Ref<SocialScript> socialScript;
    Ref<InGamePopup> inGamepopup;
    Ref<NetworkManager> networkManager;
    Ref<ExitScript> exitScript;
    Ref<PauseScreen> pauseScreen;
    Ref<FreeGift> freeGiftRef;
    Ref<ScaleAnimation> scaleTween;
    Ref<SettingsScript> settingScript;
    Ref<GameSelectionScript> gameSelectionScript;

    // Finds the registry of the loaded scenes when the stored one is gone
    // (after a reload of the main scene); empty when there is none.
    static SubScreenPopup* Instance(Runtime& runtime);

    void update() override;

    static TypeInfo describe();
};

}  // namespace quibbix
