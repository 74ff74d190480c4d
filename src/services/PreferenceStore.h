#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quibbix {

// Integers and strings by key, kept across runs. The game uses exactly the
// first five operations; the host that owns the store uses the keeping ones,
// the control protocol and replays the JSON views.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual bool hasKey(const std::string& key) const = 0;
    // 0 when the key is absent (or holds a string).
    virtual std::int32_t getInt(const std::string& key) const = 0;
    virtual void setInt(const std::string& key, std::int32_t value) = 0;
    // The empty string when the key is absent (or holds an integer).
    virtual std::string getString(const std::string& key) const = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;

    // Null when the key is absent, else the number or the string.
    virtual nlohmann::json value(const std::string& key) const = 0;
    // Every key as one JSON object, keys sorted.
    virtual nlohmann::json toJson() const = 0;

    // Keeping the values: a store held only in memory has nothing to do.
    // The end of a frame at frame time `now` (seconds): writes what changed,
    // at most once.
    virtual void flushIfDirty(double /*now*/) {}
    // Frame time from `now` until flushIfDirty() would try to write:
    // infinity when it never would.
    virtual double idleSeconds(double /*now*/) const { return std::numeric_limits<double>::infinity(); }
    // At quit: the last try. False when values are left unsaved.
    virtual bool flush() { return true; }
    // Why values held in memory are not kept, or nothing when all are.
    virtual std::optional<std::string> unsaved() const { return std::nullopt; }
    // Writes tried so far, good or failed.
    virtual std::uint64_t attempts() const { return 0; }
};

}  // namespace quibbix
