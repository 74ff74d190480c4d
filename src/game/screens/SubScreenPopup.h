#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "game/data/RuntimeInstance.h"

namespace quibbix {

class GamePlayScript;
class HomeScreen;
class PauseScreen;
class FreeGift;

// The screen registry: every component reaches every screen through Instance().
class SubScreenPopup : public Component {
public:
    static Ref<SubScreenPopup>& _instance(Runtime& runtime) { return runtimeInstance<SubScreenPopup>(runtime); }

    Ref<GamePlayScript> gamePlayScreen;
    Ref<HomeScreen> homeScreen;
    Ref<PauseScreen> pauseScreen;
    Ref<FreeGift> freeGiftRef;

    // Finds the registry of the loaded scenes when the stored one is gone
    // (after a reload of the main scene); empty when there is none.
    static SubScreenPopup* Instance(Runtime& runtime);

    static TypeInfo describe();
};

}  // namespace quibbix
