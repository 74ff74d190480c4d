/*
 * Each check is one routine that sends a GET, waits until the reply callback has filled its local
 * result, and hands ok() to onConnectionChecked(), which opens the in-game popup on a failure.
 */
#include "game/online/NetworkManager.h"

#include <optional>

#include "game/PlatformAccess.h"
#include "game/screens/InGamePopup.h"
#include "game/screens/SubScreenPopup.h"
#include "services/HttpClient.h"

namespace quibbix {

void NetworkManager::start() {
    checkConnection();
}

void NetworkManager::checkConnection() {
    startRoutine(checkInternetConnection([this](bool connected) { onConnectionChecked(connected); }));
}

Routine NetworkManager::checkInternetConnection(std::function<void(bool)> action) {
    std::optional<HttpResult> result;
    // The callback writes through a reference into this routine's frame, so the request is kept in
    // a local of that frame and must not outlive it.
    const HttpRequest request = service<HttpClient>(*this).get(service<const AppConfig>(*this).probeUrl,
                                                               [&result](const HttpResult& ended) { result = ended; });
    co_await untilInput([&result] { return result.has_value(); });
    action(result->ok());
}

void NetworkManager::onConnectionChecked(bool connected) {
    if (connected) {
        return;
    }
    // Without a registry or a popup, a failed probe is not shown.
    if (auto* registry = SubScreenPopup::Instance(runtime()); registry != nullptr && registry->inGamepopup) {
        registry->inGamepopup->OpenScreen();
    }
}

TypeInfo NetworkManager::describe() {
    return Describe<NetworkManager>("NetworkManager").op("checkConnection", &NetworkManager::checkConnection);
}

}  // namespace quibbix
