#pragma once

#include <string>

#include "services/JavaBridge.h"

namespace quibbix {

// Sends plain text through the Android share sheet: the thirteen bridge calls
// of the share intent, in their fixed order. False at the first call that
// fails; no later call is made. Every handle is released before it returns.
bool sendShareIntent(JavaBridge& bridge, const std::string& subject, const std::string& body,
                     const std::string& chooserTitle);

}  // namespace quibbix
