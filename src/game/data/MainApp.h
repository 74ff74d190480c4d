#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "game/data/ProfileEvent.h"
#include "game/data/RuntimeInstance.h"

namespace quibbix {

using UpdateUserProfileEvent = void (*)();
using UpdateUserCoinEvent = void (*)(std::int32_t coin);
using UpdateUserXPEvent = void (*)(std::int32_t coin);

// Profile, coin and experience events for screens that show a player profile.
class MainApp : public Component {
public:
    static Ref<MainApp>& instance(Runtime& runtime) { return runtimeInstance<MainApp>(runtime); }

    void awake() override;
    static TypeInfo describe();

    static void subscribeUpdatePlayerScreen(UpdateUserProfileEvent callback);
    static void unsubscribeUpdatePlayerScreen(UpdateUserProfileEvent callback);
    static void subscribeUpdatePlayerCoins(UpdateUserCoinEvent callback);
    static void unsubscribeUpdatePlayerCoins(UpdateUserCoinEvent callback);
    static void subscribeUpdatePlayerXP(UpdateUserXPEvent callback);
    static void unsubscribeUpdatePlayerXP(UpdateUserXPEvent callback);

private:
    friend class MainAppEventsTest;
    static inline ProfileEvent<> updatePlayerScreenEvent;
    static inline ProfileEvent<std::int32_t> updatePlayerCoins;
    static inline ProfileEvent<std::int32_t> updatePlayerXP;
};

}  // namespace quibbix
