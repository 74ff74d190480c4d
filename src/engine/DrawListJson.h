#pragma once

#include "engine/DrawList.h"
#include "engine/Reflection.h"

namespace quibbix {

// The draw list as JSON, one object per command with the members its kind
// uses: what a renderer is given, for scripts and front ends outside C++.
Json drawListJson(const DrawList& list);

}  // namespace quibbix
