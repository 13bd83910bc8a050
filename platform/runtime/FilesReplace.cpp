// Replacing a file whole: the new bytes go to a file beside it, which is synced and renamed over
// it, so a failure at any point leaves the old file as it was. A file that may not be written is
// refused, and a replaced file keeps its owner, group and mode.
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

// The file a name finally stands for: symbolic links are followed (a relative link from the
// directory that holds it), up to a depth that only a loop of links reaches.
String ResolveLinks(const String& fileName) {
    String path = fileName;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (sys::LStat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        String target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = sys::ReadLink(path.c_str(), target.data(), target.size());
        if (length < 0) return path;
        target.resize(static_cast<std::size_t>(length));
        if (!target.empty() && target[0] != '/') {
            const std::size_t slash = path.rfind('/');
            target = (slash == String::npos ? String() : path.substr(0, slash + 1)) + target;
        }
        path = target;
    }
    RaiseCannotCreate(fileName, ELOOP);
}

// Writes every byte, retrying short writes; false with errno set on failure.
bool WriteAll(int fd, const String& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = sys::Write(fd, bytes.data() + done, bytes.size() - done, off_t(done));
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

// Whether an existing file may not be written: nobody may write it (which stops the superuser
// too, whom permissions do not stop), or the user may not.
bool WriteProtected(const String& path, const struct stat& info) {
    return (info.st_mode & 0222) == 0 || sys::Access(path.c_str(), W_OK) != 0;
}

// Writes the bytes into the existing file itself, for a file whose owner or group a new file
// could not take over. Unlike the rename this is not all-or-nothing: the room for the new bytes
// is reserved first, so a full disk fails before any old byte is overwritten, and every byte is
// written before the file is cut to their length.
void WriteInPlace(const String& fileName, const String& target, const String& bytes) {
    const int fd = sys::Open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) RaiseCannotCreate(fileName, errno);
    if (const int reserved = bytes.empty() ? 0 : sys::Allocate(fd, 0, static_cast<off_t>(bytes.size()));
        reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
        sys::Close(fd);
        RaiseCannotCreate(fileName, reserved);
    }
    if (!WriteAll(fd, bytes) || sys::Truncate(fd, static_cast<off_t>(bytes.size())) != 0 || sys::Sync(fd) != 0) {
        const int error = errno;
        sys::Close(fd);
        RaiseCannotCreate(fileName, error);
    }
    if (sys::Close(fd) != 0) RaiseCannotCreate(fileName, errno);
}

} // namespace

void WriteFileSafely(const String& fileName, const String& bytes) {
    const String target = ResolveLinks(fileName);
    const std::size_t slash = target.rfind('/');
    const String directory = slash == String::npos ? String(".") : target.substr(0, slash + 1);
    const String baseName = slash == String::npos ? target : target.substr(slash + 1);

    struct stat old {};
    const bool replacing = sys::Stat(target.c_str(), &old) == 0;
    if (replacing && S_ISDIR(old.st_mode)) RaiseCannotCreate(fileName, EISDIR);
    // Renaming over a file needs only the directory's permission; a read-only file stays.
    if (replacing && WriteProtected(target, old)) RaiseCannotCreate(fileName, EACCES);

    // A name of our own beside the target; a new file gets the usual permissions (the umask
    // applies), a replacement those of the file it replaces.
    static std::atomic<unsigned> counter{0};
    String temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = (directory == "." ? String() : directory) + "." + baseName + ".saving-" +
                    IntToStr(Integer(getpid())) + "-" + IntToStr(Integer(counter++));
        fd = sys::Open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) RaiseCannotCreate(fileName, errno);

    auto fail = [&](int error) {
        sys::Close(fd);
        sys::Unlink(temporary.c_str());
        RaiseCannotCreate(fileName, error);
    };
    if (replacing) {
        // Giving the new file the old one's owner or group needs privileges a user may not
        // have; without them the old file is written where it is, which keeps both.
        if (sys::Chown(fd, old.st_uid, old.st_gid) != 0) {
            sys::Close(fd);
            sys::Unlink(temporary.c_str());
            WriteInPlace(fileName, target, bytes);
            return;
        }
        if (sys::Chmod(fd, old.st_mode & 07777) != 0) fail(errno);
    }
    if (!WriteAll(fd, bytes)) fail(errno);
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
    // The rename itself lasts once the directory is synced; a directory that cannot be opened
    // for that still holds the new file.
    const int dirFd = sys::Open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        sys::Sync(dirFd);
        sys::Close(dirFd);
    }
}
