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

    // Creates the empty database from the schema text when no file exists at path.
    // Returns whether it wrote the file.
    static bool EnsureDatabaseFile(const std::string& path, std::string_view schemaSql);

    // Compacts the file (VACUUM INTO a temp file, then rename; failure ignored), then opens
    // it. False when the database cannot be opened or lacks its tables.
    bool OpenStore();
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    void InsertPublished(std::string_view code, std::string_view type, std::string_view content,
                         std::string_view startCity, std::string_view infoId);
    void DeletePublishedByInfoId(std::string_view infoId);
    void DeletePublishedAll();
    void MarkPublishedSuccess(std::string_view infoId);
    std::vector<PublishedRow> ListPublished();
    void AppendChat(int receiverId, int senderId, std::string_view rtfBody);
    std::vector<ChatRow> LoadRecentChat(int ownUserId, int peerUserId);

private:
    std::string path_;
    sqlite3* db_ = nullptr;
};

}  // namespace velkor
