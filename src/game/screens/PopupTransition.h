#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace quibbix {

// The open and close animation every popup shares: the body grows from its
// current scale to 1, shrinks to 0 on close, and the panel is hidden a little
// before the shrink ends. Each popup keeps one with its own three numbers and
// calls it from its OpenScreen, closeScreen and closeScreen_.
class PopupTransition {
public:
    constexpr PopupTransition(float openSeconds, float closeSeconds, float hideDelay)
        : openSeconds_(openSeconds), closeSeconds_(closeSeconds), hideDelay_(hideDelay) {}

    float openSeconds() const { return openSeconds_; }
    float closeSeconds() const { return closeSeconds_; }
    float hideDelay() const { return hideDelay_; }

    // Shows the screen's panel and grows the body on all three axes. A close
    // still pending will no longer hide the panel: a player who opens a screen
    // again expects it to stay open.
    void open(Component& screen, const Ref<GameObject>& body);
    // Plays the button sound and shrinks the body; the caller then starts its
    // closeScreen_, which begins with hideWait().
    void close(Component& screen, const Ref<GameObject>& body);

    // The ticket of the close being started; hide() honours only the latest.
    std::uint32_t closeTicket() const { return opens_; }
    // Hides the panel unless the screen was opened again since the ticket was
    // taken; true when it hid it.
    bool hide(Component& screen, std::uint32_t ticket) const;

private:
    float openSeconds_;
    float closeSeconds_;
    float hideDelay_;
    std::uint32_t opens_ = 0;
};

}  // namespace quibbix
