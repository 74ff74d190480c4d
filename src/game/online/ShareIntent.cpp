/*
 * Builds a text/plain send intent through the Java bridge, wraps it in a chooser and starts that
 * from the current activity. Each step needs the handle or constant that an earlier one gave, so a
 * failed step returns false at once.
 */
#include "game/online/ShareIntent.h"

namespace quibbix {

namespace {
constexpr const char* kIntent = "android.content.Intent";
}  // namespace

bool sendShareIntent(JavaBridge& bridge, const std::string& subject, const std::string& body,
                     const std::string& chooserTitle) {
    // A result the intent's builder calls give back (the intent itself) is
    // released at once: held only to be let go.
    const auto ignored = [&](std::optional<JavaHandle> result) { return hold(bridge, result).has_value(); };

    // Needed up to the chooser call: it gives the three constants and is also the target of the
    // static createChooser.
    const auto intentClass = hold(bridge, bridge.classHandle(kIntent));
    if (!intentClass) {
        return false;
    }
    const auto intent = hold(bridge, bridge.newObject(kIntent, {}));
    if (!intent) {
        return false;
    }
    const auto action = bridge.staticStringField(intentClass->get(), "ACTION_SEND");
    // The || chain stops at the first failure, so setType is not called after a failed setAction.
    if (!action || !ignored(bridge.call(intent->get(), "setAction", {*action}, JavaResult::Object)) ||
        !ignored(bridge.call(intent->get(), "setType", {std::string("text/plain")}, JavaResult::Object))) {
        return false;
    }
    const auto subjectKey = bridge.staticStringField(intentClass->get(), "EXTRA_SUBJECT");
    if (!subjectKey || !ignored(bridge.call(intent->get(), "putExtra", {*subjectKey, subject}, JavaResult::Object))) {
        return false;
    }
    const auto textKey = bridge.staticStringField(intentClass->get(), "EXTRA_TEXT");
    if (!textKey || !ignored(bridge.call(intent->get(), "putExtra", {*textKey, body}, JavaResult::Object))) {
        return false;
    }
    const auto holderClass = hold(bridge, bridge.classHandle(kActivityHolderClass));
    if (!holderClass) {
        return false;
    }
    const auto activity = hold(bridge, bridge.staticObjectField(holderClass->get(), kCurrentActivityField));
    if (!activity) {
        return false;
    }
    // The chooser is a second intent around the first, which is why startActivity gets this handle
    // and not the send intent's.
    const auto chooser = hold(bridge, bridge.callStatic(intentClass->get(), "createChooser",
                                                        {intent->get(), chooserTitle}, JavaResult::Object));
    if (!chooser) {
        return false;
    }
    // No Java value is asked for here, so has_value() says only that the call went through, not
    // that the player sent anything.
    return bridge.call(activity->get(), "startActivity", {chooser->get()}, JavaResult::None).has_value();
}

}  // namespace quibbix
