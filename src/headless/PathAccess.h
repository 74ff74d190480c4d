#pragma once

#include <string>
#include <string_view>

#include "engine/Reflection.h"
#include "engine/Runtime.h"

namespace quibbix {

// `Class.member(.member)*`, `Class[N].member`, `Class.STATIC`: what the
// control protocol's get, set and state reach, all through reflection.
class PathAccess {
public:
    explicit PathAccess(Runtime& runtime) : runtime_(runtime) {}

    // Null for an empty or destroyed reference; sets `error` on a bad path.
    Json get(std::string_view path, std::string& error) const;
    // Returns an error text, empty on success.
    std::string set(std::string_view path, const Json& value) const;
    Json state() const;

private:
    Runtime& runtime_;
};

}  // namespace quibbix
