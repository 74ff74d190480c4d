#include "web/DrawListExport.h"

#include <cstring>
#include <functional>

#include "engine/GameObject.h"

namespace quibbix {

namespace {

const char* kindName(DrawKind kind) {
    switch (kind) {
    case DrawKind::Image:
        return "Image";
    case DrawKind::Text:
        return "Text";
    case DrawKind::Fill:
        return "Fill";
    case DrawKind::Slider:
        return "Slider";
    case DrawKind::InputField:
        return "InputField";
    }
    return "Image";
}

const char* alignName(TextAlign align) {
    return align == TextAlign::Left ? "Left" : align == TextAlign::Right ? "Right" : "Center";
}

const char* directionName(FillDirection direction) {
    switch (direction) {
    case FillDirection::LeftToRight:
        return "LeftToRight";
    case FillDirection::RightToLeft:
        return "RightToLeft";
    case FillDirection::BottomToTop:
        return "BottomToTop";
    case FillDirection::TopToBottom:
        return "TopToBottom";
    }
    return "LeftToRight";
}

nlohmann::json colorOf(const Color& c) {
    return nlohmann::json::array({c.r, c.g, c.b, c.a});
}

void mix(std::uint64_t& h, std::uint64_t value) {
    h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6U) + (h >> 2U);
}

}  // namespace

void DrawListExport::encode(const DrawList& list, bool caretOn) {
    floats_.resize(list.commands.size() * kFloats);
    text_.clear();
    std::uint64_t h = 1469598103934665603ULL;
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
        f[kFlags] = static_cast<float>(flags);
        f[kFillAmount] = c.fillAmount;
        f[kDirection] = static_cast<float>(c.direction);
        f[kValue] = c.value01;
        f[kTrackR] = c.trackColor.r;
        f[kTrackG] = c.trackColor.g;
        f[kTrackB] = c.trackColor.b;
        f[kTrackA] = c.trackColor.a;
        f[kTextStart] = static_cast<float>(text_.size());
        f[kTextBytes] = static_cast<float>(c.text.size());
        text_.append(c.text);
        for (std::size_t k = 0; k < kTextStart; ++k) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &f[k], sizeof bits);
            mix(h, bits);
        }
        mix(h, std::hash<std::string_view>{}(c.text));
    }
    signature_ = h;
}

nlohmann::json DrawListExport::toJson(const DrawList& list) {
    nlohmann::json out = nlohmann::json::array();
    for (const DrawCommand& c : list.commands) {
        nlohmann::json item{{"kind", kindName(c.kind)},
                            {"rect", {c.rect.x, c.rect.y, c.rect.w, c.rect.h}},
                            {"color", colorOf(c.color)}};
        switch (c.kind) {
        case DrawKind::Image:
            item["cornerRadius"] = c.cornerRadius;
            break;
        case DrawKind::Fill:
            item["cornerRadius"] = c.cornerRadius;
            item["fillAmount"] = c.fillAmount;
            item["direction"] = directionName(c.direction);
            break;
        case DrawKind::Slider:
            item["value"] = c.value01;
            item["trackColor"] = colorOf(c.trackColor);
            break;
        case DrawKind::Text:
        case DrawKind::InputField:
            item["text"] = std::string(c.text);
            item["fontSize"] = c.fontSize;
            item["alignment"] = alignName(c.alignment);
            item["bold"] = c.bold;
            if (c.kind == DrawKind::Text) {
                item["shrinkToFit"] = c.shrinkToFit;
            } else {
                item["focused"] = c.focused;
            }
            break;
        }
        if (c.disabled) {
            item["disabled"] = true;
        }
        if (c.pressed) {
            item["pressed"] = true;
        }
        item["object"] = c.owner != nullptr ? nlohmann::json(c.owner->path()) : nlohmann::json(nullptr);
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace quibbix
