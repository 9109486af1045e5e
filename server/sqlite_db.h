#pragma once
// A thin SQLite layer for the board server: statements with bound parameters only, one
// serialised writer and a pool of read connections over a WAL database.

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velkor::server {

// A failed SQLite call. Storage failures are not the client's fault: the front answers 500.
class DbError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Statement {
  public:
    // `persistent`: kept prepared for the life of the connection.
    Statement(sqlite3* db, std::string_view sql, bool persistent = false);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are 1-based, as in SQLite.
    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, const std::string& text) {
        return Bind(index, std::string_view(text));
    }
    Statement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    // Bytes as a blob (Bind of a string_view binds text).
    Statement& BindBlob(int index, std::string_view bytes);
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
    // A blob column's bytes, valid until the next step or reset.
    std::string_view Blob(int column) const;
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

    // A statement prepared once on this connection and reused: the handle resets it and
    // gives it back when it goes. Several handles of the same text may be open at once.
    class Cached {
      public:
        Cached(Connection& conn, const std::string* key, std::unique_ptr<Statement> st)
            : conn_(&conn), key_(key), st_(std::move(st)) {}
        Cached(Cached&& other) noexcept = default;
        Cached& operator=(Cached&&) = delete;
        ~Cached();
        Statement& operator*() { return *st_; }
        Statement* operator->() { return st_.get(); }

      private:
        Connection* conn_;
        const std::string* key_;
        std::unique_ptr<Statement> st_;
    };

    void Exec(std::string_view sql);
    Statement Prepare(std::string_view sql) { return Statement(db_, sql); }
    Cached Prepared(std::string_view sql);
    // Convenience for one-value queries; `fallback` when there is no row or a NULL.
    template <typename... Values>
    int64_t QueryInt(std::string_view sql, int64_t fallback, const Values&... values) {
        auto st = Prepared(sql);
        st->BindAll(values...);
        if (!st->Step() || st->IsNull(0)) return fallback;
        return st->Int(0);
    }
    int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
    int Changes() const { return sqlite3_changes(db_); }
    sqlite3* Handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
    // Looked up by the statement's text without copying it.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::vector<std::unique_ptr<Statement>>, TextHash,
                       std::equal_to<>>
        idle_;
};

// The database file: one writer connection, read connections from a pool. Writes queue up;
// the caller that finds no write under way becomes the writer and runs every write waiting
// then in one IMMEDIATE transaction (each in its own savepoint, so one failing write undoes
// only itself), and each caller is answered after that commit: it returns only when its
// change is in the log. An uncontended write thus runs on its own thread with no hand-off, and
// under load one commit carries many. Writes that change lists bump the generation, which the
// reply cache compares to know whether a stored answer is still current. Checkpoints run on a
// thread of their own, off the request path.
class Database {
  public:
    // How the write-ahead log is kept small: a checkpoint after a commit that leaves this many
    // pages in it; past `restartPages` the checkpoint waits for readers to leave the log so the
    // next write starts it again from the beginning (readers on a busy board otherwise always
    // hold part of it, and it only grows); when no write came for `idle`, the log is copied
    // into the database and emptied. The file is cut back to `restartPages` whenever restarted.
    struct LogLimits {
        int64_t checkpointPages = 8000;
        int64_t restartPages = 16384;
        std::chrono::milliseconds idle{1000};
        // A file being filled in bulk before it is put in place: no log and no syncs (a crash
        // leaves a file nobody opens). Not for a board in service.
        bool bulkLoad = false;
    };

    explicit Database(std::string path) : Database(std::move(path), LogLimits{}) {}
    Database(std::string path, LogLimits limits);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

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
    // A write that no list reply depends on (logins, presence, chat, friends), or one whose
    // caller tells the cache itself what changed (AfterCommit).
    template <typename F>
    auto WriteQuiet(F&& work) {
        return WriteImpl(std::forward<F>(work), false);
    }
    // From inside a write: runs `then` once that write is committed, before its caller is
    // answered. Dropped when the write fails.
    void AfterCommit(std::function<void()> then);
    // From inside a write: runs `flush` on the writer's connection once, just before the
    // commit of the batch that carries this write, however many writes of the batch ask with
    // the same `key` (the first one's function runs). For what many writes of one commit
    // gather and one statement stores, such as counters. A flush that fails fails the batch.
    // True when this call registered the key, i.e. the first of the batch to ask (whatever an
    // earlier batch that failed before its commit gathered is stale then).
    bool BeforeCommit(const void* key, std::function<void(Connection&)> flush);

    // Copies the whole log into the database file and empties it, after the writes under way.
    // For a quiet moment such as the end of a bulk load. False when readers or the background
    // checkpoint kept it from finishing within `patience`; the log is then left as it is.
    bool CheckpointFully(std::chrono::milliseconds patience);

    uint64_t Generation() const { return generation_.load(); }
    // Writes waiting for the writers' turn now.
    size_t QueuedWrites() {
        std::lock_guard lock(queueMutex_);
        return queue_.size();
    }
    const std::string& Path() const { return path_; }

  private:
    struct Job {
        Job() = default;
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

        std::function<void(Connection&)> work;
        bool bump = false;
        std::exception_ptr error;
        std::vector<std::function<void()>> afterCommit;
        // What the caller is woken for: its job was run, or it is to write next.
        enum class Turn { Waiting, Done, Lead };
        std::atomic<Turn> turn{Turn::Waiting};
        // The caller's bit of the wake word (see wakeWord_), given when it queues.
        uint32_t bit = 1;
    };
    // Queued callers sleep on one word, each under the bit of its job (FUTEX_WAIT_BITSET); a
    // writer wakes the callers of its batch and the next writer with one call, so it is not
    // taken off its core once for every caller it wakes. Bits go round among 32, so callers
    // share one only when more than 32 wait (a caller woken for another's job sleeps again).
    std::atomic<uint32_t> wakeWord_{0};
    uint32_t nextBit_ = 0;  // guarded by queueMutex_
    // The caller of `job` waits until its turn is set.
    void WaitForTurn(Job& job);
    // Sets each job's turn (its caller may return and its job go at once) and wakes them.
    void Wake(const std::vector<std::pair<Job*, Job::Turn>>& turns);
    template <typename F>
    auto WriteImpl(F&& work, bool bump) {
        using Result = decltype(work(*writer_));
        if constexpr (std::is_void_v<Result>) {
            RunWrite([&](Connection& conn) { work(conn); }, bump);
        } else {
            std::optional<Result> result;
            RunWrite([&](Connection& conn) { result.emplace(work(conn)); }, bump);
            return std::move(*result);
        }
    }
    void RunWrite(std::function<void(Connection&)> work, bool bump);
    void RunBatch(std::vector<Job*>& batch);
    // With queueMutex_ held, as a writer stops: the job whose caller writes next (writing_
    // stays set for it), or none when the queue is empty or a checkpoint waits for the turn;
    // writing_ is cleared then.
    Job* PassTurn();
    void CheckpointLoop();
    // A checkpoint on the writer's connection (the caller holds the writers' turn) that waits
    // for readers at most `wait`.
    bool CheckpointBriefly(int mode, std::chrono::milliseconds wait);
    // A checkpoint of the given SQLite mode on the writer's connection, between batches.
    // Briefly: readers are waited for at most `patience` (see CheckpointBriefly); otherwise
    // SQLite's usual wait, retried until `patience` has passed.
    bool CheckpointOnWriter(int mode, std::chrono::milliseconds patience, bool briefly = false);

    class Transaction {
      public:
        Transaction(Connection& conn, std::string_view begin) : conn_(conn) {
            conn_.Prepared(begin)->Run();
        }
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
            conn_.Prepared("COMMIT")->Run();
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
    std::unique_ptr<Connection> writer_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::atomic<uint64_t> generation_{0};

    std::mutex queueMutex_;
    std::deque<Job*> queue_;
    bool writing_ = false;  // a caller runs a batch on the writer connection
    size_t lastBatch_ = 0;  // writes in the last commit
    // Callers with a write under way when the last batch ended: its own and those queued
    // behind it. Under load they all come back, and the next batch waits a moment for them.
    size_t lastWriters_ = 0;
    size_t gatherFor_ = 0;  // while a writer waits for more writes: how many it waits for
    std::condition_variable gathered_;
    int turnWanted_ = 0;  // checkpoints waiting for the writers' turn
    std::condition_variable turnFree_;
    bool stopping_ = false;
    // On the thread that runs a batch: the job at work and its database.
    static thread_local Job* runningJob_;
    static thread_local const Database* runningOn_;
    // The writer's turn only: the flushes the batch at work asked for (BeforeCommit).
    std::vector<std::pair<const void*, std::function<void(Connection&)>>> beforeCommit_;

    LogLimits limits_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWanted_;
    bool checkpointDue_ = false;
    int64_t logPages_ = 0;                 // pages in the log after the last commit
    bool logWritten_ = false;              // commits since the log was last emptied
    std::atomic<bool> restartDue_{false};  // the log passed restartPages
    std::chrono::steady_clock::time_point lastCommit_;
    std::thread checkpointThread_;
};

}  // namespace velkor::server
