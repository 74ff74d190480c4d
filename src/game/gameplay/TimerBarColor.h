#pragma once

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Reflection.h"
#include "engine/widgets/FillImage.h"

namespace quibbix {

// Tints the timer bar by what a right answer would earn now, so that the bar
// says what the points badge will say: 3 points from 0.7 up, 2 from 0.4, else 1.
class TimerBarColor : public Component {
public:
    Ref<FillImage> bar;
    Color threePoints = Color::fromBytes(46, 204, 113, 255);
    Color twoPoints = Color::fromBytes(255, 176, 32, 255);
    Color onePoint = Color::fromBytes(229, 72, 77, 255);

    void update() override;

    Color colorFor(float fill) const;
    static TypeInfo describe();
};

}  // namespace quibbix
