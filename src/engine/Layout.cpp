#include "engine/Layout.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/RectTransform.h"

namespace quibbix {

namespace {

// An object's rectangle in its parent's unscaled space (y up, from the
// canvas's bottom-left corner), and the map from that space to the canvas:
// canvas = scale * point + offset on each axis.
struct Frame {
    float x = 0.0F;
    float y = 0.0F;
    float w = kCanvasWidth;
    float h = kCanvasHeight;
    float scaleX = 1.0F;
    float scaleY = 1.0F;
    float offsetX = 0.0F;
    float offsetY = 0.0F;
};

Frame place(const Frame& parent, const GameObject& object, const RectTransform* rect) {
    Frame own = parent;
    float pivotX = parent.x + parent.w * 0.5F;
    float pivotY = parent.y + parent.h * 0.5F;
    if (rect != nullptr) {
        const float left = parent.x + rect->anchorMin.x * parent.w;
        const float right = parent.x + rect->anchorMax.x * parent.w;
        const float bottom = parent.y + rect->anchorMin.y * parent.h;
        const float top = parent.y + rect->anchorMax.y * parent.h;
        own.w = std::max(0.0F, right - left + rect->size.x);
        own.h = std::max(0.0F, top - bottom + rect->size.y);
        pivotX = left + (right - left) * rect->pivot.x + object.localPosition.x;
        pivotY = bottom + (top - bottom) * rect->pivot.y + object.localPosition.y;
        own.x = pivotX - rect->pivot.x * own.w;
        own.y = pivotY - rect->pivot.y * own.h;
    }
    // Scaling about the pivot: parent(pivot + s * (p - pivot)).
    const Vec3& scale = object.localScale;
    own.scaleX = parent.scaleX * scale.x;
    own.scaleY = parent.scaleY * scale.y;
    own.offsetX = parent.offsetX + parent.scaleX * pivotX * (1.0F - scale.x);
    own.offsetY = parent.offsetY + parent.scaleY * pivotY * (1.0F - scale.y);
    return own;
}

CanvasRect toCanvas(const Frame& frame) {
    const float x0 = frame.scaleX * frame.x + frame.offsetX;
    const float x1 = frame.scaleX * (frame.x + frame.w) + frame.offsetX;
    const float y0 = frame.scaleY * frame.y + frame.offsetY;
    const float y1 = frame.scaleY * (frame.y + frame.h) + frame.offsetY;
    return {std::min(x0, x1), kCanvasHeight - std::max(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

void layOut(GameObject& object, const Frame& parent, Button* parentButton, std::vector<LayoutNode>& out) {
    if (object.isDestroyed() || !object.activeSelf()) {
        return;
    }
    const RectTransform* rect = nullptr;
    Button* own = nullptr;
    for (const auto& component : object.components()) {
        if (rect == nullptr) {
            rect = exactly<RectTransform>(*component);
        }
        if (own == nullptr) {
            own = exactly<Button>(*component);
        }
    }
    const Frame frame = place(parent, object, rect);
    Button* button = own != nullptr ? own : parentButton;
    out.push_back({&object, toCanvas(frame), frame.scaleX, frame.scaleY, button});
    for (const auto& child : object.children()) {
        layOut(*child, frame, button, out);
    }
}

}  // namespace

void layoutScene(const std::vector<std::unique_ptr<GameObject>>& roots, std::vector<LayoutNode>& out) {
    out.clear();
    const Frame canvas;
    for (const auto& root : roots) {
        layOut(*root, canvas, nullptr, out);
    }
}

const LayoutNode* findNode(const std::vector<LayoutNode>& layout, const GameObject& object) {
    for (const auto& node : layout) {
        if (node.object == &object) {
            return &node;
        }
    }
    return nullptr;
}

}  // namespace quibbix
