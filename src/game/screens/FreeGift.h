#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

// The second-chance offer. For now it only shows its panel when opened and
// carries the flag that the end of a game sets.
class FreeGift : public Component {
public:
    bool isGameScreenNeedToClose = false;

    void OpenScreen();

    static TypeInfo describe();
};

}  // namespace quibbix
