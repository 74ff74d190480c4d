/*
 * Folds a draw list into one 64-bit number, command by command, each step mixing a value into the
 * running signature. Small fields go in packed into one integer, floats by their bits, and text by
 * a hash of its characters. The order of the commands matters, since each step depends on the
 * result of the one before.
 */
#include "engine/DrawSignature.h"

#include <cstring>
#include <functional>
#include <string_view>

namespace quibbix {

std::uint64_t mixSignature(std::uint64_t signature, std::uint64_t value) {
    return signature ^ (value + 0x9e3779b97f4a7c15ULL + (signature << 6U) + (signature >> 2U));
}

std::uint64_t mixSignature(std::uint64_t signature, float value) {
    // Going by bits means 0.0 and -0.0 mix differently, though they compare equal.
    std::uint32_t bits = 0;
    static_assert(sizeof(bits) == sizeof(value));
    std::memcpy(&bits, &value, sizeof(bits));
    return mixSignature(signature, std::uint64_t{bits});
}

std::uint64_t drawSignature(const DrawList& list, bool caretShown) {
    std::uint64_t h = 1469598103934665603ULL;
    for (const DrawCommand& c : list.commands) {
        // Each flag has a bit of its own; for a focused field bit 27 follows the caret's blinking,
        // while an unfocused one ignores caretShown.
        h = mixSignature(h, static_cast<std::uint64_t>(c.kind) | static_cast<std::uint64_t>(c.alignment) << 8U |
                                static_cast<std::uint64_t>(c.direction) << 16U |
                                static_cast<std::uint64_t>(c.bold) << 24U |
                                static_cast<std::uint64_t>(c.shrinkToFit) << 25U |
                                static_cast<std::uint64_t>(c.focused) << 26U |
                                static_cast<std::uint64_t>(c.focused && caretShown) << 27U |
                                static_cast<std::uint64_t>(c.disabled) << 28U |
                                static_cast<std::uint64_t>(c.pressed) << 29U);
        for (const float f : {c.rect.x, c.rect.y, c.rect.w, c.rect.h, c.color.r, c.color.g, c.color.b, c.color.a,
                              c.cornerRadius, c.fontSize, c.fillAmount, c.value01, c.trackColor.r, c.trackColor.g,
                              c.trackColor.b, c.trackColor.a}) {
            h = mixSignature(h, f);
        }
        if (!c.text.empty()) {
            h = mixSignature(h, std::uint64_t{std::hash<std::string_view>{}(c.text)});
        }
    }
    return h;
}

}  // namespace quibbix
