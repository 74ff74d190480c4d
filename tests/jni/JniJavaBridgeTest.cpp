// The JNI bridge against a real JVM, with stand-ins for the Android classes a
// share uses (tests/jni/java) and our own activity holder. The JVM runs with
// -Xcheck:jni, whose complaints (a local reference left behind, a call made
// with an exception pending or unchecked) are caught and fail the test. A
// process can start only one JVM: it starts at the first test and stays.
#include <dlfcn.h>
#include <jni.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "game/online/ShareIntent.h"
#include "services/jni/JniJavaBridge.h"

namespace quibbix {
namespace {

std::string& jvmOutput() {
    static std::string output;
    return output;
}

jint JNICALL captureJvmOutput(FILE* /*stream*/, const char* format, va_list args) {
    char line[4096];
    const int length = std::vsnprintf(line, sizeof line, format, args);
    jvmOutput() += line;
    return length;
}

JNIEnv* startJvm() {
    void* library = dlopen(QUIBBIX_JVM_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) {
        ADD_FAILURE() << "cannot load the JVM: " << dlerror();
        return nullptr;
    }
    using Create = jint(JNICALL*)(JavaVM**, void**, void*);
    auto create = reinterpret_cast<Create>(dlsym(library, "JNI_CreateJavaVM"));
    if (create == nullptr) {
        ADD_FAILURE() << "no JNI_CreateJavaVM in " << QUIBBIX_JVM_LIBRARY;
        return nullptr;
    }
    static std::string classPath = std::string("-Djava.class.path=") + QUIBBIX_JAVA_CLASSES;
    // Interpreted, one collector thread, no signal handlers of its own beyond
    // what it needs, no files in /tmp.
    static const char* const flags[] = {"-Xcheck:jni",      "-Xrs",   "-Xint", "-XX:+UseSerialGC",
                                        "-XX:-UsePerfData", "-Xmx64m"};
    std::vector<JavaVMOption> options;
    options.push_back({classPath.data(), nullptr});
    for (const char* flag : flags) {
        options.push_back({const_cast<char*>(flag), nullptr});
    }
    options.push_back({const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&captureJvmOutput)});
    JavaVMInitArgs init{};
    init.version = JNI_VERSION_1_8;
    init.nOptions = static_cast<jint>(options.size());
    init.options = options.data();
    init.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (create(&vm, reinterpret_cast<void**>(&env), &init) != JNI_OK) {
        ADD_FAILURE() << "the JVM did not start: " << jvmOutput();
        return nullptr;
    }
    return env;
}

bool& jvmStarted() {
    static bool started = false;
    return started;
}

JNIEnv* jvm() {
    static JNIEnv* env = [] {
        jvmStarted() = true;
        return startJvm();
    }();
    return env;
}

class JniBridge : public ::testing::Test {
protected:
    void SetUp() override {
        env = jvm();
        ASSERT_NE(env, nullptr);
        jvmOutput().clear();
        log.setEchoToStderr(false);
        log.setSink([this](Log::Level, std::string_view text) { logged.emplace_back(text); });
        jclass activityClass = env->FindClass("android/app/Activity");
        ASSERT_NE(activityClass, nullptr);
        jobject activity = env->NewObject(activityClass, env->GetMethodID(activityClass, "<init>", "()V"));
        bridge = std::make_unique<JniJavaBridge>(env, activity, log);
        env->DeleteLocalRef(activity);
        env->DeleteLocalRef(activityClass);
    }

    void TearDown() override {
        bridge.reset();
        EXPECT_FALSE(env->ExceptionCheck()) << "an exception was left pending";
        EXPECT_EQ(jvmOutput(), "") << "the JVM's checks complained";
    }

    // What the stand-in activity kept of the last share it started.
    std::string shared(const char* field) {
        const auto activityClass = hold(*bridge, bridge->classHandle("android.app.Activity"));
        return activityClass ? bridge->staticStringField(activityClass->get(), field).value_or("(failed)") : "(failed)";
    }
    int started() {
        jclass activityClass = env->FindClass("android/app/Activity");
        const jint count = env->GetStaticIntField(activityClass, env->GetStaticFieldID(activityClass, "started", "I"));
        env->DeleteLocalRef(activityClass);
        return count;
    }
    void refuseNextShare() {
        jclass activityClass = env->FindClass("android/app/Activity");
        env->SetStaticBooleanField(activityClass, env->GetStaticFieldID(activityClass, "refuseNext", "Z"), JNI_TRUE);
        env->DeleteLocalRef(activityClass);
    }

    JNIEnv* env = nullptr;
    Log log;
    std::vector<std::string> logged;
    std::unique_ptr<JniJavaBridge> bridge;
};

TEST_F(JniBridge, TheShareReachesTheActivityWithItsTextsWholeAndLeavesNoReferenceBehind) {
    // Beyond the BMP, accented, a NUL, blank lines: none of it is modified UTF-8.
    const std::string subject = "Quibbix Invitation! \xF0\x9F\x98\x80 caf\xC3\xA9";
    const std::string body = std::string("Hey!\nCheers!\n\nnul:") + '\0' + ":end";
    const int before = started();
    // Far more shares than -Xcheck:jni's 32 local references: one left
    // behind per share would be reported.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(sendShareIntent(*bridge, subject, body, "Share Quibbix!")) << testing::PrintToString(logged);
    }
    EXPECT_EQ(started() - before, 40);
    EXPECT_EQ(bridge->liveHandles(), 0U);
    EXPECT_EQ(shared("chooserAction"), "android.intent.action.CHOOSER");
    EXPECT_EQ(shared("chooserTitle"), "Share Quibbix!");
    EXPECT_EQ(shared("sharedAction"), "android.intent.action.SEND");
    EXPECT_EQ(shared("sharedType"), "text/plain");
    // The (String, String) overload, not the CharSequence or Serializable one.
    EXPECT_EQ(shared("sharedSubject"), subject);
    EXPECT_EQ(shared("sharedText"), body);

    // A byte that is no UTF-8 reaches Java as U+FFFD, not as a JNI abort.
    ASSERT_TRUE(sendShareIntent(*bridge, "s", "bad \xFF byte, cut \xE2\x82", "t"));
    EXPECT_EQ(shared("sharedText"), "bad \xEF\xBF\xBD byte, cut \xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(logged.empty()) << testing::PrintToString(logged);
}

TEST_F(JniBridge, AThrownExceptionFailsTheShareIsClearedAndTheNextShareGoesThrough) {
    const int before = started();
    refuseNextShare();
    EXPECT_FALSE(sendShareIntent(*bridge, "s", "b", "t"));
    EXPECT_FALSE(env->ExceptionCheck());
    ASSERT_EQ(logged.size(), 1U);
    EXPECT_EQ(logged[0],
              "bridge: call startActivity: android.content.ActivityNotFoundException: No Activity found to handle "
              "android.intent.action.CHOOSER");
    EXPECT_EQ(bridge->liveHandles(), 0U);
    EXPECT_TRUE(sendShareIntent(*bridge, "s", "b", "t"));
    EXPECT_EQ(started() - before, 1);
}

TEST_F(JniBridge, CallsThatCannotBeMadeFailWithOneLineAndLeaveTheBridgeWorking) {
    const auto intentClass = hold(*bridge, bridge->classHandle("android.content.Intent"));
    const auto holderClass = hold(*bridge, bridge->classHandle("com.quibbix.game.ActivityHolder"));
    const auto intent = hold(*bridge, bridge->newObject("android.content.Intent", {}));
    const auto activity = hold(*bridge, bridge->staticObjectField(holderClass->get(), "currentActivity"));
    ASSERT_TRUE(intentClass && holderClass && intent && activity);
    ASSERT_NE(activity->get(), 0U) << "the bridge put the activity in the holder";
    JavaHandle released = *bridge->newObject("android.content.Intent", {});
    bridge->release(released);
    const JavaHandle cls = intentClass->get();
    const JavaHandle obj = intent->get();

    struct Case {
        const char* what;
        std::function<bool()> attempt;
        const char* logged;
    };
    const std::vector<Case> cases{
        {"an unknown class", [&] { return bridge->classHandle("no.such.Thing").has_value(); }, "NoClassDefFoundError"},
        {"an unknown field", [&] { return bridge->staticStringField(cls, "NO_SUCH_FIELD").has_value(); },
         "NoSuchFieldException"},
        {"an object field read as a string",
         [&] { return bridge->staticStringField(holderClass->get(), "currentActivity").has_value(); },
         "holds no string"},
        {"a field of an object", [&] { return bridge->staticObjectField(obj, "ACTION_SEND").has_value(); },
         "no live class handle"},
        {"an unknown method", [&] { return bridge->call(obj, "fly", {}, JavaResult::Object).has_value(); },
         "no public method"},
        {"too many arguments",
         [&] {
             return bridge->call(obj, "setAction", {std::string("a"), std::string("b")}, JavaResult::Object)
                 .has_value();
         },
         "no public method"},
        {"a result that a void method has not",
         [&] { return bridge->call(activity->get(), "startActivity", {obj}, JavaResult::Object).has_value(); },
         "no public method"},
        {"no result from a method that gives one",
         [&] { return bridge->call(obj, "setType", {std::string("x")}, JavaResult::None).has_value(); },
         "returns nothing"},
        {"a static call on an object",
         [&] {
             return bridge->callStatic(obj, "createChooser", {obj, std::string("t")}, JavaResult::Object).has_value();
         },
         "not a class"},
        {"an instance method called statically",
         [&] { return bridge->callStatic(cls, "setType", {std::string("x")}, JavaResult::Object).has_value(); },
         "no public static method"},
        {"a call on null",
         [&] { return bridge->call(0, "setType", {std::string("x")}, JavaResult::Object).has_value(); },
         "made on null"},
        {"a call on a released handle",
         [&] { return bridge->call(released, "setType", {std::string("x")}, JavaResult::Object).has_value(); },
         "no live handle"},
        {"a released handle as an argument",
         [&] { return bridge->call(activity->get(), "startActivity", {released}, JavaResult::None).has_value(); },
         "no live handle"},
        {"a constructor that does not exist",
         [&] { return bridge->newObject("android.content.Intent", {obj}).has_value(); }, "no public constructor"},
        {"a Java exception inside the call",
         [&] { return bridge->call(activity->get(), "startActivity", {0U}, JavaResult::None).has_value(); },
         "java.lang.NullPointerException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logged.clear();
        EXPECT_FALSE(c.attempt());
        EXPECT_FALSE(env->ExceptionCheck());
        ASSERT_EQ(logged.size(), 1U) << testing::PrintToString(logged);
        EXPECT_NE(logged[0].find(c.logged), std::string::npos) << logged[0];
    }
    EXPECT_EQ(bridge->liveHandles(), 4U);

    // What Java would pick: the constructor and the overload of the
    // arguments' own types, null where an object is taken.
    logged.clear();
    const auto withAction = hold(*bridge, bridge->newObject("android.content.Intent", {std::string("act")}));
    ASSERT_TRUE(withAction);
    EXPECT_TRUE(
        hold(*bridge, bridge->call(obj, "putExtra", {std::string("k"), withAction->get()}, JavaResult::Object)));
    EXPECT_TRUE(hold(*bridge, bridge->call(obj, "setAction", {0U}, JavaResult::Object)));
    EXPECT_TRUE(sendShareIntent(*bridge, "s", "b", "t"));
    EXPECT_TRUE(logged.empty()) << testing::PrintToString(logged);
}

}  // namespace
}  // namespace quibbix

#if defined(__SANITIZE_ADDRESS__)
// The JVM's own memory is never freed and its guard pages crash the leak
// scan at exit: a process that started one skips the scan. Every other test
// runs in a process of its own under ctest and keeps it.
extern "C" int __lsan_is_turned_off() {
    return quibbix::jvmStarted() ? 1 : 0;
}
#endif
