#pragma once

#include <string>

namespace quibbix {

class Component;

// Hands a page address from the settings to the system. Only http and https
// addresses go out; anything else (an empty setting, a file: or javascript:
// address) is refused with one error line.
bool openWebAddress(const Component& asker, const std::string& address);
bool isWebAddress(const std::string& address);

}  // namespace quibbix
