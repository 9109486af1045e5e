#pragma once
// LocalStore: the client's SQLite database of published notices (s_msg) and chat lines
// (S_Chat). One connection for the life of the main window; used from the UI thread only.

#include <memory>
#include <string>
#include <string_view>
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

class LocalStore {
  public:
    explicit LocalStore(std::string path);
    ~LocalStore();
    LocalStore(const LocalStore&) = delete;
    LocalStore& operator=(const LocalStore&) = delete;

    const std::string& Path() const { return path_; }

    // The compaction's temporary file, in the database's directory.
    static constexpr const char* kCompactTempName = "acs_tmp_db_cmpct__rpr.mdb";

    // Creates the empty database from the schema text when no file exists at path (built
    // beside it and renamed into place, mode 0600). Returns whether it wrote the file.
    static bool EnsureDatabaseFile(const std::string& path, std::string_view schemaSql);

    // VACUUM INTO the temporary name (a left-over one is deleted first), then rename over
    // path. False, with the file as it was, when anything fails.
    static bool CompactInPlace(const std::string& path);

    // Compacts the file (VACUUM INTO a temp file, then rename; failure ignored), then opens
    // it. False when the database cannot be opened or lacks its tables or columns.
    bool OpenStore();
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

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

  private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace velkor
