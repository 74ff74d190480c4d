#include "game/screens/FreeGift.h"

#include "engine/GameObject.h"

namespace quibbix {

void FreeGift::OpenScreen() {
    gameObject().setActive(true);
}

TypeInfo FreeGift::describe() {
    return Describe<FreeGift>("FreeGift")
        .field("isGameScreenNeedToClose", &FreeGift::isGameScreenNeedToClose)
        .op("OpenScreen", &FreeGift::OpenScreen);
}

}  // namespace quibbix
