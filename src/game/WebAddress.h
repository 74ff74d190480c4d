#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "services/AppConfig.h"

namespace quibbix {

class Component;

// Hands a page address from the settings to the system. Only http and https
// addresses of at most kMaxWebAddressBytes go out; anything else (an empty
// setting, a file: or javascript: address) is refused with one error line.
// (isWebAddress() and kMaxWebAddressBytes, services/AppConfig.h, which
// checks every address setting so at start-up.)
bool openWebAddress(const Component& asker, const std::string& address);

// The store app's page of a package: "market://details?id=" and the package
// identifier from the settings, which must be a package name (letters,
// digits, '_' and '.'); anything else is refused with one error line.
bool openStorePage(const Component& asker, const std::string& packageId);
// A new mail: "mailto:", the address, "?subject=" and the subject, as they
// are. The address from the settings must be one mailbox (no blank, no
// control character, nothing that starts a query or a second recipient);
// anything else is refused with one error line.
bool openMail(const Component& asker, const std::string& address, const std::string& subject);
bool isPackageName(const std::string& name);
bool isMailbox(const std::string& address);

// What a front end's address opener hands to the system: an http or https
// address with a host, or a mailto or market address with something after
// the scheme (any case); no control characters, no leading '-', at most
// kMaxWebAddressBytes.
bool isOpenableAddress(std::string_view address);

}  // namespace quibbix
