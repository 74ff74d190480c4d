#pragma once

#include "engine/DrawList.h"
#include "engine/Reflection.h"

namespace quibbix {

// The draw list as JSON, one object per command: its `kind`, `rect`, `color`,
// what that kind draws, `disabled` and `pressed` when true, and the `object`
// it came from. What a renderer is given, for scripts and the page's tests.
Json drawListJson(const DrawList& list);

}  // namespace quibbix
