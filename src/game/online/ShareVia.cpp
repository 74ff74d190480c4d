/*
 * A press starts a routine that waits a hundredth of a second and then sends the subject and the
 * configured address as a share intent.
 */
#include "game/online/ShareVia.h"

#include "game/PlatformAccess.h"
#include "game/online/ShareIntent.h"

namespace quibbix {

void ShareVia::awake() {
    // Replaces whatever text body held before.
    body = service<const AppConfig>(*this).otherAppStoreUrl;
}

void ShareVia::onInviteClick() {
    startRoutine(Share_Via());
}

Routine ShareVia::Share_Via() {
    co_await seconds(0.01);
    sendShareIntent(service<JavaBridge>(*this), subject, body, "Share Pellow");
}

TypeInfo ShareVia::describe() {
    return Describe<ShareVia>("ShareVia")
        .field("subject", &ShareVia::subject)
        .field("body", &ShareVia::body)
        .op("onInviteClick", &ShareVia::onInviteClick);
}

}  // namespace quibbix
