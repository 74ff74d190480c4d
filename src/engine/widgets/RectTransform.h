#pragma once

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Reflection.h"
#include "engine/Vec.h"

namespace quibbix {

// Layout rectangle on the 1080 x 1920 reference canvas. Its anchored position
// is the object's local x and y, so that moving one moves the other. Every
// setter tells the layout that this subtree moved.
class RectTransform : public Component {
public:
    Vec2 anchorMin() const { return anchorMin_; }
    void setAnchorMin(Vec2 anchor) { placementField(anchorMin_, anchor); }
    Vec2 anchorMax() const { return anchorMax_; }
    void setAnchorMax(Vec2 anchor) { placementField(anchorMax_, anchor); }
    Vec2 pivot() const { return pivot_; }
    void setPivot(Vec2 pivot) { placementField(pivot_, pivot); }
    Vec2 size() const { return size_; }
    void setSize(Vec2 size) { placementField(size_, size); }

    Vec2 anchoredPosition() const { return {gameObject().localPosition().x, gameObject().localPosition().y}; }
    void setAnchoredPosition(Vec2 position) {
        gameObject().setLocalPosition(Vec3{position.x, position.y, gameObject().localPosition().z});
    }

    static TypeInfo describe();

private:
    Vec2 anchorMin_{0.5F, 0.5F};
    Vec2 anchorMax_{0.5F, 0.5F};
    Vec2 pivot_{0.5F, 0.5F};
    Vec2 size_{100.0F, 100.0F};
};

}  // namespace quibbix
