#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "engine/widgets/Widgets.h"

namespace quibbix {

class PreferenceStore;

// A panel that scene bindings show and hide (the how-to-play page, and the
// way back of the statistics and mission panels).
class InfoPanel : public Component {
public:
    void Show();
    void Hide();

    static TypeInfo describe();
};

// The player statistics: name, games played and best score per mode, filled
// from the preference store each time the panel is shown.
class PlayerStatsPanel : public Component {
public:
    Ref<Text> playerName;
    Ref<Text> gamesPlayed;
    Ref<Text> bestScore;
    // One line per mode: answer, true/false, fill in the blank.
    std::vector<Ref<Text>> modeLines;

    void onEnable() override;

    static TypeInfo describe();
};

// A few goals with their progress, from the same figures.
class MissionPanel : public Component {
public:
    std::vector<Ref<Text>> titles;
    std::vector<Ref<Text>> progressTexts;
    std::vector<Ref<FillImage>> progressBars;

    struct Goal {
        std::string title;
        std::int32_t target;
        std::int32_t (*progress)(const PreferenceStore& store);
    };
    static const std::vector<Goal>& goals();

    void onEnable() override;

    static TypeInfo describe();
};

}  // namespace quibbix
