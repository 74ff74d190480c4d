#pragma once

#include <string>
#include <vector>

#include "headless/Replay.h"

namespace quibbix {

class DesktopGame;

// The loops that drive the window. The exit status of each: 0, or 1 when the
// preferences could not be saved.
//
// Play: frames paced by the display's refresh, each as long as the wall
// clock says (at most 0.1 s); while nothing moves (DesktopGame::idleSeconds)
// it sleeps until an event or the next deadline, then runs one frame over
// the time slept. Until the window closes or the game quits.
int runPlay(DesktopGame& game);
// Control: the protocol's commands from stdin, one reply each on stdout, the
// window drawn between them. Until the input ends or `quit`.
int runControl(DesktopGame& game);
// Under control: a replay's steps, each at its recorded frame, a window's
// frames (`paced`) as long as they were played; false, with the reason,
// where the run has left the recording. Only closing the window stops it.
bool playReplay(DesktopGame& game, const std::vector<ReplayStep>& steps, bool paced, std::string& error);

}  // namespace quibbix
