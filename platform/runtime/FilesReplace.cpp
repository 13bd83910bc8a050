// Replacing a file whole: the new bytes go to a file beside it, which is synced and renamed over
// it, so a failure at any point leaves the old file as it was. A file that may not be written is
// refused, and a replaced file keeps its owner, group, mode and extended attributes (its access
// list among them) and gets none it did not have. Where a new file cannot be given those, or where
// the file has other names (hard links) that a new file would leave behind, the file is written
// where it is, after its old bytes have gone to a rollback journal beside it ("NAME.journal"; where
// that name is taken by a file the save may not use, "NAME.journal-" and six letters or digits
// chosen at random). The next open or save of the file under that name looks at "NAME.journal" and
// at every name of the second form in the folder, and puts a journal's old bytes back once its
// writer is gone, so that a kill or crash in the middle of such a write leaves the file old, not
// half new.
// Every name is looked up in the folder held open, and nothing is opened that could lead elsewhere
// (a symbolic link) or hold the program up (a pipe).
//
// The journal: a header of 56 bytes, then the old bytes. The header holds the mark "JOURNAL2", the
// old length, a checksum of the old bytes, the file's inode number and its birth time (seconds and
// nanoseconds, 0 where the file system keeps none), all 64-bit little-endian, and a state of 8
// bytes. It is written whole and synced before its header is (the mark last), and the header and
// the folder before the first byte of the file is touched: a journal without its mark was never
// needed. A state of "FINISHED" says the file no longer needs it. Its writer holds a lock on it
// (flock) for as long as it may need it, so a lock that can be taken says the writer is gone,
// whatever became of its process id.
//
// Anyone who may make files in the folder may make one of those names, so a journal is believed only
// where it is a regular file of one name, owned by someone who may write the file (its owner, the
// user, the superuser, a member of its group where the group may write it, anyone where everyone
// may), open to changes by nobody else, as long as its header says, made for this very file (its
// inode number and birth time), whole (its checksum), and not marked done. Anything else of those
// names is left as it is and named to the caller (the first of them), and the file opens and saves
// as usual: a save in place whose "NAME.journal" is taken by it journals under a name of its own.
// Only one save of a file is written in place at a time, each after its last one's journal was
// put back, so two journals that would both put old bytes back are one too many: neither is put
// back, and the file is not opened or saved until all but one are removed. A folder the user may
// not read is looked at for "NAME.journal" alone, and a save there never takes another name. A journal
// may be read and written by whoever may read and write the file and by nobody else, so that
// whoever opens the file next can mark it done even where the folder lets only its owner remove
// it: its old bytes are put back once, never over a later save.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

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

// What tells a file from a later one of the same name: its inode number, and its birth time where
// the file system keeps one (an inode number freed is given to a later file).
struct TIdentity {
    dev_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t BornSeconds = 0; // 0 with BornNanoseconds where it is not known
    std::uint32_t BornNanoseconds = 0;
    bool Regular = false;
};

// The identity of a name in the folder (a link itself, not what it points to), or of the
// descriptor `folder` itself for the name "". 0 or the errno.
int IdentityOf(int folder, const char* name, TIdentity& identity) {
    struct statx info {};
    if (sys::StatX(folder, name, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0) return errno;
    identity.Device = makedev(info.stx_dev_major, info.stx_dev_minor);
    identity.Inode = info.stx_ino;
    identity.Regular = S_ISREG(info.stx_mode);
    if ((info.stx_mask & STATX_BTIME) != 0) {
        identity.BornSeconds = info.stx_btime.tv_sec;
        identity.BornNanoseconds = info.stx_btime.tv_nsec;
    }
    return 0;
}

// ---- The journal --------------------------------------------------------------------------------

constexpr off_t kHeaderSize = 56;
constexpr char kMark[8] = {'J', 'O', 'U', 'R', 'N', 'A', 'L', '2'};
constexpr char kFinished[8] = {'F', 'I', 'N', 'I', 'S', 'H', 'E', 'D'};
// Where the header keeps the old length, the checksum, the file's inode number, its birth time
// and the state.
constexpr std::size_t kLengthAt = 8, kSumAt = 16, kInodeAt = 24, kBornAt = 32, kBornNanosecondsAt = 40;
constexpr off_t kStateAt = 48;
constexpr const char* kAccessList = "system.posix_acl_access";

String JournalName(const String& baseName) { return baseName + ".journal"; }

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

// Whether the header was written for the file of that identity, on the journal's file system.
bool MadeFor(const char* header, const TIdentity& file, dev_t journalDevice) {
    if (!file.Regular || file.Device != journalDevice || GetNumber(header + kInodeAt) != file.Inode) return false;
    const std::uint64_t born = GetNumber(header + kBornAt), nanoseconds = GetNumber(header + kBornNanosecondsAt);
    const bool bornKnown = born != 0 || nanoseconds != 0;
    const bool fileBornKnown = file.BornSeconds != 0 || file.BornNanoseconds != 0;
    return !bornKnown || !fileBornKnown ||
           (born == std::uint64_t(file.BornSeconds) && nanoseconds == file.BornNanoseconds);
}

// Whether a user may write the file (`file`; nullptr where there is none), so that a journal of
// theirs may go into it. Asked of the owner, as permissions stop nobody the superuser runs as.
bool MayWrite(uid_t user, const struct stat* file) {
    if (user == 0 || user == geteuid()) return true;
    if (file == nullptr) return false;
    if (user == file->st_uid || (file->st_mode & S_IWOTH) != 0) return true;
    return (file->st_mode & S_IWGRP) != 0 && sys::InGroup(user, file->st_gid);
}

// Whether users who may not write the file may change the journal, through its group's or
// others' permissions.
bool OpenToOthers(const struct stat& journal, const struct stat* file) {
    const mode_t fileMode = file != nullptr ? file->st_mode : 0;
    if ((fileMode & S_IWOTH) != 0) return false;
    if ((journal.st_mode & S_IWOTH) != 0) return true;
    return (journal.st_mode & S_IWGRP) != 0 && !((fileMode & S_IWGRP) != 0 && journal.st_gid == file->st_gid);
}

// Why a file at a journal's name is not to be believed; "" where its owner and kind are sound.
String Doubt(const struct stat& journal, const struct stat* file) {
    if (!S_ISREG(journal.st_mode)) return "it is not a regular file";
    if (journal.st_nlink != 1) return "it has other names";
    if (!MayWrite(journal.st_uid, file)) return "its owner may not write the file";
    if (OpenToOthers(journal, file)) return "users who may not write the file may change it";
    return String();
}

String CannotRead(int error, const String& shown) {
    return "A save of it may not have finished, and its journal \"" + shown + "\" cannot be read: " +
           SystemReason(error) + ".";
}

String NotPutBack(int error, const String& shown) {
    return "A save of it did not finish, and its old contents could not be put back: " + SystemReason(error) +
           ". They are kept in \"" + shown + "\".";
}

// A file at a journal's name: open and locked where it may be believed, else why not.
struct TFound {
    TFound() = default;
    TFound(const TFound&) = delete;
    TFound& operator=(const TFound&) = delete;
    ~TFound() {
        if (Fd >= 0) sys::Close(Fd);
    }

    int Fd = -1;
    bool Writable = false;
    struct stat Info {};
    char Header[kHeaderSize] = {};
    ssize_t HeaderBytes = 0;
    String Doubt;   // why it is left as it is
    String Problem; // why the file cannot be opened now: the text after "Cannot open file "<name>". "
};

// Opens and locks the file `name` of the folder, looked at as `seen`, where it may be the journal
// of the file (`file`, nullptr where there is none), and reads its header; true where it is open.
// False where it is gone, left as it is (Doubt), or cannot be looked at now (Problem).
bool FindJournal(const TFolder& folder, const String& name, const struct stat& seen, const struct stat* file,
                 TFound& found) {
    const String shown = folder.Path + name;
    // Nothing is opened that could hold the program up (a pipe) or be the name of another file.
    found.Doubt = Doubt(seen, file);
    if (!found.Doubt.empty()) return false;
    found.Fd = sys::OpenAt(folder.Fd, name.c_str(), O_RDWR | kOpenFlags);
    found.Writable = found.Fd >= 0;
    if (found.Fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        found.Fd = sys::OpenAt(folder.Fd, name.c_str(), O_RDONLY | kOpenFlags);
    if (found.Fd < 0) {
        if (errno != ENOENT) found.Problem = CannotRead(errno, shown);
        return false;
    }
    if (sys::Lock(found.Fd) != 0) {
        found.Problem = errno == EWOULDBLOCK ? String("It is being saved by another process.") : NotPutBack(errno, shown);
        return false;
    }
    if (sys::FStat(found.Fd, &found.Info) != 0) {
        found.Problem = NotPutBack(errno, shown);
        return false;
    }
    // Removed by another process that put its bytes back while this one waited for it.
    if (found.Info.st_nlink == 0) return false;
    // Another file put in its place since it was looked at.
    found.Doubt = found.Info.st_dev != seen.st_dev || found.Info.st_ino != seen.st_ino
                      ? String("it changed while it was looked at")
                      : Doubt(found.Info, file);
    if (!found.Doubt.empty()) return false;
    found.HeaderBytes = ReadAt(found.Fd, found.Header, sizeof found.Header, 0);
    if (found.HeaderBytes < 0) {
        found.Problem = NotPutBack(errno, shown);
        return false;
    }
    return true;
}

enum class TJournalState {
    Unfinished, // its mark was never written: nothing was written to the file
    Finished,   // the file no longer needs it
    Pending,    // its old bytes go back, where it was made for the file
    Foreign,    // no journal of this program's
};

TJournalState StateOf(const TFound& found) {
    if (found.HeaderBytes == kHeaderSize && std::memcmp(found.Header, kMark, sizeof kMark) == 0)
        return std::memcmp(found.Header + kStateAt, kFinished, sizeof kFinished) == 0 ? TJournalState::Finished
                                                                                       : TJournalState::Pending;
    // Until its mark is whole a journal starts with zeros, or part of the mark (or is empty).
    bool ours = found.HeaderBytes == 0 || found.HeaderBytes >= ssize_t(sizeof kMark);
    for (std::size_t i = 0; ours && found.HeaderBytes > 0 && i < sizeof kMark; ++i)
        ours = found.Header[i] == 0 || found.Header[i] == kMark[i];
    return ours ? TJournalState::Unfinished : TJournalState::Foreign;
}

// Whether the user may remove the journal: write permission on the folder and, in a folder where
// only owners remove names (the sticky bit), owning the journal or the folder.
bool MayRemove(const TFolder& folder, const struct stat& journal) {
    struct stat info {};
    if (sys::FStat(folder.Fd, &info) != 0 || sys::AccessAt(folder.Fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    const uid_t user = geteuid();
    return (info.st_mode & S_ISVTX) == 0 || user == 0 || journal.st_uid == user || info.st_uid == user;
}

// Marks a journal as no longer needed and removes it: true once that lasts (the mark synced, or
// else the name's removal synced with its folder); errno holds the failure otherwise.
bool DiscardJournal(int fd, bool writable, const TFolder& folder, const String& name) {
    bool marked = writable && WriteAt(fd, kFinished, sizeof kFinished, kStateAt) && sys::Sync(fd) == 0;
    int error = marked ? 0 : errno;
    if (sys::UnlinkAt(folder.Fd, name.c_str()) != 0) {
        if (!marked) error = errno;
    } else if (const int synced = SyncDirectory(folder, fd); !marked && synced != 0) {
        error = synced;
    } else {
        marked = true;
    }
    errno = error;
    return marked;
}

// What the journals of a file left: nothing to do, old bytes put back, a file of a journal's name
// left as it is, or a problem, the text that follows "Cannot open/create file "<name>". ".
struct TRecovery {
    bool Restored = false;
    String Problem;
    String LeftAlone; // the first file of a journal's name left as it is, as shown
    String Reason;    // why it was left
};

// Whether `name` is one a journal of the file `baseName` may have: "NAME.journal", or, where that
// name was taken, "NAME.journal-" and kAlternateLength letters or digits.
constexpr std::size_t kAlternateLength = 6;
bool IsAlternateJournalName(const std::string& name, const String& baseName) {
    const String prefix = JournalName(baseName) + "-";
    return name.size() == prefix.size() + kAlternateLength && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

// The names the journals of the file `baseName` may have in the folder: "NAME.journal" first,
// then those of its journals made under another name (in order), read from the folder held open.
// A folder the user may not read has only the first (a save makes no other there). 0 or the errno.
int JournalNames(const TFolder& folder, const String& baseName, std::vector<String>& names) {
    names.assign(1, JournalName(baseName));
    std::vector<std::string> listed;
    if (sys::ListDirectory(folder.Fd, listed) != 0) return errno == EACCES ? 0 : errno;
    std::sort(listed.begin(), listed.end());
    for (const std::string& name : listed)
        if (IsAlternateJournalName(name, baseName)) names.push_back(name);
    return 0;
}

// Why a journal whose old bytes would go back (`found`, of the state Pending) is not to be
// believed for the file of that identity; "" where it is.
String PendingDoubt(const TFound& found, const TIdentity& file) {
    const std::uint64_t length = GetNumber(found.Header + kLengthAt);
    // Its length is checked before a byte of it is read.
    if (found.Info.st_size < kHeaderSize || std::uint64_t(found.Info.st_size - kHeaderSize) != length)
        return "it is damaged";
    if (!MadeFor(found.Header, file, found.Info.st_dev)) return "it was made for another file of that name";
    return String();
}

// A journal of the file, open and locked, and whether its old bytes are to go back.
struct TFoundJournal {
    String Name;
    String Shown;
    TFound Found;
    bool Needed = false;
    bool Kept = false; // left as it is after all
};

// Puts back the old bytes of `journal` of the file `baseName` (its length and
// identity checked already), into the file opened anew and checked to be the one it was made for:
// "" and Restored, or why it was left as it is (its bytes damaged, or the file changed meanwhile),
// or a problem.
String PutBack(const TFolder& folder, const String& baseName, TFoundJournal& journal, TRecovery& result) {
    const TFound& found = journal.Found;
    const std::uint64_t length = GetNumber(found.Header + kLengthAt);
    const int to = sys::OpenAt(folder.Fd, baseName.c_str(), O_WRONLY | kOpenFlags);
    if (to < 0) {
        result.Problem = NotPutBack(errno, journal.Shown);
        return String();
    }
    // The file opened is the file the journal was made for.
    TIdentity opened;
    int error = IdentityOf(to, "", opened);
    String doubt;
    if (error == 0 && !MadeFor(found.Header, opened, found.Info.st_dev)) doubt = "it changed while it was looked at";
    off_t counted = 0;
    std::uint64_t sum = 0;
    if (error == 0 && doubt.empty()) {
        if (!CopyBytes(found.Fd, kHeaderSize, -1, 0, -1, counted, sum))
            error = errno;
        else if (std::uint64_t(counted) != length || sum != GetNumber(found.Header + kSumAt))
            doubt = "it is damaged";
    }
    off_t copied = 0;
    bool back = error == 0 && doubt.empty() && CopyBytes(found.Fd, kHeaderSize, to, 0, counted, copied, sum);
    // A journal that shrank meanwhile.
    if (back && copied != counted) {
        back = false;
        errno = EIO;
    }
    back = back && sys::Truncate(to, counted) == 0 && sys::Sync(to) == 0;
    if (error == 0 && doubt.empty() && !back) error = errno;
    sys::Close(to);
    if (!doubt.empty()) return doubt;
    if (error != 0)
        result.Problem = NotPutBack(error, journal.Shown);
    else
        result.Restored = true;
    return String();
}

// Puts back the old bytes of the journal of the file `baseName` whose writer is gone, and marks it
// done and removes it. Journals never completed, or no longer needed (or whose file is gone), are
// only removed; one whose writer is still at work, or that cannot be read, stays and is a problem;
// one not to be believed stays and is named. Every name a journal of the file may have is looked
// at; where more than one journal would put old bytes back, none is, and that is a problem.
TRecovery RecoverJournal(const TFolder& folder, const String& baseName) {
    TRecovery result;
    auto leave = [&](const String& shown, const String& reason) {
        if (!result.LeftAlone.empty()) return;
        result.LeftAlone = shown;
        result.Reason = reason;
    };
    std::vector<String> names;
    if (const int error = JournalNames(folder, baseName, names)) {
        result.Problem = "A save of it may not have finished, and its folder cannot be read: " +
                         SystemReason(error) + ".";
        return result;
    }
    std::vector<std::pair<String, struct stat>> present;
    for (const String& name : names) {
        struct stat seen {};
        if (sys::StatAt(folder.Fd, name.c_str(), &seen) == 0) {
            present.emplace_back(name, seen);
        } else if (errno != ENOENT) {
            result.Problem = CannotRead(errno, folder.Path + name);
            return result;
        }
    }
    if (present.empty()) return result;
    struct stat file {};
    bool fileGone = false;
    if (sys::StatAt(folder.Fd, baseName.c_str(), &file) != 0) {
        if (errno != ENOENT) {
            result.Problem = SystemReason(errno);
            return result;
        }
        fileGone = true;
    }
    bool identified = false;
    TIdentity identity;
    std::deque<TFoundJournal> journals; // open and locked, each to be put back or discarded
    std::vector<TFoundJournal*> needed;
    for (const auto& [name, seen] : present) {
        TFoundJournal& journal = journals.emplace_back();
        journal.Name = name;
        journal.Shown = folder.Path + name;
        TFound& found = journal.Found;
        if (!FindJournal(folder, name, seen, fileGone ? nullptr : &file, found)) {
            result.Problem = found.Problem;
            if (!result.Problem.empty()) return result;
            if (!found.Doubt.empty()) leave(journal.Shown, found.Doubt);
            journals.pop_back();
            continue;
        }
        const TJournalState state = StateOf(found);
        String doubt;
        if (state == TJournalState::Foreign) {
            doubt = std::memcmp(found.Header, kMark, sizeof kMark - 1) == 0
                        ? "it is a journal of another version of this program"
                        : "it is not a journal of this program";
        } else if (state == TJournalState::Pending && !fileGone) {
            if (!identified) {
                if (const int error = IdentityOf(folder.Fd, baseName.c_str(), identity)) {
                    result.Problem = NotPutBack(error, journal.Shown);
                    return result;
                }
                identified = true;
            }
            doubt = PendingDoubt(found, identity);
            // Put back by one who could neither mark it done nor remove it, it would be put back
            // again at the next open, over whatever the file holds by then.
            if (doubt.empty() && !found.Writable && !MayRemove(folder, found.Info)) {
                result.Problem = "A save of it did not finish. Its old contents are kept in \"" + journal.Shown +
                                 "\", which you may neither change nor remove, so only its owner can put them back.";
                return result;
            }
            journal.Needed = doubt.empty();
        }
        if (!doubt.empty()) {
            leave(journal.Shown, doubt);
            journals.pop_back();
            continue;
        }
        if (journal.Needed) needed.push_back(&journal);
    }
    // Only one save of a file is written in place at a time, each after the last one's journal was
    // put back: which of several journals holds the file's last whole contents is not known.
    if (needed.size() > 1) {
        String shown;
        for (const TFoundJournal* journal : needed)
            shown += (shown.empty() ? "\"" : ", \"") + journal->Shown + "\"";
        result.Problem = "A save of it did not finish, and more than one journal holds old contents of it: " + shown +
                         ". None was put back: remove all but the one to put back, or all of them to keep the "
                         "file as it is.";
        return result;
    }
    if (!needed.empty()) {
        TFoundJournal& journal = *needed.front();
        const String doubt = PutBack(folder, baseName, journal, result);
        if (!result.Problem.empty()) return result;
        if (!doubt.empty()) {
            leave(journal.Shown, doubt);
            journal.Kept = true;
        }
    }
    // A journal not needed stays harmless where it cannot be removed; one whose bytes were put
    // back would put them back again over whatever the file holds next.
    for (TFoundJournal& journal : journals) {
        if (journal.Kept) continue;
        if (!DiscardJournal(journal.Found.Fd, journal.Found.Writable, folder, journal.Name) && journal.Needed &&
            result.Problem.empty())
            result.Problem = "A save of it did not finish; its old contents were put back, but \"" + journal.Shown +
                             "\" could not be removed: " + SystemReason(errno) + ".";
    }
    return result;
}

// Whether a name is one that CreateBeside gives a new file: the prefix, a process id, "-" and a
// count.
bool IsNewFileName(const std::string& name, const String& prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::size_t dash = name.find('-', prefix.size());
    auto digits = [&](std::size_t from, std::size_t to) {
        return from < to && std::all_of(name.begin() + std::ptrdiff_t(from), name.begin() + std::ptrdiff_t(to),
                                        [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string::npos && digits(prefix.size(), dash) && digits(dash + 1, name.size());
}

// Removes what killed saves of the file left beside it: new files (".NAME.saving-PID-N") whose
// writer is gone. One that cannot be looked at, whose writer holds it, or that has other names,
// stays.
void RemoveLeftovers(const TFolder& folder, const String& baseName) {
    std::vector<std::string> names;
    if (sys::ListDirectory(folder.Fd, names) != 0) return;
    const String prefix = "." + baseName + ".saving-";
    for (const std::string& name : names) {
        if (!IsNewFileName(name, prefix)) continue;
        const int fd = sys::OpenAt(folder.Fd, name.c_str(), O_RDONLY | kOpenFlags);
        if (fd < 0) continue;
        struct stat info {}, now {};
        if (sys::Lock(fd) == 0 && sys::FStat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
            sys::StatAt(folder.Fd, name.c_str(), &now) == 0 && now.st_ino == info.st_ino && now.st_dev == info.st_dev)
            sys::UnlinkAt(folder.Fd, name.c_str());
        sys::Close(fd);
    }
}

// A new file of our own in the folder, named from `prefix` (its name goes to `name`, what it is to
// `made`) and locked while it is open; -1 with errno set on failure.
int CreateBeside(const TFolder& folder, const String& prefix, mode_t mode, String& name, struct stat& made) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + IntToStr(Integer(getpid())) + "-" + IntToStr(Integer(counter++));
        const int fd = sys::OpenAt(folder.Fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Until it is locked another save may take it for a leftover: one it took is left to it,
        // and another made.
        if (sys::Lock(fd) != 0 && errno == EWOULDBLOCK) {
            sys::Close(fd);
            continue;
        }
        if (sys::FStat(fd, &made) != 0) {
            const int error = errno;
            sys::UnlinkAt(folder.Fd, name.c_str());
            sys::Close(fd);
            errno = error;
            return -1;
        }
        if (made.st_nlink > 0) return fd;
        sys::Close(fd);
    }
    errno = EEXIST;
    return -1;
}

// The names of the extended attributes of the file at `path`, or of `fd` where path is empty: 0,
// or the errno of a failure (ENOTSUP where the file system keeps none).
int AttributeNames(const String& path, int fd, std::vector<String>& names) {
    names.clear();
    String list;
    for (int attempt = 0;; ++attempt) {
        auto listed = [&](char* to, std::size_t size) {
            return path.empty() ? sys::ListAttributesOf(fd, to, size) : sys::ListAttributes(path.c_str(), to, size);
        };
        const ssize_t size = listed(nullptr, 0);
        if (size < 0) return errno;
        if (size == 0) return 0;
        list.assign(std::size_t(size), '\0');
        const ssize_t got = listed(list.data(), list.size());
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

// Gives the new file `fd` the extended attributes of `target` (its access list among them) and
// takes from it those the target lacks (an access list from the folder's default one, which
// would give users the old file kept out): 0, or the errno of an attribute that could not be
// read, set or removed.
int CopyAttributes(const String& target, int fd) {
    std::vector<String> names;
    if (const int error = AttributeNames(target, -1, names)) return error == ENOTSUP ? 0 : error;
    for (const String& name : names) {
        String value;
        ssize_t size = 0;
        for (int attempt = 0;; ++attempt) {
            size = sys::GetAttribute(target.c_str(), name.c_str(), nullptr, 0);
            if (size >= 0) {
                value.assign(std::size_t(size), '\0');
                size = sys::GetAttribute(target.c_str(), name.c_str(), value.data(), value.size());
            }
            if (size >= 0 || errno != ERANGE || attempt == 3) break;
        }
        if (size < 0) {
            if (errno == ENODATA) continue; // removed meanwhile
            return errno;
        }
        if (sys::SetAttribute(fd, name.c_str(), value.data(), std::size_t(size)) != 0) return errno;
    }
    std::vector<String> made;
    if (const int error = AttributeNames(String(), fd, made)) return error;
    for (const String& name : made)
        if (std::find(names.begin(), names.end(), name) == names.end() && sys::RemoveAttribute(fd, name.c_str()) != 0 &&
            errno != ENODATA)
            return errno;
    return 0;
}

// Gives a new journal the access the file gives: read and write for whoever may read and write
// the file (its group, where the journal can be given it, others, its access list), and for
// nobody else; where it cannot be given the file's access list, it is the user's alone.
void GiveJournalAccess(int journal, const struct stat& made, int file, const struct stat& old) {
    const bool grouped = made.st_gid == old.st_gid || sys::Chown(journal, uid_t(-1), old.st_gid) == 0;
    // The file's access list or none, never one from the folder's default list.
    bool listed = false;
    String list;
    ssize_t size = sys::GetAttributeOf(file, kAccessList, nullptr, 0);
    if (size > 0) {
        list.assign(std::size_t(size), '\0');
        size = sys::GetAttributeOf(file, kAccessList, list.data(), list.size());
    }
    if (size > 0)
        listed = sys::SetAttribute(journal, kAccessList, list.data(), std::size_t(size)) == 0;
    else if (size == 0 || errno == ENODATA)
        listed = sys::RemoveAttribute(journal, kAccessList) == 0 || errno == ENODATA || errno == ENOTSUP;
    else
        listed = errno == ENOTSUP;
    mode_t mode = 0600 | (old.st_mode & 0006);
    if (grouped) mode |= old.st_mode & 0060;
    sys::Chmod(journal, listed ? mode : 0600);
}

// The journal of a file being written in place, locked by its writer.
struct TJournal {
    int Fd = -1;
    String Name;  // in the folder
    String Shown; // with the folder's path
    off_t OldSize = 0;
};

[[noreturn]] void RaiseInTheWay(const String& fileName, const TJournal& journal) {
    throw EFCreateError("Cannot create file \"" + fileName + "\". It is being saved by another process, or \"" +
                        journal.Shown + "\" is in the way.");
}

// Takes over, for a save, a journal no longer needed that stays because the user may not remove it
// (another user's, in a folder where only owners remove names): truncated, and locked. -1 where
// the name holds anything the save may not use (a file not to be believed, one the user may not
// change, one gone meanwhile); raises where it may be the journal of a save still at work, or of
// one whose old bytes are yet to go back.
int ReuseJournal(const String& fileName, const TFolder& folder, const TJournal& journal, const struct stat& old,
                 const TIdentity& identity) {
    struct stat seen {};
    if (sys::StatAt(folder.Fd, journal.Name.c_str(), &seen) != 0) {
        if (errno == ENOENT) return -1;
        RaiseCannotCreate(fileName, errno);
    }
    TFound found;
    if (!FindJournal(folder, journal.Name, seen, &old, found)) {
        if (!found.Problem.empty()) RaiseInTheWay(fileName, journal);
        return -1;
    }
    const TJournalState state = StateOf(found);
    if (state == TJournalState::Pending && PendingDoubt(found, identity).empty()) RaiseInTheWay(fileName, journal);
    if (!found.Writable || (state != TJournalState::Finished && state != TJournalState::Unfinished)) return -1;
    if (sys::Truncate(found.Fd, 0) != 0) RaiseCannotCreate(fileName, errno);
    const int fd = found.Fd;
    found.Fd = -1;
    return fd;
}

// Makes, where "NAME.journal" is taken by a file the save may not use, a journal under a name of
// its own beside the file ("NAME.journal-" and letters or digits chosen at random), which the
// next open looks at too: open, or -1 with errno set. Only in a folder the user may read, where
// the next open can find it.
int CreateAlternateJournal(const TFolder& folder, const String& baseName, TJournal& journal) {
    std::vector<std::string> listed;
    if (sys::ListDirectory(folder.Fd, listed) != 0) return -1;
    static std::atomic<unsigned> counter{0};
    static const char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr std::uint64_t kCount = sizeof kLetters - 1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t seed = 0;
        if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != ssize_t(sizeof seed)) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const std::uint64_t parts[] = {std::uint64_t(now.tv_sec), std::uint64_t(now.tv_nsec),
                                           std::uint64_t(getpid()), counter++};
            seed = Checksum(kChecksumStart, reinterpret_cast<const char*>(parts), sizeof parts);
        }
        String suffix;
        for (std::size_t i = 0; i < kAlternateLength; ++i, seed /= kCount)
            suffix += kLetters[seed % kCount];
        journal.Name = JournalName(baseName) + "-" + suffix;
        journal.Shown = folder.Path + journal.Name;
        const int fd =
            sys::OpenAt(folder.Fd, journal.Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes the journal of the file open as `file` (`old`, of that identity): its old bytes, then its
// header, each synced, and its name with its folder. It is "NAME.journal" where that is free or a
// journal no longer needed, else a name of its own. Raises on failure, leaving nothing behind.
TJournal CreateJournal(const String& fileName, const TFolder& folder, const String& baseName, const struct stat& old,
                       const TIdentity& identity, int file) {
    TJournal journal;
    journal.Name = JournalName(baseName);
    journal.Shown = folder.Path + journal.Name;
    journal.Fd = sys::OpenAt(folder.Fd, journal.Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool reused = false;
    if (journal.Fd < 0 && errno == EEXIST) {
        journal.Fd = ReuseJournal(fileName, folder, journal, old, identity);
        reused = journal.Fd >= 0;
        // Taken by what this save may not use, which may stay another user's for good.
        if (!reused) {
            const TJournal taken = journal;
            journal.Fd = CreateAlternateJournal(folder, baseName, journal);
            if (journal.Fd < 0 && errno == EACCES) RaiseInTheWay(fileName, taken);
        }
    }
    if (journal.Fd < 0) RaiseCannotCreate(fileName, errno);
    auto fail = [&](int error) {
        // One the user may not remove (another user's, taken over) is marked done instead.
        if (sys::UnlinkAt(folder.Fd, journal.Name.c_str()) != 0 &&
            WriteAt(journal.Fd, kFinished, sizeof kFinished, kStateAt))
            sys::Sync(journal.Fd);
        sys::Close(journal.Fd);
        RaiseCannotCreate(fileName, error);
    };
    if (!reused) {
        if (sys::Lock(journal.Fd) != 0 && errno == EWOULDBLOCK) fail(EBUSY);
        struct stat made {};
        if (sys::FStat(journal.Fd, &made) != 0) fail(errno);
        // Taken for a leftover and removed before it was locked: the name may be another's by now.
        if (made.st_nlink == 0) {
            sys::Close(journal.Fd);
            RaiseCannotCreate(fileName, EBUSY);
        }
        GiveJournalAccess(journal.Fd, made, file, old);
    }

    std::uint64_t sum = 0;
    if (!CopyBytes(file, 0, journal.Fd, kHeaderSize, -1, journal.OldSize, sum) || sys::Sync(journal.Fd) != 0)
        fail(errno);
    // The whole header, its state too (the journal of an empty file is as long as it), the mark
    // last: a header that stops half-way has none.
    char header[kHeaderSize] = {};
    std::memcpy(header, kMark, sizeof kMark);
    PutNumber(header + kLengthAt, std::uint64_t(journal.OldSize));
    PutNumber(header + kSumAt, sum);
    PutNumber(header + kInodeAt, identity.Inode);
    PutNumber(header + kBornAt, std::uint64_t(identity.BornSeconds));
    PutNumber(header + kBornNanosecondsAt, identity.BornNanoseconds);
    if (!WriteAt(journal.Fd, header + sizeof kMark, sizeof header - sizeof kMark, sizeof kMark) ||
        !WriteAt(journal.Fd, header, sizeof kMark, 0) || sys::Sync(journal.Fd) != 0)
        fail(errno);
    if (const int error = SyncDirectory(folder, journal.Fd)) fail(error);
    return journal;
}

// Opens the file `baseName` for writing where it is still the file of that identity; -1 otherwise.
int OpenSameFile(const TFolder& folder, const String& baseName, const TIdentity& identity) {
    const int fd = sys::OpenAt(folder.Fd, baseName.c_str(), O_WRONLY | kOpenFlags);
    TIdentity now;
    if (fd < 0 || IdentityOf(fd, "", now) == 0) {
        if (fd < 0 || (now.Inode == identity.Inode && now.Device == identity.Device)) return fd;
        errno = EBUSY;
    }
    const int error = errno;
    sys::Close(fd);
    errno = error;
    return -1;
}

// Writes the bytes into the existing file itself, for a file whose owner, group or attributes a
// new file could not take over, or that has other names. Its old bytes go first to the journal;
// a failure while the file is written puts them back from it, and a kill or crash leaves the
// journal to the next open. The save is done once the journal is marked as no longer needed, or
// else removed; a journal that stays after that is only a leftover.
void WriteInPlace(const String& fileName, const TFolder& folder, const String& baseName, const struct stat& old,
                  const String& bytes) {
    const int fd = sys::OpenAt(folder.Fd, baseName.c_str(), O_RDWR | kOpenFlags);
    if (fd < 0) RaiseCannotCreate(fileName, errno);
    TJournal journal;
    try {
        TIdentity identity;
        int error = IdentityOf(fd, "", identity);
        // The file looked at, not another put in its place since.
        if (error == 0 && (!identity.Regular || identity.Inode != old.st_ino || identity.Device != old.st_dev))
            error = EBUSY;
        if (error != 0) RaiseCannotCreate(fileName, error);
        journal = CreateJournal(fileName, folder, baseName, old, identity, fd);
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
        // descriptor of the same file.
        if (sys::Close(fd) != 0) {
            error = errno;
            written = OpenSameFile(folder, baseName, TIdentity{old.st_dev, old.st_ino});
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
        const bool discarded = back && DiscardJournal(journal.Fd, true, folder, journal.Name);
        sys::Close(journal.Fd);
        if (!discarded) RaiseCannotCreate(fileName, error, journal.Shown);
        RaiseCannotCreate(fileName, error);
    }
    const bool done = DiscardJournal(journal.Fd, true, folder, journal.Name);
    error = errno;
    sys::Close(journal.Fd);
    // The file holds the new bytes; whether the journal would put the old ones back is not known,
    // so the save is not done, and the next open makes the file one or the other.
    if (!done) RaiseCannotCreate(fileName, error, journal.Shown);
}

} // namespace

TSaveRecovery RecoverInterruptedSave(const String& fileName) {
    String target;
    if (const int error = ResolveLinks(fileName, target))
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemReason(error));
    String directory, baseName;
    SplitPath(target, directory, baseName);
    const TFolder folder(directory);
    if (folder.Fd < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemReason(folder.Error));
    const TRecovery recovery = RecoverJournal(folder, baseName);
    if (!recovery.Problem.empty())
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + recovery.Problem);
    return {recovery.Restored, recovery.LeftAlone, recovery.Reason};
}

void WriteFileSafely(const String& fileName, const String& bytes) {
    String target;
    if (const int error = ResolveLinks(fileName, target)) RaiseCannotCreate(fileName, error);
    String directory, baseName;
    SplitPath(target, directory, baseName);
    const TFolder folder(directory);
    if (folder.Fd < 0) RaiseCannotCreate(fileName, folder.Error);

    // A save that did not finish is undone first: its journal holds what the file is. A file of
    // its name not to be believed stays, and is no reason not to save.
    const TRecovery recovery = RecoverJournal(folder, baseName);
    if (!recovery.Problem.empty())
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + recovery.Problem);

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
    if (const int error = replacing ? WriteProtected(folder, baseName, old) : 0) RaiseCannotCreate(fileName, error);
    RemoveLeftovers(folder, baseName);

    // A file of several names stays one file: a new one would take only this name.
    if (replacing && old.st_nlink > 1) return WriteInPlace(fileName, folder, baseName, old, bytes);

    // A name of our own beside the target. A new file gets the usual permissions (the umask
    // applies); a replacement is the user's alone until it has those of the file it replaces.
    String temporary;
    struct stat made {};
    const int fd = CreateBeside(folder, "." + baseName + ".saving-", replacing ? 0600 : 0666, temporary, made);
    if (fd < 0) RaiseCannotCreate(fileName, errno);

    auto drop = [&] {
        sys::UnlinkAt(folder.Fd, temporary.c_str());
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
            return WriteInPlace(fileName, folder, baseName, old, bytes);
        }
        if (CopyAttributes(target, fd) != 0) {
            drop();
            return WriteInPlace(fileName, folder, baseName, old, bytes);
        }
        // After the access list, whose mask the mode's group bits are.
        if (sys::Chmod(fd, old.st_mode & 07777) != 0) fail(errno);
    }
    if (!WriteAt(fd, bytes.data(), bytes.size(), 0)) fail(errno);
    if (sys::Sync(fd) != 0) fail(errno);
    if (sys::RenameAt(folder.Fd, temporary.c_str(), baseName.c_str()) != 0) fail(errno);
    // The rename lasts once the folder is synced. Until then a crash may bring the old file
    // back, so the save is not done: the file holds the new bytes, but the data are not saved.
    const int synced = SyncDirectory(folder, fd);
    // The bytes were synced: a close can lose none of them any more.
    sys::Close(fd);
    if (synced != 0) RaiseCannotCreate(fileName, synced);
}
