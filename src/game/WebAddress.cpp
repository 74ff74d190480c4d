/*
 * Checks addresses and passes the accepted ones to the AddressOpener service. The three open
 * functions log one error line and return false when they refuse, and otherwise return the
 * opener's own result. isOpenableAddress() judges a complete address by its scheme, including the
 * mailto and market forms that openMail() and openStorePage() build.
 */
#include "game/WebAddress.h"

#include <algorithm>
#include <cctype>

#include "engine/JsonInput.h"
#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "services/AddressOpener.h"

namespace quibbix {

bool openWebAddress(const Component& asker, const std::string& address) {
    // Tested on its own so that the log line names the length and not the scheme.
    if (address.size() > kMaxWebAddressBytes) {
        asker.runtime().log().error("refused to open " + quotedName(address, 200) + ": longer than " +
                                    std::to_string(kMaxWebAddressBytes) + " bytes");
        return false;
    }
    if (!isWebAddress(address)) {
        asker.runtime().log().error("refused to open " + quotedName(address, 200) +
                                    ": only http and https addresses are opened");
        return false;
    }
    return service<AddressOpener>(asker).open(address);
}

bool isPackageName(const std::string& name) {
    constexpr std::size_t kLongestPackage = 255;
    // The empty test comes first because front() and back() are undefined on an empty string.
    if (name.empty() || name.size() > kLongestPackage || name.front() == '.' || name.back() == '.') {
        return false;
    }
    // The character is taken as unsigned because std::isalnum is undefined for negative values.
    // "com.example.game" passes; "my-game" fails on the hyphen.
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0 || c == '_' || c == '.'; });
}

bool isMailbox(const std::string& address) {
    // RFC 5321's longest path; nothing a mail program reads as a header or a
    // second recipient, and nothing that would end the argument.
    constexpr std::size_t kLongestMailbox = 254;
    const auto at = address.find('@');
    // Exactly one '@' with something on both sides: "a@b" passes, while "@b", "a@" and "a@b@c"
    // fail.
    if (address.size() > kLongestMailbox || at == std::string::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string::npos) {
        return false;
    }
    return std::none_of(address.begin(), address.end(), [](unsigned char c) {
        return std::iscntrl(c) != 0 || c == ' ' || c == '?' || c == '&' || c == '#' || c == '%' || c == ',' ||
               c == ';' || c == '/' || c == '\\' || c == '<' || c == '>' || c == '"' || c >= 0x80;
    });
}

bool openStorePage(const Component& asker, const std::string& packageId) {
    if (!isPackageName(packageId)) {
        asker.runtime().log().error("refused to open the store page of " + quotedName(packageId, 200) +
                                    ": not a package name");
        return false;
    }
    // The name is appended without encoding; isPackageName() has ruled out characters such as '&'
    // that would add to the query.
    return service<AddressOpener>(asker).open("market://details?id=" + packageId);
}

bool openMail(const Component& asker, const std::string& address, const std::string& subject) {
    if (!isMailbox(address)) {
        asker.runtime().log().error("refused to write to " + quotedName(address, 200) + ": not one mail address");
        return false;
    }
    return service<AddressOpener>(asker).open("mailto:" + address + "?subject=" + subject);
}

}  // namespace quibbix

namespace quibbix {

bool isOpenableAddress(std::string_view address) {
    const auto isControl = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    // A leading '-' would be read as an option by a desktop's opener.
    if (address.empty() || address.size() > kMaxWebAddressBytes || address.front() == '-') {
        return false;
    }
    if (std::any_of(address.begin(), address.end(), [&](unsigned char c) { return isControl(c); })) {
        return false;
    }
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    // Schemes ignore case, so a lowered copy is compared: "HTTPS" counts as "https". The address
    // itself is not changed.
    std::string scheme(address.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view rest = address.substr(colon + 1);
    if (scheme == "http" || scheme == "https") {
        return rest.size() > 2 && rest.starts_with("//") && rest[2] != '/';
    }
    if (scheme == "mailto" || scheme == "market") {
        return !rest.empty();
    }
    // Any other scheme ends here, "file" for example, so a new one has to be added above.
    return false;
}

}  // namespace quibbix
