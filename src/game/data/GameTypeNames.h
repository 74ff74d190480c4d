/*
 * Gives reflection the names of the GameType values, listed in value order and spelled as the
 * enumerators are.
 */
#pragma once

#include <array>
#include <string_view>

#include "engine/Reflection.h"
#include "game/data/GameType.h"

namespace quibbix {

template <>
struct EnumNames<GameType> {
    static constexpr std::array<std::string_view, 3> names{"AnswerTypeGame", "TrueFalseTypeGame",
                                                           "FillBlacnksTypeGame"};
};

}  // namespace quibbix
