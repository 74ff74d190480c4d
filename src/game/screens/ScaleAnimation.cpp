/*
 * Scales an object between two sizes along a curve, once, in a loop or back and forth. Play starts
 * a routine that calls step() once per frame; step() advances the progress by the frame time and
 * writes the scale, and the routine decides when a leg ends and which one follows.
 */
#include "game/screens/ScaleAnimation.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Runtime.h"

namespace quibbix {

void ScaleAnimation::start() {
    enabled = false;
    gameObject().setLocalScale(from);
}

void ScaleAnimation::Play() {
    enabled = true;
    startRoutine(animate());
}

void ScaleAnimation::ResetToBeginning() {
    gameObject().setLocalScale(from);
    enabled = false;
}

// Progress is the caller's variable and is advanced here: with a duration of 0.5 the rate is 2, so
// a frame of 0.1 seconds adds 0.2. A factor of 0.25 on a leg from 1 to 2 gives a scale of 1.25.
void ScaleAnimation::step(float& progress, float rate, const Vec3& legStart, const Vec3& legEnd) {
    progress += rate * runtime().deltaTime();
    // The curve may overshoot; the scale never leaves the leg.
    const float factor = std::clamp(animationCurve.evaluate(progress), 0.0F, 1.0F);
    gameObject().setLocalScale(Vec3{legStart.x + (legEnd.x - legStart.x) * factor,
                                    legStart.y + (legEnd.y - legStart.y) * factor,
                                    legStart.z + (legEnd.z - legStart.z) * factor});
}

Routine ScaleAnimation::animate() {
    float progress = 0.0F;
    // The duration must be above zero, since it is the divisor.
    const float rate = 1.0F / duration;
    switch (wrapMode) {
    case kOnce:
        step(progress, rate, from, to);
        while (true) {
            co_await nextFrame();
            if (progress >= 1.0F) {
                break;
            }
            step(progress, rate, from, to);
        }
        // Here playReverse means a jump back to the starting scale, not a backward run. It comes a
        // frame after the last step, so the end scale stands until then.
        if (playReverse) {
            ResetToBeginning();
        }
        break;
    case kLoop:
        step(progress, rate, from, to);
        while (true) {
            co_await nextFrame();
            // Progress is a sum of float steps, so one ending just short, at 0.9995 say, counts as
            // complete. Any excess is dropped, and the new round steps in this same frame.
            if (progress > 0.999F) {
                progress = 0.0F;
            }
            step(progress, rate, from, to);
        }
    case kPingPong: {
        Vec3 legStart = from;
        Vec3 legEnd = to;
        std::int32_t direction = 1;
        step(progress, rate, legStart, legEnd);
        while (true) {
            co_await nextFrame();
            if (progress > 0.999F) {
                direction = -direction;
                progress = 0.0F;
                // Each finished leg flips the direction: the first runs from "from" to "to", the
                // second back again, the third like the first.
                legStart = direction < 0 ? to : from;
                legEnd = direction < 0 ? from : to;
            }
            step(progress, rate, legStart, legEnd);
        }
    }
    default:
        break;
    }
}

TypeInfo ScaleAnimation::describe() {
    return Describe<ScaleAnimation>("ScaleAnimation")
        .field("animationCurve", &ScaleAnimation::animationCurve)
        .field("wrapMode", &ScaleAnimation::wrapMode)
        .field("from", &ScaleAnimation::from)
        .field("to", &ScaleAnimation::to)
        .field("duration", &ScaleAnimation::duration)
        .field("playReverse", &ScaleAnimation::playReverse)
        .field("enabled", &ScaleAnimation::enabled)
        .op("Play", &ScaleAnimation::Play)
        .op("ResetToBeginning", &ScaleAnimation::ResetToBeginning);
}

}  // namespace quibbix
