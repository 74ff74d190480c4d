#pragma once

namespace quibbix {

class ControlSession;
class DesktopGame;

// The window's own commands beside the control protocol's, in the session's
// one table: `click X Y` and `keystroke KEY` (a real click's and key's events,
// through the window's own handling), `screenshot FILE.png` and `resize W H`.
void addWindowCommands(ControlSession& session, DesktopGame& game);

}  // namespace quibbix
