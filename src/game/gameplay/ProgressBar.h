#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "engine/widgets/Slider.h"

namespace quibbix {

// Moves the slider on its own object towards a value, one step per wait.
class ProgressBar : public Component {
public:
    float fillSpeed = 0.5F;

    void awake() override;
    // Relative: the target is the current value plus `newProgress`.
    void increamentProgress(float newProgress);
    // Absolute: `newProgress` is the target itself.
    void decreamentProgress(float newProgress);

    static TypeInfo describe();

private:
    Routine updateProgress(float target);
    Routine decreaseProgress(float target);

    Ref<Slider> slider;
    float targetProgress = 0.0F;
};

}  // namespace quibbix
