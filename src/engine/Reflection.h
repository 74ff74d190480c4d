#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Color.h"
#include "engine/Ref.h"
#include "engine/Vec.h"

namespace quibbix {

using Json = nlohmann::json;

class Component;
class GameObject;
class Runtime;
struct TypeInfo;
class TypeRegistry;

// Turns object paths of a scene file (or of the live scene) into objects.
class RefResolver {
public:
    virtual ~RefResolver() = default;
    virtual GameObject* findObject(std::string_view path) const = 0;
    virtual const TypeRegistry& types() const = 0;
    // A colour named in the scene's palette; null for a name it lacks.
    virtual const Color* paletteColor(std::string_view /*name*/) const { return nullptr; }
    // The palette's names, comma-separated, for an error; empty without a palette.
    virtual std::string paletteNames() const { return {}; }
};

// Where a reference field leads: an object, or a component (and its object).
struct Target {
    GameObject* object = nullptr;
    Component* component = nullptr;
    bool empty() const { return object == nullptr; }
};

// One reflected member. The owner pointer is the class itself (or a record);
// for a class-wide value it is the Runtime the value belongs to.
struct FieldInfo {
    std::string name;
    std::function<Json(const void* owner)> read;
    // Empty for read-only members; returns an error text, empty on success.
    std::function<std::string(void* owner, const Json& value, const RefResolver& resolver)> write;
    // For references and arrays of references: the target of one element
    // (index ignored for a single reference).
    std::function<std::optional<Target>(const void* owner, std::size_t index)> follow;
    bool isArray = false;
    // A reference the scene must set: the loader rejects a scene that leaves it empty.
    bool required = false;
};

struct OpInfo {
    std::string name;
    bool takesArgument = false;
    // Returns an error text, empty on success.
    std::function<std::string(Component& self, const Json* argument)> invoke;
};

// A rule across fields that one field breaks.
struct FieldFault {
    std::string field;
    std::string message;
};

// The one declaration per class that the scene loader, the control protocol
// and the state dump share.
struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;  // empty for records
    std::function<void*(Component&)> self;
    std::vector<FieldInfo> fields;
    std::vector<FieldInfo> statics;
    std::vector<OpInfo> ops;
    // The class overrides update(); the every-frame walk skips the others.
    bool updates = true;
    // Checked once a scene file or `set` has written the fields; may be empty.
    std::function<std::optional<FieldFault>(const void* self)> check;

    const FieldInfo* findField(std::string_view fieldName) const;
    const FieldInfo* findStatic(std::string_view fieldName) const;
    const OpInfo* findOp(std::string_view opName) const;
};

class TypeRegistry {
public:
    void add(const TypeInfo& type);
    const TypeInfo* find(std::string_view name) const;
    const std::vector<const TypeInfo*>& all() const { return types_; }

private:
    std::vector<const TypeInfo*> types_;
};

template <class T>
const TypeInfo& typeInfoOf();

// Enumerations list their names once; values are 0..N-1 in order.
template <class E>
struct EnumNames;

// ---- Codecs: JSON <-> member values -------------------------------------------------

template <class T, class = void>
struct Codec;

std::string describeJson(const Json& value);
std::string resolveObjectPath(const RefResolver& resolver, const Json& value, GameObject*& out);
// Defined in GameObject.h, where the object is complete.
template <class T>
T* findComponent(GameObject& object);
std::string objectPathOf(const GameObject* object);

// For values that hold no reference.
class NullResolver final : public RefResolver {
public:
    GameObject* findObject(std::string_view /*path*/) const override { return nullptr; }
    const TypeRegistry& types() const override;
};

template <class T>
struct IsRecord : std::false_type {};

template <>
struct Codec<std::int32_t> {
    static Json write(std::int32_t value) { return value; }
    static std::string read(std::int32_t& out, const Json& value, const RefResolver& /*resolver*/) {
        constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
        constexpr auto highest = std::numeric_limits<std::int32_t>::max();
        // Positive literals are unsigned; read as int64 the largest would wrap into range.
        if (value.is_number_unsigned()) {
            if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(highest)) {
                out = static_cast<std::int32_t>(value.get<std::uint64_t>());
                return {};
            }
        } else if (value.is_number_integer()) {
            auto wide = value.get<std::int64_t>();
            if (wide >= lowest && wide <= highest) {
                out = static_cast<std::int32_t>(wide);
                return {};
            }
        }
        return "expected a 32-bit integer, got " + describeJson(value);
    }
};

template <>
struct Codec<float> {
    static Json write(float value) { return value; }
    static std::string read(float& out, const Json& value, const RefResolver& /*resolver*/) {
        if (!value.is_number()) {
            return "expected a number, got " + describeJson(value);
        }
        const auto wide = value.get<double>();
        if (!(std::abs(wide) <= static_cast<double>(std::numeric_limits<float>::max()))) {
            return "the number " + describeJson(value) + " is out of range";
        }
        out = static_cast<float>(wide);
        return {};
    }
};

template <>
struct Codec<bool> {
    static Json write(bool value) { return value; }
    static std::string read(bool& out, const Json& value, const RefResolver& /*resolver*/) {
        if (!value.is_boolean()) {
            return "expected true or false, got " + describeJson(value);
        }
        out = value.get<bool>();
        return {};
    }
};

template <>
struct Codec<std::string> {
    static Json write(const std::string& value) { return value; }
    static std::string read(std::string& out, const Json& value, const RefResolver& /*resolver*/) {
        if (!value.is_string()) {
            return "expected a string, got " + describeJson(value);
        }
        out = value.get<std::string>();
        return {};
    }
};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static Json write(E value) {
        const auto& names = EnumNames<E>::names;
        auto index = static_cast<std::size_t>(value);
        return index < names.size() ? Json(names[index]) : Json(static_cast<std::int64_t>(value));
    }
    static std::string read(E& out, const Json& value, const RefResolver& /*resolver*/) {
        const auto& names = EnumNames<E>::names;
        if (value.is_string()) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i] == value.get<std::string>()) {
                    out = static_cast<E>(i);
                    return {};
                }
            }
        } else if (value.is_number_integer()) {
            auto number = value.get<std::int64_t>();
            if (number >= 0 && static_cast<std::size_t>(number) < names.size()) {
                out = static_cast<E>(number);
                return {};
            }
        }
        std::string known;
        for (const auto& name : names) {
            known += (known.empty() ? "" : ", ") + std::string(name);
        }
        return "expected one of " + known + " (or its number), got " + describeJson(value);
    }
};

// An array of exactly N numbers, each read as a float; `out` is left alone on
// any fault.
template <std::size_t N>
std::string readFloats(std::array<float, N>& out, const Json& value) {
    if (!value.is_array() || value.size() != N) {
        return "expected an array of " + std::to_string(N) + " numbers, got " + describeJson(value);
    }
    std::array<float, N> decoded{};
    for (std::size_t i = 0; i < N; ++i) {
        if (auto error = Codec<float>::read(decoded[i], value[i], NullResolver{}); !error.empty()) {
            return "[" + std::to_string(i) + "]: " + error;
        }
    }
    out = decoded;
    return {};
}

template <>
struct Codec<Vec2> {
    static Json write(const Vec2& v) { return Json::array({v.x, v.y}); }
    static std::string read(Vec2& out, const Json& value, const RefResolver& /*resolver*/) {
        std::array<float, 2> f{};
        auto error = readFloats(f, value);
        if (error.empty()) {
            out = Vec2{f[0], f[1]};
        }
        return error;
    }
};

template <>
struct Codec<Vec3> {
    static Json write(const Vec3& v) { return Json::array({v.x, v.y, v.z}); }
    static std::string read(Vec3& out, const Json& value, const RefResolver& /*resolver*/) {
        std::array<float, 3> f{};
        auto error = readFloats(f, value);
        if (error.empty()) {
            out = Vec3{f[0], f[1], f[2]};
        }
        return error;
    }
};

// A colour is [r, g, b, a] or, in a scene file, the name of one in its palette.
std::string paletteMiss(const RefResolver& resolver, const std::string& name);

template <>
struct Codec<Color> {
    static Json write(const Color& c) { return Json::array({c.r, c.g, c.b, c.a}); }
    static std::string read(Color& out, const Json& value, const RefResolver& resolver) {
        if (value.is_string()) {
            const Color* named = resolver.paletteColor(value.get_ref<const std::string&>());
            if (named == nullptr) {
                return paletteMiss(resolver, value.get<std::string>());
            }
            out = *named;
            return {};
        }
        std::array<float, 4> f{};
        auto error = readFloats(f, value);
        if (error.empty()) {
            out = Color{f[0], f[1], f[2], f[3]};
        }
        return error;
    }
};

template <class T>
struct Codec<Ref<T>> {
    static Json write(const Ref<T>& ref) {
        if constexpr (std::is_same_v<T, GameObject>) {
            return ref ? Json(objectPathOf(ref.get())) : Json(nullptr);
        } else {
            return ref ? Json(objectPathOf(&ref->gameObject())) : Json(nullptr);
        }
    }
    static std::string read(Ref<T>& out, const Json& value, const RefResolver& resolver) {
        if (value.is_null()) {
            out.reset();
            return {};
        }
        GameObject* object = nullptr;
        if (auto error = resolveObjectPath(resolver, value, object); !error.empty()) {
            return error;
        }
        if constexpr (std::is_same_v<T, GameObject>) {
            out = Ref<GameObject>(object);
        } else {
            T* component = findComponent<T>(*object);
            if (component == nullptr) {
                return "the object \"" + value.get<std::string>() + "\" has no " + typeInfoOf<T>().name;
            }
            out = Ref<T>(component);
        }
        return {};
    }
    static std::optional<Target> follow(const Ref<T>& ref) {
        if constexpr (std::is_same_v<T, GameObject>) {
            return Target{ref.get(), nullptr};
        } else {
            if (!ref) {
                return Target{};
            }
            return Target{&ref->gameObject(), ref.get()};
        }
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static Json write(const std::vector<T>& values) {
        Json out = Json::array();
        for (const auto& value : values) {
            out.push_back(Codec<T>::write(value));
        }
        return out;
    }
    static std::string read(std::vector<T>& out, const Json& value, const RefResolver& resolver) {
        if (!value.is_array()) {
            return "expected an array, got " + describeJson(value);
        }
        std::vector<T> result(value.size());
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (auto error = Codec<T>::read(result[i], value[i], resolver); !error.empty()) {
                return "[" + std::to_string(i) + "]: " + error;
            }
        }
        out = std::move(result);
        return {};
    }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    static Json write(const std::array<T, N>& values) {
        Json out = Json::array();
        for (const auto& value : values) {
            out.push_back(Codec<T>::write(value));
        }
        return out;
    }
};

// Plain records (a table row such as a sound entry) describe their fields with
// a static `fields()` list built from the same helpers as components.
template <class T>
struct Codec<T, std::enable_if_t<IsRecord<T>::value>> {
    static Json write(const T& record) {
        Json out = Json::object();
        for (const auto& field : T::fields()) {
            out[field.name] = field.read(&record);
        }
        return out;
    }
    static std::string read(T& out, const Json& value, const RefResolver& resolver) {
        if (!value.is_object()) {
            return "expected an object, got " + describeJson(value);
        }
        for (const auto& [key, item] : value.items()) {
            const FieldInfo* field = nullptr;
            for (const auto& candidate : T::fields()) {
                if (candidate.name == key) {
                    field = &candidate;
                }
            }
            if (field == nullptr || !field->write) {
                return "unknown field \"" + key + "\"";
            }
            if (auto error = field->write(&out, item, resolver); !error.empty()) {
                return key + ": " + error;
            }
        }
        return {};
    }
};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

// Arrays as members see them: vectors and fixed arrays, not strings.
template <class T>
constexpr bool kIsSequence = requires(T v) {
    v.size();
    v[0];
}
&&!std::is_same_v<T, std::string>;

// ---- Builders -----------------------------------------------------------------------

template <class C, class T>
FieldInfo makeField(std::string name, T C::*member) {
    FieldInfo field;
    field.name = std::move(name);
    field.read = [member](const void* owner) { return Codec<T>::write(static_cast<const C*>(owner)->*member); };
    field.write = [member](void* owner, const Json& value, const RefResolver& resolver) {
        return Codec<T>::read(static_cast<C*>(owner)->*member, value, resolver);
    };
    if constexpr (IsRef<T>::value) {
        field.follow = [member](const void* owner, std::size_t /*index*/) {
            return Codec<T>::follow(static_cast<const C*>(owner)->*member);
        };
    } else if constexpr (kIsSequence<T>) {
        field.isArray = true;
        if constexpr (IsRef<std::decay_t<decltype(std::declval<T&>()[0])>>::value) {
            using Element = std::decay_t<decltype(std::declval<T&>()[0])>;
            field.follow = [member](const void* owner, std::size_t index) -> std::optional<Target> {
                const auto& values = static_cast<const C*>(owner)->*member;
                if (index >= values.size()) {
                    return std::nullopt;
                }
                return Codec<Element>::follow(values[index]);
            };
        }
    }
    return field;
}

template <class C, class T>
FieldInfo makeProperty(std::string name, std::function<T(const C&)> get, std::function<void(C&, const T&)> set) {
    FieldInfo field;
    field.name = std::move(name);
    field.read = [get](const void* owner) { return Codec<T>::write(get(*static_cast<const C*>(owner))); };
    field.write = [get, set](void* owner, const Json& value, const RefResolver& resolver) {
        T decoded = get(*static_cast<const C*>(owner));
        if (auto error = Codec<T>::read(decoded, value, resolver); !error.empty()) {
            return error;
        }
        set(*static_cast<C*>(owner), decoded);
        return std::string{};
    };
    return field;
}

template <class T>
FieldInfo makeStatic(std::string name, T* variable) {
    FieldInfo field;
    field.name = std::move(name);
    using Value = std::remove_const_t<T>;
    field.read = [variable](const void* /*owner*/) { return Codec<Value>::write(*variable); };
    if constexpr (!std::is_const_v<T> && !std::is_array_v<T>) {
        if constexpr (requires(Value & v, const Json& j, const RefResolver& r) { Codec<Value>::read(v, j, r); }) {
            field.write = [variable](void* /*owner*/, const Json& value, const RefResolver& resolver) {
                return Codec<Value>::read(*variable, value, resolver);
            };
        }
    }
    if constexpr (IsRef<Value>::value) {
        field.follow = [variable](const void* /*owner*/, std::size_t /*index*/) {
            return Codec<Value>::follow(*variable);
        };
    }
    field.isArray = kIsSequence<Value>;
    return field;
}

// A class-wide value kept per runtime: `access` finds it in the runtime that
// the owner pointer names.
template <class T>
FieldInfo makeRuntimeStatic(std::string name, T& (*access)(Runtime&)) {
    FieldInfo field;
    field.name = std::move(name);
    auto runtimeOf = [](const void* owner) -> Runtime& { return *static_cast<Runtime*>(const_cast<void*>(owner)); };
    field.read = [access, runtimeOf](const void* owner) { return Codec<T>::write(access(runtimeOf(owner))); };
    field.write = [access, runtimeOf](void* owner, const Json& value, const RefResolver& resolver) {
        return Codec<T>::read(access(runtimeOf(owner)), value, resolver);
    };
    if constexpr (IsRef<T>::value) {
        field.follow = [access, runtimeOf](const void* owner, std::size_t /*index*/) {
            return Codec<T>::follow(access(runtimeOf(owner)));
        };
    }
    field.isArray = kIsSequence<T>;
    return field;
}

template <class Arg>
using Plain = std::remove_cvref_t<Arg>;

template <class C>
OpInfo makeOp(std::string name, void (C::*method)()) {
    OpInfo op;
    op.name = std::move(name);
    op.invoke = [method](Component& self, const Json* argument) -> std::string {
        if (argument != nullptr) {
            return "takes no argument";
        }
        (static_cast<C&>(self).*method)();
        return {};
    };
    return op;
}

template <class C, class Arg>
OpInfo makeOp(std::string name, void (C::*method)(Arg)) {
    OpInfo op;
    op.name = std::move(name);
    op.takesArgument = true;
    op.invoke = [method](Component& self, const Json* argument) -> std::string {
        if (argument == nullptr) {
            return "needs an argument";
        }
        Plain<Arg> decoded{};
        if (auto error = Codec<Plain<Arg>>::read(decoded, *argument, NullResolver{}); !error.empty()) {
            return error;
        }
        (static_cast<C&>(self).*method)(decoded);
        return {};
    };
    return op;
}

// Whether C, or a class between it and Component, overrides update(): a class
// that does not names Component's own.
// Where the override cannot be seen (not public), assume there is one.
template <class C>
constexpr bool overridesUpdate() {
    if constexpr (requires { &C::update; }) {
        return !std::is_same_v<decltype(&C::update), void (Component::*)()>;
    } else {
        return true;
    }
}

// Fluent builder used in each class's describe().
template <class C>
class Describe {
public:
    explicit Describe(std::string name) {
        info_.name = std::move(name);
        if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>) {
            info_.create = [] { return std::unique_ptr<Component>(std::make_unique<C>()); };
        }
        info_.self = [](Component& component) -> void* { return static_cast<C*>(&component); };
        info_.updates = overridesUpdate<C>();
    }
    template <class T>
    Describe& field(std::string name, T C::*member) {
        info_.fields.push_back(makeField(std::move(name), member));
        return *this;
    }
    // Marks the field declared last as one the scene must set.
    Describe& required() {
        info_.fields.back().required = true;
        return *this;
    }
    template <class T>
    Describe& property(std::string name, std::function<T(const C&)> get, std::function<void(C&, const T&)> set) {
        info_.fields.push_back(makeProperty<C, T>(std::move(name), std::move(get), std::move(set)));
        return *this;
    }
    template <class T>
    Describe& staticField(std::string name, T* variable) {
        info_.statics.push_back(makeStatic(std::move(name), variable));
        return *this;
    }
    template <class T>
    Describe& staticField(std::string name, T& (*access)(Runtime&)) {
        info_.statics.push_back(makeRuntimeStatic(std::move(name), access));
        return *this;
    }
    template <class Method>
    Describe& op(std::string name, Method method) {
        info_.ops.push_back(makeOp<C>(std::move(name), method));
        return *this;
    }
    Describe& check(std::function<std::optional<FieldFault>(const C&)> rule) {
        info_.check = [rule = std::move(rule)](const void* self) { return rule(*static_cast<const C*>(self)); };
        return *this;
    }
    operator TypeInfo() const { return info_; }  // NOLINT(google-explicit-constructor)

private:
    TypeInfo info_;
};

// Classes with a static `TypeInfo describe()` get their declaration from it;
// others (test fixtures) get a bare one named after the C++ type.
template <class T>
const TypeInfo& typeInfoOf() {
    static const TypeInfo info = [] {
        if constexpr (requires { T::describe(); }) {
            return TypeInfo(T::describe());
        } else {
            TypeInfo bare;
            bare.name = typeid(T).name();
            bare.self = [](Component& component) -> void* { return static_cast<T*>(&component); };
            bare.updates = overridesUpdate<T>();
            return bare;
        }
    }();
    return info;
}

}  // namespace quibbix
