/*
 * Keeps one instance per runtime and lets screens register for profile, coin and experience
 * events. Registration is static and goes straight to the runtime's event lists, so it needs no
 * live MainApp object.
 */
#include "game/data/MainApp.h"

#include "game/data/SingleInstance.h"

namespace quibbix {

void MainApp::awake() {
    applySingleInstanceRule(*this, instance(runtime()), Survival::SurvivesLoads);
}

TypeInfo MainApp::describe() {
    return Describe<MainApp>("MainApp").staticField("instance", &MainApp::instance);
}

void MainApp::subscribeUpdatePlayerScreen(Runtime& runtime, UpdateUserProfileEvent callback) {
    events(runtime).updatePlayerScreenEvent.subscribe(callback);
}
void MainApp::unsubscribeUpdatePlayerScreen(Runtime& runtime, UpdateUserProfileEvent callback) {
    // One call undoes one subscription: a callback added twice is still called once after this. A
    // callback that was not added is ignored.
    events(runtime).updatePlayerScreenEvent.unsubscribe(callback);
}
void MainApp::subscribeUpdatePlayerCoins(Runtime& runtime, UpdateUserCoinEvent callback) {
    events(runtime).updatePlayerCoins.subscribe(callback);
}
void MainApp::unsubscribeUpdatePlayerCoins(Runtime& runtime, UpdateUserCoinEvent callback) {
    events(runtime).updatePlayerCoins.unsubscribe(callback);
}
void MainApp::subscribeUpdatePlayerXP(Runtime& runtime, UpdateUserXPEvent callback) {
    events(runtime).updatePlayerXP.subscribe(callback);
}
void MainApp::unsubscribeUpdatePlayerXP(Runtime& runtime, UpdateUserXPEvent callback) {
    events(runtime).updatePlayerXP.unsubscribe(callback);
}

}  // namespace quibbix
