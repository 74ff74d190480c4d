#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

struct pg_conn;
struct pg_result;

namespace quibbix::server {

// The database cannot be reached (stopped, restarting, the network): the
// request gets 503 and the next one connects again.
class DatabaseDown : public std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A statement failed for another reason: a fault of ours, 500.
class DatabaseError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Rows {
public:
    explicit Rows(pg_result* result);
    ~Rows();
    Rows(Rows&& other) noexcept;
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    Rows& operator=(Rows&&) = delete;

    int count() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    bool boolean(int row, int column) const;
    // Null as none.
    std::optional<std::string> maybe(int row, int column) const;

private:
    pg_result* result_;
};

// Null parameters are SQL NULL; every other one is text the server parses.
using Parameter = std::optional<std::string>;

// One connection to PostgreSQL through libpq. Every statement is sent with
// its parameters apart from its text, prepared once per connection.
class Database {
public:
    explicit Database(std::string conninfo);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Connects when not connected; throws DatabaseDown when it cannot.
    void connect();
    // `sql` is a string literal: its address names the prepared statement.
    Rows run(const char* sql, std::initializer_list<Parameter> parameters = {});
    // Several statements of the server's own (migrations), no parameters.
    void script(const std::string& sql);

private:
    [[noreturn]] void fail(pg_result* result, const char* what);

    std::string conninfo_;
    pg_conn* connection_ = nullptr;
    std::map<const char*, std::string> prepared_;
};

// bytea parameters and results, as PostgreSQL's hex text.
std::string byteaText(const std::string& bytes);

}  // namespace quibbix::server
