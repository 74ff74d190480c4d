#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace quibbix {

// The open and close animation every popup shares: the body grows from its
// current scale to 1, shrinks to 0 on close, and the panel is hidden a little
// before the shrink ends. The panel's "Backdrop" child, outside the body,
// never scales: it fades in with the opening and out by the time the panel
// hides. Each popup keeps one with its own three numbers and calls it from its
// OpenScreen, closeScreen and closeScreen_.
class PopupTransition {
public:
    constexpr PopupTransition(float openSeconds, float closeSeconds, float hideDelay)
        : openSeconds_(openSeconds), closeSeconds_(closeSeconds), hideDelay_(hideDelay) {}

    float openSeconds() const { return openSeconds_; }
    float closeSeconds() const { return closeSeconds_; }
    float hideDelay() const { return hideDelay_; }

    // Shows the screen's panel and its backdrop, fades the backdrop in from
    // clear (from where it is when the panel was still closing) and grows the
    // body on all three axes. A close
    // still pending will no longer hide the panel: a player who opens a screen
    // again expects it to stay open.
    void open(Component& screen, const Ref<GameObject>& body);
    // Plays the button sound, shrinks the body and fades the backdrop out over
    // the hide delay; the caller then starts its
    // closeScreen_, which begins with hideWait().
    void close(Component& screen, const Ref<GameObject>& body);

    // The ticket of the close being started; hide() honours only the latest.
    std::uint32_t closeTicket() const { return opens_; }
    // Hides the panel unless the screen was opened again since the ticket was
    // taken; true when it hid it.
    bool hide(Component& screen, std::uint32_t ticket) const;

private:
    GameObject* backdrop(Component& screen);

    float openSeconds_;
    float closeSeconds_;
    float hideDelay_;
    std::uint32_t opens_ = 0;
    // The backdrop's alpha as the scene gives it, read at the first opening.
    float backdropAlpha_ = -1.0F;
};

}  // namespace quibbix
