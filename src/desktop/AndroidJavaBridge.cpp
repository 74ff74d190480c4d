#ifdef __ANDROID__

#include "desktop/AndroidJavaBridge.h"

#include <SDL.h>
#include <SDL_system.h>

#include "services/jni/JniJavaBridge.h"

namespace quibbix {

std::unique_ptr<JavaBridge> makeAndroidJavaBridge(Log& log) {
    auto* env = static_cast<JNIEnv*>(SDL_AndroidGetJNIEnv());
    // SDL gives the activity as a local reference of this thread.
    auto activity = static_cast<jobject>(SDL_AndroidGetActivity());
    auto bridge = std::make_unique<JniJavaBridge>(env, activity, log);
    if (env != nullptr && activity != nullptr) {
        env->DeleteLocalRef(activity);
    }
    return bridge;
}

}  // namespace quibbix

#endif
