/*
 * Runs SQL over one libpq connection that is opened on demand and replaced once it is found lost.
 * Both ways of running SQL call connect() first, then send the statement and check its status; a
 * bad status ends in one of two exceptions, which tell an unreachable database from a failed
 * statement. A good result goes into an object that owns it and turns PostgreSQL's text values
 * into C++ ones. The prepared statement names belong to the current connection and are dropped
 * along with it.
 */
#include "server/Database.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "server/Crypto.h"

namespace quibbix::server {

Rows::Rows(pg_result* result) : result_(result) {}
Rows::~Rows() {
    if (result_ != nullptr) {
        PQclear(result_);
    }
}
// The source gives up its pointer, so PQclear runs once for each result.
Rows::Rows(Rows&& other) noexcept : result_(other.result_) {
    other.result_ = nullptr;
}
int Rows::count() const {
    return PQntuples(result_);
}
bool Rows::isNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
}
std::string Rows::text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column), static_cast<std::size_t>(PQgetlength(result_, row, column)));
}
std::int64_t Rows::integer(int row, int column) const {
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
}
bool Rows::boolean(int row, int column) const {
    // PostgreSQL's text form of a boolean is "t" or "f". An SQL NULL reads as an empty string here
    // and so gives false.
    return PQgetvalue(result_, row, column)[0] == 't';
}
std::optional<std::string> Rows::maybe(int row, int column) const {
    return isNull(row, column) ? std::nullopt : std::optional<std::string>(text(row, column));
}

Database::Database(std::string conninfo) : conninfo_(std::move(conninfo)) {}

Database::~Database() {
    if (connection_ != nullptr) {
        PQfinish(connection_);
    }
}

void Database::connect() {
    if (connection_ != nullptr && PQstatus(connection_) == CONNECTION_OK) {
        return;
    }
    if (connection_ != nullptr) {
        PQfinish(connection_);
        connection_ = nullptr;
    }
    // Prepared statements live in the server's session. A new session knows none of them, so a
    // name kept from the old one would fail when executed.
    prepared_.clear();
    connection_ = PQconnectdb(conninfo_.c_str());
    if (PQstatus(connection_) != CONNECTION_OK) {
        std::string why = PQerrorMessage(connection_);
        // libpq ends its messages with a newline. That goes first, then only the first line is
        // kept, so the exception's text fits on one log line.
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) {
            why.pop_back();
        }
        if (const auto newline = why.find('\n'); newline != std::string::npos) {
            why.resize(newline);
        }
        PQfinish(connection_);
        connection_ = nullptr;
        throw DatabaseDown("the database is not answering: " + why);
    }
    // Days and weeks are UTC's, whatever the server machine's zone.
    PQclear(PQexec(connection_, "SET TIME ZONE 'UTC'"));
}

void Database::fail(pg_result* result, const char* what) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(connection_);
    if (const auto newline = message.find('\n'); newline != std::string::npos) {
        message.resize(newline);
    }
    if (result != nullptr) {
        PQclear(result);
    }
    // Class 08 (connection), 57P (shut down), or a lost connection.
    const bool down = PQstatus(connection_) != CONNECTION_OK || state == nullptr ||
                      std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "57P", 3) == 0;
    if (down) {
        // With the pointer back to null, the next connect() opens a new connection. The failed
        // statement is not tried again here.
        PQfinish(connection_);
        connection_ = nullptr;
        throw DatabaseDown(std::string("the database is not answering: ") + message);
    }
    throw DatabaseError(std::string(what) + ": " + message);
}

Rows Database::run(const char* sql, std::initializer_list<Parameter> parameters) {
    connect();
    auto known = prepared_.find(sql);
    if (known == prepared_.end()) {
        // The map only grows until connect() clears it, so the names q1, q2, q3 do not repeat
        // within a session.
        const std::string name = "q" + std::to_string(prepared_.size() + 1);
        // No parameter types are given, so the server infers them from the statement, helped by
        // casts such as $2::bytea.
        pg_result* made = PQprepare(connection_, name.c_str(), sql, 0, nullptr);
        if (made == nullptr || PQresultStatus(made) != PGRES_COMMAND_OK) {
            fail(made, "a statement could not be prepared");
        }
        PQclear(made);
        known = prepared_.emplace(sql, name).first;
    }
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const auto& parameter : parameters) {
        // These pointers refer to the caller's strings, which live until run() returns. A null
        // pointer is how libpq takes SQL NULL.
        values.push_back(parameter ? parameter->c_str() : nullptr);
    }
    // The null lengths and formats mean that the parameters are text, and the final 0 asks for
    // text results, which the Rows readers count on.
    pg_result* result = PQexecPrepared(connection_, known->second.c_str(), static_cast<int>(values.size()),
                                       values.data(), nullptr, nullptr, 0);
    const auto status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        fail(result, "a statement failed");
    }
    return Rows(result);
}

void Database::script(const std::string& sql) {
    connect();
    // PQexec sends the whole text at once. Unless the text has its own transaction commands,
    // PostgreSQL runs it as one transaction, so an error undoes the earlier statements too.
    pg_result* result = PQexec(connection_, sql.c_str());
    const auto status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        fail(result, "a migration failed");
    }
    PQclear(result);
}

std::string byteaText(const std::string& bytes) {
    // The bytes 0x0A 0xFF become \x0aff.
    return "\\x" + hex(bytes);
}

}  // namespace quibbix::server
