#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "game/data/RuntimeInstance.h"

namespace quibbix {

// Kept for the whole run; it has no behaviour beyond being the one instance.
class GameLifeCycle : public Component {
public:
    static Ref<GameLifeCycle>& instance(Runtime& runtime) { return runtimeInstance<GameLifeCycle>(runtime); }

    void awake() override;
    static TypeInfo describe();
};

}  // namespace quibbix
