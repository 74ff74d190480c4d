#pragma once

#include <vector>

#include "engine/Reflection.h"

namespace quibbix {

// A designer curve: keys with in and out tangents, cubic Hermite between keys,
// clamped to the first and last value outside them.
class Curve {
public:
    struct Key {
        float time = 0.0F;
        float value = 0.0F;
        float inTangent = 0.0F;
        float outTangent = 0.0F;
        static const std::vector<FieldInfo>& fields();
    };

    Curve() = default;
    explicit Curve(std::vector<Key> keys);
    float evaluate(float time) const;
    const std::vector<Key>& keys() const { return keys_; }
    std::vector<Key>& keys() { return keys_; }

private:
    std::vector<Key> keys_;  // sorted by time
};

template <>
struct IsRecord<Curve::Key> : std::true_type {};

template <>
struct Codec<Curve> {
    static Json write(const Curve& curve) { return Codec<std::vector<Curve::Key>>::write(curve.keys()); }
    static std::string read(Curve& out, const Json& value, const RefResolver& resolver) {
        std::vector<Curve::Key> keys;
        if (auto error = Codec<std::vector<Curve::Key>>::read(keys, value, resolver); !error.empty()) {
            return error;
        }
        out = Curve(std::move(keys));
        return {};
    }
};

}  // namespace quibbix
