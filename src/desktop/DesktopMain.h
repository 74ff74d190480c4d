#pragma once

#include "headless/CommandLine.h"

namespace quibbix {

// The executable loads the window's front end (quibbix-desktop.so) only when
// a window is asked for, and finds its one entry point by name; this header
// needs no SDL.
inline constexpr const char* kDesktopMainSymbol = "quibbix_desktop_main";
using DesktopMain = int (*)(CommandLine* line);

}  // namespace quibbix

// The game in a window as the command line asks for it: play, a control
// session, or a replay played back (then, with --control, commands); the
// exit status.
extern "C" int quibbix_desktop_main(quibbix::CommandLine* line);
