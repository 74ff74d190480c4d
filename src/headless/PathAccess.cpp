/*
 * Reads, writes and dumps the live game through dotted paths such as `Class[1].member[2].x`. A
 * path is cut into segments, then a walker starts at the class name and moves one segment at a
 * time, standing on a component, an object, a plain JSON value or null. Reading walks the whole
 * path and turns the last position into JSON; writing stops one segment short and sets that member
 * on the target it reached. Errors travel as strings, where empty means success. The dump uses no
 * paths and goes over the objects and the types' statics directly.
 */
#include "headless/PathAccess.h"

#include <optional>
#include <vector>

namespace quibbix {

namespace {

// One dotted part of a path: `slots[2]` gives the name `slots` and index 2. No index differs from
// index 0: an array field named without one is taken whole.
struct Segment {
    std::string name;
    std::optional<std::size_t> index;
};

// Handed to each `FieldInfo::write` that `set` calls, so that a field's new value can be resolved
// against the objects and types of the running game.
class LiveResolver final : public RefResolver {
public:
    explicit LiveResolver(Runtime& runtime) : runtime_(runtime) {}
    GameObject* findObject(std::string_view path) const override { return runtime_.findObject(path); }
    const TypeRegistry& types() const override { return runtime_.types(); }

private:
    Runtime& runtime_;
};

// Appends to `out` as it goes, so after an error `out` may hold the segments before the bad one.
// An empty path, a leading or trailing dot and `a..b` each yield an empty part and are refused.
std::string parseSegments(std::string_view path, std::vector<Segment>& out) {
    std::size_t begin = 0;
    // `<=` matters for a trailing dot: in `A.` the next `begin` is 2, equal to the size, and one
    // more pass is needed to meet the empty part and refuse it.
    while (begin <= path.size()) {
        std::size_t end = path.find('.', begin);
        std::string_view part =
            path.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        Segment segment;
        if (auto open = part.find('['); open != std::string_view::npos) {
            // Demands at least one character between the brackets: `a[0]` has size 4 and `open` 1,
            // so 3 > 3 is false and it passes, while `a[]` gives 3 > 2 and fails.
            if (part.back() != ']' || open + 2 > part.size() - 1) {
                return "bad index in \"" + std::string(part) + "\"";
            }
            std::string digits(part.substr(open + 1, part.size() - open - 2));
            // Nine digits at most keep the index to 999999999, which fits a 32-bit unsigned long,
            // so `stoul` cannot throw. A second pair of brackets ends here too: `a[1][2]` leaves
            // `1][2`, which is not all digits.
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) {
                return "bad index in \"" + std::string(part) + "\"";
            }
            segment.index = std::stoul(digits);
            part = part.substr(0, open);
        }
        if (part.empty()) {
            return "empty name in path";
        }
        segment.name = std::string(part);
        out.push_back(std::move(segment));
        if (end == std::string_view::npos) {
            break;
        }
        begin = end + 1;
    }
    return out.empty() ? "empty path" : "";
}

// Where a walk stands: on a component (with its object), on an object, or on
// a plain value read from a field or property.
struct Position {
    Target target;
    Json value;
    // `isNull` is tested before `isValue`, and `target` counts only when both are false. A target
    // without a component stands for the object itself.
    bool isValue = false;
    bool isNull = false;
    // Why a walk reads null where a write needs a target.
    std::string nullBecause;
};

// An unknown name is told by `found`, not by the null that comes back with it.
Json objectProperty(const GameObject& object, std::string_view name, bool& found) {
    found = true;
    if (name == "active") {
        return object.activeSelf();
    }
    if (name == "activeInHierarchy") {
        return object.activeInHierarchy();
    }
    if (name == "localPosition") {
        return Codec<Vec3>::write(object.localPosition());
    }
    if (name == "localScale") {
        return Codec<Vec3>::write(object.localScale());
    }
    if (name == "anchoredPosition") {
        return Codec<Vec2>::write(Vec2{object.localPosition().x, object.localPosition().y});
    }
    if (name == "path") {
        return object.path();
    }
    if (name == "name") {
        return object.name();
    }
    found = false;
    return nullptr;
}

// Takes fewer names than `objectProperty`: `activeInHierarchy`, `path` and `name` can be read but
// leave `found` false here. A known name with a bad value keeps `found` true and returns the
// codec's error, and the object is changed only after the value was read without one.
std::string writeObjectProperty(GameObject& object, std::string_view name, const Json& value, bool& found) {
    found = true;
    if (name == "active") {
        bool active = false;
        if (auto error = Codec<bool>::read(active, value, NullResolver{}); !error.empty()) {
            return error;
        }
        object.setActive(active);
        return {};
    }
    if (name == "localPosition" || name == "localScale") {
        Vec3 vector = name == "localPosition" ? object.localPosition() : object.localScale();
        if (auto error = Codec<Vec3>::read(vector, value, NullResolver{}); !error.empty()) {
            return error;
        }
        if (name == "localPosition") {
            object.setLocalPosition(vector);
        } else {
            object.setLocalScale(vector);
        }
        return {};
    }
    if (name == "anchoredPosition") {
        Vec2 position{};
        if (auto error = Codec<Vec2>::read(position, value, NullResolver{}); !error.empty()) {
            return error;
        }
        // Only x and y come from the value; depth is kept. An object at (1, 2, 5) given (10, 20)
        // ends at (10, 20, 5).
        object.setLocalPosition(Vec3{position.x, position.y, object.localPosition().z});
        return {};
    }
    found = false;
    return {};
}

// Keeps no state between walks: progress lives in the caller's `Position`, which must start out
// fresh, because `isValue` is set along the way and not cleared again.
class Walker {
public:
    explicit Walker(Runtime& runtime) : runtime_(runtime) {}

    // Walks the first `count` segments; `set` stops before the last one and
    // writes that itself.
    std::string walk(const std::vector<Segment>& segments, std::size_t count, Position& at) const {
        const Segment& head = segments[0];
        const TypeInfo* type = runtime_.types().find(head.name);
        if (type == nullptr) {
            return "unknown class \"" + head.name + "\"";
        }
        std::size_t next = 1;
        if (!head.index && segments.size() > 1) {
            // After a bare class name a static wins over an instance member of the same name, and
            // no live component is needed. Writing `Class[0].member` skips this lookup and goes to
            // the instance.
            if (const FieldInfo* field = type->findStatic(segments[1].name); field != nullptr) {
                if (count == 1) {
                    return "\"" + head.name + "." + segments[1].name + "\" is a static member";
                }
                if (auto error = enterField(*field, &runtime_, segments[1], at); !error.empty()) {
                    return error;
                }
                next = 2;
                return continueWalk(segments, next, count, at);
            }
        }
        auto components = runtime_.findAll(*type);
        // A bare class name means the first component `findAll` gives. With two live ones,
        // `Class[2].x` finds 2 >= 2: a read gives null, a write reports "no live Class[2]".
        std::size_t which = head.index.value_or(0);
        if (which >= components.size()) {
            const std::string missing =
                "no live " + head.name + (head.index ? "[" + std::to_string(which) + "]" : std::string{});
            if (!head.index) {
                return missing;  // a class with no live component at all is most likely a mistake
            }
            // Past the last live one, like an empty reference: a script can count them.
            at.isNull = true;
            at.nullBecause = missing;
            return {};
        }
        at.target = Target{&components[which]->gameObject(), components[which]};
        return continueWalk(segments, next, count, at);
    }

    // Null is sticky: once reached, the remaining names are not even checked. On a component its
    // own fields come first, then another component of the same object by type name, then the
    // object's properties, so a field hides a type or property that shares its name.
    std::string step(const Segment& segment, Position& at) const {
        if (at.isNull) {
            return {};
        }
        if (at.isValue) {
            Json* inner = &at.value;
            if (!inner->is_object() || !inner->contains(segment.name)) {
                return "no member \"" + segment.name + "\"";
            }
            // The member lives inside the value being replaced, so it is copied out before the
            // assignment.
            at.value = Json((*inner)[segment.name]);
            return applyIndex(segment, at);
        }
        if (at.target.component != nullptr) {
            const TypeInfo& type = at.target.component->type();
            if (const FieldInfo* field = type.findField(segment.name); field != nullptr) {
                return enterField(*field, type.self(*at.target.component), segment, at);
            }
        }
        GameObject& object = *at.target.object;
        if (const TypeInfo* type = runtime_.types().find(segment.name); type != nullptr) {
            Component* component = object.getComponent(*type);
            if (component == nullptr) {
                return "the object \"" + object.path() + "\" has no " + segment.name;
            }
            // Moves sideways to another component on the same object, so later segments look up
            // their fields on that one first.
            at.target = Target{&object, component};
            return {};
        }
        bool found = false;
        Json value = objectProperty(object, segment.name, found);
        if (!found) {
            return "no member \"" + segment.name + "\" on " +
                   (at.target.component != nullptr ? at.target.component->type().name : "object " + object.path());
        }
        at.isValue = true;
        at.value = std::move(value);
        return applyIndex(segment, at);
    }

private:
    std::string continueWalk(const std::vector<Segment>& segments, std::size_t next, std::size_t count,
                             Position& at) const {
        for (std::size_t i = next; i < count; ++i) {
            if (auto error = step(segments[i], at); !error.empty()) {
                return error;
            }
        }
        return {};
    }

    static std::string enterField(const FieldInfo& field, void* owner, const Segment& segment, Position& at) {
        // A single reference is followed to its target, and so is one element of a reference
        // array. The array without an index has no single target, so it is read as a plain JSON
        // value below.
        if (field.follow && (!field.isArray || segment.index)) {
            auto target = field.follow(owner, segment.index.value_or(0));
            if (!target) {
                return "index " + std::to_string(*segment.index) + " is out of range for " + field.name;
            }
            at.target = *target;
            // An empty reference is not an error for the walk: `get` answers null, while `set`
            // refuses because it has nothing to write to.
            at.isNull = target->empty();
            return {};
        }
        // From here the walk holds a JSON copy, no longer the field itself, which is why `set`
        // refuses to write once a walk has entered a value.
        at.isValue = true;
        at.value = field.read(owner);
        return applyIndex(segment, at);
    }

    // Without an index the value stays whole. With one it must be an array and the index below its
    // size: three elements accept 0 to 2.
    static std::string applyIndex(const Segment& segment, Position& at) {
        if (!segment.index) {
            return {};
        }
        if (!at.value.is_array()) {
            return "\"" + segment.name + "\" is not an array";
        }
        if (*segment.index >= at.value.size()) {
            return "index " + std::to_string(*segment.index) + " is out of range for " + segment.name + " (size " +
                   std::to_string(at.value.size()) + ")";
        }
        at.value = Json(at.value[*segment.index]);
        return {};
    }

    Runtime& runtime_;
};

}  // namespace

// Null is also a valid answer, for an empty reference or an index past the last live component, so
// a caller must look at `error` to tell a failure. It is cleared on success.
Json PathAccess::get(std::string_view path, std::string& error) const {
    std::vector<Segment> segments;
    if (error = parseSegments(path, segments); !error.empty()) {
        return nullptr;
    }
    Position at;
    Walker walker(runtime_);
    if (error = walker.walk(segments, segments.size(), at); !error.empty()) {
        return nullptr;
    }
    if (at.isNull) {
        return nullptr;
    }
    if (at.isValue) {
        return at.value;
    }
    // A component or an object reads as its object's path.
    return at.target.object != nullptr ? Json(at.target.object->path()) : Json(nullptr);
}

// Returns the reason for a refusal, or an empty string once the value is written.
std::string PathAccess::set(std::string_view path, const Json& value) const {
    std::vector<Segment> segments;
    if (auto error = parseSegments(path, segments); !error.empty()) {
        return error;
    }
    if (segments.size() < 2) {
        return "set needs Class.member";
    }
    const Segment& last = segments.back();
    Position at;
    Walker walker(runtime_);
    LiveResolver resolver(runtime_);
    // Statics: the walk would enter them, so handle `Class.STATIC[...]` here.
    if (segments.size() == 2 && !segments[0].index) {
        // Only the two-part form is written here. A longer path such as `Class.STATIC.member` goes
        // to the walker, which can follow a static reference to its target.
        if (const TypeInfo* type = runtime_.types().find(segments[0].name); type != nullptr) {
            if (const FieldInfo* field = type->findStatic(last.name); field != nullptr) {
                if (!field->write) {
                    return "\"" + std::string(path) + "\" cannot be written";
                }
                if (last.index) {
                    return "cannot write one element of \"" + last.name + "\"";
                }
                return field->write(&runtime_, value, resolver);
            }
        }
    }
    // Stops before the last segment, because the write needs the owner of the member and not the
    // member's value.
    if (auto error = walker.walk(segments, segments.size() - 1, at); !error.empty()) {
        return error;
    }
    if (at.isNull) {
        return at.nullBecause.empty() ? "the reference before \"" + last.name + "\" is empty" : at.nullBecause;
    }
    if (at.isValue) {
        return "cannot write inside a value; set the whole member";
    }
    if (at.target.component != nullptr) {
        const TypeInfo& type = at.target.component->type();
        if (const FieldInfo* field = type.findField(last.name); field != nullptr) {
            if (!field->write) {
                return "\"" + last.name + "\" cannot be written";
            }
            void* owner = type.self(*at.target.component);
            Json written = value;
            if (last.index) {
                if (field->follow) {
                    return "set the element's own member, or the whole array";
                }
                // Fields are written whole, so one element is changed by reading the array,
                // replacing the entry and writing it all back: index 1 of [1, 2, 3] set to 9
                // writes [1, 9, 3].
                written = field->read(owner);
                if (!written.is_array() || *last.index >= written.size()) {
                    return "index " + std::to_string(*last.index) + " is out of range for " + last.name;
                }
                written[*last.index] = value;
            }
            // `check` judges the owner as it stands, not the JSON, so the new value has to go in
            // first. The old one is kept to be put back if the check finds a fault; types without
            // a check skip this read.
            const Json before = type.check ? field->read(owner) : Json();
            if (auto error = field->write(owner, written, resolver); !error.empty()) {
                return error;
            }
            // The write went past any setter: the layout is told here.
            at.target.object->notePlacementChanged();
            if (type.check) {
                if (auto fault = type.check(owner)) {
                    field->write(owner, before, resolver);
                    return type.name + "." + fault->field + ": " + fault->message;
                }
            }
            return {};
        }
    }
    bool found = false;
    // Reached when the walk stands on an object, or on a component that has no such field: the
    // name may still be a property of the object.
    auto error = writeObjectProperty(*at.target.object, last.name, value, found);
    if (!found) {
        return "no writable member \"" + last.name + "\"";
    }
    return error;
}

// Gives `objects`, each with its placement and its components' fields, and `statics`, keyed by
// class name and then by member.
Json PathAccess::state() const {
    Json objects = Json::array();
    runtime_.forEachObject([&](GameObject& object) {
        Json entry = {{"path", object.path()},
                      {"active", object.activeSelf()},
                      {"activeInHierarchy", object.activeInHierarchy()},
                      {"localPosition", Codec<Vec3>::write(object.localPosition())},
                      {"localScale", Codec<Vec3>::write(object.localScale())}};
        Json components = Json::array();
        for (const auto& component : object.components()) {
            // An object's list can still hold components already marked destroyed; they are left
            // out of the dump.
            if (component->isDestroyed()) {
                continue;
            }
            const TypeInfo& type = component->type();
            Json fields = {{"type", type.name}};
            for (const auto& field : type.fields) {
                fields[field.name] = field.read(type.self(*component));
            }
            components.push_back(std::move(fields));
        }
        entry["components"] = std::move(components);
        objects.push_back(std::move(entry));
    });
    Json statics = Json::object();
    for (const TypeInfo* type : runtime_.types().all()) {
        // Classes without statics get no entry, rather than an empty one.
        if (type->statics.empty()) {
            continue;
        }
        Json values = Json::object();
        for (const auto& field : type->statics) {
            // A static is read with the runtime as its owner, where an instance field gets the
            // pointer from `type.self`.
            values[field.name] = field.read(&runtime_);
        }
        statics[type->name] = std::move(values);
    }
    return {{"objects", std::move(objects)}, {"statics", std::move(statics)}};
}

}  // namespace quibbix
