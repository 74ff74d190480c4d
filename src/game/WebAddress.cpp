#include "game/WebAddress.h"

#include <algorithm>
#include <cctype>

#include "engine/JsonInput.h"
#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "services/AddressOpener.h"

namespace quibbix {

bool isWebAddress(const std::string& address) {
    const auto colon = address.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string scheme = address.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    // A host must follow, and nothing that would end the argument or the line.
    const std::string rest = address.substr(colon + 1);
    if (rest.size() < 3 || rest.compare(0, 2, "//") != 0 || rest[2] == '/') {
        return false;
    }
    return std::none_of(address.begin(), address.end(),
                        [](unsigned char c) { return std::iscntrl(c) != 0 || c == ' '; });
}

bool openWebAddress(const Component& asker, const std::string& address) {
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

}  // namespace quibbix
