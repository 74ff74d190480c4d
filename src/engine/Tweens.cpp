/*
 * Animates single float values of game objects towards a target over time. start() takes the
 * present value through read() and keeps a record in tweens_; advance() works out the eased value,
 * hands it to write(), and drops the records that are done. Objects are held by Ref, so a tween
 * whose object is gone simply ends.
 */
#include "engine/Tweens.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Layout.h"
#include "engine/widgets/Image.h"

namespace quibbix {

// Fast at first, slowing towards the end: 0 gives 0, 0.5 gives 0.75 and 1 gives 1. Past 1 the
// curve would fall again, so advance() caps the progress before calling it.
float easeOutQuad(float progress) {
    return -progress * (progress - 2.0F);
}

float Tweens::read(const GameObject& object, TweenProperty property) {
    switch (property) {
    case TweenProperty::ScaleX:
        return object.localScale().x;
    case TweenProperty::ScaleY:
        return object.localScale().y;
    case TweenProperty::ScaleZ:
        return object.localScale().z;
    case TweenProperty::AnchoredX:
        return object.localPosition().x;
    case TweenProperty::AnchoredY:
        return object.localPosition().y;
    case TweenProperty::ImageAlpha:
        break;
    }
    const Image* image = object.getComponent<Image>();
    return image != nullptr ? image->color().a : 0.0F;
}

// Through the setters, so that the layout learns what moved; only the one
// that moved, as a popup's three scales and its backdrop's alpha run every frame.
void Tweens::write(GameObject& object, TweenProperty property, float value) {
    switch (property) {
    case TweenProperty::ScaleX:
    case TweenProperty::ScaleY:
    case TweenProperty::ScaleZ: {
        Vec3 scale = object.localScale();
        (property == TweenProperty::ScaleX ? scale.x : property == TweenProperty::ScaleY ? scale.y : scale.z) = value;
        object.setLocalScale(scale);
        return;
    }
    case TweenProperty::AnchoredX:
    case TweenProperty::AnchoredY: {
        Vec3 position = object.localPosition();
        (property == TweenProperty::AnchoredX ? position.x : position.y) = value;
        object.setLocalPosition(position);
        return;
    }
    case TweenProperty::ImageAlpha:
        break;
    }
    for (const auto& component : object.components()) {
        if (Image* image = exactly<Image>(*component); image != nullptr) {
            // The colour is copied and set whole, so red, green and blue stay as they were.
            Color color = image->color();
            color.a = value;
            image->setColor(color);
            return;
        }
    }
}

void Tweens::start(GameObject& object, TweenProperty property, float target, float durationSeconds,
                   std::uint64_t currentFrame) {
    // The start value is read now, so a tween that replaces one halfway goes on from there without
    // a jump.
    Tween tween{Ref<GameObject>(&object), property, read(object, property), target,
                durationSeconds,          0.0F,     currentFrame,           false};
    // Overwriting in place leaves one unfinished record per object and property, so two tweens
    // cannot pull the same value apart.
    for (auto& running : tweens_) {
        if (!running.finished && running.object.get() == &object && running.property == property) {
            running = tween;
            return;
        }
    }
    tweens_.push_back(tween);
}

void Tweens::advance(float frameSeconds, std::uint64_t currentFrame) {
    bool anyFinished = false;
    for (auto& tween : tweens_) {
        GameObject* object = tween.object.get();
        if (object == nullptr) {
            tween.finished = true;
        } else if (tween.startFrame < currentFrame) {
            tween.elapsed += frameSeconds;
            // A duration of zero or less counts as complete, which avoids the division. After 0.1
            // of 0.4 seconds the progress is 0.25, eased to 0.4375.
            float progress = tween.duration > 0.0F ? std::min(1.0F, tween.elapsed / tween.duration) : 1.0F;
            // The last step writes the target itself, so rounding cannot leave the value slightly
            // off.
            float value = progress >= 1.0F ? tween.to : tween.from + (tween.to - tween.from) * easeOutQuad(progress);
            write(*object, tween.property, value);
            tween.finished = progress >= 1.0F;
        }
        anyFinished = anyFinished || tween.finished;
    }
    if (anyFinished) {
        // Removed only after the loop, as erasing inside it would invalidate the iteration.
        std::erase_if(tweens_, [](const Tween& tween) { return tween.finished; });
    }
}

bool Tweens::isRunning(const GameObject& object, TweenProperty property) const {
    return std::any_of(tweens_.begin(), tweens_.end(), [&](const Tween& tween) {
        return !tween.finished && tween.object.get() == &object && tween.property == property;
    });
}

}  // namespace quibbix
