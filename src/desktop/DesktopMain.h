#pragma once

#include <optional>

#include "desktop/DesktopOptions.h"
#include "headless/Replay.h"

namespace quibbix {

// What the executable hands the desktop front end. This header needs no SDL:
// the executable loads the front end (quibbix-desktop.so) only when a window
// is asked for, and finds its one entry point by name.
struct DesktopStart {
    DesktopOptions options;
    // Given: played back first in the window, on the protocol's services and
    // the recorded preferences; then, without `options.control`, the run
    // prints where it ended and stops.
    std::optional<Replay> replay;
};

// The name the executable looks the entry point up by, and its type.
inline constexpr const char* kDesktopMainSymbol = "quibbix_desktop_main";
using DesktopMain = int (*)(DesktopStart* start);

}  // namespace quibbix

// The game in a window; the exit status.
extern "C" int quibbix_desktop_main(quibbix::DesktopStart* start);
