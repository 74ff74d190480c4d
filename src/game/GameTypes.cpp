#include "game/GameTypes.h"

#include "engine/widgets/Widgets.h"
#include "game/data/GameGlobal.h"
#include "game/data/GameLifeCycle.h"
#include "game/data/MainApp.h"

namespace quibbix {

void registerGameTypes(TypeRegistry& registry) {
    registerWidgetTypes(registry);
    registry.add(typeInfoOf<GameGlobal>());
    registry.add(typeInfoOf<GameLifeCycle>());
    registry.add(typeInfoOf<MainApp>());
}

}  // namespace quibbix
