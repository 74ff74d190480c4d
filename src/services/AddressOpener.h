#pragma once

#include <string>

namespace quibbix {

// Hands an address (a web page, a store listing, a mail) to the system.
class AddressOpener {
public:
    virtual ~AddressOpener() = default;
    // False when the address was refused or the system could not take it.
    virtual bool open(const std::string& address) = 0;
};

}  // namespace quibbix
