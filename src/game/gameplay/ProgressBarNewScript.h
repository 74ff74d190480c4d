#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "engine/widgets/FillImage.h"

namespace quibbix {

// Moves a fill image towards a value, one step per frame.
class ProgressBarNewScript : public Component {
public:
    Ref<FillImage> ForgroundImage;

    void updateFillAmount(float targetValue);

    static TypeInfo describe();

private:
    Routine fillProgressBar(float targetValue);

    float fillSpeed = 1.0F;
};

}  // namespace quibbix
