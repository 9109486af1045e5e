#include "sqlite_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velkor::server {
namespace {

[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
        Fail(db_, "prepare");
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail(db_, "bind");
    return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        Fail(db_, "bind");
    }
    return *this;
}

bool Statement::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_, "step");
}

void Statement::Run() {
    while (Step()) {
    }
}

void Statement::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::Text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!p) return {};
    return std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Connection::Connection(const std::string& path) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw DbError("open " + path + ": " + message);
    }
    // Readers and the writer meet only at checkpoints; a short wait covers those.
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA foreign_keys = ON");
}

Connection::~Connection() { sqlite3_close(db_); }

void Connection::Exec(std::string_view sql) {
    std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string what = message ? message : "exec";
        sqlite3_free(message);
        throw DbError(what + " in: " + text.substr(0, 80));
    }
}

Database::Database(std::string path) : path_(std::move(path)) {
    // Password digests and members' messages live here: owner only, also for a file an
    // older run left readable. SQLite gives its WAL and shared-memory files the same mode.
    if (!path_.empty() && path_[0] != ':' && path_.rfind("file:", 0) != 0) {
        int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) throw DbError("open " + path_ + ": " + std::strerror(errno));
        ::fchmod(fd, 0600);
        ::close(fd);
        for (const char* suffix : {"-wal", "-shm"}) ::chmod((path_ + suffix).c_str(), 0600);
    }
    writer_ = OpenConnection();
    writer_->Exec("PRAGMA journal_mode = WAL");
    writer_->Exec("PRAGMA synchronous = NORMAL");
}

std::unique_ptr<Connection> Database::OpenConnection() const {
    return std::make_unique<Connection>(path_);
}

Database::Lease::Lease(Database& database) : db(database) {
    {
        std::lock_guard lock(db.poolMutex_);
        if (!db.idle_.empty()) {
            conn = std::move(db.idle_.back());
            db.idle_.pop_back();
        }
    }
    if (!conn) conn = db.OpenConnection();
}

Database::Lease::~Lease() {
    std::lock_guard lock(db.poolMutex_);
    db.idle_.push_back(std::move(conn));
}

}  // namespace velkor::server
