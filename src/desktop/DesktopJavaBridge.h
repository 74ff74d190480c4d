#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/Log.h"
#include "services/JavaBridge.h"

namespace quibbix {

// The desktop has no Java: this bridge stands in for the few Android classes
// a share uses. Starting a plain-text share puts its text on the clipboard
// (SDL_SetClipboardText, so SDL's video must be up) and shows a notice;
// anything else fails with one error line, as a missing class or method would.
class DesktopJavaBridge final : public JavaBridge {
public:
    using Notice = std::function<void(const std::string& text)>;
    DesktopJavaBridge(Log& log, Notice notice);

    std::optional<JavaHandle> classHandle(const std::string& className) override;
    std::optional<JavaHandle> newObject(const std::string& className, const std::vector<JavaArg>& args) override;
    std::optional<std::string> staticStringField(JavaHandle javaClass, const std::string& field) override;
    std::optional<JavaHandle> staticObjectField(JavaHandle javaClass, const std::string& field) override;
    std::optional<JavaHandle> call(JavaHandle object, const std::string& method, const std::vector<JavaArg>& args,
                                   JavaResult result) override;
    std::optional<JavaHandle> callStatic(JavaHandle javaClass, const std::string& method,
                                         const std::vector<JavaArg>& args, JavaResult result) override;
    void release(JavaHandle handle) override;

    std::size_t liveHandles() const { return objects_.size(); }

private:
    struct Intent {
        std::string action;
        std::string type;
        std::map<std::string, std::string> extras;
        // A chooser's intent to choose for.
        std::shared_ptr<const Intent> target;
    };
    enum class Kind { IntentClass, HolderClass, Intent, Activity };
    struct Object {
        Kind kind;
        std::shared_ptr<Intent> intent;
    };

    JavaHandle give(Object object);
    Object* find(JavaHandle handle, Kind kind);
    std::optional<JavaHandle> fail(const std::string& what);
    bool startActivity(const Intent& intent);

    Log& log_;
    Notice notice_;
    std::map<JavaHandle, Object> objects_;
    JavaHandle next_ = 1;
};

}  // namespace quibbix
