#include "engine/DrawListBuilder.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/widgets/Widgets.h"

namespace quibbix {

namespace {

DrawCommand commandFor(const LayoutNode& node, DrawKind kind) {
    DrawCommand command;
    command.kind = kind;
    command.rect = node.rect;
    command.owner = node.object;
    command.button = node.button;
    command.disabled = node.button != nullptr && !node.button->interactable;
    return command;
}

// Lengths that are not along one axis (font size, corner radius) follow the
// smaller of the two scales, so that they always fit the scaled box.
float lengthScale(const LayoutNode& node) {
    return std::min(std::abs(node.scaleX), std::abs(node.scaleY));
}

}  // namespace

void buildDrawList(const std::vector<LayoutNode>& layout, DrawList& out) {
    out.clear();
    for (const LayoutNode& node : layout) {
        if (!(node.rect.w > 0.0F && node.rect.h > 0.0F)) {
            continue;
        }
        for (const auto& component : node.object->components()) {
            Component& part = *component;
            if (const auto* image = exactly<Image>(part)) {
                DrawCommand& command = out.commands.emplace_back(commandFor(node, DrawKind::Image));
                command.color = image->color;
                command.cornerRadius = image->cornerRadius * lengthScale(node);
            } else if (const auto* text = exactly<Text>(part)) {
                if (text->text.empty()) {
                    continue;
                }
                DrawCommand& command = out.commands.emplace_back(commandFor(node, DrawKind::Text));
                command.color = text->color;
                command.text = text->text;
                command.fontSize = text->fontSize * lengthScale(node);
                command.alignment = text->alignment;
                command.bold = text->bold;
                command.shrinkToFit = text->shrinkToFit;
            } else if (const auto* fill = exactly<FillImage>(part)) {
                DrawCommand& command = out.commands.emplace_back(commandFor(node, DrawKind::Fill));
                command.color = fill->color;
                command.fillAmount = fill->fillAmount();
                command.direction = fill->direction;
            } else if (const auto* slider = exactly<Slider>(part)) {
                DrawCommand& command = out.commands.emplace_back(commandFor(node, DrawKind::Slider));
                const float range = slider->maxValue - slider->minValue;
                command.value01 =
                    range > 0.0F ? std::clamp((slider->value() - slider->minValue) / range, 0.0F, 1.0F) : 0.0F;
                command.color = slider->color;
                command.trackColor = slider->trackColor;
                command.disabled = command.disabled || !slider->interactable;
            } else if (const auto* field = exactly<InputField>(part)) {
                DrawCommand& command = out.commands.emplace_back(commandFor(node, DrawKind::InputField));
                command.color = field->color;
                command.text = field->text;
                command.fontSize = field->fontSize * lengthScale(node);
                command.alignment = TextAlign::Left;
                command.disabled = command.disabled || !field->interactable;
            }
        }
    }
}

}  // namespace quibbix
