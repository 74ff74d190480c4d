#include "engine/Tweens.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/widgets/Image.h"

namespace quibbix {

float easeOutQuad(float progress) {
    return -progress * (progress - 2.0F);
}

namespace {

// Where each property lives on an object: a vector member and one of its axes.
struct Axis {
    Vec3 GameObject::*vector;
    float Vec3::*component;
};

Axis axisOf(TweenProperty property) {
    switch (property) {
    case TweenProperty::ScaleX:
        return {&GameObject::localScale, &Vec3::x};
    case TweenProperty::ScaleY:
        return {&GameObject::localScale, &Vec3::y};
    case TweenProperty::ScaleZ:
        return {&GameObject::localScale, &Vec3::z};
    case TweenProperty::AnchoredX:
        return {&GameObject::localPosition, &Vec3::x};
    case TweenProperty::AnchoredY:
    case TweenProperty::ImageAlpha:  // not an axis: read and written apart
        return {&GameObject::localPosition, &Vec3::y};
    }
    return {&GameObject::localPosition, &Vec3::y};  // not reached: every property is listed
}

}  // namespace

float Tweens::read(const GameObject& object, TweenProperty property) {
    if (property == TweenProperty::ImageAlpha) {
        const Image* image = object.getComponent<Image>();
        return image != nullptr ? image->color.a : 0.0F;
    }
    const Axis axis = axisOf(property);
    return (object.*axis.vector).*axis.component;
}

void Tweens::write(GameObject& object, TweenProperty property, float value) {
    if (property == TweenProperty::ImageAlpha) {
        if (Image* image = object.getComponent<Image>(); image != nullptr) {
            image->color.a = value;
        }
        return;
    }
    const Axis axis = axisOf(property);
    (object.*axis.vector).*axis.component = value;
}

void Tweens::start(GameObject& object, TweenProperty property, float target, float durationSeconds,
                   std::uint64_t currentFrame) {
    Tween tween{Ref<GameObject>(&object), property, read(object, property), target,
                durationSeconds,          0.0F,     currentFrame,           false};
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
            float progress = tween.duration > 0.0F ? std::min(1.0F, tween.elapsed / tween.duration) : 1.0F;
            float value = progress >= 1.0F ? tween.to : tween.from + (tween.to - tween.from) * easeOutQuad(progress);
            write(*object, tween.property, value);
            tween.finished = progress >= 1.0F;
        }
        anyFinished = anyFinished || tween.finished;
    }
    if (anyFinished) {
        std::erase_if(tweens_, [](const Tween& tween) { return tween.finished; });
    }
}

bool Tweens::isRunning(const GameObject& object, TweenProperty property) const {
    return std::any_of(tweens_.begin(), tweens_.end(), [&](const Tween& tween) {
        return !tween.finished && tween.object.get() == &object && tween.property == property;
    });
}

}  // namespace quibbix
