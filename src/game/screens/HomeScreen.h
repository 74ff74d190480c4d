#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

// The home screen. For now only the hand-back after a game, which the home
// screen's result display will fill in.
class HomeScreen : public Component {
public:
    void resetButtonsTween();

    static TypeInfo describe();
};

}  // namespace quibbix
