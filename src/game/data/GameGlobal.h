#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "game/data/RuntimeInstance.h"

namespace quibbix {

class PreferenceStore;

// The process-wide game data (tables, key names, colours, taunts, the holders of
// the last finished game) plus the kept component instance.
class GameGlobal : public Component {
public:
    static constexpr std::size_t kQuestionCount = 204;
    static constexpr std::size_t kFillCount = 42;

    static const std::array<std::string, kQuestionCount> equationArray;
    static const std::array<std::int32_t, kQuestionCount> Ans;
    static const std::array<std::string, kFillCount> equationArray_FillType;
    static const std::array<std::int32_t, kFillCount> Ans_FillType;

    static inline const std::string MUSIC = "MUSIC";
    static inline const std::string SFX = "SFX";
    static inline const std::string BESTSCORE = "BESTSCORE";
    static inline const std::string BestScore_1 = "BestScore_1";
    static inline const std::string BestScore_2 = "BestScore_2";
    static inline const std::string GAMETYPE = "GAMETYPE";
    static inline const std::string AnswerGameType = "AnswerGameType";
    static inline const std::string TrueFalseGameType = "TrueFalseGameType";
    static inline const std::string FillBlanksGameType = "FillBlanksGameType";

    static constexpr Color equationTextColorGreen = Color::fromBytes(26, 250, 11, 255);
    static constexpr Color equationTextColorWhite = Color::fromBytes(41, 107, 221, 255);
    static constexpr Color equationTextColorYellow = Color::fromBytes(250, 241, 11, 255);

    static const std::array<std::string, 5> wrongAnsText;

    // The music switch, which also owns the game's own sounds: on until the
    // player turns it off, so an absent key is on and anything but 1 is off.
    static bool musicOn(const PreferenceStore& store);

    // Holders of the last finished game, one set per runtime.
    struct Holders {
        std::int32_t BESTSCORE_ = 0;
        std::int32_t BestScore1_ = 0;
        std::int32_t BestScore2_ = 0;
        bool timeLimitEnds = false;
    };
    static std::int32_t& BESTSCORE_(Runtime& runtime) { return runtime.local<Holders>().BESTSCORE_; }
    static std::int32_t& BestScore1_(Runtime& runtime) { return runtime.local<Holders>().BestScore1_; }
    static std::int32_t& BestScore2_(Runtime& runtime) { return runtime.local<Holders>().BestScore2_; }
    static bool& timeLimitEnds(Runtime& runtime) { return runtime.local<Holders>().timeLimitEnds; }

    static Ref<GameGlobal>& instance(Runtime& runtime) { return runtimeInstance<GameGlobal>(runtime); }

    void awake() override;
    static TypeInfo describe();
};

}  // namespace quibbix
