#include "game/screens/HomeScreen.h"

namespace quibbix {

void HomeScreen::resetButtonsTween() {}

TypeInfo HomeScreen::describe() {
    return Describe<HomeScreen>("HomeScreen").op("resetButtonsTween", &HomeScreen::resetButtonsTween);
}

}  // namespace quibbix
