#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

// The connectivity probe. Until the online services exist it only counts the
// probes it was asked for; no probe fails, so the no-internet popup stays shut.
class NetworkManager : public Component {
public:
    std::int32_t checks = 0;

    void checkConnection() { ++checks; }

    static TypeInfo describe() {
        return Describe<NetworkManager>("NetworkManager")
            .field("checks", &NetworkManager::checks)
            .op("checkConnection", &NetworkManager::checkConnection);
    }
};

}  // namespace quibbix
