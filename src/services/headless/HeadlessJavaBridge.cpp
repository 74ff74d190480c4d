/*
 * Imitates a Java bridge: calls are emitted as events and hand out made-up handles, with no Java
 * running. The operations other than release() build an event, pass it through admit(), and on
 * success complete and emit it, often through give(), which registers the new handle in live_. A
 * live_ entry holds the class name for a class handle and an empty string for an object, which is
 * how the two are told apart.
 */
#include "services/headless/HeadlessJavaBridge.h"

namespace quibbix {

namespace {

nlohmann::json argsOf(const std::vector<JavaArg>& args) {
    // Strings stay plain and handles become objects, so "a" and handle 3 give ["a", {"handle":
    // 3}].
    nlohmann::json out = nlohmann::json::array();
    for (const JavaArg& arg : args) {
        if (const auto* text = std::get_if<std::string>(&arg)) {
            out.push_back(*text);
        } else {
            out.push_back({{"handle", std::get<JavaHandle>(arg)}});
        }
    }
    return out;
}

nlohmann::json eventOf(const char* op, const std::string& name, const std::vector<JavaArg>& args) {
    return {{"op", op}, {"name", name}, {"args", argsOf(args)}};
}

const char* resultName(JavaResult result) {
    return result == JavaResult::Object ? "object" : "none";
}

}  // namespace

// Counts the call and decides whether it fails. A failed event is emitted and moved from here, so
// the caller must not use it again; on success the caller still has to add its result and emit it.
bool HeadlessJavaBridge::admit(nlohmann::json& event, const std::vector<JavaArg>& args, std::optional<JavaHandle> on,
                               bool onClass) {
    ++calls_;
    // failing_ holds the numbers of calls that are to fail: with 3 in it, the call that brings
    // calls_ to 3 fails and the number is used up.
    bool fails = failing_.erase(calls_) != 0;
    if (on) {
        event["on"] = *on;
        const auto found = live_.find(*on);
        // A null or released target, or a field read from an object.
        fails = fails || found == live_.end() || (onClass && found->second.empty());
    }
    for (const JavaArg& arg : args) {
        const auto* handle = std::get_if<JavaHandle>(&arg);
        // Handle 0 is accepted as a null argument; any other handle must still be live.
        fails = fails || (handle != nullptr && *handle != 0 && live_.count(*handle) == 0);
    }
    if (fails) {
        event["failed"] = true;
        events_.emit("bridge", std::move(event));
    }
    return !fails;
}

JavaHandle HeadlessJavaBridge::give(nlohmann::json& event, std::string what) {
    // A fresh handle is given even when the same class is asked for twice.
    const JavaHandle handle = next_++;
    live_.emplace(handle, std::move(what));
    event["handle"] = handle;
    events_.emit("bridge", std::move(event));
    return handle;
}

std::optional<JavaHandle> HeadlessJavaBridge::classHandle(const std::string& className) {
    auto event = eventOf("class", className, {});
    if (!admit(event, {}, std::nullopt, false)) {
        return std::nullopt;
    }
    return give(event, className);
}

std::optional<JavaHandle> HeadlessJavaBridge::newObject(const std::string& className,
                                                        const std::vector<JavaArg>& args) {
    auto event = eventOf("new", className, args);
    if (!admit(event, args, std::nullopt, false)) {
        return std::nullopt;
    }
    return give(event, "");
}

std::optional<std::string> HeadlessJavaBridge::staticStringField(JavaHandle javaClass, const std::string& field) {
    auto event = eventOf("field", field, {});
    event["type"] = "string";
    if (!admit(event, {}, javaClass, true)) {
        return std::nullopt;
    }
    // The value is made up from the names: field "C" of class "a.B" reads "a.B.C". admit() has
    // already found the handle, so at() does not throw.
    std::string value = live_.at(javaClass) + "." + field;
    event["value"] = value;
    events_.emit("bridge", std::move(event));
    return value;
}

std::optional<JavaHandle> HeadlessJavaBridge::staticObjectField(JavaHandle javaClass, const std::string& field) {
    auto event = eventOf("field", field, {});
    event["type"] = "object";
    if (!admit(event, {}, javaClass, true)) {
        return std::nullopt;
    }
    return give(event, "");
}

std::optional<JavaHandle> HeadlessJavaBridge::call(JavaHandle object, const std::string& method,
                                                   const std::vector<JavaArg>& args, JavaResult result) {
    auto event = eventOf("call", method, args);
    event["returns"] = resultName(result);
    if (!admit(event, args, object, false)) {
        return std::nullopt;
    }
    if (result == JavaResult::None) {
        events_.emit("bridge", std::move(event));
        // Handle 0 means the call worked and returned nothing; a failed call gives an empty
        // optional instead.
        return JavaHandle{0};
    }
    return give(event, "");
}

std::optional<JavaHandle> HeadlessJavaBridge::callStatic(JavaHandle javaClass, const std::string& method,
                                                         const std::vector<JavaArg>& args, JavaResult result) {
    auto event = eventOf("callStatic", method, args);
    event["returns"] = resultName(result);
    // The target must be a class handle here; an object's handle makes the call fail.
    if (!admit(event, args, javaClass, true)) {
        return std::nullopt;
    }
    if (result == JavaResult::None) {
        events_.emit("bridge", std::move(event));
        return JavaHandle{0};
    }
    return give(event, "");
}

void HeadlessJavaBridge::release(JavaHandle handle) {
    // Releasing an unknown or already released handle emits nothing, and a release does not count
    // towards calls_.
    if (live_.erase(handle) != 0) {
        events_.emit("bridge", {{"op", "release"}, {"name", ""}, {"args", nlohmann::json::array()}, {"on", handle}});
    }
}

}  // namespace quibbix
