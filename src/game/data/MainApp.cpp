#include "game/data/MainApp.h"

#include "game/data/SingleInstance.h"

namespace quibbix {

void MainApp::awake() {
    applySingleInstanceRule(*this, instance(runtime()), Survival::SurvivesLoads);
}

TypeInfo MainApp::describe() {
    return Describe<MainApp>("MainApp").staticField("instance", &MainApp::instance);
}

void MainApp::subscribeUpdatePlayerScreen(UpdateUserProfileEvent callback) {
    updatePlayerScreenEvent.subscribe(callback);
}
void MainApp::unsubscribeUpdatePlayerScreen(UpdateUserProfileEvent callback) {
    updatePlayerScreenEvent.unsubscribe(callback);
}
void MainApp::subscribeUpdatePlayerCoins(UpdateUserCoinEvent callback) {
    updatePlayerCoins.subscribe(callback);
}
void MainApp::unsubscribeUpdatePlayerCoins(UpdateUserCoinEvent callback) {
    updatePlayerCoins.unsubscribe(callback);
}
void MainApp::subscribeUpdatePlayerXP(UpdateUserXPEvent callback) {
    updatePlayerXP.subscribe(callback);
}
void MainApp::unsubscribeUpdatePlayerXP(UpdateUserXPEvent callback) {
    updatePlayerXP.unsubscribe(callback);
}

}  // namespace quibbix
