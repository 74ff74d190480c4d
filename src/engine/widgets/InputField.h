#pragma once

#include <cstdint>
#include <string>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

class InputField : public Component {
public:
    std::string text;
    std::int32_t characterLimit = 0;  // 0: no limit
    bool interactable = true;
    Color color{};  // of the text
    float fontSize = 48.0F;

    static TypeInfo describe();
};

}  // namespace quibbix
