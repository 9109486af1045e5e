#pragma once
// Reads the server's database directly (read-only, beside the running server; WAL allows it),
// to compare replies with what is stored and to prove that refused requests wrote nothing.

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace velkor::test {

inline int64_t DbInt(const std::string& path, const std::string& sql,
                     const std::string& text = {}) {
    sqlite3* db = nullptr;
    int64_t value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
            if (!text.empty()) sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

inline std::string DbText(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string value;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

// Every table's row count and highest id, as one text: equal snapshots mean nothing changed.
inline std::string DbSnapshot(const std::string& path) {
    std::string out;
    for (const char* table : {"members", "notices", "marks", "collections", "friends", "presence",
                              "messages"}) {
        out += std::string(table) + "=" +
               std::to_string(DbInt(path, std::string("SELECT count(*) FROM ") + table)) + "/" +
               std::to_string(DbInt(path, std::string("SELECT total(rowid) FROM ") + table)) + " ";
    }
    out += "dealt=" + std::to_string(DbInt(path, "SELECT total(dealt) FROM notices"));
    out += " deleted=" + std::to_string(DbInt(path, "SELECT total(deleted) FROM notices"));
    out += " pw=" + DbText(path, "SELECT group_concat(password_hash) FROM members");
    return out;
}

}  // namespace velkor::test
