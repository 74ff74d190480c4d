#pragma once

#include <jni.h>

#include <map>
#include <string>

#include "engine/Log.h"
#include "services/JavaBridge.h"

namespace quibbix {

// The bridge over JNI, for Android (where SDL gives the environment and the
// activity) and for the desktop's tests against a real JVM. Methods and
// constructors are found by name through reflection: the most specific public
// one that takes the arguments, as Java would pick it. Every local reference
// is deleted before a call returns; handles are global references until
// released. A Java exception is cleared after the call that threw it and
// logged as one line: the call fails, nothing crashes.
class JniJavaBridge final : public JavaBridge {
public:
    // `env` belongs to the thread that makes every call; `activity` becomes
    // the holder class's "currentActivity" (a failure to set it is logged,
    // and the share's read of it then fails).
    JniJavaBridge(JNIEnv* env, jobject activity, Log& log);
    ~JniJavaBridge() override;
    JniJavaBridge(const JniJavaBridge&) = delete;
    JniJavaBridge& operator=(const JniJavaBridge&) = delete;

    std::optional<JavaHandle> classHandle(const std::string& className) override;
    std::optional<JavaHandle> newObject(const std::string& className, const std::vector<JavaArg>& args) override;
    std::optional<std::string> staticStringField(JavaHandle javaClass, const std::string& field) override;
    std::optional<JavaHandle> staticObjectField(JavaHandle javaClass, const std::string& field) override;
    std::optional<JavaHandle> call(JavaHandle object, const std::string& method, const std::vector<JavaArg>& args,
                                   JavaResult result) override;
    std::optional<JavaHandle> callStatic(JavaHandle javaClass, const std::string& method,
                                         const std::vector<JavaArg>& args, JavaResult result) override;
    void release(JavaHandle handle) override;

    std::size_t liveHandles() const { return handles_.size(); }

private:
    class Arguments;
    enum class Member { Constructor, Method, StaticMethod };

    // Clears a pending exception and logs it with `what`; true when there was one.
    bool threw(const std::string& what);
    bool fail(const std::string& what);
    // Keeps a local reference as a new handle (0 for null) and deletes the local.
    std::optional<JavaHandle> keep(jobject local, const std::string& what);
    jobject lookUp(JavaHandle handle) const;
    // The reflected method or constructor of `owner` that takes `args`; a local
    // reference, or null with the reason logged.
    jobject findMember(jclass owner, Member member, const std::string& name, const Arguments& args, JavaResult result,
                       const std::string& what);
    // Reads a static field into `value` (a local reference, or null).
    bool staticField(JavaHandle javaClass, const std::string& field, bool string, const std::string& what,
                     jobject& value);
    std::optional<JavaHandle> invoke(JavaHandle target, bool isStatic, const std::string& method,
                                     const std::vector<JavaArg>& args, JavaResult result);
    jstring newString(const std::string& utf8);
    std::string stringOf(jstring text);

    JNIEnv* env_;
    Log& log_;
    bool ready_ = false;
    std::map<JavaHandle, jobject> handles_;
    JavaHandle next_ = 1;

    // Global references and ids of the reflection classes, looked up once.
    jclass classClass_ = nullptr;
    jclass stringClass_ = nullptr;
    jclass voidType_ = nullptr;
    jmethodID getMethods_ = nullptr;
    jmethodID getConstructors_ = nullptr;
    jmethodID getField_ = nullptr;
    jmethodID isPrimitive_ = nullptr;
    jmethodID methodName_ = nullptr;
    jmethodID methodParameters_ = nullptr;
    jmethodID methodReturnType_ = nullptr;
    jmethodID methodModifiers_ = nullptr;
    jmethodID constructorParameters_ = nullptr;
    jmethodID fieldType_ = nullptr;
    jmethodID fieldModifiers_ = nullptr;
    jmethodID throwableText_ = nullptr;
};

}  // namespace quibbix
