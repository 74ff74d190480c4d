#pragma once

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

class Image : public Component {
public:
    Color color{};
    float cornerRadius = 0.0F;
    // Takes a tap so that nothing behind it is pressed (a popup's backdrop).
    bool blocksPresses = false;

    static TypeInfo describe();
};

}  // namespace quibbix
