#pragma once

#include "engine/Reflection.h"

namespace quibbix {

// The components the local services put on screen (a house ad's root, the
// leaderboard overlay), beside the game's own: a front end that uses the
// local services registers them once through this.
void registerLocalServiceTypes(TypeRegistry& registry);

}  // namespace quibbix
