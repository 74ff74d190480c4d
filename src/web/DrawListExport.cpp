/*
 * Flattens a draw list into one float array and one text buffer, which JavaScript can read by
 * pointer. encode() refills both and then the signature, and may move the storage, so pointers
 * must be fetched again after it.
 */
#include "web/DrawListExport.h"

#include "engine/DrawListJson.h"
#include "engine/DrawSignature.h"

namespace quibbix {

void DrawListExport::encode(const DrawList& list, bool caretOn) {
    // Old values may survive the resize, so each field must be written below for each command.
    floats_.resize(list.commands.size() * kFloats);
    text_.clear();
    for (std::size_t i = 0; i < list.commands.size(); ++i) {
        const DrawCommand& c = list.commands[i];
        float* f = floats_.data() + i * kFloats;
        std::uint32_t flags = 0;
        flags |= c.bold ? kBold : 0U;
        flags |= c.shrinkToFit ? kShrinkToFit : 0U;
        flags |= c.focused ? kFocused : 0U;
        flags |= c.disabled ? kDisabled : 0U;
        flags |= c.pressed ? kPressed : 0U;
        flags |= c.focused && caretOn ? kCaretOn : 0U;
        f[kKind] = static_cast<float>(c.kind);
        f[kX] = c.rect.x;
        f[kY] = c.rect.y;
        f[kW] = c.rect.w;
        f[kH] = c.rect.h;
        f[kR] = c.color.r;
        f[kG] = c.color.g;
        f[kB] = c.color.b;
        f[kA] = c.color.a;
        f[kRadius] = c.cornerRadius;
        f[kFontSize] = c.fontSize;
        f[kAlign] = static_cast<float>(c.alignment);
        // The flags add up to 63 at most, which a float holds exactly.
        f[kFlags] = static_cast<float>(flags);
        f[kFillAmount] = c.fillAmount;
        f[kDirection] = static_cast<float>(c.direction);
        f[kValue] = c.value01;
        f[kTrackR] = c.trackColor.r;
        f[kTrackG] = c.trackColor.g;
        f[kTrackB] = c.trackColor.b;
        f[kTrackA] = c.trackColor.a;
        // The start is taken before the append: "Play" then "Quit" start at 0 and 4. Both numbers
        // count UTF-8 bytes, not characters.
        f[kTextStart] = static_cast<float>(text_.size());
        f[kTextBytes] = static_cast<float>(c.text.size());
        text_.append(c.text);
    }
    signature_ = drawSignature(list, caretOn);
}

nlohmann::json DrawListExport::toJson(const DrawList& list) {
    // The control protocol's `draw` reply, word for word: the tests compare them.
    return drawListJson(list);
}

}  // namespace quibbix
