// Replacing a file whole: the new bytes go to a file beside it, which is synced and renamed over
// it, so a failure at any point leaves the old file as it was. A file that may not be written is
// refused, and a replaced file keeps its owner, group and mode. Where a new file cannot be given
// the old one's owner or group, the old file is written where it is, after a synced copy of it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/runtime/Exceptions.h"
#include "platform/runtime/FileFaults.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Strings.h"

namespace {

namespace sys = filecalls;

String SystemReason(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in buffer.
    return String(strerror_r(error, buffer, sizeof buffer));
}

[[noreturn]] void RaiseCannotCreate(const String& fileName, int error) {
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + SystemReason(error));
}

// For a failure that leaves the copy of the old bytes: the error says where it is.
[[noreturn]] void RaiseCannotCreate(const String& fileName, int error, const String& copy) {
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + SystemReason(error) +
                        ". Its old contents are kept in \"" + copy + "\".");
}

// The file a name finally stands for: symbolic links are followed (a relative link from the
// directory that holds it), up to a depth that only a loop of links reaches.
String ResolveLinks(const String& fileName) {
    String path = fileName;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (sys::LStat(path.c_str(), &info) != 0) {
            // A name that is not there is a new file; one that cannot be looked at may be a
            // link, which a new file would replace.
            if (errno == ENOENT) return path;
            RaiseCannotCreate(fileName, errno);
        }
        if (!S_ISLNK(info.st_mode)) return path;
        String target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = sys::ReadLink(path.c_str(), target.data(), target.size());
        if (length < 0) RaiseCannotCreate(fileName, errno);
        target.resize(static_cast<std::size_t>(length));
        if (!target.empty() && target[0] != '/') {
            const std::size_t slash = path.rfind('/');
            target = (slash == String::npos ? String() : path.substr(0, slash + 1)) + target;
        }
        path = target;
    }
    RaiseCannotCreate(fileName, ELOOP);
}

// Writes every byte at offset on, retrying short writes; false with errno set on failure.
bool WriteAt(int fd, const char* data, std::size_t size, off_t offset) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = sys::Write(fd, data + done, size - done, offset + off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the bytes of `from` to the start of `to`, to the end of `from`; their count goes to
// copied. False with errno set on failure.
bool CopyBytes(int from, int to, off_t& copied) {
    String buffer(65536, '\0');
    copied = 0;
    for (;;) {
        const ssize_t n = sys::Read(from, buffer.data(), buffer.size(), copied);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAt(to, buffer.data(), std::size_t(n), copied)) return false;
        copied += off_t(n);
    }
}

// Makes the names in a directory last; 0 or the errno of the failure. A directory the user may
// not open for reading cannot be synced, and its names last as long as the file system keeps them.
int SyncDirectory(const String& directory) {
    const int fd = sys::Open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    const int error = sys::Sync(fd) == 0 ? 0 : errno;
    sys::Close(fd);
    return error;
}

// Whether an existing file may not be written, with the reason: nobody may write it (which
// stops the superuser too, whom permissions do not stop), or the user may not.
int WriteProtected(const String& path, const struct stat& info) {
    if ((info.st_mode & 0222) == 0) return EACCES;
    return sys::Access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

// A new file of our own beside the target, named from `prefix`; -1 with errno set on failure.
int CreateBeside(const String& directory, const String& prefix, mode_t mode, String& name) {
    static std::atomic<unsigned> counter{0};
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        name = (directory == "." ? String() : directory) + prefix + IntToStr(Integer(getpid())) + "-" +
               IntToStr(Integer(counter++));
        fd = sys::Open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

// Writes the bytes into the existing file itself, for a file whose owner or group a new file
// could not take over. The old bytes go first to `copy` (copyFd), a new empty file of our own
// beside it, which is synced with its name, so that no failure, kill or crash while the file is
// written loses them: without the copy nothing is written; a failure puts the old bytes back
// from it, and where even that fails the copy stays and the error says where it is.
void WriteInPlace(const String& fileName, const String& target, const String& directory, int copyFd,
                  const String& copy, const String& bytes) {
    const int fd = sys::Open(target.c_str(), O_RDWR | O_CLOEXEC);
    off_t oldSize = 0;
    int error = fd < 0 ? errno : 0;
    if (error == 0 && (!CopyBytes(fd, copyFd, oldSize) || sys::Sync(copyFd) != 0)) error = errno;
    if (error == 0) error = SyncDirectory(directory);
    if (error != 0) {
        if (fd >= 0) sys::Close(fd);
        sys::Close(copyFd);
        sys::Unlink(copy.c_str());
        RaiseCannotCreate(fileName, error);
    }

    // The room for the new bytes is reserved first, so a full disk mostly fails before any old
    // byte is overwritten; every byte is written before the file is cut to their length.
    const off_t size = off_t(bytes.size());
    if (const int reserved = bytes.empty() ? 0 : sys::Allocate(fd, 0, size);
        reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL)
        error = reserved;
    if (error == 0 &&
        !(WriteAt(fd, bytes.data(), bytes.size(), 0) && sys::Truncate(fd, size) == 0 && sys::Sync(fd) == 0))
        error = errno;
    int written = fd;
    if (error == 0) {
        written = -1;
        // A close that fails may yet have lost the bytes: they are put back through another
        // descriptor.
        if (sys::Close(fd) != 0) {
            error = errno;
            written = sys::Open(target.c_str(), O_WRONLY | O_CLOEXEC);
        }
    }
    if (error != 0) {
        off_t restored = 0;
        const bool back = written >= 0 && CopyBytes(copyFd, written, restored) && restored == oldSize &&
                          sys::Truncate(written, oldSize) == 0 && sys::Sync(written) == 0;
        if (written >= 0) sys::Close(written);
        sys::Close(copyFd);
        if (!back || sys::Unlink(copy.c_str()) != 0) RaiseCannotCreate(fileName, error, copy);
        SyncDirectory(directory);
        RaiseCannotCreate(fileName, error);
    }
    sys::Close(copyFd);
    if (sys::Unlink(copy.c_str()) != 0) RaiseCannotCreate(fileName, errno, copy);
    // The copy's name going away need not last: a copy found after a crash is only one too many.
    SyncDirectory(directory);
}

} // namespace

void WriteFileSafely(const String& fileName, const String& bytes) {
    const String target = ResolveLinks(fileName);
    const std::size_t slash = target.rfind('/');
    const String directory = slash == String::npos ? String(".") : target.substr(0, slash + 1);
    const String baseName = slash == String::npos ? target : target.substr(slash + 1);

    struct stat old {};
    bool replacing = true;
    if (sys::Stat(target.c_str(), &old) != 0) {
        // Only a file that is not there is made anew: one that could not be looked at would
        // lose its owner and mode.
        if (errno != ENOENT) RaiseCannotCreate(fileName, errno);
        replacing = false;
    }
    if (replacing && S_ISDIR(old.st_mode)) RaiseCannotCreate(fileName, EISDIR);
    // Renaming over a file needs only the directory's permission; a read-only file stays.
    if (const int error = replacing ? WriteProtected(target, old) : 0) RaiseCannotCreate(fileName, error);

    // A name of our own beside the target. A new file gets the usual permissions (the umask
    // applies); a replacement is the user's alone until it has those of the file it replaces,
    // or until it holds the copy of the old bytes when these are written in place.
    String temporary;
    const int fd = CreateBeside(directory, "." + baseName + ".saving-", replacing ? 0600 : 0666, temporary);
    if (fd < 0) RaiseCannotCreate(fileName, errno);

    auto fail = [&](int error) {
        sys::Close(fd);
        sys::Unlink(temporary.c_str());
        RaiseCannotCreate(fileName, error);
    };
    if (replacing) {
        // The new file is given only the ids it does not have already: often only the group,
        // which a member of it may give. Giving another owner (or a group the user is not in)
        // needs privileges a user may not have; without them the old file is written where it
        // is, which keeps both, and the new file holds the copy of its old bytes meanwhile.
        struct stat made {};
        if (sys::FStat(fd, &made) != 0) fail(errno);
        const uid_t owner = made.st_uid == old.st_uid ? uid_t(-1) : old.st_uid;
        const gid_t group = made.st_gid == old.st_gid ? gid_t(-1) : old.st_gid;
        if ((owner != uid_t(-1) || group != gid_t(-1)) && sys::Chown(fd, owner, group) != 0) {
            if (errno != EPERM && errno != EINVAL) fail(errno);
            WriteInPlace(fileName, target, directory, fd, temporary, bytes);
            return;
        }
        if (sys::Chmod(fd, old.st_mode & 07777) != 0) fail(errno);
    }
    if (!WriteAt(fd, bytes.data(), bytes.size(), 0)) fail(errno);
    if (sys::Sync(fd) != 0) fail(errno);
    if (sys::Close(fd) != 0) {
        const int error = errno;
        sys::Unlink(temporary.c_str());
        RaiseCannotCreate(fileName, error);
    }
    if (sys::Rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        sys::Unlink(temporary.c_str());
        RaiseCannotCreate(fileName, error);
    }
    // The rename itself lasts once the directory is synced; one that cannot be synced still
    // holds the new file.
    SyncDirectory(directory);
}
