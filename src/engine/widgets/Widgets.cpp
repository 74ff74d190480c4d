/*
 * Connects the widget classes to scene data and carries out button presses. The describe() methods
 * list what a scene may set, and registerWidgetTypes() adds the resulting types to the registry.
 * Codec<ButtonBinding> checks a binding from JSON against that registry and keeps the names;
 * press() looks the names up again and invokes the operation. A class must therefore be registered
 * before a binding to it can be read.
 */
#include "engine/widgets/Widgets.h"

#include <algorithm>
#include <iterator>

#include "engine/JsonInput.h"
#include "engine/Runtime.h"

namespace quibbix {

// The anchored position is a property, not a field, because it has no member here: it lives in the
// object's local position, and the setter keeps that position's z.
TypeInfo RectTransform::describe() {
    return Describe<RectTransform>("RectTransform")
        .field("anchorMin", &RectTransform::anchorMin_)
        .field("anchorMax", &RectTransform::anchorMax_)
        .field("pivot", &RectTransform::pivot_)
        .field("size", &RectTransform::size_)
        .property<Vec2>(
            "anchoredPosition", [](const RectTransform& r) { return r.anchoredPosition(); },
            [](RectTransform& r, const Vec2& v) { r.setAnchoredPosition(v); });
}

TypeInfo Image::describe() {
    return Describe<Image>("Image")
        .field("color", &Image::color_)
        .field("cornerRadius", &Image::cornerRadius_)
        .field("blocksPresses", &Image::blocksPresses);
}

TypeInfo Text::describe() {
    return Describe<Text>("Text")
        .field("text", &Text::text_)
        .field("color", &Text::color_)
        .field("fontSize", &Text::fontSize_)
        .field("alignment", &Text::alignment_)
        .field("bold", &Text::bold_)
        .field("shrinkToFit", &Text::shrinkToFit_);
}

// The fill amount goes through its setter so that scene data is clamped like any other value; a
// plain field would let a 2 in.
TypeInfo FillImage::describe() {
    return Describe<FillImage>("FillImage")
        .field("color", &FillImage::color_)
        .field("direction", &FillImage::direction_)
        .property<float>(
            "fillAmount", [](const FillImage& f) { return f.fillAmount(); },
            [](FillImage& f, const float& v) { f.setFillAmount(v); });
}

// The value goes through setValue(), which clamps against the bounds the object holds at that
// moment. A 5 stays 5 within 0..10 but becomes 1 within the default 0..1, so the bounds have to be
// in place before the value.
TypeInfo Slider::describe() {
    return Describe<Slider>("Slider")
        .field("minValue", &Slider::minValue_)
        .field("maxValue", &Slider::maxValue_)
        .field("interactable", &Slider::interactable_)
        .field("color", &Slider::color_)
        .field("trackColor", &Slider::trackColor_)
        .property<float>(
            "value", [](const Slider& s) { return s.value(); }, [](Slider& s, const float& v) { s.setValue(v); })
        .check([](const Slider& s) -> std::optional<FieldFault> {
            // Equal bounds pass. A minimum of 5 with a maximum of 3 is reported under minValue.
            if (s.minValue() > s.maxValue()) {
                return FieldFault{"minValue", "the minimum " + describeJson(s.minValue()) + " is above the maximum " +
                                                  describeJson(s.maxValue())};
            }
            return std::nullopt;
        });
}

TypeInfo InputField::describe() {
    return Describe<InputField>("InputField")
        .field("text", &InputField::text_)
        .field("characterLimit", &InputField::characterLimit)
        .field("interactable", &InputField::interactable_)
        .field("color", &InputField::color_)
        .field("fontSize", &InputField::fontSize_);
}

TypeInfo Button::describe() {
    return Describe<Button>("Button")
        .field("interactable", &Button::interactable_)
        .field("onClick", &Button::onClick)
        .field("keys", &Button::keys)
        .check([](const Button& b) -> std::optional<FieldFault> {
            // Stops at the first unknown name, so a list with two wrong keys reports one of them.
            for (const std::string& key : b.keys) {
                if (!isKeyName(key)) {
                    return FieldFault{"keys", "unknown key name " + describeJson(key) +
                                                  " (a to z, 0 to 9, space, return, escape, backspace, tab, left, "
                                                  "right, up, down)"};
                }
            }
            return std::nullopt;
        });
}

bool isKeyName(std::string_view name) {
    static constexpr std::string_view kNamed[] = {"space", "return", "escape", "backspace", "tab",
                                                  "left",  "right",  "up",     "down"};
    // A single character is decided here: "a" and "7" pass, "A" and "-" do not. Longer names must
    // match the list exactly, and an empty name matches nothing.
    if (name.size() == 1) {
        return (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9');
    }
    return std::find(std::begin(kNamed), std::end(kNamed), name) != std::end(kNamed);
}

Json Codec<ButtonBinding>::write(const ButtonBinding& binding) {
    Json out = {{"target", binding.target ? Json(binding.target->path()) : Json(nullptr)}, {"call", binding.call()}};
    // The key is left out when there is no argument, since read() goes by its presence: a written
    // null would count as an argument.
    if (binding.hasArgument) {
        out["arg"] = binding.argument;
    }
    return out;
}

// Returns an empty string on success and otherwise the reason. `out` is filled only after the last
// check, so a refused binding leaves it untouched.
std::string Codec<ButtonBinding>::read(ButtonBinding& out, const Json& value, const RefResolver& resolver) {
    if (!value.is_object() || !value.contains("target") || !value.contains("call") || !value["call"].is_string()) {
        return "expected {\"target\": PATH, \"call\": \"Class.operation\"}, got " + describeJson(value);
    }
    // Unknown keys are refused, so a misspelt "arg" is reported and not silently dropped.
    for (const auto& [key, item] : value.items()) {
        if (key != "target" && key != "call" && key != "arg") {
            return "unknown binding field \"" + key + "\"";
        }
    }
    GameObject* target = nullptr;
    if (auto error = resolveObjectPath(resolver, value["target"], target); !error.empty()) {
        return error;
    }
    const std::string& call = value["call"].get_ref<const std::string&>();
    // Split at the first dot: "SettingsScript.OpenScreen" gives the class "SettingsScript" and the
    // operation "OpenScreen".
    const auto dot = call.find('.');
    if (dot == std::string::npos) {
        return "expected \"Class.operation\", got \"" + call + "\"";
    }
    const TypeInfo* type = resolver.types().find(std::string_view(call).substr(0, dot));
    if (type == nullptr) {
        return "unknown class in \"" + call + "\"";
    }
    const OpInfo* op = type->findOp(std::string_view(call).substr(dot + 1));
    if (op == nullptr) {
        return "unknown operation \"" + call + "\"";
    }
    // The class and operation exist by now, but the target must also carry such a component, or a
    // press would find nothing to call.
    if (target->getComponent(*type) == nullptr) {
        return "the object \"" + target->path() + "\" has no " + type->name;
    }
    // Both ways are faults: an argument that is missing and one that is not wanted. An "arg" of
    // null counts as given.
    if (op->takesArgument != value.contains("arg")) {
        return "\"" + call + "\" " + (op->takesArgument ? "needs an argument" : "takes no argument");
    }
    out.target = Ref<GameObject>(target);
    // Names are kept instead of pointers to the type and operation, which lets write() give the
    // binding back as text and press() look it up afresh.
    out.className = type->name;
    out.operation = op->name;
    out.hasArgument = value.contains("arg");
    out.argument = out.hasArgument ? value["arg"] : Json(nullptr);
    return {};
}

bool Button::answersKey(std::string_view key) const {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool Button::isBoundTo(std::string_view call) const {
    for (const auto& binding : onClick) {
        if (binding.call() == call) {
            return true;
        }
    }
    return false;
}

// A disabled button does nothing, whoever calls this. A binding that fails is logged, and the ones
// after it still run.
void Button::press() {
    if (!interactable_) {
        return;
    }
    // By index and by copy: a bound operation may rewrite this list.
    for (std::size_t i = 0; i < onClick.size(); ++i) {
        const ButtonBinding binding = onClick[i];
        // Resolved at each press, because the target or its component may have gone since the
        // scene was read. A missing target, class, component or operation ends in the same log
        // line.
        GameObject* target = binding.target.get();
        const TypeInfo* type = runtime().types().find(binding.className);
        Component* component = target != nullptr && type != nullptr ? target->getComponent(*type) : nullptr;
        const OpInfo* op = type != nullptr ? type->findOp(binding.operation) : nullptr;
        if (component == nullptr || op == nullptr) {
            runtime().log().error("button " + printableName(gameObject().path(), 400) + ": nothing to call for " +
                                  printableName(binding.call()));
            continue;
        }
        // A null pointer means no argument, which differs from a pointer to a JSON null.
        if (auto error = op->invoke(*component, binding.hasArgument ? &binding.argument : nullptr); !error.empty()) {
            runtime().log().error("button " + printableName(gameObject().path(), 400) + ": " +
                                  printableName(binding.call()) + ": " + error);
        }
    }
}

void registerWidgetTypes(TypeRegistry& registry) {
    registry.add(typeInfoOf<RectTransform>());
    registry.add(typeInfoOf<Image>());
    registry.add(typeInfoOf<Text>());
    registry.add(typeInfoOf<FillImage>());
    registry.add(typeInfoOf<Slider>());
    registry.add(typeInfoOf<InputField>());
    registry.add(typeInfoOf<Button>());
}

}  // namespace quibbix
