#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Reflection.h"
#include "engine/Vec.h"

namespace quibbix {

// Layout rectangle on the 1080 x 1920 reference canvas. Its anchored position
// is the object's local x and y, so that moving one moves the other.
class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5F, 0.5F};
    Vec2 anchorMax{0.5F, 0.5F};
    Vec2 pivot{0.5F, 0.5F};
    Vec2 size{100.0F, 100.0F};

    Vec2 anchoredPosition() const { return {gameObject().localPosition.x, gameObject().localPosition.y}; }
    void setAnchoredPosition(Vec2 position) {
        gameObject().localPosition.x = position.x;
        gameObject().localPosition.y = position.y;
    }

    static TypeInfo describe();
};

}  // namespace quibbix
