#pragma once

#include <string>

#include "engine/Log.h"
#include "services/AddressOpener.h"

namespace quibbix {

// Opens an address in a new tab, window.open(address, "_blank", "noopener"),
// after the desktop's checks (isOpenableAddress). The game opens addresses
// from a button's press, which the page delivers inside its pointer or key
// handler, so a popup blocker lets it through.
class WebAddressOpener final : public AddressOpener {
public:
    explicit WebAddressOpener(Log& log) : log_(log) {}
    bool open(const std::string& address) override;

private:
    Log& log_;
};

}  // namespace quibbix
