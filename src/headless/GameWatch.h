#pragma once

// The judge of a game moved to the shared kit: every front end plays
// leaderboard games.
#include "host/GameWatch.h"
