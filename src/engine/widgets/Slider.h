/*
 * Keeps a slider's range, value and colours. The range and the track colour have no setters here
 * and are filled through describe().
 */
#pragma once

#include <algorithm>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

class Slider : public Component {
public:
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    bool interactable() const { return interactable_; }
    void setInteractable(bool interactable) { looksField(interactable_, interactable); }
    // The part up to the value.
    const Color& color() const { return color_; }
    void setColor(const Color& color) { looksField(color_, color); }
    const Color& trackColor() const { return trackColor_; }

    float value() const { return value_; }
    // Clamped to the present range: with 0..1, a 1.5 becomes 1. std::clamp requires that minValue_
    // is not above maxValue_.
    void setValue(float value) { looksField(value_, std::clamp(value, minValue_, maxValue_)); }

    static TypeInfo describe();

private:
    float minValue_ = 0.0F;
    float maxValue_ = 1.0F;
    bool interactable_ = true;
    Color color_{};
    Color trackColor_{0.0F, 0.0F, 0.0F, 0.35F};
    float value_ = 0.0F;
};

}  // namespace quibbix
