#pragma once

#include <cstdint>
#include <vector>

#include "engine/Ref.h"

namespace quibbix {

class GameObject;

// ImageAlpha is the alpha of the object's Image (a popup's backdrop fading);
// on an object without one it reads 0 and writes nothing.
enum class TweenProperty { ScaleX, ScaleY, ScaleZ, AnchoredX, AnchoredY, ImageAlpha };

// The tweening library's default easing.
float easeOutQuad(float progress);

// One-axis tweens of scale, anchored position or an image's alpha. A new tween of the same
// property of the same object replaces the running one; tweens advance whether
// their object is shown or not.
class Tweens {
public:
    void start(GameObject& object, TweenProperty property, float target, float durationSeconds,
               std::uint64_t currentFrame);
    // Frame phase: tweens started in an earlier frame move on by `frameSeconds`.
    void advance(float frameSeconds, std::uint64_t currentFrame);
    std::size_t count() const { return tweens_.size(); }
    bool isRunning(const GameObject& object, TweenProperty property) const;

    static float read(const GameObject& object, TweenProperty property);
    static void write(GameObject& object, TweenProperty property, float value);

private:
    struct Tween {
        Ref<GameObject> object;
        TweenProperty property;
        float from;
        float to;
        float duration;
        float elapsed;
        std::uint64_t startFrame;
        bool finished;
    };
    std::vector<Tween> tweens_;
};

}  // namespace quibbix
