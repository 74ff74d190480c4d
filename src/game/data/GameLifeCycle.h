#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

// Kept for the whole run; it has no behaviour beyond being the one instance.
class GameLifeCycle : public Component {
public:
    static inline Ref<GameLifeCycle> instance;

    void awake() override;
    static TypeInfo describe();
};

}  // namespace quibbix
