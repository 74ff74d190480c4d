#pragma once

#include <memory>
#include <vector>

#include "engine/DrawList.h"
#include "engine/Layout.h"

namespace quibbix {

class GameObject;

// The draw list of a laid-out scene: one command per Image, Text, FillImage,
// Slider and InputField of every shown object, in tree order and, on one
// object, in component order. Nothing of zero area is listed.
void buildDrawList(const std::vector<LayoutNode>& layout, DrawList& out);

// Lays out and lists a scene every frame into the same storage, so that a
// steady frame allocates nothing.
class DrawListBuilder {
public:
    const DrawList& build(const std::vector<std::unique_ptr<GameObject>>& roots) {
        layoutScene(roots, layout_);
        buildDrawList(layout_, list_);
        return list_;
    }

    const DrawList& drawList() const { return list_; }
    const std::vector<LayoutNode>& layout() const { return layout_; }

private:
    std::vector<LayoutNode> layout_;
    DrawList list_;
};

}  // namespace quibbix
