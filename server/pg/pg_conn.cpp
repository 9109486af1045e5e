/*
 * Wraps libpq so storage code can run parameterised statements on pooled PostgreSQL connections.
 * PgConnection opens with fixed time-outs, prepares each distinct SQL text once and runs it with
 * text parameters. Every result passes through Check, which marks the connection broken and throws
 * StorageUnavailable for outages, and throws runtime_error for statement faults. PgPool hands out
 * connections through a Lease that waits for a free slot, opens new connections outside its mutex
 * and, on release, keeps only connections that are healthy and outside a transaction. The free
 * functions build array literals, LIKE patterns and COPY fields as text for these statements.
 */
#include "pg/pg_conn.h"

#include <cstdlib>

namespace velkor::server::pg {
namespace {

// Errors that mean the database is away or too slow rather than a fault in the statement:
// connection failures (class 08), shutdown and start-up (57P01..57P03), a cancelled statement
// (57014: statement_timeout) and too many connections (53300).
bool Unavailable(const char* state) {
    // No SQLSTATE at all, as when there is no result object, is counted as the database being
    // away.
    if (!state) return true;
    std::string_view s(state);
    return s.starts_with("08") || s == "57P01" || s == "57P02" || s == "57P03" || s == "57014" ||
           s == "53300" || s == "25P03";
}

std::string FirstLine(const char* text) {
    std::string s = text ? text : "";
    // libpq messages may span several lines; only the first goes into exceptions.
    if (size_t nl = s.find('\n'); nl != std::string::npos) s.resize(nl);
    return s;
}

}  // namespace

bool IsPostgresUrl(const std::string& db) {
    return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

int64_t Rows::Affected() const {
    const char* n = PQcmdTuples(res_.get());
    // PQcmdTuples gives an empty string for commands that report no row count, which becomes 0.
    return n && *n ? std::atoll(n) : 0;
}

PgConnection::PgConnection(const std::string& url) {
    // The defaults come first, so the URL may set others; statements never run longer than
    // five seconds and a transaction is never left open.
    const char* keys[] = {"connect_timeout",  "keepalives",
                          "keepalives_idle",  "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout",
                          "application_name", "options",
                          "dbname",           nullptr};
    const char* values[] = {
        "5",
        "1",
        "10",
        "5",
        "3",
        "10000",
        "velkor-board-server",
        "-c statement_timeout=5000 -c idle_in_transaction_session_timeout=10000 "
        "-c lock_timeout=5000",
        url.c_str(),
        nullptr};
    // Passing 1 makes libpq expand the dbname value as a full connection URL.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        // A null handle means libpq could not allocate one, so there is no error text to read from
        // it.
        std::string message = conn_ ? FirstLine(PQerrorMessage(conn_)) : "out of memory";
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        throw StorageUnavailable("cannot connect: " + message);
    }
    PQsetClientEncoding(conn_, "UTF8");
}

PgConnection::~PgConnection() {
    if (conn_) PQfinish(conn_);
}

Rows PgConnection::Check(PGresult* res, const std::string& what) {
    // A null result, as after a lost connection, is handled as a fatal error.
    ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    // PGRES_COPY_IN counts as success so that Copy's opening COPY ... FROM STDIN returns and data
    // can be sent.
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN) {
        return Rows(res);
    }
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = FirstLine(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
    if (res) PQclear(res);
    // Only outages mark the connection broken, so the pool drops it. Other errors, such as a
    // constraint violation, leave it usable for the ROLLBACK that Transaction then sends.
    if (PQstatus(conn_) != CONNECTION_OK || Unavailable(state)) {
        broken_ = true;
        throw StorageUnavailable(message);
    }
    throw std::runtime_error(what + ": " + message);
}

Rows PgConnection::Exec(const std::string& sql, const Args& args) {
    // Statements are cached by their exact SQL text, so texts that differ only in whitespace are
    // prepared separately.
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        if (prepared_.size() >= kMaxPrepared) {
            // Lists of many names make many statements: the server keeps each per connection.
            Check(PQexec(conn_, "DEALLOCATE ALL"), "deallocate");
            prepared_.clear();
            ++round_;
        }
        // Names run s0_0, s0_1 … s0_255; after a reset the round goes up, giving s1_0 and onward.
        std::string name = "s" + std::to_string(round_) + "_" + std::to_string(prepared_.size());
        Check(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr), "prepare");
        it = prepared_.emplace(sql, name).first;
    }
    std::vector<const char*> values;
    values.reserve(args.Size());
    // nullopt becomes a null pointer, which libpq sends as SQL NULL; all parameters go in text
    // format with types inferred by the server.
    for (const auto& v : args.Values()) values.push_back(v ? v->c_str() : nullptr);
    return Check(PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()),
                                values.data(), nullptr, nullptr, 0),
                 "statement");
}

void PgConnection::Script(const std::string& sql) { Check(PQexec(conn_, sql.c_str()), "script"); }

void PgConnection::Copy(const std::string& copySql, const std::string& data) {
    // The COPY command leaves the connection in copy-in state, which Check accepts.
    Check(PQexec(conn_, copySql.c_str()), "copy");
    constexpr size_t kChunk = 1 << 20;
    // Data goes out in 1 MiB pieces, so each length fits the int that PQputCopyData takes.
    for (size_t at = 0; at < data.size(); at += kChunk) {
        size_t n = std::min(kChunk, data.size() - at);
        if (PQputCopyData(conn_, data.data() + at, static_cast<int>(n)) != 1) {
            broken_ = true;
            throw StorageUnavailable("copy: " + FirstLine(PQerrorMessage(conn_)));
        }
    }
    if (PQputCopyEnd(conn_, nullptr) != 1) {
        broken_ = true;
        throw StorageUnavailable("copy: " + FirstLine(PQerrorMessage(conn_)));
    }
    while (PGresult* res = PQgetResult(conn_)) Check(res, "copy");
}

// A size of 0 is raised to 1, so there is always room for one connection.
PgPool::PgPool(std::string url, size_t size, std::chrono::milliseconds wait)
    : url_(std::move(url)), size_(std::max<size_t>(1, size)), wait_(wait) {}

PgPool::~PgPool() = default;

PgPool::Lease::Lease(PgPool& p) : pool(p) {
    {
        std::unique_lock lock(pool.mutex_);
        // The predicate is rechecked on each wake-up; false after wait_ means no connection was
        // returned and no slot was freed in time.
        if (!pool.freed_.wait_for(lock, pool.wait_,
                                  [&] { return !pool.idle_.empty() || pool.open_ < pool.size_; })) {
            throw StorageUnavailable("no database connection free");
        }
        if (!pool.idle_.empty()) {
            // Idle connections are reused last-in, first-out.
            conn = std::move(pool.idle_.back());
            pool.idle_.pop_back();
            return;
        }
        // The slot is reserved before unlocking, so concurrent leases cannot open more than size_
        // connections between them.
        ++pool.open_;
    }
    // Opened outside the lock: a slow connect holds up nobody else.
    try {
        conn = std::make_unique<PgConnection>(pool.url_);
    } catch (...) {
        // On a failed connect the reserved slot is given back, and one waiter is woken to try it.
        std::lock_guard lock(pool.mutex_);
        --pool.open_;
        pool.freed_.notify_one();
        throw;
    }
}

PgPool::Lease::~Lease() {
    std::lock_guard lock(pool.mutex_);
    // A connection returns to the idle list only when it is healthy and outside any transaction;
    // otherwise it is closed and its slot freed.
    if (conn && !conn->Broken() && PQtransactionStatus(conn->Handle()) == PQTRANS_IDLE) {
        pool.idle_.push_back(std::move(conn));
    } else {
        conn.reset();
        --pool.open_;
    }
    // Either way one waiter may now proceed.
    pool.freed_.notify_one();
}

std::string TextArray(const std::vector<std::string>& items) {
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += '"';
        for (char c : items[i]) {
            // Each element is double-quoted with quote and backslash escaped, so a and b"c give
            // {"a","b\"c"}; an empty list gives {}.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

std::string IntArray(const std::vector<int64_t>& items) {
    std::string out = "{";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        // Elements are written unquoted: 1, 2 and 3 give {1,2,3}.
        out += std::to_string(items[i]);
    }
    return out + "}";
}

std::string ContainsPattern(std::string_view word) {
    std::string out = "%";
    for (char c : word) {
        // "50%" gives "%50\%%", which matches any text containing 50%.
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

void AppendCopyField(std::string& out, std::string_view value) {
    // Escapes backslash, tab, newline and carriage return so the value stays one field of one row;
    // the caller adds the separators.
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace velkor::server::pg
