/*
 * Finds reflected types and members by name, and words the errors that the JSON codecs share.
 * Lookups are linear and give null on a miss; resolveObjectPath instead reports failure as a
 * non-empty text.
 */
#include "engine/Reflection.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/JsonInput.h"

namespace quibbix {

namespace {
// The result points into the list itself, so adding to the list can invalidate it.
template <class List>
auto* findByName(const List& list, std::string_view name) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& item) { return item.name == name; });
    return it == list.end() ? nullptr : &*it;
}
}  // namespace

const FieldInfo* TypeInfo::findField(std::string_view fieldName) const {
    return findByName(fields, fieldName);
}

const FieldInfo* TypeInfo::findStatic(std::string_view fieldName) const {
    return findByName(statics, fieldName);
}

const OpInfo* TypeInfo::findOp(std::string_view opName) const {
    return findByName(ops, opName);
}

void TypeRegistry::add(const TypeInfo& type) {
    // The first type under a name stays and a later namesake is dropped silently. Only the address
    // is kept, so the TypeInfo must outlive the registry.
    if (find(type.name) == nullptr) {
        types_.push_back(&type);
    }
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    auto it = std::find_if(types_.begin(), types_.end(), [&](const TypeInfo* type) { return type->name == name; });
    return it == types_.end() ? nullptr : *it;
}

const TypeRegistry& NullResolver::types() const {
    // Static because the caller receives a reference that has to outlast this call.
    static const TypeRegistry empty;
    return empty;
}

std::string describeJson(const Json& value) {
    return jsonPreview(value);
}

std::string resolveObjectPath(const RefResolver& resolver, const Json& value, GameObject*& out) {
    // A JSON null is refused here as well, so Codec<Ref<T>> deals with null before it calls this.
    if (!value.is_string()) {
        return "expected an object path or null, got " + describeJson(value);
    }
    out = resolver.findObject(value.get_ref<const std::string&>());
    if (out == nullptr) {
        return "no object at path " + quotedName(value.get<std::string>());
    }
    return {};
}

std::string paletteMiss(const RefResolver& resolver, const std::string& name) {
    const std::string known = resolver.paletteNames();
    if (known.empty()) {
        return "the colour name " + quotedName(name) + " needs a palette, and the scene has none";
    }
    return "unknown colour name " + quotedName(name) + " (the palette has " + known + ")";
}

std::string objectPathOf(const GameObject* object) {
    return object != nullptr ? object->path() : std::string{};
}

}  // namespace quibbix
