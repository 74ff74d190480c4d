/*
 * Declares the component through which screens hear of changes to a player's profile, coins and
 * experience. Callbacks are plain functions without an object or captured state, so a subscriber
 * has to find its own screen. They are kept per runtime, apart from the component, and survive its
 * replacement.
 */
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

    // The events belong to one runtime, like the instance.
    static void subscribeUpdatePlayerScreen(Runtime& runtime, UpdateUserProfileEvent callback);
    static void unsubscribeUpdatePlayerScreen(Runtime& runtime, UpdateUserProfileEvent callback);
    static void subscribeUpdatePlayerCoins(Runtime& runtime, UpdateUserCoinEvent callback);
    static void unsubscribeUpdatePlayerCoins(Runtime& runtime, UpdateUserCoinEvent callback);
    static void subscribeUpdatePlayerXP(Runtime& runtime, UpdateUserXPEvent callback);
    static void unsubscribeUpdatePlayerXP(Runtime& runtime, UpdateUserXPEvent callback);

private:
    friend class MainAppEventsTest;
    // Private, so that outside code can add and remove callbacks but cannot raise the events or
    // replace the lists.
    struct Events {
        ProfileEvent<> updatePlayerScreenEvent;
        ProfileEvent<std::int32_t> updatePlayerCoins;
        ProfileEvent<std::int32_t> updatePlayerXP;
    };
    static Events& events(Runtime& runtime) { return runtime.local<Events>(); }
};

}  // namespace quibbix
