#include "game/screens/PopupTransition.h"

#include "engine/Runtime.h"
#include "game/audio/SoundManager.h"

namespace quibbix {

namespace {

void scaleTo(Runtime& runtime, GameObject& body, float target, float durationSeconds) {
    runtime.startTween(body, TweenProperty::ScaleX, target, durationSeconds);
    runtime.startTween(body, TweenProperty::ScaleY, target, durationSeconds);
    runtime.startTween(body, TweenProperty::ScaleZ, target, durationSeconds);
}

}  // namespace

void PopupTransition::open(Component& screen, const Ref<GameObject>& body) {
    ++opens_;
    screen.gameObject().setActive(true);
    if (body) {
        scaleTo(screen.runtime(), *body, 1.0F, openSeconds_);
    }
}

void PopupTransition::close(Component& screen, const Ref<GameObject>& body) {
    if (auto* sounds = screen.runtime().findFirst<SoundManager>(); sounds != nullptr) {
        sounds->Play("ButtonSound");
    }
    if (body) {
        scaleTo(screen.runtime(), *body, 0.0F, closeSeconds_);
    }
}

bool PopupTransition::hide(Component& screen, std::uint32_t ticket) const {
    if (ticket != opens_) {
        return false;
    }
    screen.gameObject().setActive(false);
    return true;
}

}  // namespace quibbix
