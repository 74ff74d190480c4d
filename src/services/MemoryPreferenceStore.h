#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "services/PreferenceStore.h"

namespace quibbix {

// Preferences held only in memory: the store of the unit tests and the base of
// the file-backed store. Each key holds either an integer or a string; setting
// the other kind replaces the value rather than converting it.
class MemoryPreferenceStore : public PreferenceStore {
public:
    using Value = std::variant<std::int32_t, std::string>;
    using Map = std::map<std::string, Value>;

    bool hasKey(const std::string& key) const override;
    std::int32_t getInt(const std::string& key) const override;
    void setInt(const std::string& key, std::int32_t value) override;
    std::string getString(const std::string& key) const override;
    void setString(const std::string& key, const std::string& value) override;

    nlohmann::json value(const std::string& key) const override;
    nlohmann::json toJson() const override;

protected:
    // Called after a set* stored something new: a new key, another kind or another value.
    virtual void changed() {}
    // Replaces every value without counting as a change (used when loading).
    void replaceAll(Map values) { values_ = std::move(values); }

private:
    void assign(const std::string& key, Value value);

    Map values_;
};

}  // namespace quibbix
