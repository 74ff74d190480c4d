#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Curve.h"
#include "engine/Reflection.h"
#include "engine/Vec.h"

namespace quibbix {

// Animates its object's local scale from `from` to `to` along a curve: once,
// in a loop, or back and forth.
class ScaleAnimation : public Component {
public:
    // Wrap-mode codes; 0 (default) and 8 (clamp forever) play nothing.
    static constexpr std::int32_t kOnce = 1;
    static constexpr std::int32_t kLoop = 2;
    static constexpr std::int32_t kPingPong = 4;

    Curve animationCurve;
    std::int32_t wrapMode = kOnce;
    Vec3 from{1.0F, 1.0F, 1.0F};
    Vec3 to{1.0F, 1.0F, 1.0F};
    float duration = 1.0F;
    bool playReverse = false;
    // The component's own enabled flag: set by Play, cleared by
    // ResetToBeginning; it does not stop a running animation.
    bool enabled = true;

    void start() override;

    void Play();
    void ResetToBeginning();

    static TypeInfo describe();

private:
    Routine animate();
    // Advances one run's progress by a frame and sets the scale between the leg's ends.
    void step(float& progress, float rate, const Vec3& legStart, const Vec3& legEnd);
};

}  // namespace quibbix
