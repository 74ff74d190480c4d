/*
 * Brings a database's schema up to date. Under an advisory lock held by the session it creates the
 * schema_migrations table if needed, reads the numbers recorded there, and runs the scripts from
 * migrations() whose number is absent, in that list's order. Each script commits together with its
 * row, so a run that fails midway keeps the earlier ones and the next run goes on after them.
 */
#include "server/Migrations.h"

#include <set>

#include "server/Database.h"

namespace quibbix::server {

namespace {

// Any number of ours: the lock is only among quibbix servers.
constexpr const char* kLockKey = "8390220001";

}  // namespace

std::vector<int> migrate(Database& database) {
    database.run("SELECT pg_advisory_lock($1::bigint)", {kLockKey});
    std::vector<int> applied;
    try {
        database.run(
            "CREATE TABLE IF NOT EXISTS schema_migrations (number integer PRIMARY KEY, name text NOT NULL, "
            "applied timestamptz NOT NULL DEFAULT now())");
        // Read only once the lock is held: a server that had to wait sees the numbers the first
        // one recorded and skips them.
        std::set<int> done;
        const Rows rows = database.run("SELECT number FROM schema_migrations");
        for (int i = 0; i < rows.count(); ++i) {
            done.insert(static_cast<int>(rows.integer(i, 0)));
        }
        for (const auto& migration : migrations()) {
            if (done.count(migration.number) != 0) {
                continue;
            }
            database.script("BEGIN");
            try {
                database.script(migration.sql);
                database.run("INSERT INTO schema_migrations (number, name) VALUES ($1, $2)",
                             {std::to_string(migration.number), migration.name});
                database.script("COMMIT");
            } catch (const DatabaseError&) {
                database.script("ROLLBACK");
                throw;
            }
            applied.push_back(migration.number);
        }
    } catch (...) {
        // A failure to unlock is swallowed here, so that the caller gets the first failure.
        try {
            database.run("SELECT pg_advisory_unlock($1::bigint)", {kLockKey});
        } catch (...) {
        }
        throw;
    }
    database.run("SELECT pg_advisory_unlock($1::bigint)", {kLockKey});
    return applied;
}

}  // namespace quibbix::server
