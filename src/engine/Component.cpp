#include "engine/Component.h"

#include "engine/GameObject.h"
#include "engine/JsonInput.h"
#include "engine/Runtime.h"

namespace quibbix {

Component::Component() : anchor_(std::make_shared<Anchor>()) {
    anchor_->component = this;
}

Component::~Component() {
    anchor_->component = nullptr;
}

Runtime& Component::runtime() const {
    return object_->runtime();
}

bool Component::isActiveAndEnabled() const {
    return !destroyed_ && object_ != nullptr && object_->live_ && object_->activeInHierarchy();
}

void Component::notePlacementChanged() {
    if (object_ != nullptr) {
        object_->notePlacementChanged();
    }
}

void Component::noteLooksChanged() {
    if (object_ != nullptr) {
        object_->noteLooksChanged();
    }
}

void Component::create() {
    created_ = true;
    awake();
}

void Component::enable() {
    const bool first = !enabledOnce_;
    enabledOnce_ = true;
    enabled_ = true;
    if (!started_) {
        runtime().noteStartPending();
    }
    onEnable();
    // One that comes after the last focus notification (a reloaded scene, a
    // panel first shown later) still learns whether the app has the focus.
    if (const auto focus = runtime().focus(); first && focus && enabled_ && !destroyed_) {
        onApplicationFocus(*focus);
    }
}

void Component::disable() {
    runtime().routines().stopAll(*this);
    if (enabled_) {
        enabled_ = false;
        onDisable();
    }
}

bool Component::markDestroyed() {
    if (destroyed_) {
        return false;
    }
    destroyed_ = true;
    anchor_->component = nullptr;
    runtime().routines().stopAll(*this);
    return true;
}

void Component::startRoutine(Routine routine) {
    if (destroyed_) {
        return;
    }
    // Hiding is what stops routines, so none may start on a hidden object.
    if (!isActiveAndEnabled()) {
        runtime().log().error("cannot start a routine on the hidden object " + printableName(object_->path(), 400));
        return;
    }
    runtime().routines().start(*this, std::move(routine));
}

void Component::stopAllRoutines() {
    runtime().routines().stopAll(*this);
}

}  // namespace quibbix
