#pragma once
// A thin layer over libpq: connections that time out (connect, statements, idle transactions,
// TCP keepalives), statements prepared once per connection with bound text parameters, and a
// pool sized to the server's workers. A lost or timed-out database surfaces as
// StorageUnavailable; the broken connection is dropped and a later call opens a new one.

#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "board_storage.h"

namespace velkor::server::pg {

// Whether --db names a PostgreSQL database rather than a file.
bool IsPostgresUrl(const std::string& db);

// A statement's parameters, sent as text (NULL for nullopt).
class Args {
  public:
    Args() = default;
    template <typename... T>
    explicit Args(const T&... values) {
        (Add(values), ...);
    }
    Args& Add(int64_t v) { return Put(std::to_string(v)); }
    Args& Add(int v) { return Put(std::to_string(v)); }
    Args& Add(bool v) { return Put(v ? "1" : "0"); }
    Args& Add(const std::string& v) { return Put(v); }
    Args& Add(std::string_view v) { return Put(std::string(v)); }
    Args& Add(const char* v) { return Put(v); }
    Args& Add(const std::optional<std::string>& v) {
        values_.push_back(v);
        return *this;
    }
    size_t Size() const { return values_.size(); }
    const std::vector<std::optional<std::string>>& Values() const { return values_; }

  private:
    Args& Put(std::string v) {
        values_.emplace_back(std::move(v));
        return *this;
    }
    std::vector<std::optional<std::string>> values_;
};

// A query's result rows.
class Rows {
  public:
    explicit Rows(PGresult* res) : res_(res, &PQclear) {}
    int Count() const { return PQntuples(res_.get()); }
    bool Empty() const { return Count() == 0; }
    bool IsNull(int row, int col) const { return PQgetisnull(res_.get(), row, col) != 0; }
    std::string Text(int row, int col) const {
        return std::string(PQgetvalue(res_.get(), row, col),
                           static_cast<size_t>(PQgetlength(res_.get(), row, col)));
    }
    int64_t Int(int row, int col, int64_t fallback = 0) const {
        if (row >= Count() || IsNull(row, col)) return fallback;
        return std::stoll(PQgetvalue(res_.get(), row, col));
    }
    // Rows changed by an INSERT, UPDATE or DELETE.
    int64_t Affected() const;

  private:
    std::unique_ptr<PGresult, void (*)(PGresult*)> res_;
};

class PgConnection {
  public:
    // Connects with the board's time-outs; throws StorageUnavailable when it cannot.
    explicit PgConnection(const std::string& url);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement (prepared on first use on this connection).
    Rows Exec(const std::string& sql, const Args& args = Args());
    // Runs statements without parameters (several separated by ';' allowed).
    void Script(const std::string& sql);
    // COPY ... FROM STDIN with the rows as COPY text (tab-separated, escaped).
    void Copy(const std::string& copySql, const std::string& data);

    bool Broken() const { return broken_ || PQstatus(conn_) != CONNECTION_OK; }
    PGconn* Handle() { return conn_; }

  private:
    Rows Check(PGresult* res, const std::string& what);

    PGconn* conn_ = nullptr;
    bool broken_ = false;
    static constexpr size_t kMaxPrepared = 256;
    std::unordered_map<std::string, std::string> prepared_;  // sql -> statement name
    uint64_t round_ = 0;
};

// Connections shared by the workers: at most `size` open at once; a caller waits for a free
// one at most `wait`.
class PgPool {
  public:
    PgPool(std::string url, size_t size,
           std::chrono::milliseconds wait = std::chrono::milliseconds(5000));
    ~PgPool();

    // Runs `work` on a connection in one transaction (committed when it returns, rolled back
    // when it throws). `readOnly`: a read-only snapshot (repeatable read) for consistent pages.
    template <typename F>
    auto Transaction(F&& work, bool readOnly = false) {
        Lease lease(*this);
        lease.conn->Script(readOnly ? "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY" : "BEGIN");
        try {
            if constexpr (std::is_void_v<decltype(work(*lease.conn))>) {
                work(*lease.conn);
                lease.conn->Script("COMMIT");
            } else {
                auto result = work(*lease.conn);
                lease.conn->Script("COMMIT");
                return result;
            }
        } catch (...) {
            if (!lease.conn->Broken()) {
                try {
                    lease.conn->Script("ROLLBACK");
                } catch (...) {
                    // Broken meanwhile: the connection is dropped with the lease.
                }
            }
            throw;
        }
    }
    // One statement on its own (autocommit).
    template <typename F>
    auto With(F&& work) {
        Lease lease(*this);
        return work(*lease.conn);
    }

    const std::string& Url() const { return url_; }

  private:
    struct Lease {
        explicit Lease(PgPool& pool);
        ~Lease();
        PgPool& pool;
        std::unique_ptr<PgConnection> conn;
    };

    std::string url_;
    size_t size_;
    std::chrono::milliseconds wait_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    size_t open_ = 0;  // idle and leased
};

// A PostgreSQL array literal of texts, for a parameter cast to text[].
std::string TextArray(const std::vector<std::string>& items);
// ... of numbers, for int[] / bigint[].
std::string IntArray(const std::vector<int64_t>& items);
// A LIKE pattern that matches texts containing `word` (backslash escapes % and _).
std::string ContainsPattern(std::string_view word);
// A field of COPY text format.
void AppendCopyField(std::string& out, std::string_view value);

}  // namespace velkor::server::pg
