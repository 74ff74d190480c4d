#pragma once

#include <cstdint>
#include <string>

#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

class InputField : public Component {
public:
    std::string text;
    std::int32_t characterLimit = 0;  // 0: no limit
    bool interactable = true;

    static TypeInfo describe();
};

}  // namespace quibbix
