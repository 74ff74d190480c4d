/*
 * Shows the no-internet popup and turns its dismissal into a new connection check by the network
 * manager, found through the SubScreenPopup registry.
 */
#include "game/screens/InGamePopup.h"

#include "engine/Runtime.h"
#include "game/online/NetworkManager.h"
#include "game/screens/SubScreenPopup.h"

namespace quibbix {

void InGamePopup::OpenScreen() {
    transition_.open(*this, tweenParent);
}

void InGamePopup::closeScreen() {
    // The check is handed to the transition as a callback rather than called here.
    transition_.close(*this, tweenParent, [this] { checkConnection(); });
}

// With no registry or network manager the check is skipped and the popup still closes.
void InGamePopup::checkConnection() {
    if (auto* registry = SubScreenPopup::Instance(runtime()); registry != nullptr && registry->networkManager) {
        registry->networkManager->checkConnection();
    }
}

void InGamePopup::onOkayClick() {
    closeScreen();
    checkConnection();
}

TypeInfo InGamePopup::describe() {
    return Describe<InGamePopup>("InGamePopup")
        .field("tweenParent", &InGamePopup::tweenParent)
        .required()
        .op("showInternetPopup", &InGamePopup::showInternetPopup)
        .op("OpenScreen", &InGamePopup::OpenScreen)
        .op("closeScreen", &InGamePopup::closeScreen)
        .op("onOkayClick", &InGamePopup::onOkayClick);
}

}  // namespace quibbix
