/*
 * Whole-file writes and reads on POSIX descriptors. WriteFileAtomically writes to a uniquely named
 * sibling, flushes it, renames it over the target and then syncs the directory. The reads accept
 * only regular files and open with O_NONBLOCK so a FIFO cannot block them. FileIdentity packs stat
 * fields so callers can tell whether a file changed. RemoveLeftOverTemporaries parses the
 * "<path>.tmp.<pid>.<counter>" names that UniqueSiblingName makes, so the two formats must change
 * together.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace velkor {

// The atomic counter separates threads and the pid separates processes: for "/a/b.db", process
// 42's first call gives "/a/b.db.tmp.42.0".
std::string UniqueSiblingName(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
}

void SyncParentDirectory(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // The directory keeps its trailing slash ("/a/" for "/a/b"), and a bare name syncs ".".
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: by now the rename has succeeded, so failures here are ignored.
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    std::string temp = UniqueSiblingName(path);
    // O_EXCL refuses an existing name instead of writing into another writer's file.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // The mode given to open is masked by the umask; fchmod sets the exact bits.
    bool ok = fchmod(fd, mode) == 0;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (ok && left > 0) {
        ssize_t n = write(fd, p, left);
        // An interrupted write is retried; any other error, or a zero-byte write, fails the whole
        // operation.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data reaches disk before the rename, so the target is never replaced by a file whose
    // data is not yet on disk. close runs even after an earlier failure, and its own error also
    // counts.
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    // On any failure the temporary is unlinked and the target keeps its old content.
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    SyncParentDirectory(path);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
    // O_NONBLOCK: a FIFO at the path must not hang the reader; only regular files count.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // Only regular files count; a directory or FIFO yields false.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string bytes;
    char buffer[16384];
    while (ok) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    // out is replaced only on success; on failure the caller's buffer is left as it was.
    if (ok) out = std::move(bytes);
    return ok;
}

namespace {

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    // Seconds and nanoseconds are combined into one number: 2 s and 5 ns give 2000000005.
    id.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

}  // namespace

FileIdentity IdentifyFile(const std::string& path) {
    struct stat st {};
    // A path that cannot be stat'ed gives the default identity (exists false, every field zero),
    // so two such results compare equal.
    if (stat(path.c_str(), &st) != 0) return {};
    return IdentityOf(st);
}

ReadStatus ReadFileUpTo(const std::string& path, size_t maxBytes, std::string& out,
                        FileIdentity& identity) {
    identity = {};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // Only ENOENT means Missing; every other open error is Failed.
    if (fd < 0) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return ReadStatus::Failed;
    }
    // identity is set before the size check, so even a TooLarge result names the file that was
    // refused.
    identity = IdentityOf(st);
    // A file of exactly maxBytes is read; one byte more is refused before any read.
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        close(fd);
        return ReadStatus::TooLarge;
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        // The fstat size may be stale, so the limit is checked again while reading.
        if (bytes.size() > maxBytes) {  // grew while being read
            close(fd);
            return ReadStatus::TooLarge;
        }
    }
    close(fd);
    if (!ok) return ReadStatus::Failed;
    out = std::move(bytes);
    return ReadStatus::Ok;
}

int RemoveLeftOverTemporaries(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // Unlike SyncParentDirectory, dir has no trailing slash here; prefix is "<base name>.tmp.".
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix =
        (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp.";
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return 0;
    int removed = 0;
    while (dirent* entry = readdir(listing)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        // "<pid>.<counter>", or that with the side file SQLite keeps beside a database: a
        // name of this program's making.
        std::string_view rest = name.substr(prefix.size());
        // SQLite side files are stripped first, so "b.db.tmp.42.0-wal" leaves rest "42.0".
        for (std::string_view side : {"-journal", "-wal", "-shm"}) {
            if (rest.ends_with(side)) rest.remove_suffix(side.size());
        }
        size_t dot = rest.find('.');
        // rest is split at its first dot; "42." or ".0" are skipped because both parts must be
        // non-empty.
        if (dot == 0 || dot == std::string_view::npos || dot + 1 == rest.size()) continue;
        auto digits = [](std::string_view s) {
            return s.find_first_not_of("0123456789") == std::string_view::npos;
        };
        // Both parts must be all digits, and a pid part longer than nine digits is skipped, which
        // keeps atol in range. "42.0" passes.
        if (!digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1)) || dot > 9) continue;
        const pid_t pid = static_cast<pid_t>(std::atol(std::string(rest.substr(0, dot)).c_str()));
        // kill with signal 0 only probes; EPERM means the process exists under another user. This
        // process's own pid counts as not running, so its own leftovers are removed.
        const bool running = pid != getpid() && (kill(pid, 0) == 0 || errno == EPERM);
        if (running) continue;
        // unlinkat works relative to the open directory, so the name is not joined to dir again.
        if (unlinkat(dirfd(listing), entry->d_name, 0) == 0) ++removed;
    }
    closedir(listing);
    return removed;
}

}  // namespace velkor
