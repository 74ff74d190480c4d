#pragma once

#include <algorithm>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

class Slider : public Component {
public:
    float minValue = 0.0F;
    float maxValue = 1.0F;
    bool interactable = true;
    Color color{};  // the part up to the value
    Color trackColor{0.0F, 0.0F, 0.0F, 0.35F};

    float value() const { return value_; }
    void setValue(float value) { value_ = std::clamp(value, minValue, maxValue); }

    static TypeInfo describe();

private:
    float value_ = 0.0F;
};

}  // namespace quibbix
