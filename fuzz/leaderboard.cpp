// A leaderboard file's text and a player's name: an accepted board survives
// a write and a reread unchanged, every refusal is one line, and a name as
// the game keeps it is one the file takes back, however often it is kept.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/JsonInput.h"
#include "services/LocalLeaderboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quibbix;
    using Board = LocalLeaderboard;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    if (const auto entries = Board::parse(text, problem)) {
        for (const Board::Entry& entry : *entries) {
            if (Board::cleanName(entry.name) != entry.name) {
                __builtin_trap();
            }
        }
        std::string again;
        const auto reread = Board::parse(Board::serialise(*entries), again);
        if (!reread || *reread != *entries) {
            __builtin_trap();
        }
    } else if (problem.empty() || problem.find('\n') != std::string::npos ||
               firstInvalidUtf8(problem) != std::string::npos) {
        __builtin_trap();
    }
    // The same bytes as a name a player typed.
    const std::string name = Board::cleanName(text);
    if (Board::cleanName(name) != name || firstInvalidUtf8(name) != std::string::npos) {
        __builtin_trap();
    }
    if (!name.empty()) {
        const auto board = Board::parse(Board::serialise({{name, 7}}), problem);
        if (!board || board->size() != 1 || (*board)[0].name != name) {
            __builtin_trap();
        }
    }
    return 0;
}
