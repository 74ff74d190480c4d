#pragma once

#include "engine/Reflection.h"

namespace quibbix {

// Every class a scene file may name: widgets and the game's components.
void registerGameTypes(TypeRegistry& registry);

}  // namespace quibbix
