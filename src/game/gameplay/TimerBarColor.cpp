/*
 * Recolours the bar on every update from its current fill, taking the band from
 * GamePlayScript::pointsFor so that tint and score share one set of thresholds.
 */
#include "game/gameplay/TimerBarColor.h"

#include "game/gameplay/GamePlayScript.h"

namespace quibbix {

Color TimerBarColor::colorFor(float fill) const {
    switch (GamePlayScript::pointsFor(fill)) {
    case 3:
        return threePoints;
    case 2:
        return twoPoints;
    // Any result other than 3 or 2 lands here, so a colour is always returned.
    default:
        return onePoint;
    }
}

void TimerBarColor::update() {
    if (FillImage* fill = bar.get(); fill != nullptr) {
        fill->setColor(colorFor(fill->fillAmount()));
    }
}

TypeInfo TimerBarColor::describe() {
    return Describe<TimerBarColor>("TimerBarColor")
        .field("bar", &TimerBarColor::bar)
        .required()
        .field("threePoints", &TimerBarColor::threePoints)
        .field("twoPoints", &TimerBarColor::twoPoints)
        .field("onePoint", &TimerBarColor::onePoint);
}

}  // namespace quibbix
