#pragma once

#include <string>
#include <string_view>

#include "engine/DrawList.h"

namespace quibbix {

// A short line over the game that goes by itself (a share on the
// clipboard, a page that did not open), low on the canvas, away from the
// answers, its last part fading.
class Notice {
public:
    static constexpr double kSeconds = 2.5;
    static constexpr double kFadeSeconds = 0.5;

    void show(std::string text);
    // Frame time passes; it goes once its time is up.
    void advance(double seconds);
    // Frame time until its look changes (the fade begins); infinity with
    // none shown.
    double idleSeconds() const;
    // Over everything on the list.
    void addTo(DrawList& list) const;
    const std::string& text() const { return text_; }

private:
    std::string text_;
    // Seconds it still shows.
    double left_ = 0.0;
};

}  // namespace quibbix
