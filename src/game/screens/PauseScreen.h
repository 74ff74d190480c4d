#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

// The pause popup. For now it only shows its panel when opened.
class PauseScreen : public Component {
public:
    void OpenScreen();

    static TypeInfo describe();
};

}  // namespace quibbix
