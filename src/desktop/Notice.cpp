/*
 * Holds one text and its remaining seconds, counted down by frame time; an empty text means
 * nothing is shown or drawn.
 */
#include "desktop/Notice.h"

#include <algorithm>
#include <limits>

namespace quibbix {

void Notice::show(std::string text) {
    text_ = std::move(text);
    left_ = kSeconds;
}

void Notice::advance(double seconds) {
    left_ = std::max(0.0, left_ - seconds);
    if (left_ <= 0.0) {
        text_.clear();
    }
}

double Notice::idleSeconds() const {
    // Just shown, 2.5 - 0.5 gives 2 seconds; during the fade it is 0.
    return text_.empty() ? std::numeric_limits<double>::infinity() : std::max(0.0, left_ - kFadeSeconds);
}

void Notice::addTo(DrawList& list) const {
    if (text_.empty()) {
        return;
    }
    // With 0.25 seconds left alpha is 0.25 / 0.5 = 0.5; before the fade it is held at 1.
    const float alpha = static_cast<float>(std::min(1.0, left_ / kFadeSeconds));
    DrawCommand panel;
    panel.kind = DrawKind::Image;
    panel.rect = CanvasRect{140.0F, 1750.0F, 800.0F, 120.0F};
    panel.color = Color{0.141F, 0.2F, 0.353F, 0.95F * alpha};
    panel.cornerRadius = 30.0F;
    list.commands.push_back(panel);
    DrawCommand line;
    line.kind = DrawKind::Text;
    line.rect = panel.rect;
    line.color = Color{1.0F, 1.0F, 1.0F, alpha};
    line.text = text_;
    line.fontSize = 48.0F;
    list.commands.push_back(line);
}

}  // namespace quibbix
