#include "sqlite_db.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>

namespace velkor::server {
namespace {

[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
    throw DbError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// The database's own threads leave process signals (stop requests) to the threads that wait
// for them.
void BlockSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

// Memory statistics take a global lock around every allocation of every connection; the
// server never reads them. Only possible before SQLite is first used in the process.
void ConfigureLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql, bool persistent) : db_(db) {
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                           persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_,
                           nullptr) != SQLITE_OK) {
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

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    if (sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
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

std::string_view Statement::Blob(int column) const {
    const void* p = sqlite3_column_blob(stmt_, column);
    return {static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Connection::Connection(const std::string& path) {
    ConfigureLibrary();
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
    // A large board's indexes are read through the mapping rather than copied per page.
    Exec("PRAGMA mmap_size = 1073741824");
}

Connection::~Connection() {
    idle_.clear();
    sqlite3_close(db_);
}

Connection::Cached Connection::Prepared(std::string_view sql) {
    auto it = idle_.find(sql);
    if (it == idle_.end())
        it = idle_.emplace(std::string(sql), std::vector<std::unique_ptr<Statement>>{}).first;
    std::unique_ptr<Statement> st;
    if (!it->second.empty()) {
        st = std::move(it->second.back());
        it->second.pop_back();
    } else {
        st = std::make_unique<Statement>(db_, sql, true);
    }
    return Cached(*this, &it->first, std::move(st));
}

Connection::Cached::~Cached() {
    if (!st_) return;
    st_->Reset();
    // Keys are never erased, so the pointer stays valid.
    conn_->idle_[*key_].push_back(std::move(st_));
}

void Connection::Exec(std::string_view sql) {
    std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string what = message ? message : "exec";
        sqlite3_free(message);
        throw DbError(what + " in: " + text.substr(0, 80));
    }
}

thread_local Database::Job* Database::runningJob_ = nullptr;
thread_local const Database* Database::runningOn_ = nullptr;

Database::Database(std::string path, LogLimits limits) : path_(std::move(path)), limits_(limits) {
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
    if (limits_.bulkLoad) {
        // The rollback journal stays in memory, so a failed write still undoes itself; a bulk
        // load writes all over the indexes, so it gets a larger cache.
        writer_->Exec("PRAGMA journal_mode = MEMORY");
        writer_->Exec("PRAGMA synchronous = OFF");
        writer_->Exec("PRAGMA cache_size = -131072");
    } else {
        writer_->Exec("PRAGMA journal_mode = WAL");
        writer_->Exec("PRAGMA synchronous = NORMAL");
        // Every publish touches the right edge of each index; keep their pages in memory.
        // Pages it only reads come through the mapping, so a larger cache would only grow the
        // server's memory with the board (to 128 MB it measured no faster).
        writer_->Exec("PRAGMA cache_size = -32768");
    }
    // A restarted log is cut back to its limit rather than kept at its largest.
    writer_->Exec(
        "PRAGMA journal_size_limit = " +
        std::to_string(limits_.restartPages * writer_->QueryInt("PRAGMA page_size", 4096)));
    // Checkpoints leave the writer: the hook only tells the checkpoint thread the log grew.
    sqlite3_wal_hook(
        writer_->Handle(),
        [](void* self, sqlite3*, const char*, int pages) {
            auto* db = static_cast<Database*>(self);
            std::lock_guard lock(db->checkpointMutex_);
            db->logPages_ = pages;
            db->logWritten_ = true;
            db->lastCommit_ = std::chrono::steady_clock::now();
            if (pages >= db->limits_.restartPages) db->restartDue_ = true;
            if (pages >= db->limits_.checkpointPages) {
                db->checkpointDue_ = true;
                db->checkpointWanted_.notify_one();
            }
            return SQLITE_OK;
        },
        this);
    checkpointThread_ = std::thread([this] { CheckpointLoop(); });
}

Database::~Database() {
    {
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    {
        std::lock_guard lock(checkpointMutex_);
        checkpointWanted_.notify_all();
    }
    checkpointThread_.join();
}

void Database::AfterCommit(std::function<void()> then) {
    if (runningJob_ && runningOn_ == this) {
        runningJob_->afterCommit.push_back(std::move(then));
    } else {
        then();
    }
}

bool Database::BeforeCommit(const void* key, std::function<void(Connection&)> flush) {
    if (!runningJob_ || runningOn_ != this) throw std::logic_error("BeforeCommit outside a write");
    for (const auto& [k, f] : beforeCommit_) {
        if (k == key) return false;
    }
    beforeCommit_.emplace_back(key, std::move(flush));
    return true;
}

void Database::RunWrite(std::function<void(Connection&)> work, bool bump) {
    // At most this many writes share one commit, so the first caller is not kept long.
    constexpr size_t kMaxBatch = 512;
    constexpr auto kGatherWait = std::chrono::microseconds(300);
    Job job;
    job.work = std::move(work);
    job.bump = bump;
    std::unique_lock lock(queueMutex_);
    job.bit = 1u << (nextBit_++ % 32);
    queue_.push_back(&job);
    if (gatherFor_ > 0 && queue_.size() >= gatherFor_) gathered_.notify_one();
    if (writing_) {
        // Woken once: when a writer has run this job, or when it is this caller's turn to
        // write. Waiting outside the queue's lock, a woken caller does not queue for that lock
        // behind the others woken with it.
        lock.unlock();
        WaitForTurn(job);
        if (job.turn == Job::Turn::Done) {
            if (job.error) std::rethrow_exception(job.error);
            return;
        }
        // The writer before left writing_ set for this caller, whose job is first in the queue.
        lock.lock();
    } else {
        writing_ = true;
    }
    // When the last commit carried several writes, their callers are likely to send more at
    // once, and so are those that waited behind it: a moment's wait lets them join this commit
    // instead of each paying for one (a commit writes the same few pages however many
    // notices it carries). Left to themselves the callers would settle in two groups taking
    // turns, each commit carrying half of them.
    const size_t expected = std::min(std::max(lastBatch_, lastWriters_), kMaxBatch);
    if (lastBatch_ > 1 && queue_.size() < expected) {
        gatherFor_ = expected;
        gathered_.wait_for(lock, kGatherWait, [&] { return queue_.size() >= gatherFor_; });
        gatherFor_ = 0;
    }
    std::vector<Job*> batch;
    while (!queue_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(queue_.front());
        queue_.pop_front();
    }
    // A caller that found the turn free while a checkpoint let queued writes wait may stand
    // behind a full batch; it never leaves without its own write.
    if (std::find(batch.begin(), batch.end(), &job) == batch.end()) {
        queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
        batch.push_back(&job);
    }
    lastBatch_ = batch.size();
    lock.unlock();
    RunBatch(batch);
    if (restartDue_.exchange(false)) {
        // The log passed its limit (readers kept the background checkpoints from reaching
        // its start): wait for the readers still in it, so the next write starts it afresh.
        // Writers cannot slip in between; most of it is copied already.
        CheckpointBriefly(SQLITE_CHECKPOINT_RESTART, std::chrono::milliseconds(250));
    }
    lock.lock();
    lastWriters_ = batch.size() + queue_.size();
    Job* next = PassTurn();
    lock.unlock();
    // The next writer and the callers of this batch, at once.
    std::vector<std::pair<Job*, Job::Turn>> turns;
    turns.reserve(batch.size());
    if (next) turns.emplace_back(next, Job::Turn::Lead);
    for (Job* other : batch) {
        if (other != &job) turns.emplace_back(other, Job::Turn::Done);
    }
    Wake(turns);
    if (job.error) std::rethrow_exception(job.error);
}

Database::Job* Database::PassTurn() {
    // Whoever waits longest writes next; writing_ stays set for it, so no caller arriving
    // meanwhile starts a batch of its own.
    if (queue_.empty() || turnWanted_ > 0) {
        writing_ = false;
        // A checkpoint waiting for the turn takes it now and passes it on when done.
        if (turnWanted_ > 0) turnFree_.notify_all();
        return nullptr;
    }
    return queue_.front();
}

void Database::WaitForTurn(Job& job) {
    auto* word = reinterpret_cast<uint32_t*>(&wakeWord_);
    for (;;) {
        // Read before the turn: a wake between the two changes the word, so the wait below
        // returns at once instead of sleeping through it.
        const uint32_t seen = wakeWord_.load(std::memory_order_acquire);
        if (job.turn.load(std::memory_order_acquire) != Job::Turn::Waiting) return;
        ::syscall(SYS_futex, word, FUTEX_WAIT_BITSET_PRIVATE, seen, nullptr, nullptr, job.bit);
    }
}

void Database::Wake(const std::vector<std::pair<Job*, Job::Turn>>& turns) {
    if (turns.empty()) return;
    uint32_t bits = 0;
    for (const auto& [job, turn] : turns) bits |= job->bit;
    // After its turn is set a job may be gone: it is not touched again.
    for (const auto& [job, turn] : turns) job->turn.store(turn, std::memory_order_release);
    wakeWord_.fetch_add(1, std::memory_order_release);
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wakeWord_), FUTEX_WAKE_BITSET_PRIVATE,
              INT_MAX, nullptr, nullptr, bits);
}

void Database::RunBatch(std::vector<Job*>& batch) {
    Connection& conn = *writer_;
    bool bump = false;
    beforeCommit_.clear();
    try {
        Transaction tx(conn, "BEGIN IMMEDIATE");
        for (Job* job : batch) {
            conn.Prepared("SAVEPOINT job")->Run();
            runningJob_ = job;
            runningOn_ = this;
            try {
                job->work(conn);
                conn.Prepared("RELEASE job")->Run();
                bump = bump || job->bump;
            } catch (...) {
                job->error = std::current_exception();
                job->afterCommit.clear();
                conn.Prepared("ROLLBACK TO job")->Run();
                conn.Prepared("RELEASE job")->Run();
            }
            runningJob_ = nullptr;
            runningOn_ = nullptr;
        }
        auto flushes = std::move(beforeCommit_);
        beforeCommit_.clear();
        for (auto& [key, flush] : flushes) flush(conn);
        tx.Commit();
    } catch (...) {
        // The commit (or the savepoint machinery) failed: nothing of the batch is stored.
        runningJob_ = nullptr;
        runningOn_ = nullptr;
        beforeCommit_.clear();
        for (Job* job : batch) {
            if (!job->error) job->error = std::current_exception();
            job->afterCommit.clear();
        }
        return;
    }
    if (bump) generation_.fetch_add(1);
    for (Job* job : batch) {
        for (auto& then : job->afterCommit) {
            try {
                then();
            } catch (...) {
                // What follows a commit only drops cached replies; it cannot undo the write.
            }
        }
    }
}

bool Database::CheckpointBriefly(int mode, std::chrono::milliseconds wait) {
    // Readers of a list leave within milliseconds; SQLite's own wait would sleep up to 100 ms at
    // a time while every write waits too, so poll briskly, and not for long: when readers keep
    // the log, the next commit (or quiet spell) tries again.
    sqlite3* db = writer_->Handle();
    auto until = std::chrono::steady_clock::now() + wait;
    sqlite3_busy_handler(
        db,
        [](void* deadline, int) {
            if (std::chrono::steady_clock::now() >=
                *static_cast<std::chrono::steady_clock::time_point*>(deadline)) {
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            return 1;
        },
        &until);
    int rc;
    // A background checkpoint at work is not waited for by SQLite itself.
    while ((rc = sqlite3_wal_checkpoint_v2(db, nullptr, mode, nullptr, nullptr)) == SQLITE_BUSY &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    sqlite3_busy_timeout(db, 5000);
    return rc == SQLITE_OK;
}

bool Database::CheckpointFully(std::chrono::milliseconds patience) {
    return CheckpointOnWriter(SQLITE_CHECKPOINT_TRUNCATE, patience);
}

bool Database::CheckpointOnWriter(int mode, std::chrono::milliseconds patience, bool briefly) {
    auto until = std::chrono::steady_clock::now() + patience;
    std::unique_lock lock(queueMutex_);
    // The writer at work stops after its batch, before the writes queued behind it.
    ++turnWanted_;
    turnFree_.wait(lock, [&] { return !writing_; });
    --turnWanted_;
    writing_ = true;
    lock.unlock();
    int rc = SQLITE_OK;
    if (briefly) {
        rc = CheckpointBriefly(mode, patience) ? SQLITE_OK : SQLITE_BUSY;
    } else {
        // The background checkpoint may hold the log for a moment; that is worth waiting for.
        while ((rc = sqlite3_wal_checkpoint_v2(writer_->Handle(), nullptr, mode, nullptr,
                                               nullptr)) != SQLITE_OK &&
               (rc & 0xff) == SQLITE_BUSY && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    lock.lock();
    Job* next = PassTurn();
    lock.unlock();
    if (next) Wake({{next, Job::Turn::Lead}});
    return rc == SQLITE_OK;
}

void Database::CheckpointLoop() {
    BlockSignals();
    std::unique_ptr<Connection> conn;
    auto stopping = [&] {
        std::lock_guard q(queueMutex_);
        return stopping_;
    };
    for (;;) {
        int mode;
        {
            std::unique_lock lock(checkpointMutex_);
            for (;;) {
                if (stopping()) return;
                if (checkpointDue_) {
                    checkpointDue_ = false;
                    mode = SQLITE_CHECKPOINT_PASSIVE;
                    break;
                }
                if (logWritten_) {
                    auto quietFrom = lastCommit_ + limits_.idle;
                    if (std::chrono::steady_clock::now() >= quietFrom) {
                        logWritten_ = false;
                        mode = SQLITE_CHECKPOINT_TRUNCATE;
                        break;
                    }
                    checkpointWanted_.wait_until(lock, quietFrom);
                } else {
                    checkpointWanted_.wait(lock);
                }
            }
        }
        bool done = false;
        if (mode == SQLITE_CHECKPOINT_PASSIVE) {
            // Beside the writes: copies what no reader still needs.
            try {
                if (!conn) {
                    conn = OpenConnection();
                    // A connection learns the file is in WAL mode with its first read.
                    conn->Exec("SELECT count(*) FROM sqlite_master");
                }
                done = sqlite3_wal_checkpoint_v2(conn->Handle(), nullptr, mode, nullptr, nullptr) ==
                       SQLITE_OK;
            } catch (const DbError&) {
            }
        } else {
            // Writes have paused: in the writers' turn, waiting only for readers.
            done = CheckpointOnWriter(mode, std::chrono::milliseconds(100), true);
        }
        if (!done && mode == SQLITE_CHECKPOINT_TRUNCATE) {
            // Readers or a write kept the log busy: try again after the next quiet spell.
            std::lock_guard lock(checkpointMutex_);
            if (!logWritten_) {
                logWritten_ = true;
                lastCommit_ = std::chrono::steady_clock::now();
            }
        }
        // Otherwise the next commit asks again.
    }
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
