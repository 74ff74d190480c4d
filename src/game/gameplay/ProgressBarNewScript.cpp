/*
 * Moves a fill image to a requested value in a routine that picks its direction once, from the
 * fill it finds after a short wait. Each step is fillSpeed times the frame time, so the pace
 * doesn't depend on the frame rate.
 */
#include "game/gameplay/ProgressBarNewScript.h"

#include "engine/Runtime.h"

namespace quibbix {

void ProgressBarNewScript::updateFillAmount(float targetValue) {
    startRoutine(fillProgressBar(targetValue));
}

Routine ProgressBarNewScript::fillProgressBar(float targetValue) {
    co_await seconds(0.1);
    if (!ForgroundImage) {
        co_return;
    }
    // A target of exactly 0 or 1 is never passed, since the fill stays within
    // 0..1: the routine then steps on until the component's routines end.
    if (ForgroundImage->fillAmount() > targetValue) {
        // Equality keeps the loop going, so it ends only after the fill has passed the target:
        // going from 0.8 to 0.5, it stops at the first value below 0.5.
        while (ForgroundImage && ForgroundImage->fillAmount() >= targetValue) {
            co_await seconds(0.0001);
            if (ForgroundImage) {
                ForgroundImage->setFillAmount(ForgroundImage->fillAmount() - fillSpeed * runtime().deltaTime());
            }
        }
    } else {
        while (ForgroundImage && ForgroundImage->fillAmount() <= targetValue) {
            co_await seconds(0.0001);
            if (ForgroundImage) {
                ForgroundImage->setFillAmount(ForgroundImage->fillAmount() + fillSpeed * runtime().deltaTime());
            }
        }
    }
}

TypeInfo ProgressBarNewScript::describe() {
    return Describe<ProgressBarNewScript>("ProgressBarNewScript")
        .field("ForgroundImage", &ProgressBarNewScript::ForgroundImage)
        .op("updateFillAmount", &ProgressBarNewScript::updateFillAmount);
}

}  // namespace quibbix
