#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quibbix {

// A class or object that the bridge holds on the Java side for us, by number;
// 0 is Java's null. Each handle a call gives is released once (JavaRef does it).
using JavaHandle = std::uint32_t;

// An argument of a Java call: a string (passed as a java.lang.String) or a handle.
using JavaArg = std::variant<std::string, JavaHandle>;

enum class JavaResult { Object, None };

// The activity on screen is the static field "currentActivity" of this class
// of ours, which the Android bridge fills when it starts.
inline constexpr const char* kActivityHolderClass = "com.quibbix.game.ActivityHolder";
inline constexpr const char* kCurrentActivityField = "currentActivity";

// Calls into the platform's Java classes by name (fully qualified, with dots).
// A call either succeeds or fails as a thrown Java exception would: nullopt,
// with the exception cleared and logged, never a crash. Main thread only.
class JavaBridge {
public:
    virtual ~JavaBridge() = default;

    virtual std::optional<JavaHandle> classHandle(const std::string& className) = 0;
    virtual std::optional<JavaHandle> newObject(const std::string& className, const std::vector<JavaArg>& args) = 0;
    // A null string reads as "".
    virtual std::optional<std::string> staticStringField(JavaHandle javaClass, const std::string& field) = 0;
    virtual std::optional<JavaHandle> staticObjectField(JavaHandle javaClass, const std::string& field) = 0;
    // With JavaResult::None a call that succeeds gives 0.
    virtual std::optional<JavaHandle> call(JavaHandle object, const std::string& method,
                                           const std::vector<JavaArg>& args, JavaResult result) = 0;
    virtual std::optional<JavaHandle> callStatic(JavaHandle javaClass, const std::string& method,
                                                 const std::vector<JavaArg>& args, JavaResult result) = 0;
    // Lets go of a handle a call gave; 0 and unknown handles are ignored.
    virtual void release(JavaHandle handle) = 0;
};

// Owns one handle of a bridge and releases it when dropped.
class JavaRef {
public:
    JavaRef(JavaBridge& bridge, JavaHandle handle) : bridge_(&bridge), handle_(handle) {}
    JavaRef(JavaRef&& other) noexcept : bridge_(other.bridge_), handle_(std::exchange(other.handle_, JavaHandle{0})) {}
    JavaRef& operator=(JavaRef&& other) noexcept {
        if (this != &other) {
            reset();
            bridge_ = other.bridge_;
            handle_ = std::exchange(other.handle_, JavaHandle{0});
        }
        return *this;
    }
    JavaRef(const JavaRef&) = delete;
    JavaRef& operator=(const JavaRef&) = delete;
    ~JavaRef() { reset(); }

    JavaHandle get() const { return handle_; }

private:
    void reset() {
        if (handle_ != 0) {
            bridge_->release(std::exchange(handle_, JavaHandle{0}));
        }
    }

    JavaBridge* bridge_;
    JavaHandle handle_;
};

// A call's result, held; nullopt when the call failed.
inline std::optional<JavaRef> hold(JavaBridge& bridge, std::optional<JavaHandle> result) {
    if (!result) {
        return std::nullopt;
    }
    return JavaRef(bridge, *result);
}

}  // namespace quibbix
