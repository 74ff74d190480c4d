#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/DrawList.h"

namespace quibbix {

// The draw list as the page's renderer reads it, straight from the wasm
// memory: per command kFloats floats (the layout below), the texts' UTF-8
// bytes after one another in one buffer. Encoded again into the same
// storage, so a steady frame allocates nothing.
class DrawListExport {
public:
    enum Field : std::size_t {
        kKind,
        kX,
        kY,
        kW,
        kH,
        kR,
        kG,
        kB,
        kA,
        kRadius,
        kFontSize,
        kAlign,
        kFlags,
        kFillAmount,
        kDirection,
        kValue,
        kTrackR,
        kTrackG,
        kTrackB,
        kTrackA,
        kTextStart,
        kTextBytes,
        kFloats
    };
    enum Flag : std::uint32_t {
        kBold = 1U,
        kShrinkToFit = 2U,
        kFocused = 4U,
        kDisabled = 8U,
        // The button the pointer holds down: drawn darker and a little smaller.
        kPressed = 16U,
        // A focused field's caret, in its on phase.
        kCaretOn = 32U,
    };

    void encode(const DrawList& list, bool caretOn);

    const float* floats() const { return floats_.data(); }
    std::size_t count() const { return floats_.size() / kFloats; }
    const char* text() const { return text_.data(); }
    std::size_t textBytes() const { return text_.size(); }
    // Changes whenever anything drawn does.
    std::uint64_t signature() const { return signature_; }

    // The same list, readable (the page's test interface): each command's
    // kind and what that kind draws, and the path of the object it came from.
    static nlohmann::json toJson(const DrawList& list);

private:
    std::vector<float> floats_;
    std::string text_;
    std::uint64_t signature_ = 0;
};

}  // namespace quibbix
