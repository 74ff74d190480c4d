#pragma once

#include <cstdint>
#include <string>

namespace quibbix {

// Integers and strings by key, kept across runs. The game uses exactly these
// five operations; flushing and storage belong to the implementations.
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
};

}  // namespace quibbix
