/*
 * The question modes; PlayerRecord builds its keys from value plus one.
 */
#pragma once

#include <cstdint>

namespace quibbix {

enum class GameType : std::int32_t {
    AnswerTypeGame = 0,
    TrueFalseTypeGame = 1,
    FillBlacnksTypeGame = 2,
};

}  // namespace quibbix
