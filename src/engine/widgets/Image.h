#pragma once

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

class Image : public Component {
public:
    Color color{};
    float cornerRadius = 0.0F;

    static TypeInfo describe();
};

}  // namespace quibbix
