/*
 * Writes a draw list as a JSON array, one object per command in the list's back-to-front order.
 * Each object carries what all kinds share plus the fields its own kind uses, so a reader must
 * look at the kind first.
 */
#include "engine/DrawListJson.h"

#include <string>

#include "engine/GameObject.h"

namespace quibbix {

namespace {

const char* kindName(DrawKind kind) {
    switch (kind) {
        case DrawKind::Image: return "Image";
        case DrawKind::Text: return "Text";
        case DrawKind::Fill: return "Fill";
        case DrawKind::Slider: return "Slider";
        case DrawKind::InputField: return "InputField";
    }
    // Reached only for a value outside the enumerators, since the switch covers each of them.
    return "Image";
}

Json colorJson(const Color& color) {
    return Json::array({color.r, color.g, color.b, color.a});
}

}  // namespace

Json drawListJson(const DrawList& list) {
    Json commands = Json::array();
    for (const DrawCommand& command : list.commands) {
        // The reference is good for this pass only: the next append may move the array's elements.
        Json& out = commands.emplace_back(Json::object());
        out["kind"] = kindName(command.kind);
        out["rect"] = Json::array({command.rect.x, command.rect.y, command.rect.w, command.rect.h});
        out["color"] = colorJson(command.color);
        switch (command.kind) {
            case DrawKind::Image:
                out["cornerRadius"] = command.cornerRadius;
                break;
            case DrawKind::Fill:
                out["cornerRadius"] = command.cornerRadius;
                out["fillAmount"] = command.fillAmount;
                // The enum value is the index, so the name table must follow the enumerators'
                // order.
                out["direction"] = EnumNames<FillDirection>::names[static_cast<std::size_t>(command.direction)];
                break;
            case DrawKind::Slider:
                out["value"] = command.value01;
                out["trackColor"] = colorJson(command.trackColor);
                break;
            case DrawKind::Text:
            case DrawKind::InputField:
                // Copied, because the view points into the widget and the JSON may outlive that
                // string.
                out["text"] = std::string(command.text);
                out["fontSize"] = command.fontSize;
                out["alignment"] = EnumNames<TextAlign>::names[static_cast<std::size_t>(command.alignment)];
                out["bold"] = command.bold;
                if (command.kind == DrawKind::Text) {
                    out["shrinkToFit"] = command.shrinkToFit;
                } else {
                    out["focused"] = command.focused;
                }
                break;
        }
        // Written only when true, so a missing key means false, unlike focused, which input fields
        // always carry.
        if (command.disabled) {
            out["disabled"] = true;
        }
        if (command.pressed) {
            out["pressed"] = true;
        }
        out["object"] = command.owner != nullptr ? Json(command.owner->path()) : Json(nullptr);
    }
    return commands;
}

}  // namespace quibbix
