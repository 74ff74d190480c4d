#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quibbix {

// Builds a JSON value from the library's SAX events (nlohmann::json_sax's
// members, called directly: no virtual calls), refusing containers nested
// `deepest` or more levels below the top. Each event costs the same whatever
// came before it, so a parse stays linear in its input (the library's own
// callback parser walks a container again after each value it ends). A
// template only so that a test can count what the build does to its
// containers.
template <class BasicJson>
class JsonBuilder final {
public:
    using number_integer_t = typename BasicJson::number_integer_t;
    using number_unsigned_t = typename BasicJson::number_unsigned_t;
    using number_float_t = typename BasicJson::number_float_t;
    using string_t = typename BasicJson::string_t;
    using binary_t = typename BasicJson::binary_t;

    explicit JsonBuilder(std::size_t deepest) : deepest_(deepest) {}

    bool null() { return put(BasicJson(nullptr)) != nullptr; }
    bool boolean(bool value) { return put(BasicJson(value)) != nullptr; }
    bool number_integer(number_integer_t value) { return put(BasicJson(value)) != nullptr; }
    bool number_unsigned(number_unsigned_t value) { return put(BasicJson(value)) != nullptr; }
    bool number_float(number_float_t value, const string_t& /*text*/) {
        return put(BasicJson(value)) != nullptr;
    }
    bool string(string_t& value) { return put(BasicJson(std::move(value))) != nullptr; }
    bool binary(binary_t& value) { return put(BasicJson::binary(std::move(value))) != nullptr; }
    bool start_object(std::size_t /*elements*/) { return open(BasicJson::object()); }
    bool key(string_t& key) {
        key_ = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*elements*/) { return open(BasicJson::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const typename BasicJson::exception& error) {
        error_ = error.what();
        return false;
    }

    // The value, once the parse succeeded.
    BasicJson& value() { return root_; }
    bool tooDeep() const { return tooDeep_; }
    const std::string& error() const { return error_; }

private:
    // Where the value went: the root, the end of the open array, or the open
    // object's slot for the last key. Only the open containers are pointed
    // at, and nothing is added beside one while it is open, so the pointers
    // stay good.
    BasicJson* put(BasicJson value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        BasicJson& parent = *open_.back();
        if (parent.is_array()) {
            parent.emplace_back(std::move(value));
            return &parent.back();
        }
        BasicJson& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }

    bool open(BasicJson container) {
        if (open_.size() >= deepest_) {
            tooDeep_ = true;
            return false;
        }
        open_.push_back(put(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    std::size_t deepest_;
    BasicJson root_;
    std::vector<BasicJson*> open_;
    string_t key_;
    bool tooDeep_ = false;
    std::string error_;
};

// Parses `text` as one JSON value with JsonBuilder. On failure, nothing, and
// either `tooDeep` set or the library's message in `error`.
template <class BasicJson>
std::optional<BasicJson> buildJson(std::string_view text, std::size_t deepest, std::string& error, bool& tooDeep) {
    JsonBuilder<BasicJson> builder(deepest);
    const bool built = BasicJson::sax_parse(text, &builder);
    tooDeep = builder.tooDeep();
    if (!built) {
        error = builder.error();
        return std::nullopt;
    }
    return std::move(builder.value());
}

}  // namespace quibbix
