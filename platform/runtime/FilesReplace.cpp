// Replacing a file whole: the new bytes go to a file beside it, which is synced and renamed over
// it, so a failure at any point leaves the old file as it was. A file that may not be written is
// refused, and a replaced file keeps its owner, group, mode and extended attributes (its access
// list among them). Where a new file cannot be given those, or where the file has other names
// (hard links) that a new file would leave behind, the file is written where it is, after its old
// bytes have gone to a rollback journal beside it ("NAME.journal"). The next open or save of the
// file puts a journal's old bytes back once its writer is gone, so that a kill or crash in the
// middle of such a write leaves the file old, not half new.
//
// The journal: a header of 32 bytes (the mark "JOURNAL1", the old length and a checksum of the
// old bytes, both 64-bit little-endian, and a state of 8 bytes), then the old bytes. It is
// written whole and synced before its header is (the mark last), and the header before the first
// byte of the file is touched: a journal without its mark was never needed. A state of "FINISHED" says the
// file no longer needs it. Its writer holds a lock on it (flock) for as long as it may need it,
// so a lock that can be taken says the writer is gone, whatever became of its process id.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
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

// For a failure that leaves the journal of the old bytes: the error says where it is.
[[noreturn]] void RaiseCannotCreate(const String& fileName, int error, const String& journal) {
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + SystemReason(error) +
                        ". Its old contents are kept in \"" + journal +
                        "\" and are put back when it is next opened.");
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

// Reads up to size bytes at offset, retrying interrupted reads; their count, or -1 with errno.
ssize_t ReadAt(int fd, char* data, std::size_t size, off_t offset) {
    for (;;) {
        const ssize_t n = sys::Read(fd, data, size, offset);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// The checksum of the journal's old bytes (64-bit FNV-1a), continued over data.
std::uint64_t Checksum(std::uint64_t sum, const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        sum ^= static_cast<unsigned char>(data[i]);
        sum *= 0x100000001b3ULL;
    }
    return sum;
}
constexpr std::uint64_t kChecksumStart = 0xcbf29ce484222325ULL;

// Copies the bytes of `from` from offset `fromAt` to its end into `to` from offset `toAt`, or
// only `limit` bytes where limit >= 0; their count goes to copied and their checksum to sum.
// With `to` < 0 it only counts and sums. False with errno set on failure.
bool CopyBytes(int from, off_t fromAt, int to, off_t toAt, off_t limit, off_t& copied, std::uint64_t& sum) {
    String buffer(65536, '\0');
    copied = 0;
    sum = kChecksumStart;
    for (;;) {
        std::size_t want = buffer.size();
        if (limit >= 0 && off_t(want) > limit - copied) want = std::size_t(limit - copied);
        if (want == 0) return true;
        const ssize_t n = ReadAt(from, buffer.data(), want, fromAt + copied);
        if (n < 0) return false;
        if (n == 0) return true;
        if (to >= 0 && !WriteAt(to, buffer.data(), std::size_t(n), toAt + copied)) return false;
        sum = Checksum(sum, buffer.data(), std::size_t(n));
        copied += off_t(n);
    }
}

// Makes the names in a directory last; 0 or the errno of the failure. A directory the user may
// not open (it need not be readable to be written) is made to last with the whole file system,
// through `onSameFileSystem`, a descriptor of a file in it.
int SyncDirectory(const String& directory, int onSameFileSystem) {
    const int fd = sys::Open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
int WriteProtected(const String& path, const struct stat& info) {
    if ((info.st_mode & 0222) == 0) return EACCES;
    return sys::Access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

// ---- The journal --------------------------------------------------------------------------------

constexpr off_t kHeaderSize = 32;
constexpr char kMark[8] = {'J', 'O', 'U', 'R', 'N', 'A', 'L', '1'};
constexpr char kFinished[8] = {'F', 'I', 'N', 'I', 'S', 'H', 'E', 'D'};

String JournalName(const String& target) { return target + ".journal"; }

void PutNumber(char* to, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        to[i] = char((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetNumber(const char* from) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(from[i]);
    return value;
}

// Marks a journal as no longer needed and removes it: true once that lasts (the mark synced, or
// else the name's removal synced with its folder); errno holds the failure otherwise.
bool DiscardJournal(int fd, bool writable, const String& journal, const String& directory) {
    bool marked = writable && WriteAt(fd, kFinished, sizeof kFinished, 24) && sys::Sync(fd) == 0;
    int error = marked ? 0 : errno;
    if (sys::Unlink(journal.c_str()) != 0) {
        if (!marked) error = errno;
    } else if (const int synced = SyncDirectory(directory, fd); !marked && synced != 0) {
        error = synced;
    } else {
        marked = true;
    }
    errno = error;
    return marked;
}

// What the journal of a file left: nothing to do, its old bytes put back, or a problem, the text
// that follows "Cannot open/create file "<name>". ".
struct TRecovery {
    bool Restored = false;
    String Problem;
};

String NotPutBack(int error, const String& journal) {
    return "A save of it did not finish, and its old contents could not be put back: " + SystemReason(error) +
           ". They are kept in \"" + journal + "\".";
}

// Puts back the old bytes of the journal of `target` whose writer is gone, and removes it. A
// journal never completed, or no longer needed (or whose file is gone), is only removed; one
// whose writer is still at work, or that cannot be read, is left.
TRecovery RecoverJournal(const String& target, const String& directory) {
    const String journal = JournalName(target);
    bool writable = true;
    int fd = sys::Open(journal.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        fd = sys::Open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        if (errno == ENOENT) return {};
        return {false, "A save of it may not have finished, and its journal \"" + journal +
                           "\" cannot be read: " + SystemReason(errno) + "."};
    }

    TRecovery result;
    auto finish = [&](const String& problem) {
        sys::Close(fd);
        result.Problem = problem;
        return result;
    };
    if (sys::Lock(fd) != 0) {
        if (errno == EWOULDBLOCK) return finish("It is being saved by another process.");
        return finish(NotPutBack(errno, journal));
    }
    struct stat info {};
    if (sys::FStat(fd, &info) != 0) return finish(NotPutBack(errno, journal));
    // Removed by another process that put its bytes back while this one waited for it.
    if (info.st_nlink == 0) return finish(String());

    char header[kHeaderSize] = {};
    const ssize_t got = ReadAt(fd, header, sizeof header, 0);
    if (got < 0) return finish(NotPutBack(errno, journal));
    struct stat file {};
    const bool fileGone = sys::Stat(target.c_str(), &file) != 0 && errno == ENOENT;
    const bool marked = got == kHeaderSize && std::memcmp(header, kMark, sizeof kMark) == 0;
    // Until its mark is whole a journal starts with zeros, or part of the mark (or is empty); a
    // file of that name that does not is none of ours and stays.
    bool ours = marked || got == 0 || got >= ssize_t(sizeof kMark);
    for (std::size_t i = 0; ours && !marked && i < sizeof kMark; ++i)
        ours = header[i] == 0 || header[i] == kMark[i];
    if (!ours) return finish(String());
    const bool needed = marked && std::memcmp(header + 24, kFinished, sizeof kFinished) != 0 && !fileGone;
    if (needed) {
        const std::uint64_t length = GetNumber(header + 8);
        off_t counted = 0;
        std::uint64_t sum = 0;
        if (!CopyBytes(fd, kHeaderSize, -1, 0, -1, counted, sum)) return finish(NotPutBack(errno, journal));
        if (std::uint64_t(counted) != length || sum != GetNumber(header + 16))
            return finish("A save of it did not finish, and the copy of its old contents in \"" + journal +
                          "\" is damaged.");
        const int to = sys::Open(target.c_str(), O_WRONLY | O_CLOEXEC);
        off_t copied = 0;
        bool back = to >= 0 && CopyBytes(fd, kHeaderSize, to, 0, counted, copied, sum);
        // A journal that shrank meanwhile.
        if (back && copied != counted) {
            back = false;
            errno = EIO;
        }
        back = back && sys::Truncate(to, counted) == 0 && sys::Sync(to) == 0;
        const int error = errno;
        if (to >= 0) sys::Close(to);
        if (!back) return finish(NotPutBack(error, journal));
        result.Restored = true;
    }
    // A journal not needed stays harmless where it cannot be removed; one whose bytes were put
    // back would put them back again over whatever the file holds next.
    if (!DiscardJournal(fd, writable, journal, directory) && needed)
        return finish("A save of it did not finish; its old contents were put back, but \"" + journal +
                      "\" could not be removed: " + SystemReason(errno) + ".");
    return finish(String());
}

// Removes what killed saves of the file left beside it: new files (".NAME.saving-...") whose
// writer is gone. One that cannot be looked at, or whose writer holds it, stays.
void RemoveLeftovers(const String& directory, const String& baseName) {
    std::vector<std::string> names;
    if (sys::ListDirectory(directory.c_str(), names) != 0) return;
    const String prefix = "." + baseName + ".saving-";
    for (const std::string& name : names) {
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const String path = (directory == "." ? String() : directory) + name;
        const int fd = sys::Open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        if (sys::Lock(fd) == 0 && sys::FStat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 0)
            sys::Unlink(path.c_str());
        sys::Close(fd);
    }
}

// A new file of our own beside the target, named from `prefix` and locked while it is open; -1
// with errno set on failure.
int CreateBeside(const String& directory, const String& prefix, mode_t mode, String& name) {
    static std::atomic<unsigned> counter{0};
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        name = (directory == "." ? String() : directory) + prefix + IntToStr(Integer(getpid())) + "-" +
               IntToStr(Integer(counter++));
        fd = sys::Open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    // Without the lock another save could take it for a leftover; its rename would then fail.
    if (fd >= 0) sys::Lock(fd);
    return fd;
}

// Gives the new file `fd` the extended attributes of `target` (its access list among them): 0,
// or the errno of an attribute that could not be read or set.
int CopyAttributes(const String& target, int fd) {
    String names;
    for (int attempt = 0;; ++attempt) {
        const ssize_t size = sys::ListAttributes(target.c_str(), nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? 0 : errno;
        if (size == 0) return 0;
        names.assign(std::size_t(size), '\0');
        const ssize_t listed = sys::ListAttributes(target.c_str(), names.data(), names.size());
        if (listed >= 0) {
            names.resize(std::size_t(listed));
            break;
        }
        if (errno != ERANGE || attempt == 3) return errno;
    }
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        String value;
        ssize_t size = 0;
        for (int attempt = 0;; ++attempt) {
            size = sys::GetAttribute(target.c_str(), name, nullptr, 0);
            if (size >= 0) {
                value.assign(std::size_t(size), '\0');
                size = sys::GetAttribute(target.c_str(), name, value.data(), value.size());
            }
            if (size >= 0 || errno != ERANGE || attempt == 3) break;
        }
        if (size < 0) {
            if (errno == ENODATA) continue; // removed meanwhile
            return errno;
        }
        if (sys::SetAttribute(fd, name, value.data(), std::size_t(size)) != 0) return errno;
    }
    return 0;
}

// The journal of a file being written in place, locked by its writer.
struct TJournal {
    int Fd = -1;
    String Name;
    off_t OldSize = 0;
};

// Writes the journal of the file open as `file`: its old bytes, then its header, each synced, and
// its name with its folder. It is readable by whoever may read the file. Raises on failure,
// leaving nothing behind.
TJournal CreateJournal(const String& fileName, const String& target, const String& directory,
                       const struct stat& old, int file) {
    TJournal journal;
    journal.Name = JournalName(target);
    journal.Fd = sys::Open(journal.Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (journal.Fd < 0) {
        // Another save's, made since its journal was looked for, or a file that is none.
        if (errno == EEXIST)
            throw EFCreateError("Cannot create file \"" + fileName +
                                "\". It is being saved by another process, or \"" + journal.Name +
                                "\" is in the way.");
        RaiseCannotCreate(fileName, errno);
    }
    auto fail = [&](int error) {
        sys::Unlink(journal.Name.c_str());
        sys::Close(journal.Fd);
        RaiseCannotCreate(fileName, error);
    };
    if (sys::Lock(journal.Fd) != 0 && errno == EWOULDBLOCK) fail(EBUSY);
    struct stat made {};
    if (sys::FStat(journal.Fd, &made) != 0) fail(errno);
    // Taken for a leftover and removed before it was locked: the name may be another's by now.
    if (made.st_nlink == 0) {
        sys::Close(journal.Fd);
        RaiseCannotCreate(fileName, EBUSY);
    }
    // The file's group and read permissions, where they can be given, so that whoever opens the
    // file next can put the old bytes back; without them only this user can.
    if (made.st_gid != old.st_gid) sys::Chown(journal.Fd, uid_t(-1), old.st_gid);
    sys::Chmod(journal.Fd, (old.st_mode & 0444) | 0600);

    std::uint64_t sum = 0;
    if (!CopyBytes(file, 0, journal.Fd, kHeaderSize, -1, journal.OldSize, sum) || sys::Sync(journal.Fd) != 0)
        fail(errno);
    // The mark goes last: a header that stops half-way has none.
    char header[kHeaderSize] = {};
    std::memcpy(header, kMark, sizeof kMark);
    PutNumber(header + 8, std::uint64_t(journal.OldSize));
    PutNumber(header + 16, sum);
    if (!WriteAt(journal.Fd, header + 8, 16, 8) || !WriteAt(journal.Fd, header, sizeof kMark, 0) ||
        sys::Sync(journal.Fd) != 0)
        fail(errno);
    if (const int error = SyncDirectory(directory, journal.Fd)) fail(error);
    return journal;
}

// Writes the bytes into the existing file itself, for a file whose owner, group or attributes a
// new file could not take over, or that has other names. Its old bytes go first to the journal;
// a failure while the file is written puts them back from it, and a kill or crash leaves the
// journal to the next open. The save is done once the journal is marked as no longer needed, or
// else removed; a journal that stays after that is only a leftover.
void WriteInPlace(const String& fileName, const String& target, const String& directory,
                  const struct stat& old, const String& bytes) {
    const int fd = sys::Open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) RaiseCannotCreate(fileName, errno);
    TJournal journal;
    try {
        journal = CreateJournal(fileName, target, directory, old, fd);
    } catch (...) {
        sys::Close(fd);
        throw;
    }

    // The room for the new bytes is reserved first, so a full disk mostly fails before any old
    // byte is overwritten; every byte is written before the file is cut to their length.
    int error = 0;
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
        std::uint64_t sum = 0;
        const bool back = written >= 0 &&
                          CopyBytes(journal.Fd, kHeaderSize, written, 0, journal.OldSize, restored, sum) &&
                          restored == journal.OldSize && sys::Truncate(written, journal.OldSize) == 0 &&
                          sys::Sync(written) == 0;
        if (written >= 0) sys::Close(written);
        // Where the old bytes are not back the journal stays as it is, for the next open.
        const bool discarded = back && DiscardJournal(journal.Fd, true, journal.Name, directory);
        sys::Close(journal.Fd);
        if (!discarded) RaiseCannotCreate(fileName, error, journal.Name);
        RaiseCannotCreate(fileName, error);
    }
    const bool done = DiscardJournal(journal.Fd, true, journal.Name, directory);
    error = errno;
    sys::Close(journal.Fd);
    // The file holds the new bytes; whether the journal would put the old ones back is not known,
    // so the save is not done, and the next open makes the file one or the other.
    if (!done) RaiseCannotCreate(fileName, error, journal.Name);
}

} // namespace

bool RecoverInterruptedSave(const String& fileName) {
    String target;
    if (const int error = ResolveLinks(fileName, target))
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemReason(error));
    String directory, baseName;
    SplitPath(target, directory, baseName);
    const TRecovery recovery = RecoverJournal(target, directory);
    if (!recovery.Problem.empty())
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + recovery.Problem);
    return recovery.Restored;
}

void WriteFileSafely(const String& fileName, const String& bytes) {
    String target;
    if (const int error = ResolveLinks(fileName, target)) RaiseCannotCreate(fileName, error);
    String directory, baseName;
    SplitPath(target, directory, baseName);

    // A save that did not finish is undone first: its journal holds what the file is.
    const TRecovery recovery = RecoverJournal(target, directory);
    if (!recovery.Problem.empty())
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + recovery.Problem);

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
    RemoveLeftovers(directory, baseName);

    // A file of several names stays one file: a new one would take only this name.
    if (replacing && old.st_nlink > 1) return WriteInPlace(fileName, target, directory, old, bytes);

    // A name of our own beside the target. A new file gets the usual permissions (the umask
    // applies); a replacement is the user's alone until it has those of the file it replaces.
    String temporary;
    const int fd = CreateBeside(directory, "." + baseName + ".saving-", replacing ? 0600 : 0666, temporary);
    if (fd < 0) RaiseCannotCreate(fileName, errno);

    auto drop = [&] {
        sys::Unlink(temporary.c_str());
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
        struct stat made {};
        if (sys::FStat(fd, &made) != 0) fail(errno);
        const uid_t owner = made.st_uid == old.st_uid ? uid_t(-1) : old.st_uid;
        const gid_t group = made.st_gid == old.st_gid ? gid_t(-1) : old.st_gid;
        if ((owner != uid_t(-1) || group != gid_t(-1)) && sys::Chown(fd, owner, group) != 0) {
            if (errno != EPERM && errno != EINVAL) fail(errno);
            drop();
            return WriteInPlace(fileName, target, directory, old, bytes);
        }
        if (CopyAttributes(target, fd) != 0) {
            drop();
            return WriteInPlace(fileName, target, directory, old, bytes);
        }
        // After the access list, whose mask the mode's group bits are.
        if (sys::Chmod(fd, old.st_mode & 07777) != 0) fail(errno);
    }
    if (!WriteAt(fd, bytes.data(), bytes.size(), 0)) fail(errno);
    if (sys::Sync(fd) != 0) fail(errno);
    if (sys::Rename(temporary.c_str(), target.c_str()) != 0) fail(errno);
    // The rename lasts once the directory is synced. Until then a crash may bring the old file
    // back, so the save is not done: the file holds the new bytes, but the data are not saved.
    const int synced = SyncDirectory(directory, fd);
    // The bytes were synced: a close can lose none of them any more.
    sys::Close(fd);
    if (synced != 0) RaiseCannotCreate(fileName, synced);
}
