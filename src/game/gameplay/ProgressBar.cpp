/*
 * Moves a slider up or down through coroutines that take one step per wait. Both entry points
 * record the goal in targetProgress and pass it on as a parameter, so a routine keeps the target
 * it was started with even if a later call changes the field. Nothing here stops an earlier
 * routine when a new one starts. The slider is looked up in awake(), and until it is found both
 * entry points do nothing.
 */
#include "game/gameplay/ProgressBar.h"

#include <cstdio>

#include "engine/GameObject.h"
#include "engine/Runtime.h"

namespace quibbix {

namespace {
std::string number(float value) {
    // As a stream prints it (six significant digits), without the streams.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}
}  // namespace

void ProgressBar::awake() {
    slider = Ref<Slider>(gameObject().getComponent<Slider>());
}

void ProgressBar::increamentProgress(float newProgress) {
    if (!slider) {
        return;
    }
    targetProgress = slider->value() + newProgress;
    startRoutine(updateProgress(targetProgress));
}

void ProgressBar::decreamentProgress(float newProgress) {
    runtime().log().trace("Decrease progress bar :: ");
    if (!slider) {
        return;
    }
    targetProgress = newProgress;
    startRoutine(decreaseProgress(targetProgress));
}

Routine ProgressBar::updateProgress(float target) {
    // Each step adds fillSpeed times one frame's time, not the length of the wait: at 0.5 and a
    // 0.02 s frame that is 0.01. The last step may overshoot the target by up to that much.
    while (slider && slider->value() < target) {
        co_await seconds(0.02);
        // The slider may have gone during the wait, so it is tested again before use.
        if (!slider) {
            co_return;
        }
        slider->setValue(slider->value() + fillSpeed * runtime().deltaTime());
    }
}

Routine ProgressBar::decreaseProgress(float target) {
    Log& log = runtime().log();
    log.trace("Decrease progress bar :: targetProgress: " + number(target) + " slider.value " +
              number(slider->value()));
    while (slider) {
        if (slider->value() <= target) {
            co_return;
        }
        log.trace("Decrease progress bar :: slider.value: " + number(slider->value()));
        co_await seconds(0.2);
        if (!slider) {
            co_return;
        }
        slider->setValue(slider->value() - fillSpeed * runtime().deltaTime());
        log.trace("Decrease progress bar :: slider.value: 1 " + number(slider->value()));
    }
}

TypeInfo ProgressBar::describe() {
    return Describe<ProgressBar>("ProgressBar")
        .field("fillSpeed", &ProgressBar::fillSpeed)
        .field("targetProgress", &ProgressBar::targetProgress)
        .op("increamentProgress", &ProgressBar::increamentProgress)
        .op("decreamentProgress", &ProgressBar::decreamentProgress);
}

}  // namespace quibbix
