#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

class GameObject;
class Runtime;

// The local games service's leaderboard view: a full-canvas popup of scene
// objects over the game, which takes every tap until its close button (or
// Escape, through the front end) removes it.
class LeaderboardOverlay : public Component {
public:
    struct Row {
        std::size_t place = 0;
        std::string name;
        std::int64_t score = 0;
        bool own = false;
    };

    // The ten best, then the player's own row when it is further down.
    static constexpr std::size_t kRowsShown = 10;

    // A new overlay on top of everything drawn so far.
    static LeaderboardOverlay& show(Runtime& runtime, const std::vector<Row>& rows);

    void close();

    static TypeInfo describe();
};

}  // namespace quibbix
