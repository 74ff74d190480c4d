#pragma once

#include <cstdint>
#include <functional>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"

namespace quibbix {

// The open and close animation every popup shares: the body grows from its
// current scale to 1, shrinks to 0 on close, and the panel is hidden a little
// before the shrink ends. The panel's "Backdrop" child, outside the body,
// never scales: it fades in with the opening and out by the time the panel
// hides. Each popup keeps one with its own three numbers and calls it from its
// OpenScreen and closeScreen.
class PopupTransition {
public:
    constexpr PopupTransition(float openSeconds, float closeSeconds, float hideDelay)
        : openSeconds_(openSeconds), closeSeconds_(closeSeconds), hideDelay_(hideDelay) {}

    // Shows the screen's panel and its backdrop, fades the backdrop in from
    // clear (from where it is when the panel was still closing) and grows the
    // body on all three axes. A close
    // still pending will no longer hide the panel: a player who opens a screen
    // again expects it to stay open.
    void open(Component& screen, const Ref<GameObject>& body);
    // Plays the button sound, shrinks the body and fades the backdrop out over
    // the hide delay, then starts closeScreen_ on the screen. `hidden` runs
    // once that has hidden the panel.
    void close(Component& screen, const Ref<GameObject>& body, std::function<void()> hidden = {});

private:
    // The screen's timed sequence: after the hide delay it hides the panel,
    // unless the screen was opened again meanwhile.
    Routine closeScreen_(Component& screen, std::function<void()> hidden);
    GameObject* backdrop(Component& screen);

    float openSeconds_;
    float closeSeconds_;
    float hideDelay_;
    std::uint32_t opens_ = 0;
    // The backdrop's alpha as the scene gives it, read at the first opening.
    float backdropAlpha_ = -1.0F;
};

}  // namespace quibbix
