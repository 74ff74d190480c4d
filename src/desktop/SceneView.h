#pragma once

#include "engine/DrawList.h"
#include "engine/Vec.h"

namespace quibbix {

class Button;
class InputField;
class Runtime;

// What the window needs from the scene: the frame's draw list, and the
// topmost thing under a canvas point.
namespace scene_view {

void build(const Runtime& runtime, DrawList& list);

// The topmost command under the point, or null. Whatever is drawn takes the
// press (a popup's backdrop too), so only a button on top is pressed.
const DrawCommand* topmostAt(const DrawList& list, Vec2 point);
// The button a press at the point reaches: shown, interactable and on top.
Button* buttonAt(const DrawList& list, Vec2 point);
// The input field a press at the point reaches.
InputField* inputFieldAt(const DrawList& list, Vec2 point);

}  // namespace scene_view
}  // namespace quibbix
