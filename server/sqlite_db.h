#pragma once
// A thin SQLite layer for the board server: statements with bound parameters only, one
// serialised writer and a pool of read connections over a WAL database.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::server {

// A failed SQLite call. Storage failures are not the client's fault: the front answers 500.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are 1-based, as in SQLite.
    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
    Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    Statement& Bind(int index, int value) { return Bind(index, int64_t{value}); }
    // Binds the values in order, starting at 1.
    template <typename... Values>
    Statement& BindAll(const Values&... values) {
        int i = 0;
        (Bind(++i, values), ...);
        return *this;
    }

    // True when a row is ready; false at the end.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    void Reset();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
public:
    explicit Connection(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Exec(std::string_view sql);
    Statement Prepare(std::string_view sql) { return Statement(db_, sql); }
    // Convenience for one-value queries; `fallback` when there is no row or a NULL.
    template <typename... Values>
    int64_t QueryInt(std::string_view sql, int64_t fallback, const Values&... values) {
        Statement st(db_, sql);
        st.BindAll(values...);
        if (!st.Step() || st.IsNull(0)) return fallback;
        return st.Int(0);
    }
    int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
    int Changes() const { return sqlite3_changes(db_); }

private:
    sqlite3* db_ = nullptr;
};

// The database file: one writer connection behind a lock, read connections from a pool.
// Every write runs in one IMMEDIATE transaction; writes that change lists bump the generation,
// which the reply cache compares to know whether a stored answer is still current.
class Database {
public:
    explicit Database(std::string path);

    template <typename F>
    auto Read(F&& work) {
        Lease lease(*this);
        Transaction tx(*lease.conn, "BEGIN");
        if constexpr (std::is_void_v<decltype(work(*lease.conn))>) {
            work(*lease.conn);
            tx.Commit();
        } else {
            auto result = work(*lease.conn);
            tx.Commit();
            return result;
        }
    }

    // A write that changes what lists show (notices, marks, collections).
    template <typename F>
    auto Write(F&& work) {
        return WriteImpl(std::forward<F>(work), true);
    }
    // A write that no list reply depends on (logins, presence, chat, friends).
    template <typename F>
    auto WriteQuiet(F&& work) {
        return WriteImpl(std::forward<F>(work), false);
    }

    uint64_t Generation() const { return generation_.load(); }
    const std::string& Path() const { return path_; }

private:
    template <typename F>
    auto WriteImpl(F&& work, bool bump) {
        std::lock_guard lock(writeMutex_);
        Transaction tx(*writer_, "BEGIN IMMEDIATE");
        if constexpr (std::is_void_v<decltype(work(*writer_))>) {
            work(*writer_);
            tx.Commit();
            if (bump) generation_.fetch_add(1);
        } else {
            auto result = work(*writer_);
            tx.Commit();
            if (bump) generation_.fetch_add(1);
            return result;
        }
    }

    class Transaction {
    public:
        Transaction(Connection& conn, std::string_view begin) : conn_(conn) { conn_.Exec(begin); }
        ~Transaction() {
            if (open_) {
                try {
                    conn_.Exec("ROLLBACK");
                } catch (const DbError&) {
                    // The transaction is gone already; nothing more to undo.
                }
            }
        }
        void Commit() {
            conn_.Exec("COMMIT");
            open_ = false;
        }

    private:
        Connection& conn_;
        bool open_ = true;
    };

    struct Lease {
        explicit Lease(Database& db);
        ~Lease();
        Database& db;
        std::unique_ptr<Connection> conn;
    };

    std::unique_ptr<Connection> OpenConnection() const;

    std::string path_;
    std::mutex writeMutex_;
    std::unique_ptr<Connection> writer_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::atomic<uint64_t> generation_{0};
};

}  // namespace velkor::server
