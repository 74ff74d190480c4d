#include "game/screens/PauseScreen.h"

#include "engine/GameObject.h"

namespace quibbix {

void PauseScreen::OpenScreen() {
    gameObject().setActive(true);
}

TypeInfo PauseScreen::describe() {
    return Describe<PauseScreen>("PauseScreen").op("OpenScreen", &PauseScreen::OpenScreen);
}

}  // namespace quibbix
