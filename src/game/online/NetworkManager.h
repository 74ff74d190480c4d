#pragma once

#include <functional>

#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

// The connectivity probe: one GET of the probe address, when first enabled and
// whenever the no-internet popup is dismissed; a failure opens that popup.
// It has no time-out of its own: the HTTP service ends every request.
class NetworkManager : public Component {
public:
    void start() override;
    void checkConnection();

    static TypeInfo describe();

private:
    // Its request is dropped with it: a probe whose manager has ended (a
    // replay) reports to nobody.
    Routine checkInternetConnection(std::function<void(bool)> action);
    void onConnectionChecked(bool connected);
};

}  // namespace quibbix
