#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

// Sends the invitation through the share sheet, one share at a time: a share
// lasts until the app has the focus again after the sheet.
class NativeAndroidTextSharing : public Component {
public:
    void onApplicationFocus(bool hasFocus) override { isFocus = hasFocus; }
    // The routine that would end the share is gone with the object's routines.
    void onDisable() override { isProcessing = false; }

    void ShareText();

    // The invitation's body: four lines and the store listing's address.
    static std::string invitationBody(const std::string& storeListingUrl);

    static TypeInfo describe();

private:
    Routine ShareTextInAnroid();

    bool isFocus = false;
    bool isProcessing = false;
};

}  // namespace quibbix
