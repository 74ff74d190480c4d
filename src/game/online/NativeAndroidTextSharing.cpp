#include "game/online/NativeAndroidTextSharing.h"

#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "game/audio/SoundManager.h"
#include "game/online/ShareIntent.h"

namespace quibbix {

std::string NativeAndroidTextSharing::invitationBody(const std::string& storeListingUrl) {
    return "Hey! Download and Play this awesome game! \n"
           "Get the Quibbix game app from the link below. \n"
           "Cheers!\n"
           "\n" +
           storeListingUrl;
}

void NativeAndroidTextSharing::ShareText() {
    if (auto* sounds = runtime().findFirst<SoundManager>(); sounds != nullptr) {
        sounds->Play("ButtonSound");
    }
    if (isProcessing) {
        return;
    }
    startRoutine(ShareTextInAnroid());
}

Routine NativeAndroidTextSharing::ShareTextInAnroid() {
    isProcessing = true;
    // Every front end has a bridge (the desktop's puts the text on the
    // clipboard), so there is no preview that skips the calls.
    const bool sent =
        sendShareIntent(service<JavaBridge>(*this), "Quibbix Invitation!",
                        invitationBody(service<const AppConfig>(*this).storeListingUrl), "Share Quibbix!");
    if (!sent) {
        // Nothing will come back from a sheet that never opened: the next
        // press may try again.
        isProcessing = false;
        co_return;
    }
    co_await untilInput([this] { return isFocus; });
    isProcessing = false;
}

TypeInfo NativeAndroidTextSharing::describe() {
    return Describe<NativeAndroidTextSharing>("NativeAndroidTextSharing")
        .field("isFocus", &NativeAndroidTextSharing::isFocus)
        .field("isProcessing", &NativeAndroidTextSharing::isProcessing)
        .op("ShareText", &NativeAndroidTextSharing::ShareText);
}

}  // namespace quibbix
