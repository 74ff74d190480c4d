#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

// Shares the store page of the maker's other app through the share sheet;
// every press sends one more.
class ShareVia : public Component {
public:
    void awake() override;

    void onInviteClick();

    static TypeInfo describe();

private:
    Routine Share_Via();

    std::string subject = "Pellow";
    // The other app's store listing address, from the settings.
    std::string body;
};

}  // namespace quibbix
