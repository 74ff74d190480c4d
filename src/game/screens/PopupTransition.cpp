/*
 * Tweens a popup's panel open and shut, and hides it from a timed routine once the close delay has
 * passed. Both directions look up the backdrop through the same helper, which remembers its
 * resting alpha for the openings to fade to. An opening raises a counter; a pending close compares
 * it with the value it saw and gives up if the two differ.
 */
#include "game/screens/PopupTransition.h"

#include "engine/Runtime.h"
#include "engine/widgets/Image.h"
#include "game/audio/SoundManager.h"

namespace quibbix {

namespace {

void scaleTo(Runtime& runtime, GameObject& body, float target, float durationSeconds) {
    runtime.startTween(body, TweenProperty::ScaleX, target, durationSeconds);
    runtime.startTween(body, TweenProperty::ScaleY, target, durationSeconds);
    runtime.startTween(body, TweenProperty::ScaleZ, target, durationSeconds);
}

}  // namespace

GameObject* PopupTransition::backdrop(Component& screen) {
    GameObject* found = screen.gameObject().findChild("Backdrop");
    const Image* image = found != nullptr ? found->getComponent<Image>() : nullptr;
    if (image == nullptr) {
        return nullptr;
    }
    if (backdropAlpha_ < 0.0F) {
        backdropAlpha_ = image->color().a;
    }
    return found;
}

void PopupTransition::open(Component& screen, const Ref<GameObject>& body) {
    ++opens_;
    // The lookup has to come before the write of 0 below: the first one stores the scene's alpha,
    // which would otherwise be read back as clear.
    GameObject* dim = backdrop(screen);
    if (dim != nullptr) {
        if (!screen.gameObject().activeSelf() || !dim->activeSelf()) {
            Tweens::write(*dim, TweenProperty::ImageAlpha, 0.0F);
        }
        dim->setActive(true);
        screen.runtime().startTween(*dim, TweenProperty::ImageAlpha, backdropAlpha_, openSeconds_);
    }
    screen.gameObject().setActive(true);
    if (body) {
        scaleTo(screen.runtime(), *body, 1.0F, openSeconds_);
    }
}

void PopupTransition::close(Component& screen, const Ref<GameObject>& body, std::function<void()> hidden) {
    if (auto* sounds = screen.runtime().findFirst<SoundManager>(); sounds != nullptr) {
        sounds->Play("ButtonSound");
    }
    if (body) {
        scaleTo(screen.runtime(), *body, 0.0F, closeSeconds_);
    }
    if (GameObject* dim = backdrop(screen); dim != nullptr) {
        screen.runtime().startTween(*dim, TweenProperty::ImageAlpha, 0.0F, hideDelay_);
    }
    screen.startRoutine(closeScreen_(screen, std::move(hidden)));
}

Routine PopupTransition::closeScreen_(Component& screen, std::function<void()> hidden) {
    // Only the latest close hides: an opening since then keeps the panel up.
    const std::uint32_t ticket = opens_;
    co_await seconds(hideDelay_);
    // A close that saw 1 finds 2 after a reopening and ends here, so its callback does not run
    // either.
    if (ticket != opens_) {
        co_return;
    }
    screen.gameObject().setActive(false);
    // The default callback is empty, and calling an empty std::function throws.
    if (hidden) {
        hidden();
    }
}

}  // namespace quibbix
