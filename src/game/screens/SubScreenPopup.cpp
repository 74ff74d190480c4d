#include "game/screens/SubScreenPopup.h"

#include "engine/Runtime.h"
#include "game/gameplay/GamePlayScript.h"
#include "game/screens/FreeGift.h"
#include "game/screens/HomeScreen.h"
#include "game/screens/PauseScreen.h"

namespace quibbix {

SubScreenPopup* SubScreenPopup::Instance(Runtime& runtime) {
    Ref<SubScreenPopup>& stored = _instance(runtime);
    if (!stored) {
        stored = Ref<SubScreenPopup>(runtime.findFirst<SubScreenPopup>());
    }
    return stored.get();
}

TypeInfo SubScreenPopup::describe() {
    return Describe<SubScreenPopup>("SubScreenPopup")
        .staticField("_instance", &SubScreenPopup::_instance)
        .field("gamePlayScreen", &SubScreenPopup::gamePlayScreen)
        .field("homeScreen", &SubScreenPopup::homeScreen)
        .field("pauseScreen", &SubScreenPopup::pauseScreen)
        .field("freeGiftRef", &SubScreenPopup::freeGiftRef);
}

}  // namespace quibbix
