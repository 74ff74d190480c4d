/*
 * Holds integers and strings in one map by key and tells a derived store when its contents really
 * changed. Both setters wrap their argument in the variant and pass it to assign(), which
 * compares, stores and then calls changed(); the reads look a key up without inserting it.
 */
#include "services/MemoryPreferenceStore.h"

#include <utility>

namespace quibbix {

namespace {

nlohmann::json toJsonValue(const MemoryPreferenceStore::Value& value) {
    return std::visit([](const auto& held) { return nlohmann::json(held); }, value);
}

}  // namespace

bool MemoryPreferenceStore::hasKey(const std::string& key) const {
    return values_.find(key) != values_.end();
}

std::int32_t MemoryPreferenceStore::getInt(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return 0;
    }
    // A string under this key makes get_if return null, so "7" stored as text reads as 0, not 7.
    const auto* held = std::get_if<std::int32_t>(&it->second);
    return held ? *held : 0;
}

void MemoryPreferenceStore::setInt(const std::string& key, std::int32_t value) {
    assign(key, Value(value));
}

std::string MemoryPreferenceStore::getString(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        return {};
    }
    const auto* held = std::get_if<std::string>(&it->second);
    return held ? *held : std::string();
}

void MemoryPreferenceStore::setString(const std::string& key, const std::string& value) {
    assign(key, Value(value));
}

nlohmann::json MemoryPreferenceStore::value(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nlohmann::json() : toJsonValue(it->second);
}

nlohmann::json MemoryPreferenceStore::toJson() const {
    // Starting from an explicit object makes an empty store come out as {} rather than null.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, held] : values_) {
        object[key] = toJsonValue(held);
    }
    return object;
}

// The variant compares kind as well as value, so replacing 5 with "5" is a change. changed() runs
// last, so an override already sees the new value.
void MemoryPreferenceStore::assign(const std::string& key, Value value) {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(key, std::move(value));
    } else if (it->second == value) {
        // Same kind and same value: nothing to save.
        return;
    } else {
        it->second = std::move(value);
    }
    changed();
}

}  // namespace quibbix
