/*
 * Sorts a curve's keys once on construction and then interpolates between the two keys around a
 * requested time, which relies on that order.
 */
#include "engine/Curve.h"

#include <algorithm>

namespace quibbix {

const std::vector<FieldInfo>& Curve::Key::fields() {
    static const std::vector<FieldInfo> list{
        makeField("time", &Key::time),
        makeField("value", &Key::value),
        makeField("inTangent", &Key::inTangent),
        makeField("outTangent", &Key::outTangent),
    };
    return list;
}

Curve::Curve(std::vector<Key> keys) : keys_(std::move(keys)) {
    // Stable, so keys sharing a time keep their given order; inside the curve the last of them
    // gives the value at that time.
    std::stable_sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

float Curve::evaluate(float time) const {
    if (keys_.empty()) {
        return 0.0F;
    }
    if (time <= keys_.front().time) {
        return keys_.front().value;
    }
    if (time >= keys_.back().time) {
        return keys_.back().value;
    }
    auto next =
        std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Key& key) { return t < key.time; });
    const Key& k1 = *next;
    const Key& k0 = *(next - 1);
    float span = k1.time - k0.time;
    if (span <= 0.0F) {
        return k1.value;
    }
    float s = (time - k0.time) / span;
    float s2 = s * s;
    float s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    // Tangents are slopes per unit of time, hence the factor span: keys (0, 0) and (2, 10) with
    // flat tangents give 5 at time 1.
    return h00 * k0.value + h10 * span * k0.outTangent + h01 * k1.value + h11 * span * k1.inTangent;
}

}  // namespace quibbix
