#pragma once
// LocalStore: the client's SQLite database of published notices (s_msg) and chat lines
// (S_Chat). One connection for the life of the main window; used from the thread that
// opened it only (checked in debug builds).
//
// Two clients of the same member on one machine share the file: each open store holds a
// shared advisory lock (flock) on it, and the start-up compaction runs only under the
// exclusive one, so it never replaces a file that another connection is using.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;

namespace velkor {

// One row of s_msg as the history window reads it.
struct PublishedRow {
    long long id = 0;
    std::string msgCode;
    std::string msgAddTime;  // "YYYY-MM-DD HH:MM:SS", local time
    int msgType = 0;
    std::string msgContent;
    std::string msgAddDate;  // "YYYY-MM-DD"
    std::string msgStartCity;
    int msgSuccess = 0;
    int msgDel = 0;
    long long msgInfoId = 0;
};

// One row of S_Chat.
struct ChatRow {
    long long id = 0;
    int recvUserId = 0;
    int sendUserId = 0;
    std::string rtfContent;
    int readSign = 1;
    std::string addTime;  // "YYYY-MM-DD HH:MM:SS", local time
};

// One row of s_lane: a saved lane of the member `owner` (the login name). Words are
// blank-separated.
struct LaneRow {
    long long id = 0;
    std::string name;
    std::string startPlace;
    std::string destination;
    int msgType = 8;
    std::string boxWords;
    std::string words;
    int notify = 1;
    bool operator==(const LaneRow&) const = default;
};

enum class StoreOpen {
    Ok,
    Missing,       // no file at the path
    NotADatabase,  // the file is not an SQLite database at all: only this may be replaced
    Busy,          // another connection held a lock for longer than the wait
    Failed,        // anything else (permissions, I/O, a schema that cannot be brought up to date)
};

class LocalStore {
  public:
    // How long an open waits for a lock that another connection holds.
    static constexpr std::chrono::milliseconds kDefaultBusyWait{10000};

    // With the schema text, an open brings an older file up to date in place (missing tables
    // and columns added, every row kept); without it, such a file is refused.
    explicit LocalStore(std::string path, std::string schemaSql = {});
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    const std::string& Path() const { return path_; }

    // The compaction's temporary file, in the database's directory.
    static constexpr const char* kCompactTempName = "acs_tmp_db_cmpct__rpr.mdb";

    // Creates the empty database from the schema text when no file exists at path (built
    // beside it and renamed into place, mode 0600). Returns whether it wrote the file.
    static bool EnsureDatabaseFile(const std::string& path, std::string_view schemaSql);

    // Only when no other store has the file open (the exclusive lock is held from the copy
    // to the rename): VACUUM INTO the temporary name (a left-over one is deleted first;
    // created 0600), then rename over path. False, with the file as it was, when the file is
    // in use or anything fails.
    static bool CompactInPlace(const std::string& path);

    // Compacts the file (failure ignored), opens it, waiting up to the busy wait for a lock
    // another connection holds, and brings an older schema up to date. Nothing here ever
    // deletes or replaces the file.
    StoreOpen Open();
    bool OpenStore() { return Open() == StoreOpen::Ok; }
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    void SetBusyWait(std::chrono::milliseconds wait) { busyWait_ = wait; }

    // The operations below report nothing, as the callers expect; a failure changes nothing
    // (an insert and its duplicate removal are one transaction). Ids and types must be
    // decimal numbers, otherwise the operation does nothing.
    void InsertPublished(std::string_view code, std::string_view type, std::string_view content,
                         std::string_view startCity, std::string_view infoId);
    void DeletePublishedByInfoId(std::string_view infoId);
    void DeletePublishedAll();
    void MarkPublishedSuccess(std::string_view infoId);
    // Newest first.
    std::vector<PublishedRow> ListPublished();
    void AppendChat(int receiverId, int senderId, std::string_view rtfBody);
    // The ten newest messages between the two members, either direction, newest first.
    std::vector<ChatRow> LoadRecentChat(int ownUserId, int peerUserId);

    // The member's lanes in the order they were saved; a new lane (id 0) goes last and gets
    // its id, a known one is replaced (only the owner's). 0 when nothing was written.
    std::vector<LaneRow> ListLanes(std::string_view owner);
    long long SaveLane(std::string_view owner, const LaneRow& lane);
    void DeleteLane(std::string_view owner, long long id);

  private:
    // Debug builds stop at a call from a thread other than the one that opened the store.
    void CheckOwnerThread() const;
    // SQLITE_OK, or the error that stopped it (the file is then as it was).
    int UpgradeSchema();

    std::string path_;
    std::string schemaSql_;
    std::chrono::milliseconds busyWait_ = kDefaultBusyWait;
    sqlite3* db_ = nullptr;
    int lockFd_ = -1;  // the shared flock held while open
    std::thread::id owner_;
};

}  // namespace velkor
