#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "engine/EventStream.h"
#include "services/JavaBridge.h"

namespace quibbix {

// No Java: every call becomes a `bridge` event and succeeds with a fresh
// handle, numbered from 1 in the order given. A string field reads as its
// class and field name ("android.content.Intent.ACTION_SEND"). A call on, or
// with, a handle that was never given or is released fails, as does one that
// failNext() armed.
class HeadlessJavaBridge final : public JavaBridge {
public:
    explicit HeadlessJavaBridge(EventStream& events) : events_(events) {}

    std::optional<JavaHandle> classHandle(const std::string& className) override;
    std::optional<JavaHandle> newObject(const std::string& className, const std::vector<JavaArg>& args) override;
    std::optional<std::string> staticStringField(JavaHandle javaClass, const std::string& field) override;
    std::optional<JavaHandle> staticObjectField(JavaHandle javaClass, const std::string& field) override;
    std::optional<JavaHandle> call(JavaHandle object, const std::string& method, const std::vector<JavaArg>& args,
                                   JavaResult result) override;
    std::optional<JavaHandle> callStatic(JavaHandle javaClass, const std::string& method,
                                         const std::vector<JavaArg>& args, JavaResult result) override;
    void release(JavaHandle handle) override;

    // The `calls`-th call from now (1: the next one) fails as a thrown Java
    // exception would; releases are not calls.
    void failNext(std::uint64_t calls = 1) { failing_.insert(calls_ + calls); }
    std::size_t liveHandles() const { return live_.size(); }

private:
    // Counts one call and decides whether it fails: armed by failNext(), or
    // made on or with a handle that is not live (or, `onClass`, not a class).
    // A failing call's event is emitted here, with `failed`.
    bool admit(nlohmann::json& event, const std::vector<JavaArg>& args, std::optional<JavaHandle> on, bool onClass);
    JavaHandle give(nlohmann::json& event, std::string what);

    EventStream& events_;
    std::uint64_t calls_ = 0;
    std::set<std::uint64_t> failing_;
    JavaHandle next_ = 1;
    // What each live handle stands for: a class's name, or "" for an object.
    std::map<JavaHandle, std::string> live_;
};

}  // namespace quibbix
