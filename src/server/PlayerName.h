#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quibbix::server {

// A name as the game's own board keeps it: blanks around it dropped, at most
// as many characters as the game shows, no control characters (refused, not
// dropped: the player should know), and anything that would reorder or hide
// the row escaped. None, with the reason, for a name that is refused.
std::optional<std::string> acceptName(std::string_view name, std::string& problem);

}  // namespace quibbix::server
