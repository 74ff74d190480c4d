/*
 * Finds what a point reaches by walking the layout backwards, from the last node to the first. The
 * first node under the point with its own button or a blocking Image ends the walk, and other
 * nodes let the point through.
 */
#include "engine/HitTest.h"

#include "engine/GameObject.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Image.h"

namespace quibbix {

namespace {

bool blocksPresses(const GameObject& object) {
    for (const auto& component : object.components()) {
        const auto* image = exactly<Image>(*component);
        if (image != nullptr && image->blocksPresses) {
            return true;
        }
    }
    return false;
}

}  // namespace

HitResult hitTest(const std::vector<LayoutNode>& layout, float x, float y) {
    for (auto node = layout.rbegin(); node != layout.rend(); ++node) {
        if (!node->rect.contains(x, y)) {
            continue;
        }
        GameObject& object = *node->object;
        // A node's `button` may be an ancestor's: only the object's own counts here.
        Button* button = node->button != nullptr && &node->button->gameObject() == &object ? node->button : nullptr;
        // The button decides before any Image does. One that is not interactable still ends the
        // walk, so nothing beneath it is pressed.
        if (button != nullptr) {
            return {&object, button->interactable() ? button : nullptr};
        }
        if (blocksPresses(object)) {
            return {&object, nullptr};
        }
    }
    return {};
}

}  // namespace quibbix
