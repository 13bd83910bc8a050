// Replacing a file whole: the new bytes go to a file beside it, which is synced and renamed over
// it, so a failure at any point leaves the old file as it was. A file that may not be written is
// refused, and a replaced file keeps its owner, group, mode and extended attributes (its access
// list among them) and gets none it did not have. Where a new file cannot be given those, or where
// the file has other names (hard links) that a new file would leave behind, the file is written
// where it is, with a journal in the user's own state folder (SaveJournal.h). Nothing in the file's
// folder is read, locked or believed but the file itself and the save's own new file, whose name
// is noted in the state folder before it is made, so that the next save removes it where the save
// was killed.
// Every name is looked up in the folder held open, and nothing is opened that could lead elsewhere
// (a symbolic link) or hold the program up (a pipe).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "platform/runtime/FileFaults.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/SaveJournal.h"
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
// directory that holds it), up to a depth that only a loop of links reaches. 0 or the errno.
int ResolveLinks(const String& fileName, String& path) {
    path = fileName;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info {};
        if (sys::LStat(path.c_str(), &info) != 0) {
            // A name that is not there is a new file; one that cannot be looked at may be a
            // link, which a new file would replace.
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(info.st_mode)) return 0;
        String target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = sys::ReadLink(path.c_str(), target.data(), target.size());
        if (length < 0) return errno;
        target.resize(static_cast<std::size_t>(length));
        if (!target.empty() && target[0] != '/') {
            const std::size_t slash = path.rfind('/');
            target = (slash == String::npos ? String() : path.substr(0, slash + 1)) + target;
        }
        path = target;
    }
    return ELOOP;
}

// The folder of a resolved name, with its trailing '/' ("." for none), and the name in it.
void SplitPath(const String& target, String& directory, String& baseName) {
    const std::size_t slash = target.rfind('/');
    directory = slash == String::npos ? String(".") : target.substr(0, slash + 1);
    baseName = slash == String::npos ? target : target.substr(slash + 1);
}

// The folder of a file, held open (without being read) so that every name is looked up in the
// same folder, whatever becomes of its path meanwhile. Names in it are shown as `Path` + name.
class TFolder {
public:
    explicit TFolder(const String& directory)
        : Path(directory == "." ? String() : directory),
          Fd(sys::Open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), Error(Fd < 0 ? errno : 0) {}
    ~TFolder() {
        if (Fd >= 0) sys::Close(Fd);
    }
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;

    const String Path;
    const int Fd;
    const int Error; // why it could not be opened
};

// The flags with which a file of the folder is opened: never through a link, never waiting.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Makes the names in a folder last; 0 or the errno of the failure. A folder the user may not open
// (it need not be readable to be written) is made to last with the whole file system, through
// `onSameFileSystem`, a descriptor of a file in it.
int SyncDirectory(const TFolder& folder, int onSameFileSystem) {
    const int fd = sys::OpenAt(folder.Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if ((error != EACCES && error != EPERM) || onSameFileSystem < 0) return error;
        return sys::SyncFileSystem(onSameFileSystem) == 0 ? 0 : errno;
    }
    const int error = sys::Sync(fd) == 0 ? 0 : errno;
    sys::Close(fd);
    return error;
}

// Whether an existing file may not be written, with the reason: nobody may write it (which
// stops the superuser too, whom permissions do not stop), or the user may not.
int WriteProtected(const TFolder& folder, const String& name, const struct stat& info) {
    if ((info.st_mode & 0222) == 0) return EACCES;
    return sys::AccessAt(folder.Fd, name.c_str(), W_OK) == 0 ? 0 : errno;
}

// A new file of our own in the folder, named from `prefix` (its name goes to `name`, what it is to
// `made`), each name noted before it is made; -1 with errno set on failure.
int CreateBeside(const TFolder& folder, const String& prefix, mode_t mode, savejournal::TNewFileNote& note,
                 String& name, struct stat& made) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + IntToStr(Integer(getpid())) + "-" + IntToStr(Integer(counter++));
        note.Note(name);
        const int fd = sys::OpenAt(folder.Fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        if (sys::FStat(fd, &made) != 0) {
            const int error = errno;
            sys::UnlinkAt(folder.Fd, name.c_str());
            sys::Close(fd);
            errno = error;
            return -1;
        }
        note.Made(made);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// The names of the extended attributes of the file open as `fd`: 0, or the errno of a failure
// (ENOTSUP where the file system keeps none).
int AttributeNames(int fd, std::vector<String>& names) {
    names.clear();
    String list;
    for (int attempt = 0;; ++attempt) {
        const ssize_t size = sys::ListAttributesOf(fd, nullptr, 0);
        if (size < 0) return errno;
        if (size == 0) return 0;
        list.assign(std::size_t(size), '\0');
        const ssize_t got = sys::ListAttributesOf(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(std::size_t(got));
            break;
        }
        if (errno != ERANGE || attempt == 3) return errno;
    }
    for (std::size_t at = 0; at < list.size(); at += std::strlen(list.c_str() + at) + 1)
        names.emplace_back(list.c_str() + at);
    return 0;
}

// Gives the new file `fd` the extended attributes of the old file `baseName` (its access list
// among them), read from a descriptor of it opened without following a link and checked to be the
// file looked at (`old`), and takes from it those the old file lacks (an access list from the
// folder's default one, which would give users the old file kept out): 0, or the errno of an
// attribute that could not be read, set or removed.
int CopyAttributes(const TFolder& folder, const String& baseName, const struct stat& old, int fd) {
    const int from = sys::OpenAt(folder.Fd, baseName.c_str(), O_RDONLY | kOpenFlags);
    if (from < 0) return errno;
    struct stat opened {};
    int error = sys::FStat(from, &opened) != 0 ? errno : 0;
    if (error == 0 && (opened.st_ino != old.st_ino || opened.st_dev != old.st_dev)) error = EBUSY;
    std::vector<String> names;
    if (error == 0) error = AttributeNames(from, names);
    if (error == ENOTSUP) {
        sys::Close(from);
        return 0;
    }
    for (const String& name : names) {
        if (error != 0) break;
        String value;
        ssize_t size = 0;
        for (int attempt = 0;; ++attempt) {
            size = sys::GetAttributeOf(from, name.c_str(), nullptr, 0);
            if (size >= 0) {
                value.assign(std::size_t(size), '\0');
                size = sys::GetAttributeOf(from, name.c_str(), value.data(), value.size());
            }
            if (size >= 0 || errno != ERANGE || attempt == 3) break;
        }
        if (size < 0) {
            if (errno != ENODATA) error = errno; // removed meanwhile
            continue;
        }
        if (sys::SetAttribute(fd, name.c_str(), value.data(), std::size_t(size)) != 0) error = errno;
    }
    sys::Close(from);
    if (error != 0) return error;
    std::vector<String> made;
    if (const int listed = AttributeNames(fd, made)) return listed;
    for (const String& name : made)
        if (std::find(names.begin(), names.end(), name) == names.end() && sys::RemoveAttribute(fd, name.c_str()) != 0 &&
            errno != ENODATA)
            return errno;
    return 0;
}

} // namespace

TSaveRecovery RecoverInterruptedSave(const String& fileName, std::size_t most) {
    String target;
    if (const int error = ResolveLinks(fileName, target))
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemReason(error));
    String directory, baseName;
    SplitPath(target, directory, baseName);
    const TFolder folder(directory);
    if (folder.Fd < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemReason(folder.Error));
    return savejournal::Recover(fileName, folder.Fd, baseName, most);
}

void WriteFileSafely(const String& fileName, const String& bytes) {
    String target;
    if (const int error = ResolveLinks(fileName, target)) RaiseCannotCreate(fileName, error);
    String directory, baseName;
    SplitPath(target, directory, baseName);
    const TFolder folder(directory);
    if (folder.Fd < 0) RaiseCannotCreate(fileName, folder.Error);

    // A save in place that did not finish is undone first, where the file is as it left it.
    try {
        savejournal::Recover(fileName, folder.Fd, baseName);
    } catch (const EFOpenError& e) {
        const String opening = "Cannot open file \"" + fileName + "\". ";
        throw EFCreateError(
            "Cannot create file \"" + fileName + "\". " +
            (e.Message.rfind(opening, 0) == 0 ? e.Message.substr(opening.size()) : e.Message));
    }
    savejournal::RemoveKilledNewFiles();

    struct stat old {};
    bool replacing = true;
    if (sys::StatAt(folder.Fd, baseName.c_str(), &old) != 0) {
        // Only a file that is not there is made anew: one that could not be looked at would
        // lose its owner and mode.
        if (errno != ENOENT) RaiseCannotCreate(fileName, errno);
        replacing = false;
    }
    // A link put in the file's place since its name was followed.
    if (replacing && S_ISLNK(old.st_mode)) RaiseCannotCreate(fileName, ELOOP);
    if (replacing && S_ISDIR(old.st_mode)) RaiseCannotCreate(fileName, EISDIR);
    // Renaming over a file needs only the folder's permission; a read-only file stays.
    if (const int error = replacing ? WriteProtected(folder, baseName, old) : 0)
        RaiseCannotCreate(fileName, error);

    // A file of several names stays one file: a new one would take only this name.
    if (replacing && old.st_nlink > 1)
        return savejournal::WriteInPlace(fileName, folder.Fd, baseName, old, bytes);

    // A name of our own beside the target. A new file gets the usual permissions (the umask
    // applies); a replacement is the user's alone until it has those of the file it replaces.
    String temporary;
    struct stat made {};
    savejournal::TNewFileNote note(folder.Fd);
    const int fd =
        CreateBeside(folder, "." + baseName + ".saving-", replacing ? 0600 : 0666, note, temporary, made);
    if (fd < 0) RaiseCannotCreate(fileName, errno);

    auto drop = [&] {
        if (sys::UnlinkAt(folder.Fd, temporary.c_str()) != 0 && errno != ENOENT) note.Keep();
        sys::Close(fd);
    };
    auto fail = [&](int error) {
        drop();
        RaiseCannotCreate(fileName, error);
    };
    if (replacing) {
        // The new file is given only the ids it does not have already: often only the group,
        // which a member of it may give. Giving another owner (or a group the user is not in)
        // needs privileges a user may not have, and an attribute may be one the user may not
        // set; without them the old file is written where it is, which keeps all of them.
        const uid_t owner = made.st_uid == old.st_uid ? uid_t(-1) : old.st_uid;
        const gid_t group = made.st_gid == old.st_gid ? gid_t(-1) : old.st_gid;
        if ((owner != uid_t(-1) || group != gid_t(-1)) && sys::Chown(fd, owner, group) != 0) {
            if (errno != EPERM && errno != EINVAL) fail(errno);
            drop();
            return savejournal::WriteInPlace(fileName, folder.Fd, baseName, old, bytes);
        }
        if (CopyAttributes(folder, baseName, old, fd) != 0) {
            drop();
            return savejournal::WriteInPlace(fileName, folder.Fd, baseName, old, bytes);
        }
        // After the access list, whose mask the mode's group bits are.
        if (sys::Chmod(fd, old.st_mode & 07777) != 0) fail(errno);
    }
    if (!savejournal::WriteAt(fd, bytes.data(), bytes.size(), 0)) fail(errno);
    if (sys::Sync(fd) != 0) fail(errno);
    if (sys::RenameAt(folder.Fd, temporary.c_str(), baseName.c_str()) != 0) fail(errno);
    // The rename lasts once the folder is synced. Until then a crash may bring the old file
    // back, so the save is not done: the file holds the new bytes, but the data are not saved.
    const int synced = SyncDirectory(folder, fd);
    // The bytes were synced: a close can lose none of them any more.
    sys::Close(fd);
    if (synced != 0) RaiseCannotCreate(fileName, synced);
}
