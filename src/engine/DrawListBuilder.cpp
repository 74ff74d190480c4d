/*
 * Turns placed scene nodes into draw commands, and brings a scene's layout and list up to date by
 * reusing the previous update's. update() swaps the buffers and walks the tree in the order the
 * old lists were written, so two cursors into those lists can follow along, moved by the counts
 * noted in each object's built_. visit() keeps what still holds, redo() appends fresh entries, and
 * flush() copies the kept run before anything new goes in behind it. The counts must match the old
 * lists, or later ranges are off.
 */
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
    command.disabled = node.button != nullptr && !node.button->interactable();
    return command;
}

// Lengths that are not along one axis (font size, corner radius) follow the
// smaller of the two scales, so that they always fit the scaled box.
float lengthScale(const LayoutNode& node) {
    // The absolute values keep a mirrored object's lengths positive: scales of -2 and 3 give 2.
    return std::min(std::abs(node.scaleX), std::abs(node.scaleY));
}

}  // namespace

std::size_t appendCommands(const LayoutNode& node, std::vector<DrawCommand>& out) {
    // Written as a negation so that a NaN width or height is turned away too.
    if (!(node.rect.w > 0.0F && node.rect.h > 0.0F)) {
        return 0;
    }
    const std::size_t before = out.size();
    for (const auto& component : node.object->components()) {
        Component& part = *component;
        if (const auto* image = exactly<Image>(part)) {
            DrawCommand& command = out.emplace_back(commandFor(node, DrawKind::Image));
            command.color = image->color();
            command.cornerRadius = image->cornerRadius() * lengthScale(node);
        } else if (const auto* text = exactly<Text>(part)) {
            if (text->text().empty()) {
                continue;
            }
            DrawCommand& command = out.emplace_back(commandFor(node, DrawKind::Text));
            command.color = text->color();
            command.text = text->text();
            command.fontSize = text->fontSize() * lengthScale(node);
            command.alignment = text->alignment();
            command.bold = text->bold();
            command.shrinkToFit = text->shrinkToFit();
            // Signs are ignored: -2 and 2 count as equal and give 2, while 1 and 2 leave the
            // default of 1.
            if (std::abs(node.scaleX) == std::abs(node.scaleY)) {
                command.scale = lengthScale(node);
            }
        } else if (const auto* fill = exactly<FillImage>(part)) {
            DrawCommand& command = out.emplace_back(commandFor(node, DrawKind::Fill));
            command.color = fill->color();
            command.fillAmount = fill->fillAmount();
            command.direction = fill->direction();
        } else if (const auto* slider = exactly<Slider>(part)) {
            DrawCommand& command = out.emplace_back(commandFor(node, DrawKind::Slider));
            const float range = slider->maxValue() - slider->minValue();
            // A range from 10 to 30 with the value 15 gives 0.25; an empty or reversed range gives
            // 0 and is never divided by.
            command.value01 =
                range > 0.0F ? std::clamp((slider->value() - slider->minValue()) / range, 0.0F, 1.0F) : 0.0F;
            command.color = slider->color();
            command.trackColor = slider->trackColor();
            command.disabled = command.disabled || !slider->interactable();
        } else if (const auto* field = exactly<InputField>(part)) {
            DrawCommand& command = out.emplace_back(commandFor(node, DrawKind::InputField));
            command.color = field->color();
            command.text = field->text();
            command.fontSize = field->fontSize() * lengthScale(node);
            command.alignment = TextAlign::Left;
            command.disabled = command.disabled || !field->interactable();
        }
    }
    return out.size() - before;
}

void buildDrawList(const std::vector<LayoutNode>& layout, DrawList& out) {
    out.clear();
    for (const LayoutNode& node : layout) {
        appendCommands(node, out.commands);
    }
}

void DrawListBuilder::update(const std::vector<std::unique_ptr<GameObject>>& roots, bool everything, bool listing) {
    // The last update's lists become the ones read from; both keep their storage.
    listing_ = listing;
    std::swap(layout_, lastLayout_);
    layout_.clear();
    if (listing_) {
        std::swap(list_.commands, lastCommands_);
        list_.clear();
    }
    lastNode_ = lastCommand_ = runNode_ = runCommand_ = 0;
    const LayoutFrame canvas;
    for (const auto& root : roots) {
        if (everything) {
            // redo() leaves the cursors at 0, so a full rebuild copies nothing from the old lists.
            redo(*root, canvas, nullptr);
        } else {
            visitChild(*root, canvas, nullptr);
        }
    }
    // Kept items are copied only when something forces it, so a run that reaches the end of the
    // scene is still waiting here.
    flush();
}

void DrawListBuilder::visitChild(GameObject& object, const LayoutFrame& parent, Button* parentButton) {
    if (object.placementChanged_) {
        // redo() does not move the cursors, so the old subtree is stepped over first, while built_
        // still holds its old counts.
        skip(object.built_.nodes, object.built_.commands);
        redo(object, parent, parentButton);
    } else {
        visit(object);
    }
}

void DrawListBuilder::visit(GameObject& object) {
    GameObject::Built& built = object.built_;
    // The placement is known to be unchanged here, so with both flags clear the whole subtree is
    // kept without visiting its children.
    if (!object.changedBelow_ && !object.looksChanged_) {
        keep(built.nodes, built.commands);
        return;
    }
    if (object.destroyed_ || !object.activeSelf_) {
        // Hidden since the last update would have marked its placement.
        skip(built.nodes, built.commands);
        built = GameObject::Built{};
        object.looksChanged_ = object.changedBelow_ = false;
        return;
    }
    keep(1, 0);
    if (object.looksChanged_ && !listing_) {
        object.looksChanged_ = false;
    } else if (object.looksChanged_) {
        object.looksChanged_ = false;
        // skip() copies what was kept so far before new commands are appended, and it needs the
        // old ownCommands, which is replaced below.
        skip(0, built.ownCommands);
        flush();
        // After keep(1, 0) the cursor stands just past this object's node, so the entry before it
        // is the one to list from.
        built.ownCommands = static_cast<std::uint32_t>(appendCommands(lastLayout_[lastNode_ - 1], list_.commands));
    } else {
        keep(0, built.ownCommands);
    }
    std::uint32_t nodes = 1;
    std::uint32_t commands = built.ownCommands;
    if (object.changedBelow_) {
        object.changedBelow_ = false;
        for (const auto& child : object.children_) {
            visitChild(*child, built.frame, built.button);
            nodes += child->built_.nodes;
            commands += child->built_.commands;
        }
    } else {
        for (const auto& child : object.children_) {
            // Only this object's looks changed, so the children are kept whole; their counts still
            // go into the new totals.
            keep(child->built_.nodes, child->built_.commands);
            nodes += child->built_.nodes;
            commands += child->built_.commands;
        }
    }
    // With 2 own commands and children holding 3 and 0, commands becomes 5, the distance the next
    // update moves its cursor for this subtree.
    built.nodes = nodes;
    built.commands = commands;
}

void DrawListBuilder::redo(GameObject& object, const LayoutFrame& parent, Button* parentButton) {
    object.placementChanged_ = object.looksChanged_ = object.changedBelow_ = false;
    GameObject::Built& built = object.built_;
    // A hidden or destroyed object is left with zero counts, so its parent adds nothing for it and
    // a later skip() moves nothing.
    if (object.destroyed_ || !object.activeSelf_) {
        built = GameObject::Built{};
        return;
    }
    // Items kept earlier come before this object in tree order, so they must be copied before its
    // node is pushed.
    flush();
    const Placed placed = placeObject(object, parent, parentButton);
    layout_.push_back(placed.node);
    built.frame = placed.frame;
    built.button = placed.node.button;
    built.ownCommands = listing_ ? static_cast<std::uint32_t>(appendCommands(placed.node, list_.commands)) : 0;
    std::uint32_t nodes = 1;
    std::uint32_t commands = built.ownCommands;
    for (const auto& child : object.children_) {
        redo(*child, built.frame, built.button);
        nodes += child->built_.nodes;
        commands += child->built_.commands;
    }
    built.nodes = nodes;
    built.commands = commands;
}

// Only moves the cursors: keep(3, 5) and then keep(2, 1) are copied later as one run of 5 nodes
// and 6 commands.
void DrawListBuilder::keep(std::size_t nodes, std::size_t commands) {
    lastNode_ += nodes;
    lastCommand_ += commands;
}

void DrawListBuilder::skip(std::size_t nodes, std::size_t commands) {
    flush();
    lastNode_ += nodes;
    lastCommand_ += commands;
    // The next run starts behind the skipped items, so flush() does not copy them.
    runNode_ = lastNode_;
    runCommand_ = lastCommand_;
}

void DrawListBuilder::flush() {
    using Offset = std::ptrdiff_t;
    if (runNode_ != lastNode_) {
        layout_.insert(layout_.end(), lastLayout_.begin() + static_cast<Offset>(runNode_),
                       lastLayout_.begin() + static_cast<Offset>(lastNode_));
        runNode_ = lastNode_;
    }
    if (runCommand_ != lastCommand_ && listing_) {
        list_.commands.insert(list_.commands.end(), lastCommands_.begin() + static_cast<Offset>(runCommand_),
                              lastCommands_.begin() + static_cast<Offset>(lastCommand_));
        runCommand_ = lastCommand_;
    }
}

}  // namespace quibbix
