#pragma once

#ifdef __ANDROID__

#include <memory>

#include "engine/Log.h"
#include "services/JavaBridge.h"

namespace quibbix {

// The JNI bridge on the environment and activity SDL holds for its thread.
std::unique_ptr<JavaBridge> makeAndroidJavaBridge(Log& log);

}  // namespace quibbix

#endif
