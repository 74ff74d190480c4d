/*
 * Trims and checks a player's name, then has LocalLeaderboard::cleanName give it its final form;
 * the first rule it breaks sets the problem and ends the check.
 */
#include "server/PlayerName.h"

#include "engine/JsonInput.h"
#include "services/LocalLeaderboard.h"

namespace quibbix::server {

std::optional<std::string> acceptName(std::string_view name, std::string& problem) {
    while (!name.empty() && name.front() == ' ') {
        name.remove_prefix(1);
    }
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    if (name.empty()) {
        problem = "the name is empty";
        return std::nullopt;
    }
    if (firstInvalidUtf8(name) != std::string_view::npos) {
        problem = "the name is not UTF-8 text";
        return std::nullopt;
    }
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8; C2 A0 and above pass.
        const bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
            problem = "the name holds a control character";
            return std::nullopt;
        }
        // Continuation bytes (10xxxxxx) are not counted, so C3 A9 is one character. This relies on
        // the UTF-8 check above.
        characters += (c & 0xC0U) != 0x80U ? 1 : 0;
    }
    if (characters > LocalLeaderboard::kLongestName) {
        problem = "the name is longer than " + std::to_string(LocalLeaderboard::kLongestName) + " characters";
        return std::nullopt;
    }
    return LocalLeaderboard::cleanName(name);
}

}  // namespace quibbix::server
