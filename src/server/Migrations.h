#pragma once

#include <string>
#include <vector>

namespace quibbix::server {

class Database;

struct Migration {
    int number = 0;
    std::string name;
    std::string sql;
};

// src/server/migrations/NNN_*.sql, built into the program in their order.
const std::vector<Migration>& migrations();

// Applies the migrations the database has not had, each in one transaction,
// under an advisory lock so that servers starting together apply each once.
// The numbers applied now.
std::vector<int> migrate(Database& database);

}  // namespace quibbix::server
