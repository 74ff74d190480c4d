/*
 * Checks an address, then has the page open it; a refusal at either step is logged and returns
 * false.
 */
#include "web/WebAddressOpener.h"

#include "engine/JsonInput.h"
#include "game/WebAddress.h"
#include "web/Browser.h"

namespace quibbix {

bool WebAddressOpener::open(const std::string& address) {
    if (!isOpenableAddress(address)) {
        log_.error("Address not opened (only http, https, mailto and market addresses are): " +
                   quotedName(address, 200));
        return false;
    }
    // The page is asked only once the address has passed the check.
    if (!browser::openAddress(address)) {
        log_.error("Address not opened: the browser refused " + quotedName(address, 200));
        return false;
    }
    return true;
}

}  // namespace quibbix
