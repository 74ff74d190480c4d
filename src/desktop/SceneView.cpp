/*
 * Flattens the tree of scene objects into a list of draw commands in paint order, and answers from
 * that same list what lies under a point. build() walks depth first from the canvas, handing down
 * the parent's unscaled rectangle, the scale gathered so far and the nearest button; an object's
 * own commands come before its children's, so later means on top. The lookups read the list
 * backwards. They see the scene as it was at the last build(), and the commands point into it
 * without owning it.
 */
#include "desktop/SceneView.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/widgets/Widgets.h"

namespace quibbix::scene_view {

namespace {

// A stand-in layout pass, until the engine's own lands: Unity-style
// rectangles (anchors and pivot in the parent, y upwards), each object's
// local scale about its pivot, carried down to its children.
struct Transform {
    float sx = 1.0F;
    float sy = 1.0F;
    float tx = 0.0F;
    float ty = 0.0F;
    Vec2 apply(Vec2 p) const { return {p.x * sx + tx, p.y * sy + ty}; }
};

struct Builder {
    DrawList& list;

    void visit(const GameObject& object, const CanvasRect& parent, const Transform& parentTransform,
               const Button* parentButton) {
        // Returning here drops the whole subtree, so a child's own active flag counts only under
        // active parents.
        if (!object.activeSelf()) {
            return;
        }
        CanvasRect local = parent;
        Transform transform = parentTransform;
        if (const auto* rect = object.getComponent<RectTransform>(); rect != nullptr) {
            // Parent space with y down; anchors and positions count y up.
            const float ax0 = parent.x + parent.w * rect->anchorMin.x;
            const float ax1 = parent.x + parent.w * rect->anchorMax.x;
            const float ay0 = parent.y + parent.h * (1.0F - rect->anchorMax.y);
            const float ay1 = parent.y + parent.h * (1.0F - rect->anchorMin.y);
            // The size adds to the span between the anchors: with both anchors on one point it is
            // the width itself, while anchors 0 and 1 in a parent 800 wide and a size of -40 give
            // 760.
            const float w = (ax1 - ax0) + rect->size.x;
            const float h = (ay1 - ay0) + rect->size.y;
            const Vec2 anchored = rect->anchoredPosition();
            const float pivotX = ax0 + (ax1 - ax0) * rect->pivot.x + anchored.x;
            // The position is subtracted because it counts upwards: in a parent 500 high at y 0,
            // anchors and pivot at 0.5, a height of 100 and a position of 50 put the pivot at 200
            // and the top edge at 150.
            const float pivotY = ay1 - (ay1 - ay0) * rect->pivot.y - anchored.y;
            local = CanvasRect{pivotX - w * rect->pivot.x, pivotY - h * (1.0F - rect->pivot.y), w, h};
            const float sx = object.localScale.x;
            const float sy = object.localScale.y;
            // Scaling about the pivot is x * sx + (pivotX - pivotX * sx), with the parent's
            // transform applied after it. Under an unscaled parent, pivot 100 and scale 2 give an
            // offset of -100, so 100 stays put and 110 lands on 120.
            transform = Transform{parentTransform.sx * sx, parentTransform.sy * sy,
                                  parentTransform.sx * (pivotX - pivotX * sx) + parentTransform.tx,
                                  parentTransform.sy * (pivotY - pivotY * sy) + parentTransform.ty};
        }
        // A negative scale swaps the corners; taking the minimum and the absolute difference keeps
        // width and height from going negative.
        const Vec2 topLeft = transform.apply({local.x, local.y});
        const Vec2 bottomRight = transform.apply({local.x + local.w, local.y + local.h});
        const CanvasRect drawn{std::min(topLeft.x, bottomRight.x), std::min(topLeft.y, bottomRight.y),
                               std::abs(bottomRight.x - topLeft.x), std::abs(bottomRight.y - topLeft.y)};
        // Radii and font sizes take a single factor, so under uneven scaling they follow the
        // smaller one.
        const float scale = std::min(std::abs(transform.sx), std::abs(transform.sy));

        // An object's own button wins over the inherited one, so a press on a label inside a
        // button reaches that button.
        const Button* button = object.getComponent<Button>();
        if (button == nullptr) {
            button = parentButton;
        }
        for (const auto& component : object.components()) {
            if (component->isDestroyed()) {
                continue;
            }
            DrawCommand command;
            command.rect = drawn;
            command.owner = &object;
            command.button = button;
            command.disabled = button != nullptr && !button->interactable;
            if (const auto* image = dynamic_cast<const Image*>(component.get()); image != nullptr) {
                command.kind = DrawKind::Image;
                command.color = image->color;
                command.cornerRadius = image->cornerRadius * scale;
            } else if (const auto* text = dynamic_cast<const Text*>(component.get()); text != nullptr) {
                command.kind = DrawKind::Text;
                command.color = text->color;
                command.text = text->text;
                command.fontSize = text->fontSize * scale;
                command.alignment = text->alignment;
                // Judged before scaling, so a label keeps its weight when its object is scaled.
                command.bold = text->fontSize >= 80.0F;
            } else if (const auto* fill = dynamic_cast<const FillImage*>(component.get()); fill != nullptr) {
                command.kind = DrawKind::Fill;
                command.color = fill->color;
                command.fillAmount = fill->fillAmount();
                // Half the shorter side gives round ends; drawn is already scaled, so no factor is
                // applied.
                command.cornerRadius = std::min(drawn.w, drawn.h) / 2.0F;
            } else if (const auto* slider = dynamic_cast<const Slider*>(component.get()); slider != nullptr) {
                command.kind = DrawKind::Slider;
                command.color = Color::fromBytes(255, 200, 61, 255);
                const float span = slider->maxValue - slider->minValue;
                // With a range of 2 to 10, a value of 4 gives 0.25; an empty or reversed range
                // gives 0 instead of a division by zero.
                command.value01 = span > 0.0F ? (slider->value() - slider->minValue) / span : 0.0F;
            } else if (const auto* field = dynamic_cast<const InputField*>(component.get()); field != nullptr) {
                command.kind = DrawKind::InputField;
                command.text = field->text;
                command.fontSize = 56.0F * scale;
                command.alignment = TextAlign::Left;
            } else {
                continue;
            }
            list.commands.push_back(command);
        }
        for (const auto& child : object.children()) {
            if (!child->isDestroyed()) {
                // Children are laid out in the unscaled rectangle, as transform already holds the
                // scale; passing drawn would apply it twice.
                visit(*child, local, transform, button);
            }
        }
    }
};

}  // namespace

void build(const Runtime& runtime, DrawList& list) {
    list.clear();
    Builder builder{list};
    const CanvasRect canvas{0.0F, 0.0F, kCanvasWidth, kCanvasHeight};
    for (const auto& root : runtime.roots()) {
        if (!root->isDestroyed()) {
            builder.visit(*root, canvas, Transform{}, nullptr);
        }
    }
}

const DrawCommand* topmostAt(const DrawList& list, Vec2 point) {
    for (auto it = list.commands.rbegin(); it != list.commands.rend(); ++it) {
        if (it->rect.contains(point.x, point.y)) {
            return &*it;
        }
    }
    return nullptr;
}

Button* buttonAt(const DrawList& list, Vec2 point) {
    const DrawCommand* top = topmostAt(list, point);
    // A disabled button on top yields null; the press does not fall through to what lies beneath.
    if (top == nullptr || top->button == nullptr || top->disabled) {
        return nullptr;
    }
    return const_cast<Button*>(top->button);
}

InputField* inputFieldAt(const DrawList& list, Vec2 point) {
    const DrawCommand* top = topmostAt(list, point);
    // A command that carries a button belongs to that button, even if its owner has an input field
    // as well.
    if (top == nullptr || top->owner == nullptr || top->button != nullptr) {
        return nullptr;
    }
    // Found through the owner, so a press on another graphic of the same object reaches the field
    // too.
    auto* field = top->owner->getComponent<InputField>();
    return field != nullptr && field->interactable ? field : nullptr;
}

}  // namespace quibbix::scene_view
