/*
 * Acts out the few Java calls of a text share on a table of numbered handles. A caller gets a
 * class or an intent, fills the intent through call(), may wrap it with createChooser, and passes
 * it to startActivity on the activity handle, which puts the text on the clipboard. Every entry
 * stays in the table until release(). A request outside this set logs an error and returns an
 * empty optional.
 */
#include "desktop/DesktopJavaBridge.h"

#include <SDL.h>

namespace quibbix {

namespace {

constexpr const char* kIntentClass = "android.content.Intent";
constexpr const char* kActionSend = "android.intent.action.SEND";
constexpr const char* kActionChooser = "android.intent.action.CHOOSER";
constexpr const char* kExtraText = "android.intent.extra.TEXT";
constexpr const char* kExtraTitle = "android.intent.extra.TITLE";

const std::map<std::string, std::string, std::less<>>& intentConstants() {
    static const std::map<std::string, std::string, std::less<>> constants{
        {"ACTION_SEND", kActionSend},
        {"ACTION_CHOOSER", kActionChooser},
        {"EXTRA_SUBJECT", "android.intent.extra.SUBJECT"},
        {"EXTRA_TEXT", kExtraText},
        {"EXTRA_TITLE", kExtraTitle},
    };
    return constants;
}

// The argument at `index` when it is a string.
const std::string* text(const std::vector<JavaArg>& args, std::size_t index) {
    return index < args.size() ? std::get_if<std::string>(&args[index]) : nullptr;
}

// Null both for a missing argument and for one of another type, so callers test a single pointer
// for either case.
const JavaHandle* handle(const std::vector<JavaArg>& args, std::size_t index) {
    return index < args.size() ? std::get_if<JavaHandle>(&args[index]) : nullptr;
}

}  // namespace

DesktopJavaBridge::DesktopJavaBridge(Log& log, Notice notice) : log_(log), notice_(std::move(notice)) {}

// Each call makes a new handle, even for a class or intent that already has one, so each needs its
// own release(). Numbers start at 1, which leaves 0 free to mean a call without a result.
JavaHandle DesktopJavaBridge::give(Object object) {
    const JavaHandle given = next_++;
    objects_.emplace(given, std::move(object));
    return given;
}

// The kind must match as well as the number. Only Kind::Intent entries carry a non-null intent, so
// callers that ask for that kind can dereference it unchecked. The pointer survives later give()
// calls, because a map does not move its entries, but not the release of that handle.
DesktopJavaBridge::Object* DesktopJavaBridge::find(JavaHandle given, Kind kind) {
    const auto found = objects_.find(given);
    return found != objects_.end() && found->second.kind == kind ? &found->second : nullptr;
}

std::optional<JavaHandle> DesktopJavaBridge::fail(const std::string& what) {
    log_.error("bridge: " + what);
    return std::nullopt;
}

std::optional<JavaHandle> DesktopJavaBridge::classHandle(const std::string& className) {
    if (className == kIntentClass) {
        return give({Kind::IntentClass, nullptr});
    }
    if (className == kActivityHolderClass) {
        return give({Kind::HolderClass, nullptr});
    }
    return fail("no class \"" + className + "\" on the desktop");
}

std::optional<JavaHandle> DesktopJavaBridge::newObject(const std::string& className, const std::vector<JavaArg>& args) {
    if (className != kIntentClass || !args.empty()) {
        return fail("no constructor " + className + " with " + std::to_string(args.size()) +
                    " arguments on the desktop");
    }
    return give({Kind::Intent, std::make_shared<Intent>()});
}

std::optional<std::string> DesktopJavaBridge::staticStringField(JavaHandle javaClass, const std::string& field) {
    const auto& constants = intentConstants();
    const auto found = constants.find(field);
    if (find(javaClass, Kind::IntentClass) == nullptr || found == constants.end()) {
        // Called for its log line alone: it returns an optional handle, while this method owes an
        // optional string.
        fail("no static string field \"" + field + "\" on the desktop");
        return std::nullopt;
    }
    return found->second;
}

std::optional<JavaHandle> DesktopJavaBridge::staticObjectField(JavaHandle javaClass, const std::string& field) {
    if (find(javaClass, Kind::HolderClass) == nullptr || field != kCurrentActivityField) {
        return fail("no static object field \"" + field + "\" on the desktop");
    }
    return give({Kind::Activity, nullptr});
}

std::optional<JavaHandle> DesktopJavaBridge::call(JavaHandle object, const std::string& method,
                                                  const std::vector<JavaArg>& args, JavaResult result) {
    // The expected result kind is part of the match: setAction asked for with JavaResult::None
    // falls through to the error at the end, as an unknown method does.
    if (Object* intent = find(object, Kind::Intent); intent != nullptr && result == JavaResult::Object) {
        // The builder calls give the intent back, as Android's do.
        if (method == "setAction" && args.size() == 1 && text(args, 0) != nullptr) {
            intent->intent->action = *text(args, 0);
            // The entry is copied but its Intent is shared, so the old and new handles both see
            // later changes, and releasing one leaves the other usable.
            return give(*intent);
        }
        if (method == "setType" && args.size() == 1 && text(args, 0) != nullptr) {
            intent->intent->type = *text(args, 0);
            return give(*intent);
        }
        if (method == "putExtra" && args.size() == 2 && text(args, 0) != nullptr && text(args, 1) != nullptr) {
            intent->intent->extras[*text(args, 0)] = *text(args, 1);
            return give(*intent);
        }
    }
    if (find(object, Kind::Activity) != nullptr && method == "startActivity" && args.size() == 1 &&
        handle(args, 0) != nullptr && result == JavaResult::None) {
        const Object* started = find(*handle(args, 0), Kind::Intent);
        if (started == nullptr) {
            return fail("startActivity takes an intent");
        }
        if (!startActivity(*started->intent)) {
            return std::nullopt;
        }
        // Success without an object: 0 is never a live handle, and an empty optional would read as
        // failure.
        return JavaHandle{0};
    }
    return fail("no method \"" + method + "\" with " + std::to_string(args.size()) +
                " arguments on that object on the desktop");
}

std::optional<JavaHandle> DesktopJavaBridge::callStatic(JavaHandle javaClass, const std::string& method,
                                                        const std::vector<JavaArg>& args, JavaResult result) {
    if (find(javaClass, Kind::IntentClass) != nullptr && method == "createChooser" && args.size() == 2 &&
        handle(args, 0) != nullptr && text(args, 1) != nullptr && result == JavaResult::Object) {
        const Object* target = find(*handle(args, 0), Kind::Intent);
        if (target == nullptr) {
            return fail("createChooser takes an intent");
        }
        auto chooser = std::make_shared<Intent>();
        chooser->action = kActionChooser;
        chooser->extras[kExtraTitle] = *text(args, 1);
        // A copy of the intent as it is now: changes made to the original after this call do not
        // reach the chooser, nor does its release.
        chooser->target = std::make_shared<const Intent>(*target->intent);
        return give({Kind::Intent, std::move(chooser)});
    }
    return fail("no static method \"" + method + "\" with " + std::to_string(args.size()) +
                " arguments on the desktop");
}

void DesktopJavaBridge::release(JavaHandle given) {
    // An unknown handle, 0 included, is ignored. An intent goes with the last handle that shares
    // it.
    objects_.erase(given);
}

bool DesktopJavaBridge::startActivity(const Intent& intent) {
    // The share sheet: the chooser's intent, or a share intent started bare.
    const Intent& share = intent.action == kActionChooser && intent.target ? *intent.target : intent;
    const auto body = share.extras.find(kExtraText);
    // The type must match exactly: "text/plain; charset=utf-8" is refused. The text extra must be
    // present but may be empty.
    if (share.action != kActionSend || share.type != "text/plain" || body == share.extras.end()) {
        fail("no activity on the desktop takes that intent");
        return false;
    }
    if (SDL_SetClipboardText(body->second.c_str()) != 0) {
        fail(std::string("cannot put the text on the clipboard: ") + SDL_GetError());
        return false;
    }
    // Reached only once the clipboard has taken the text, so the notice never announces a failed
    // copy.
    if (notice_) {
        notice_("Copied to the clipboard, ready to paste");
    }
    return true;
}

}  // namespace quibbix
