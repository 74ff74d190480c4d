#pragma once

#include "engine/DrawList.h"
#include "engine/Reflection.h"

namespace quibbix {

class Button;

// The draw list as JSON, one object per command: its `kind`, `rect`, `color`,
// what that kind draws, `disabled` and `pressed` when true, and the `object`
// it came from. What a renderer is given, for scripts and the page's tests;
// `pressed` is the button held down, if any.
Json drawListJson(const DrawList& list, const Button* pressed = nullptr);

}  // namespace quibbix
