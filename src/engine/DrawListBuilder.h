#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/DrawList.h"
#include "engine/Layout.h"

namespace quibbix {

class GameObject;

// The draw list of a laid-out scene: one command per Image, Text, FillImage,
// Slider and InputField of every shown object, in tree order and, on one
// object, in component order. Nothing of zero area is listed. The whole
// scene every call, like layoutScene.
void buildDrawList(const std::vector<LayoutNode>& layout, DrawList& out);
// The commands of one node, appended; returns how many.
std::size_t appendCommands(const LayoutNode& node, std::vector<DrawCommand>& out);

// The layout and draw list of one runtime's scene, kept from one update to
// the next: an update lays out again only the subtrees whose placement
// changed and lists again only the objects whose looks changed, and copies
// the rest from the last update. It always equals layoutScene and
// buildDrawList of the same scene. Its notes live on the objects, so a
// runtime has exactly one (Runtime::layout, Runtime::drawList); the storage
// is kept, so a steady frame allocates nothing.
class DrawListBuilder {
public:
    const DrawList& drawList() const { return list_; }
    const std::vector<LayoutNode>& layout() const { return layout_; }

private:
    friend class Runtime;
    DrawListBuilder() = default;

    // `everything`: roots came or went, or the notes cannot be trusted.
    // Without `listing` only the layout is brought up to date: the draw list
    // and the notes of what it holds are left behind, and the next listing
    // update must do everything.
    void update(const std::vector<std::unique_ptr<GameObject>>& roots, bool everything, bool listing);
    void visitChild(GameObject& object, const LayoutFrame& parent, Button* parentButton);
    // An object whose placement is as last time: copied, or looked into.
    void visit(GameObject& object);
    // Laid out and listed afresh, with all below it.
    void redo(GameObject& object, const LayoutFrame& parent, Button* parentButton);
    // The next nodes and commands of the last update stay (copied in runs)
    // or go.
    void keep(std::size_t nodes, std::size_t commands);
    void skip(std::size_t nodes, std::size_t commands);
    void flush();

    std::vector<LayoutNode> layout_;
    DrawList list_;
    // The last update's, read while the next is written.
    std::vector<LayoutNode> lastLayout_;
    std::vector<DrawCommand> lastCommands_;
    std::size_t lastNode_ = 0;
    std::size_t lastCommand_ = 0;
    // Where the run of kept items not yet copied starts.
    std::size_t runNode_ = 0;
    std::size_t runCommand_ = 0;
    bool listing_ = true;
};

}  // namespace quibbix
