/*
 * Turns the tree of scene objects into a flat list of canvas rectangles. Each object is placed in
 * the frame its parent hands down: an unscaled rectangle with y up, plus the scale and offset that
 * map it to the canvas. Frames stay in that space during the descent, and only toCanvas flips y.
 * The walk leaves out a hidden or destroyed object together with its whole subtree.
 */
#include "engine/Layout.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/RectTransform.h"

namespace quibbix {

namespace {

// Without a RectTransform the object takes its parent's whole rectangle and scales about its
// centre; its local position is then not read.
LayoutFrame place(const LayoutFrame& parent, const GameObject& object, const RectTransform* rect) {
    LayoutFrame own = parent;
    float pivotX = parent.x + parent.w * 0.5F;
    float pivotY = parent.y + parent.h * 0.5F;
    if (rect != nullptr) {
        const Vec2 anchorMin = rect->anchorMin();
        const Vec2 anchorMax = rect->anchorMax();
        const Vec2 pivot = rect->pivot();
        const Vec2 size = rect->size();
        const float left = parent.x + anchorMin.x * parent.w;
        const float right = parent.x + anchorMax.x * parent.w;
        const float bottom = parent.y + anchorMin.y * parent.h;
        const float top = parent.y + anchorMax.y * parent.h;
        // The size is added to the span between the anchors: anchors 0 and 1 in a parent 200 wide
        // with size -20 give 180, while equal anchors give the size alone.
        own.w = std::max(0.0F, right - left + size.x);
        own.h = std::max(0.0F, top - bottom + size.y);
        pivotX = left + (right - left) * pivot.x + object.localPosition().x;
        pivotY = bottom + (top - bottom) * pivot.y + object.localPosition().y;
        // The rectangle hangs from its pivot: with pivotX 100, pivot 0.5 and width 180, x is 10.
        own.x = pivotX - pivot.x * own.w;
        own.y = pivotY - pivot.y * own.h;
    }
    // Scaling about the pivot: parent(pivot + s * (p - pivot)).
    const Vec3& scale = object.localScale();
    own.scaleX = parent.scaleX * scale.x;
    own.scaleY = parent.scaleY * scale.y;
    // Under an unscaled parent, pivot 100 and scale 2 give offset -100, so the pivot still maps to
    // 2 * 100 - 100 = 100.
    own.offsetX = parent.offsetX + parent.scaleX * pivotX * (1.0F - scale.x);
    own.offsetY = parent.offsetY + parent.scaleY * pivotY * (1.0F - scale.y);
    return own;
}

CanvasRect toCanvas(const LayoutFrame& frame) {
    const float x0 = frame.scaleX * frame.x + frame.offsetX;
    const float x1 = frame.scaleX * (frame.x + frame.w) + frame.offsetX;
    const float y0 = frame.scaleY * frame.y + frame.offsetY;
    const float y1 = frame.scaleY * (frame.y + frame.h) + frame.offsetY;
    // A negative scale swaps the edges, hence min, max and abs. The larger y is the top edge,
    // measured down from the canvas height.
    return {std::min(x0, x1), kCanvasHeight - std::max(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

void layOut(GameObject& object, const LayoutFrame& parent, Button* parentButton, std::vector<LayoutNode>& out) {
    if (object.isDestroyed() || !object.activeSelf()) {
        return;
    }
    const Placed placed = placeObject(object, parent, parentButton);
    out.push_back(placed.node);
    for (const auto& child : object.children()) {
        layOut(*child, placed.frame, placed.node.button, out);
    }
}

}  // namespace

Placed placeObject(GameObject& object, const LayoutFrame& parent, Button* parentButton) {
    // The two type records looked up once, not per component: every tap lays
    // out what moved.
    static const TypeInfo& rectType = typeInfoOf<RectTransform>();
    static const TypeInfo& buttonType = typeInfoOf<Button>();
    const RectTransform* rect = nullptr;
    Button* own = nullptr;
    for (const auto& component : object.components()) {
        const TypeInfo* type = &component->type();
        if (component->isDestroyed()) {
            continue;
        }
        // The first live component of each type wins; later ones are ignored.
        if (rect == nullptr && type == &rectType) {
            rect = static_cast<const RectTransform*>(component.get());
        } else if (own == nullptr && type == &buttonType) {
            own = static_cast<Button*>(component.get());
        }
    }
    const LayoutFrame frame = place(parent, object, rect);
    return {{&object, toCanvas(frame), frame.scaleX, frame.scaleY, own != nullptr ? own : parentButton}, frame};
}

void layoutScene(const std::vector<std::unique_ptr<GameObject>>& roots, std::vector<LayoutNode>& out) {
    out.clear();
    const LayoutFrame canvas;
    for (const auto& root : roots) {
        layOut(*root, canvas, nullptr, out);
    }
}

// The result points into `layout`, so it is good only until that vector is refilled.
const LayoutNode* findNode(const std::vector<LayoutNode>& layout, const GameObject& object) {
    for (const auto& node : layout) {
        if (node.object == &object) {
            return &node;
        }
    }
    return nullptr;
}

}  // namespace quibbix
