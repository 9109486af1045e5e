#include "store/local_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/atomic_file.h"
#include "wire/c_number.h"

namespace velkor {
namespace {

constexpr const char* kInsertPublished =
    "INSERT INTO s_msg (msg_code, msg_type, msg_content, msg_startcity, msg_infoid) "
    "VALUES (?, ?, ?, ?, ?)";
constexpr const char* kDeleteDuplicate = "DELETE FROM s_msg WHERE msg_type = ? AND msg_content = ?";
constexpr const char* kDeleteByInfoId = "DELETE FROM s_msg WHERE msg_infoid = ?";
constexpr const char* kDeleteAll = "DELETE FROM s_msg";
constexpr const char* kMarkSuccess = "UPDATE s_msg SET msg_success = 1 WHERE msg_infoid = ?";
constexpr const char* kListPublished =
    "SELECT id, msg_code, msg_addtime, msg_type, msg_content, msg_adddate, msg_startcity, "
    "msg_success, msg_del, msg_infoid FROM s_msg ORDER BY id DESC";
constexpr const char* kAppendChat =
    "INSERT INTO S_Chat (RecvUserID, SendUserID, RTFContent) VALUES (?, ?, ?)";
constexpr const char* kRecentChat =
    "SELECT ID, RecvUserID, SendUserID, RTFContent, ReadSign, AddTime FROM S_Chat "
    "WHERE (RecvUserID = ? AND SendUserID = ?) OR (RecvUserID = ? AND SendUserID = ?) "
    "ORDER BY ID DESC LIMIT 10";

// One prepared statement; every value goes in as a bound parameter.
class Statement {
  public:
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
        if (rc != SQLITE_DONE) failed_ = true;
        return false;
    }

    long long Int(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(stmt_, column);
        if (text == nullptr) return {};
        return std::string(reinterpret_cast<const char*>(text),
                           static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;
};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Opens an existing database file (never creates one).
sqlite3* OpenExisting(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    return db;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool SyncFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    return (close(fd) == 0) && ok;
}

void RemoveDatabaseFiles(const std::string& path) {
    unlink(path.c_str());
    unlink((path + "-journal").c_str());
}

// Puts a finished database file in place of path with the given permissions; rename
// replaces the file in one step, so there is never a moment without a whole database.
// On failure the temporary file is removed.
bool MoveIntoPlace(bool ok, const std::string& temp, const std::string& path, mode_t mode) {
    ok = ok && chmod(temp.c_str(), mode) == 0 && SyncFile(temp);
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        RemoveDatabaseFiles(temp);
        return false;
    }
    SyncParentDirectory(path);
    return true;
}

int Int32(long long v) {
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

}  // namespace

LocalStore::LocalStore(std::string path) : path_(std::move(path)) {}

LocalStore::~LocalStore() { Close(); }

bool LocalStore::EnsureDatabaseFile(const std::string& path, std::string_view schemaSql) {
    if (path.empty() || FileExists(path) || schemaSql.empty()) return false;
    // Built under another name and renamed into place: a crash never leaves a database
    // without its tables at path.
    std::string temp = UniqueSiblingName(path);
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK;
    std::string script = "BEGIN;\n" + std::string(schemaSql) + "\n;COMMIT;";
    ok = ok && Exec(db, script.c_str());
    ok = (sqlite3_close_v2(db) == SQLITE_OK) && ok;
    return MoveIntoPlace(ok, temp, path, 0600);  // the chat history is private
}

bool LocalStore::CompactInPlace(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string temp =
        (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kCompactTempName;
    RemoveDatabaseFiles(temp);  // VACUUM INTO wants a target that does not exist

    sqlite3* db = OpenExisting(path);
    if (db == nullptr) return false;
    bool ok = false;
    {
        Statement vacuum(db, "VACUUM INTO ?");
        ok = vacuum.Bind(1, temp).Run();
    }
    sqlite3_close_v2(db);

    struct stat original {};
    ok = ok && FileExists(temp) && stat(path.c_str(), &original) == 0;
    return MoveIntoPlace(ok, temp, path, original.st_mode & 07777);
}

bool LocalStore::OpenStore() {
    Close();
    CompactInPlace(path_);
    db_ = OpenExisting(path_);
    if (db_ == nullptr) return false;
    // Every statement must compile against the file's tables: a file that lacks a table or
    // a column is refused now rather than failing quietly at each use.
    for (const char* sql : {kInsertPublished, kDeleteDuplicate, kDeleteByInfoId, kDeleteAll,
                            kMarkSuccess, kListPublished, kAppendChat, kRecentChat}) {
        if (!Statement(db_, sql).Ok()) {
            Close();
            return false;
        }
    }
    return true;
}

void LocalStore::Close() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void LocalStore::InsertPublished(std::string_view code, std::string_view type,
                                 std::string_view content, std::string_view startCity,
                                 std::string_view infoId) {
    long long typeCode = 0, id = 0;
    if (db_ == nullptr || !ParseDecimal(type, typeCode) || !ParseDecimal(infoId, id)) return;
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
    long long id = 0;
    if (db_ == nullptr || !ParseDecimal(infoId, id)) return;
    Statement(db_, kDeleteByInfoId).Bind(1, id).Run();
}

void LocalStore::DeletePublishedAll() {
    if (db_ != nullptr) Statement(db_, kDeleteAll).Run();
}

void LocalStore::MarkPublishedSuccess(std::string_view infoId) {
    long long id = 0;
    if (db_ == nullptr || !ParseDecimal(infoId, id)) return;
    Statement(db_, kMarkSuccess).Bind(1, id).Run();
}

std::vector<PublishedRow> LocalStore::ListPublished() {
    std::vector<PublishedRow> rows;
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
    if (!q.Ok()) rows.clear();
    return rows;
}

void LocalStore::AppendChat(int receiverId, int senderId, std::string_view rtfBody) {
    if (db_ == nullptr) return;
    Statement(db_, kAppendChat).Bind(1, receiverId).Bind(2, senderId).Bind(3, rtfBody).Run();
}

std::vector<ChatRow> LocalStore::LoadRecentChat(int ownUserId, int peerUserId) {
    std::vector<ChatRow> rows;
    Statement q(db_, kRecentChat);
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

}  // namespace velkor
