#pragma once

#include <cstddef>
#include <string>

namespace quibbix {

class Component;

// Hands a page address from the settings to the system. Only http and https
// addresses of at most kMaxWebAddressBytes go out; anything else (an empty
// setting, a file: or javascript: address) is refused with one error line.
bool openWebAddress(const Component& asker, const std::string& address);
// Far beyond any real page's address, well within one argument of a program.
inline constexpr std::size_t kMaxWebAddressBytes = 8192;
bool isWebAddress(const std::string& address);

}  // namespace quibbix
