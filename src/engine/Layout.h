#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/DrawList.h"
#include "engine/LayoutFrame.h"
#include "engine/Reflection.h"

namespace quibbix {

class GameObject;
class RectTransform;

// Where one shown object sits on the canvas.
struct LayoutNode {
    GameObject* object = nullptr;
    // Canvas pixels, top-left origin, y down; already scaled by the object's
    // own local scale and every ancestor's.
    CanvasRect rect;
    // The composed local scale of the object and its ancestors.
    float scaleX = 1.0F;
    float scaleY = 1.0F;
    // The object's button, or its nearest ancestor's.
    Button* button = nullptr;
};

// Lays out every object that is shown (active in hierarchy, not destroyed),
// in pre-order, so that later nodes are drawn over earlier ones. `out` is
// cleared and refilled; its storage is kept for the next call. The whole
// scene every call: the runtime's own layout (`Runtime::layout`) redoes only
// what changed, and must always equal this.
void layoutScene(const std::vector<std::unique_ptr<GameObject>>& roots, std::vector<LayoutNode>& out);

// One shown object placed in its parent's frame: its node, and the frame its
// children are placed in. `parentButton` is the nearest button above it.
struct Placed {
    LayoutNode node;
    LayoutFrame frame;
};
Placed placeObject(GameObject& object, const LayoutFrame& parent, Button* parentButton);

// `component` as a T when it is exactly one (not destroyed): a comparison of
// type records, cheaper than a dynamic_cast on every component every frame.
template <class T>
T* exactly(Component& component) {
    return &component.type() == &typeInfoOf<T>() && !component.isDestroyed() ? static_cast<T*>(&component) : nullptr;
}

// The node of `object` in a layout, or null when it is not shown.
const LayoutNode* findNode(const std::vector<LayoutNode>& layout, const GameObject& object);

}  // namespace quibbix
