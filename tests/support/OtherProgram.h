// Another program writing a data file while this one has it open: one SQL
// statement on a connection of its own, keyed with the owner password,
// committed before it returns. "{table}" in the statement stands for the
// table's SQL name.
#pragma once

#include <sqlite3.h>

#include <string>

#include "dictionary/SchedulingTables.h"
#include "platform/data/DataFileCheck.h"
#include "platform/data/Names.h"
#include "platform/data/Table.h"

namespace kr::test {

// Empty when the statement changed at least one row; else what went wrong.
inline std::string OtherProgramWrites(data::Table& t, std::string sql) {
    const std::string table = "\"" + data::SplitTableName(t.Name()).table + "\"";
    for (std::size_t at; (at = sql.find("{table}")) != std::string::npos;) sql.replace(at, 7, table);
    const std::string path = t.FilePath();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open " + path;
    }
    data::KeyConnection(db, path, kOwnerPassword);
    sqlite3_busy_timeout(db, 5000);
    std::string out;
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) out = error ? error : "failed";
    else if (sqlite3_changes(db) == 0) out = "no row changed: " + sql;
    sqlite3_free(error);
    sqlite3_close(db);
    return out;
}

}  // namespace kr::test
