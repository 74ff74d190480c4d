#pragma once

#include <vector>

#include "engine/Layout.h"

namespace quibbix {

class Button;
class GameObject;

// What a tap at one canvas point reaches.
struct HitResult {
    // The topmost shown object under the point that takes taps (it has a
    // button, or an Image that blocks presses); null when there is none.
    GameObject* target = nullptr;
    // The button pressed: the target's, when it is interactable.
    Button* pressed = nullptr;

    // A blocker or a disabled button took the tap.
    bool covered() const { return target != nullptr && pressed == nullptr; }
};

// From the top of the draw order down to the first object that takes taps.
HitResult hitTest(const std::vector<LayoutNode>& layout, float x, float y);

}  // namespace quibbix
