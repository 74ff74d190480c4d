#pragma once

#include <algorithm>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

// Draws a bar filled from the left by `fillAmount`, always kept within 0..1.
class FillImage : public Component {
public:
    Color color{};

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0F, 1.0F); }

    static TypeInfo describe();

private:
    float fillAmount_ = 1.0F;
};

}  // namespace quibbix
