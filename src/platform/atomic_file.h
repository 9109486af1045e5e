#pragma once
// Whole-file replacement that a crash or a full disk can never leave half-written: the bytes
// go to a fresh temporary file in the same directory, which is flushed to disk and then
// renamed over the target.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace velkor {

// Writes bytes to path atomically with the given permission bits (not masked by the umask).
// False when anything fails; the target is then untouched and no temporary file is left.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode);

// A name for a temporary file beside path that no other writer of this process or another
// one uses at the same moment.
std::string UniqueSiblingName(const std::string& path);

// fsync of the directory holding path, so a rename into it survives a crash.
void SyncParentDirectory(const std::string& path);

// The whole content of a file; false when it cannot be read (missing included).
bool ReadWholeFile(const std::string& path, std::string& out);

// Which file is at a path, and its state: a change by any writer changes one of these.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentifyFile(const std::string& path);

enum class ReadStatus { Ok, Missing, TooLarge, Failed };
// A regular file of at most maxBytes (a larger one is not read at all); identity is that of
// the file read.
ReadStatus ReadFileUpTo(const std::string& path, size_t maxBytes, std::string& out,
                        FileIdentity& identity);

// Removes the temporary files that WriteFileAtomically and UniqueSiblingName left beside
// path (and SQLite's side files of such a temporary database) when their process died
// mid-write: those of processes no longer running, and this
// process's own (call it before this process writes). Returns how many were removed.
int RemoveLeftOverTemporaries(const std::string& path);

}  // namespace velkor
