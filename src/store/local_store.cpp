/*
 * Keeps a SQLite database of published messages, chat lines and lanes behind a LocalStore used
 * from one thread. Open compacts the file when no other store holds it, then takes a shared flock
 * for as long as the connection is open. It then opens the existing file, upgrades its schema
 * against an in-memory database built from schemaSql, and compiles every statement once, so a file
 * lacking a needed table or column is refused at open. Later calls bind their values through
 * Statement, and do nothing or return empty when the store is not open. EnsureDatabaseFile builds
 * a new file under a temporary name and renames it into place.
 */
#include "store/local_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>

#include "platform/atomic_file.h"
#include "wire/c_number.h"

namespace velkor {
namespace {

constexpr const char* kInsertPublished =
    "INSERT INTO s_msg (msg_code, msg_type, msg_content, msg_startcity, msg_infoid) "
    "VALUES (?, ?, ?, ?, ?)";
// Run by InsertPublished before each insert.
constexpr const char* kDeleteDuplicate = "DELETE FROM s_msg WHERE msg_type = ? AND msg_content = ?";
constexpr const char* kDeleteByInfoId = "DELETE FROM s_msg WHERE msg_infoid = ?";
constexpr const char* kDeleteAll = "DELETE FROM s_msg";
constexpr const char* kMarkSuccess = "UPDATE s_msg SET msg_success = 1 WHERE msg_infoid = ?";
constexpr const char* kListPublished =
    "SELECT id, msg_code, msg_addtime, msg_type, msg_content, msg_adddate, msg_startcity, "
    "msg_success, msg_del, msg_infoid FROM s_msg ORDER BY id DESC";
constexpr const char* kAppendChat =
    "INSERT INTO S_Chat (RecvUserID, SendUserID, RTFContent) VALUES (?, ?, ?)";
// The last ten lines in either direction between the two members, newest first.
constexpr const char* kRecentChat =
    "SELECT ID, RecvUserID, SendUserID, RTFContent, ReadSign, AddTime FROM S_Chat "
    "WHERE (RecvUserID = ? AND SendUserID = ?) OR (RecvUserID = ? AND SendUserID = ?) "
    "ORDER BY ID DESC LIMIT 10";
constexpr const char* kListLanes =
    "SELECT id, name, start_place, destination, msg_type, box_words, words, notify FROM s_lane "
    "WHERE owner = ? ORDER BY position, id";
// The new lane goes after the owner's last one: its position is one above the owner's highest, or
// 1 for the first lane. The eight plain "?" are numbered 1 to 8, and ?1 reuses the owner bound at
// 1.
constexpr const char* kInsertLane =
    "INSERT INTO s_lane (owner, name, start_place, destination, msg_type, box_words, words, "
    "notify, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
    "(SELECT COALESCE(MAX(position), 0) + 1 FROM s_lane WHERE owner = ?1))";
// Numbered parameters, so SaveLane binds the same indices 1 to 8 for insert and update, and the id
// as ?9.
constexpr const char* kUpdateLane =
    "UPDATE s_lane SET name = ?2, start_place = ?3, destination = ?4, msg_type = ?5, "
    "box_words = ?6, words = ?7, notify = ?8 WHERE owner = ?1 AND id = ?9";
constexpr const char* kDeleteLane = "DELETE FROM s_lane WHERE owner = ? AND id = ?";

// One prepared statement; every value goes in as a bound parameter.
class Statement {
  public:
    // A failed prepare leaves stmt_ null and failed_ set. Every later Bind, Run and Next then does
    // nothing, so a chain of calls needs one check at the end.
    Statement(sqlite3* db, const char* sql) {
        if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            failed_ = true;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return !failed_; }

    Statement& Bind(int index, long long value) {
        if (!failed_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) failed_ = true;
        return *this;
    }
    Statement& Bind(int index, std::string_view text) {
        // sqlite3_bind_text takes an int length, so text over INT_MAX bytes fails the statement.
        // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive the call.
        if (failed_ || text.size() > INT_MAX ||
            sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK) {
            failed_ = true;
        }
        return *this;
    }

    // Runs a statement that returns no rows.
    bool Run() { return !failed_ && sqlite3_step(stmt_) == SQLITE_DONE; }

    // Steps to the next row; false at the end or on an error (then Ok() is false).
    bool Next() {
        if (failed_) return false;
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        // Any code other than ROW or DONE is an error. Callers tell an error from an empty result
        // by Ok() afterwards.
        if (rc != SQLITE_DONE) failed_ = true;
        return false;
    }

    // Int and Text read the current row and are meaningful only after Next returned true.
    long long Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(stmt_, column);
        // A NULL column reads as an empty string.
        if (text == nullptr) return {};
        // Sized by the byte count, so text with zero bytes inside is kept whole.
        return std::string(reinterpret_cast<const char*>(text),
                           static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};

// Runs one or more statements that return no rows; true only if every one succeeded.
bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Opens an existing database file (never creates one).
sqlite3* OpenExisting(const std::string& path, int busyWaitMs) {
    sqlite3* db = nullptr;
    // The handle may exist even when opening failed, so it is closed before returning null.
    // Without SQLITE_OPEN_CREATE, a missing file is an error.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Later statements wait up to busyWaitMs for another connection's lock before reporting
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, busyWaitMs);
    return db;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // lstat, so a symbolic link counts as existing even when its target does not.
    return lstat(path.c_str(), &st) == 0;
}

// An empty file that nobody else can read from its first byte on; SQLite takes an empty
// file as an empty database.
bool CreatePrivateFile(const std::string& path) {
    // O_EXCL fails when the name already exists, so an existing file is never reused.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Set again because the umask can clear bits of the mode given to open.
    bool ok = fchmod(fd, 0600) == 0;
    // close is attempted even after a failed fchmod; both must succeed.
    return (close(fd) == 0) && ok;
}

// Takes a flock of the given kind on the file that is at path now: a compaction may rename
// a new file over path between the open and the lock, so the lock is checked against the
// path afterwards. The descriptor, or -1; busy tells whether another holder was the reason.
int LockFile(const std::string& path, int kind, std::chrono::milliseconds wait, bool& busy) {
    busy = false;
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        // LOCK_NB returns at once; the waiting is done by this loop, with 20 ms sleeps until
        // `until`.
        if (flock(fd, kind | LOCK_NB) == 0) {
            struct stat held {
            }, now{};
            // Same device and inode means the locked descriptor still names the file at path.
            // Otherwise the file was replaced after the open, and the loop locks the new one.
            if (fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 &&
                held.st_dev == now.st_dev && held.st_ino == now.st_ino) {
                return fd;
            }
            close(fd);
            continue;
        }
        const int error = errno;
        close(fd);
        // Any error other than EWOULDBLOCK ends at once. EWOULDBLOCK ends once the wait is used
        // up; with a wait of 0, one failed attempt is enough.
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= until) {
            busy = error == EWOULDBLOCK;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Identifier quoting that doubles each double quote: a"b becomes "a""b".
std::string Quoted(std::string_view name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// Literal quoting that doubles each single quote: it's becomes 'it''s'.
std::string QuotedText(std::string_view text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::vector<std::string> ColumnNames(sqlite3* db, std::string_view table) {
    std::vector<std::string> names;
    Statement q(db, ("PRAGMA table_info(" + Quoted(table) + ")").c_str());
    while (q.Next()) names.push_back(q.Text(1));
    return names;
}

bool HasName(const std::vector<std::string>& names, std::string_view name) {
    for (const std::string& n : names) {
        // Compared without regard to ASCII case, as SQLite compares identifiers.
        if (sqlite3_stricmp(n.c_str(), std::string(name).c_str()) == 0) return true;
    }
    return false;
}

// The name as the file spells it, or empty when there is no such object.
std::string ObjectName(sqlite3* db, const char* type, std::string_view name) {
    // NOCASE finds the object whatever its case in the file; the returned name is the file's own
    // spelling.
    Statement q(db, "SELECT name FROM sqlite_master WHERE type = ? AND name = ? COLLATE NOCASE");
    q.Bind(1, std::string_view(type)).Bind(2, name);
    return q.Next() ? q.Text(0) : std::string();
}

struct SchemaObject {
    std::string name;
    std::string sql;
};

std::vector<SchemaObject> SchemaObjects(sqlite3* db, const char* type) {
    std::vector<SchemaObject> objects;
    // Objects without SQL and the sqlite_ tables such as sqlite_sequence are made by SQLite itself
    // and are left out. rowid order creates each table before the indexes on it.
    Statement q(db,
                "SELECT name, sql FROM sqlite_master WHERE type = ? AND sql IS NOT NULL "
                "AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
    q.Bind(1, std::string_view(type));
    while (q.Next()) objects.push_back({q.Text(0), q.Text(1)});
    return objects;
}

// What the file lacks against the reference schema: true when nothing.
bool SchemaComplete(sqlite3* file, sqlite3* reference) {
    // Only names are checked: each reference table, each of its columns, each index. Extra tables
    // or columns in the file do not count against it, and column types are not compared.
    for (const SchemaObject& table : SchemaObjects(reference, "table")) {
        std::string name = ObjectName(file, "table", table.name);
        if (name.empty()) return false;
        std::vector<std::string> have = ColumnNames(file, name);
        for (const std::string& column : ColumnNames(reference, table.name)) {
            if (!HasName(have, column)) return false;
        }
    }
    for (const SchemaObject& index : SchemaObjects(reference, "index")) {
        if (ObjectName(file, "index", index.name).empty()) return false;
    }
    return true;
}

// Adds missing tables and indexes; a table that lacks columns is rebuilt under the reference
// definition with every row copied (SQLite cannot add a column whose default is a time
// stamp), and its AUTOINCREMENT counter kept so new ids stay above every old one.
bool ApplySchema(sqlite3* file, sqlite3* reference) {
    for (const SchemaObject& table : SchemaObjects(reference, "table")) {
        std::string name = ObjectName(file, "table", table.name);
        // A missing table is created from the reference's own CREATE statement.
        if (name.empty()) {
            if (!Exec(file, table.sql.c_str())) return false;
            continue;
        }
        std::vector<std::string> have = ColumnNames(file, name);
        std::vector<std::string> want = ColumnNames(reference, table.name);
        std::string common;
        bool complete = true;
        // common collects the reference columns the file's table already has. For example, want
        // (id, a, b) and have (id, a) give common "id", "a" and complete false.
        for (const std::string& column : want) {
            if (!HasName(have, column)) {
                complete = false;
                continue;
            }
            common += (common.empty() ? "" : ", ") + Quoted(column);
        }
        // Nothing missing: the table, with any extra columns, stays as it is.
        if (complete) continue;
        const std::string old = table.name + "__before_upgrade";
        long long counter = -1;
        {
            // Read before the rebuild. Where no sqlite_sequence table exists, the prepare fails
            // and counter stays -1.
            Statement seq(file, "SELECT seq FROM sqlite_sequence WHERE name = ?");
            if (seq.Bind(1, name).Next()) counter = seq.Int(0);
        }
        // Rename, create, copy, drop, in that order: the reference definition needs the table's
        // name free, and the rows are read from the renamed copy. On failure the caller's
        // transaction is still open for its rollback.
        bool ok = Exec(file, ("ALTER TABLE " + Quoted(name) + " RENAME TO " + Quoted(old)).c_str());
        ok = ok && Exec(file, table.sql.c_str());
        // With no column in common there is nothing to copy, and the new table starts empty.
        if (ok && !common.empty()) {
            ok = Exec(file, ("INSERT INTO " + Quoted(table.name) + " (" + common + ") SELECT " +
                             common + " FROM " + Quoted(old))
                                .c_str());
        }
        ok = ok && Exec(file, ("DROP TABLE " + Quoted(old)).c_str());
        if (!ok) return false;
        // The copied rows raise the new counter only to the largest copied id. The UPDATE lifts an
        // existing entry to the old value only when it is lower, and the INSERT adds one when
        // there is none; both results are ignored.
        if (counter >= 0) {
            const std::string n = QuotedText(table.name), c = std::to_string(counter);
            Exec(file, ("UPDATE sqlite_sequence SET seq = " + c + " WHERE name = " + n +
                        " AND seq < " + c)
                           .c_str());
            Exec(file, ("INSERT INTO sqlite_sequence (name, seq) SELECT " + n + ", " + c +
                        " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = " + n + ")")
                           .c_str());
        }
    }
    // Runs after every table exists. A rebuilt table's indexes went with its dropped copy and are
    // made again here.
    for (const SchemaObject& index : SchemaObjects(reference, "index")) {
        if (ObjectName(file, "index", index.name).empty() && !Exec(file, index.sql.c_str()))
            return false;
    }
    return true;
}

// fsync through a fresh read-only descriptor; both fsync and close must succeed.
bool SyncFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    return (close(fd) == 0) && ok;
}

// Also removes the rollback journal SQLite may have left beside the file.
void RemoveDatabaseFiles(const std::string& path) {
    unlink(path.c_str());
    unlink((path + "-journal").c_str());
}

// Puts a finished database file in place of path with the given permissions; rename
// replaces the file in one step, so there is never a moment without a whole database.
// On failure the temporary file is removed.
bool MoveIntoPlace(bool ok, const std::string& temp, const std::string& path, mode_t mode) {
    // chmod comes before the rename, so the file never stands at path with other permissions.
    // fsync puts the contents on disk before the name points to them.
    ok = ok && chmod(temp.c_str(), mode) == 0 && SyncFile(temp);
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        RemoveDatabaseFiles(temp);
        return false;
    }
    SyncParentDirectory(path);
    return true;
}

// Clamps to the int range: 3000000000 becomes INT_MAX.
int Int32(long long v) {
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

}  // namespace

LocalStore::LocalStore(std::string path, std::string schemaSql)
    : path_(std::move(path)), schemaSql_(std::move(schemaSql)) {}

LocalStore::~LocalStore() { Close(); }

bool LocalStore::EnsureDatabaseFile(const std::string& path, std::string_view schemaSql) {
    // False when path is empty, when something already exists at path (even a link), or when there
    // is no schema.
    if (path.empty() || FileExists(path) || schemaSql.empty()) return false;
    // Built under another name and renamed into place: a crash never leaves a database
    // without its tables at path.
    std::string temp = UniqueSiblingName(path);
    if (!CreatePrivateFile(temp)) return false;
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    // sqlite3_exec stops at the first failing statement, so COMMIT runs only when every schema
    // statement did. The leading ";" ends a last statement that has none of its own.
    std::string script = "BEGIN;\n" + std::string(schemaSql) + "\n;COMMIT;";
    ok = ok && Exec(db, script.c_str());
    // Closed whatever happened before; a failed close also counts as failure.
    ok = (sqlite3_close_v2(db) == SQLITE_OK) && ok;
    return MoveIntoPlace(ok, temp, path, 0600);  // the chat history is private
}

bool LocalStore::CompactInPlace(const std::string& path) {
    // The temporary name sits in path's directory, so the rename stays within it. A path with no
    // slash gives a name relative to the working directory.
    size_t slash = path.find_last_of('/');
    std::string temp =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kCompactTempName;
    // Another store that has the file open would keep writing to the replaced file: only
    // the sole user compacts, and holds the lock until the copy is in place.
    bool busy = false;
    // A wait of 0: any other holder, even the shared lock of an open store, makes it skip
    // compaction at once.
    int lock = LockFile(path, LOCK_EX, std::chrono::milliseconds(0), busy);
    if (lock < 0) return false;

    // VACUUM INTO wants a target that does not exist or is empty.
    RemoveDatabaseFiles(temp);
    // O_EXCL needs the name free, which the removal above provides.
    bool ok = CreatePrivateFile(temp);
    // A lock held by a connection outside this scheme is not waited for: no compaction.
    sqlite3* db = ok ? OpenExisting(path, 0) : nullptr;
    ok = db != nullptr;
    if (ok) {
        // The target path is bound like any other value.
        Statement vacuum(db, "VACUUM INTO ?");
        ok = vacuum.Bind(1, temp).Run();
    }
    // Also reached with db null, when nothing was opened.
    sqlite3_close_v2(db);

    struct stat original {};
    // The copy gets the original's permission bits, so compaction keeps the file's mode.
    ok = ok && FileExists(temp) && stat(path.c_str(), &original) == 0;
    ok = MoveIntoPlace(ok, temp, path, original.st_mode & 07777);
    // Released only after the copy is in place.
    close(lock);
    return ok;
}

void LocalStore::CheckOwnerThread() const {
    // owner_ is unset until the first Open, so earlier calls pass. assert checks only when NDEBUG
    // is not defined.
    assert(owner_ == std::thread::id() || owner_ == std::this_thread::get_id());
}

StoreOpen LocalStore::Open() {
    // Drops a previous connection and lock. Close still checks the old owner_, since owner_ is set
    // only after it.
    Close();
    owner_ = std::this_thread::get_id();
    if (!FileExists(path_)) return StoreOpen::Missing;
    // The result is ignored: a skipped or failed compaction leaves the file at path as it was.
    CompactInPlace(path_);

    bool busy = false;
    // The shared lock is kept in lockFd_ until Close. While it is held, another store's
    // CompactInPlace cannot take its exclusive lock.
    lockFd_ = LockFile(path_, LOCK_SH, busyWait_, busy);
    if (lockFd_ < 0) {
        if (busy) return StoreOpen::Busy;
        // The file can vanish between the check above and the lock; then the result is Missing,
        // not Failed.
        return FileExists(path_) ? StoreOpen::Failed : StoreOpen::Missing;
    }
    // The same wait as for the flock, in milliseconds, becomes SQLite's busy timeout.
    db_ = OpenExisting(path_, static_cast<int>(busyWait_.count()));
    if (db_ == nullptr) {
        Close();
        return StoreOpen::Failed;
    }
    // The first read tells a locked file and a file that is no database from a good one.
    int rc = sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    // The schema is upgraded only after the first read succeeded, and only when a schema was
    // given.
    if (rc == SQLITE_OK && !schemaSql_.empty()) rc = UpgradeSchema();
    auto result = [](int code) {
        // The low byte of an extended result code is its primary code; SQLITE_BUSY_SNAPSHOT, for
        // example, maps to Busy.
        switch (code & 0xff) {
            case SQLITE_OK:
                return StoreOpen::Ok;
            case SQLITE_NOTADB:
                return StoreOpen::NotADatabase;
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                return StoreOpen::Busy;
            default:
                return StoreOpen::Failed;
        }
    };
    if (rc != SQLITE_OK) {
        StoreOpen why = result(rc);
        Close();
        // A nonzero code whose low byte reads as OK is still reported as Failed.
        return why == StoreOpen::Ok ? StoreOpen::Failed : why;
    }
    // Every statement must compile against the file's tables: a file that lacks a table or
    // a column is refused now rather than failing quietly at each use.
    for (const char* sql : {kInsertPublished, kDeleteDuplicate, kDeleteByInfoId, kDeleteAll,
                            kMarkSuccess, kListPublished, kAppendChat, kRecentChat, kListLanes,
                            kInsertLane, kUpdateLane, kDeleteLane}) {
        // Each temporary Statement is compiled and finalized at once; a compile error here means a
        // missing table or column.
        if (!Statement(db_, sql).Ok()) {
            Close();
            return StoreOpen::Failed;
        }
    }
    return StoreOpen::Ok;
}

int LocalStore::UpgradeSchema() {
    // The file is compared against an in-memory reference built from schemaSql_ and is changed
    // only when something is missing. The result is SQLITE_OK or the file connection's error code,
    // and SQLITE_ERROR when that code is unset or when the reference itself could not be built.
    sqlite3* reference = nullptr;
    int rc = SQLITE_ERROR;
    if (sqlite3_open_v2(":memory:", &reference, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        Exec(reference, schemaSql_.c_str())) {
        rc = SQLITE_OK;
        if (!SchemaComplete(db_, reference)) {
            // Checked again under the write lock: another client may have done it meanwhile.
            bool ok = Exec(db_, "BEGIN IMMEDIATE") &&
                      (SchemaComplete(db_, reference) || ApplySchema(db_, reference)) &&
                      Exec(db_, "COMMIT");
            if (!ok) {
                // Read before the ROLLBACK, which would replace it.
                rc = sqlite3_errcode(db_);
                if (rc == SQLITE_OK) rc = SQLITE_ERROR;
                // A failed BEGIN leaves autocommit on, and then there is nothing to roll back.
                if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
            }
        }
    }
    sqlite3_close_v2(reference);
    return rc;
}

void LocalStore::Close() {
    CheckOwnerThread();
    // May be called again; a second call finds nothing open.
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
    // Closing the descriptor releases the shared flock.
    if (lockFd_ >= 0) close(lockFd_);
    lockFd_ = -1;
}

void LocalStore::InsertPublished(std::string_view code, std::string_view type,
                                 std::string_view content, std::string_view startCity,
                                 std::string_view infoId) {
    CheckOwnerThread();
    long long typeCode = 0, id = 0;
    // A type or info id that ParseDecimal rejects makes the call do nothing.
    if (db_ == nullptr || !ParseDecimal(type, typeCode) || !ParseDecimal(infoId, id)) return;
    // Delete and insert share one transaction, so on failure the ROLLBACK brings back a deleted
    // duplicate.
    if (!Exec(db_, "BEGIN")) return;
    // Publishing the same text under the same type again leaves only the newest row.
    bool ok = Statement(db_, kDeleteDuplicate).Bind(1, typeCode).Bind(2, content).Run();
    ok = ok && Statement(db_, kInsertPublished)
                   .Bind(1, code)
                   .Bind(2, typeCode)
                   .Bind(3, content)
                   .Bind(4, startCity)
                   .Bind(5, id)
                   .Run();
    Exec(db_, ok ? "COMMIT" : "ROLLBACK");
}

void LocalStore::DeletePublishedByInfoId(std::string_view infoId) {
    CheckOwnerThread();
    long long id = 0;
    if (db_ == nullptr || !ParseDecimal(infoId, id)) return;
    Statement(db_, kDeleteByInfoId).Bind(1, id).Run();
}

void LocalStore::DeletePublishedAll() {
    CheckOwnerThread();
    if (db_ != nullptr) Statement(db_, kDeleteAll).Run();
}

void LocalStore::MarkPublishedSuccess(std::string_view infoId) {
    CheckOwnerThread();
    long long id = 0;
    if (db_ == nullptr || !ParseDecimal(infoId, id)) return;
    Statement(db_, kMarkSuccess).Bind(1, id).Run();
}

std::vector<PublishedRow> LocalStore::ListPublished() {
    CheckOwnerThread();
    std::vector<PublishedRow> rows;
    // With db_ null the prepare fails, and the list comes back empty.
    Statement q(db_, kListPublished);
    while (q.Next()) {
        PublishedRow r;
        r.id = q.Int(0);
        r.msgCode = q.Text(1);
        r.msgAddTime = q.Text(2);
        r.msgType = Int32(q.Int(3));
        r.msgContent = q.Text(4);
        r.msgAddDate = q.Text(5);
        r.msgStartCity = q.Text(6);
        r.msgSuccess = Int32(q.Int(7));
        r.msgDel = Int32(q.Int(8));
        r.msgInfoId = q.Int(9);
        rows.push_back(std::move(r));
    }
    // An error partway discards the rows already read, so a partial list is never returned.
    if (!q.Ok()) rows.clear();
    return rows;
}

void LocalStore::AppendChat(int receiverId, int senderId, std::string_view rtfBody) {
    CheckOwnerThread();
    if (db_ == nullptr) return;
    Statement(db_, kAppendChat).Bind(1, receiverId).Bind(2, senderId).Bind(3, rtfBody).Run();
}

std::vector<ChatRow> LocalStore::LoadRecentChat(int ownUserId, int peerUserId) {
    CheckOwnerThread();
    std::vector<ChatRow> rows;
    Statement q(db_, kRecentChat);
    // Bound both ways: own as receiver of peer's lines (1, 2) and peer as receiver of own lines
    // (3, 4).
    q.Bind(1, ownUserId).Bind(2, peerUserId).Bind(3, peerUserId).Bind(4, ownUserId);
    while (q.Next()) {
        ChatRow r;
        r.id = q.Int(0);
        r.recvUserId = Int32(q.Int(1));
        r.sendUserId = Int32(q.Int(2));
        r.rtfContent = q.Text(3);
        r.readSign = Int32(q.Int(4));
        r.addTime = q.Text(5);
        rows.push_back(std::move(r));
    }
    if (!q.Ok()) rows.clear();
    return rows;
}

std::vector<LaneRow> LocalStore::ListLanes(std::string_view owner) {
    CheckOwnerThread();
    std::vector<LaneRow> rows;
    Statement q(db_, kListLanes);
    q.Bind(1, owner);
    while (q.Next()) {
        LaneRow r;
        r.id = q.Int(0);
        r.name = q.Text(1);
        r.startPlace = q.Text(2);
        r.destination = q.Text(3);
        r.msgType = Int32(q.Int(4));
        r.boxWords = q.Text(5);
        r.words = q.Text(6);
        r.notify = Int32(q.Int(7));
        rows.push_back(std::move(r));
    }
    // As above, an error partway returns an empty list rather than a partial one.
    if (!q.Ok()) rows.clear();
    return rows;
}

long long LocalStore::SaveLane(std::string_view owner, const LaneRow& lane) {
    CheckOwnerThread();
    if (db_ == nullptr) return 0;
    // id 0 means a new lane; any other id updates that lane of this owner.
    Statement q(db_, lane.id == 0 ? kInsertLane : kUpdateLane);
    q.Bind(1, owner)
        .Bind(2, lane.name)
        .Bind(3, lane.startPlace)
        .Bind(4, lane.destination)
        .Bind(5, lane.msgType)
        .Bind(6, lane.boxWords)
        .Bind(7, lane.words)
        .Bind(8, lane.notify);
    // The insert has only eight parameters, and binding index 9 on it would fail the statement.
    if (lane.id != 0) q.Bind(9, lane.id);
    if (!q.Run()) return 0;
    // The new lane's rowid, which callers keep as its id for later saves.
    if (lane.id == 0) return sqlite3_last_insert_rowid(db_);
    // 0 when no row matched both owner and id, for example a lane deleted meanwhile.
    return sqlite3_changes(db_) > 0 ? lane.id : 0;
}

void LocalStore::DeleteLane(std::string_view owner, long long id) {
    CheckOwnerThread();
    if (db_ == nullptr) return;
    Statement(db_, kDeleteLane).Bind(1, owner).Bind(2, id).Run();
}

}  // namespace velkor
