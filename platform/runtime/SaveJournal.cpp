// The journal of a save written in place, in the user's own state folder.
//
// The state folder is opened once per save or open, without following a link, and used only where
// it is a folder of the user's own with the mode 0700 and no access list: nobody else can then make,
// read, change or lock a name in it. Every journal is reached through that descriptor. A folder that
// is another's, or open to others (by its mode or an access list), is no longer the user's alone; one
// of the user's alone with another mode (0500, which lets no name be made in it) is not used either,
// and an open that finds a put-back due there says which.
//
// A file has one journal, named after its inode number and its birth time ("journal-INODE-
// SECONDS.NANOSECONDS", nine digits of nanoseconds), or, on a file system that keeps no birth time,
// its inode number and device ("journal-INODE-devMAJOR.MINOR"), so that any name of the file finds
// it. Where that name is taken by anything but a journal of the user's own, or by a journal of
// another file, the journal takes a further name ("-devMAJOR.MINOR" added, then a number); an
// entry that is not a regular file of the user's of one name is never opened, and an open looks
// at all the names. A journal records the device and the file's path too; one whose device is not
// the file's is the file's only where that path, opened now, leads to the file (a disk mounted
// again under another number): a copy of the file elsewhere (a snapshot, a cloned disk, of the
// same inode number and birth time) is never written from it, and it is kept.
//
// A save that replaces the file notes its new file's folder and name in a note of its own ("new-"
// and a number), held locked while it runs and locked before it has that name; a note that can be
// locked is one of a save that was killed, and the next save removes the new file it names, where
// that is still the user's.
//
// A journal: a header of 80 bytes (the mark "KOVSAVE3", the device, the inode number, the birth
// time's seconds and nanoseconds, whether it is known, the lengths of the path, the old bytes and
// the new bytes, and a checksum of everything else but the last mark), the file's path, its old
// bytes, its new bytes, and the mark "COMPLETE", all numbers 64-bit little-endian. The mark is
// written after everything else is synced, and the journal and its folder are synced before the
// file's first byte is written: a journal without it was never needed. The journal is dropped
// once the file is synced. Its header and mark are read first, and the rest only where the
// lengths add up to its size (otherwise it is damaged and set aside unread) and the header names
// the file (a journal of another file, however long, is never read past its header and path).
//
// Locks: the user's own saves and put-backs of a file exclude each other by a lock (flock) on its
// journal, which only the user can open. Between users every write of the file (a save, the
// put-back at an open or in a save, a failed save's put-back) and the reading of its old bytes
// hold the savers' exclusion on the descriptor the file is read and written through (LockFile):
// the write lock of its open file description (F_OFD_SETLK), or, where read locks stand in its
// way, a read lock of it and flock(LOCK_EX). Any two holders exclude each other; a reader, who may
// take either kind of lock, stops only one kind. Where neither can be had before the one deadline
// of the save or open (kLockWaitMs from its start), a save is refused and a put-back left to a
// later open. Once the exclusion is held, and again after its sync, a save checks that its name
// still leads to the file it writes, and after its sync that the file holds its bytes whole.
//
// What the next open or save of the file does with a journal whose writer is gone, by what the
// file holds: the new bytes (the save finished) or the old bytes (it never began): the journal
// goes. A length between the old and new lengths with every 512-byte block holding, at its place,
// the old bytes (zeros beyond the old length) or the new bytes, which is all that a kill, a power
// loss or a killed put-back leaves: the old bytes go back, then the journal. Where they cannot go
// back now (the user may not write the file, another program holds it, the state folder is no
// longer the user's alone, a write fails), the open goes on with the file as it is and says why;
// the journal stays for a later open. Anything else was written since (another program, another
// user, a later save): nothing is written, and the journal is set aside under a name of its own,
// where nothing reads it again, with the file's bytes before and after its save written beside it
// as data files of their own, and named in a message, as is a complete journal whose checksum
// fails.
#include "platform/runtime/SaveJournal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/FileFaults.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/Strings.h"

namespace savejournal {

namespace {

namespace sys = filecalls;

String SystemReason(int error) {
    char buffer[256];
    return String(strerror_r(error, buffer, sizeof buffer));
}

// The flags with which a file is opened: never through a link, never waiting.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A descriptor closed at the end of its scope.
class TFd {
public:
    explicit TFd(int fd = -1) : Fd(fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    void Reset(int fd = -1) {
        if (Fd >= 0) sys::Close(Fd);
        Fd = fd;
    }
    int Fd;
};

// Reads the whole file from its start; false with errno set on failure.
bool ReadAll(int fd, String& bytes) {
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = sys::Read(fd, buffer, sizeof buffer, off_t(bytes.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        bytes.append(buffer, std::size_t(n));
    }
}

std::uint64_t Checksum(std::uint64_t sum, const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        sum ^= static_cast<unsigned char>(data[i]);
        sum *= 0x100000001b3ULL;
    }
    return sum;
}
constexpr std::uint64_t kChecksumStart = 0xcbf29ce484222325ULL;

void PutNumber(String& to, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i)
        to[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetNumber(const String& from, std::size_t at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(from[at + std::size_t(i)]);
    return value;
}

// ---- The state folder ---------------------------------------------------------------------------

// A file's permission bits as the user writes them: "0755".
String ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return String(text);
}

constexpr const char* kAccessList = "system.posix_acl_access";
constexpr const char* kDefaultList = "system.posix_acl_default";

class TState {
public:
    TState() = default;
    ~TState() {
        if (Fd >= 0) sys::Close(Fd);
    }
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;

    // Opens the folder (making it and the folders above it, 0700, where `make`) and checks it on
    // its descriptor; false with Why set where it may not be used.
    bool Open(bool make) {
        Path = StateFolder();
        const String path = Path.substr(0, Path.size() - 1);
        bool made = false;
        if (make) {
            for (std::size_t slash = path.find('/', 1); slash != String::npos;
                 slash = path.find('/', slash + 1))
                sys::MakeDir(path.substr(0, slash).c_str(), 0700);
            made = sys::MakeDir(path.c_str(), 0700) == 0;
        }
        Fd = sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Fd < 0) {
            Why = SystemReason(errno);
            return false;
        }
        struct stat info {};
        if (sys::FStat(Fd, &info) != 0) {
            Why = SystemReason(errno);
            return false;
        }
        // The umask may have taken bits a folder of the user's own needs, and the folder above may
        // have given it an access list of its default one.
        if (made && info.st_uid == geteuid()) {
            if ((info.st_mode & 07777) != 0700 && sys::Chmod(Fd, 0700) == 0)
                info.st_mode = (info.st_mode & ~mode_t(07777)) | 0700;
            for (const char* list : {kAccessList, kDefaultList})
                sys::RemoveAttribute(Fd, list);
        }
        // Another's, or open to others: not the user's alone.
        if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
            Why = "it is not a folder of your own that only you may open";
            Left = TPutBackLeft::StateFolder;
            return false;
        }
        for (const char* list : {kAccessList, kDefaultList}) {
            if (sys::GetAttributeOf(Fd, list, nullptr, 0) >= 0) {
                Why = "it has an access list that lets others open it";
                Left = TPutBackLeft::StateFolder;
                return false;
            }
            if (errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP) {
                Why = SystemReason(errno);
                return false;
            }
        }
        // The user's alone, with a mode of the user's choosing: one that lets no name be made in
        // it (0500), or one with other bits than 0700 (a special bit, no read bit).
        const mode_t mode = info.st_mode & 07777;
        if ((mode & 0300) != 0300) {
            Why = "its mode is " + ModeText(mode) + ", which does not let you write in it (it must be 0700)";
            Left = TPutBackLeft::StateFolderNotWritable;
            return false;
        }
        if (mode != 0700) {
            Why = "its mode is " + ModeText(mode) + ", not 0700";
            Left = TPutBackLeft::StateFolderMode;
            return false;
        }
        return true;
    }

    // Makes the names in the folder last: 0 or the errno.
    int Sync() const { return sys::Sync(Fd) == 0 ? 0 : errno; }

    String Path; // with its trailing '/'
    int Fd = -1;
    String Why; // why it may not be used
    // Why, for a put-back that is due: what is wrong with the folder, or, where it could not be
    // looked at, Failed (Why holds the system's reason).
    TPutBackLeft Left = TPutBackLeft::Failed;
};

[[noreturn]] void RaiseCannotKeep(const String& fileName, const String& state, const String& why) {
    throw EFCreateError("Cannot create file \"" + fileName + "\". Its journal cannot be kept in \"" + state +
                        "\": " + why + ".");
}

[[noreturn]] void RaiseCannotCreate(const String& fileName, int error) {
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + SystemReason(error));
}

[[noreturn]] void RaiseBusy(const String& fileName) {
    throw EFCreateError("Cannot create file \"" + fileName +
                        "\". It is being saved or locked by another program.");
}

// ---- The file and its journal's names ---------------------------------------------------------

// What finds a file's journal: its device, inode number and birth time.
struct TKey {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t BornSeconds = 0;
    std::uint32_t BornNanoseconds = 0;
    bool Born = false; // the file system keeps a birth time
    bool Regular = false;
};

int KeyOf(int fd, TKey& key) {
    struct statx info {};
    if (sys::StatX(fd, "", STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0) return errno;
    key.Device = makedev(info.stx_dev_major, info.stx_dev_minor);
    key.Inode = info.stx_ino;
    key.Regular = S_ISREG(info.stx_mode);
    key.Born = (info.stx_mask & STATX_BTIME) != 0;
    if (key.Born) {
        key.BornSeconds = info.stx_btime.tv_sec;
        key.BornNanoseconds = info.stx_btime.tv_nsec;
    }
    return 0;
}

String DeviceText(std::uint64_t device) {
    return "dev" + IntToStr(Int64(major(device))) + "." + IntToStr(Int64(minor(device)));
}

// The names the file's journal may have: by its identity, then, where that name is taken (a
// journal of another device, or anything but a journal of the user's), with its device added, then
// with a number after that (for a file system without birth times the first names the device
// already).
constexpr int kFurtherNames = 6;
std::vector<String> JournalNames(const TKey& key) {
    String name = "journal-" + IntToStr(Int64(key.Inode)) + "-";
    std::vector<String> names;
    if (key.Born) {
        char nanoseconds[16];
        std::snprintf(nanoseconds, sizeof nanoseconds, "%09u", unsigned(key.BornNanoseconds));
        name += IntToStr(key.BornSeconds) + "." + nanoseconds;
        names.push_back(name);
        name += "-";
    }
    name += DeviceText(key.Device);
    names.push_back(name);
    for (int n = 2; n < 2 + kFurtherNames; ++n)
        names.push_back(name + "-" + IntToStr(n));
    return names;
}

// Whether the state folder's entry `name` may be a journal: 1 for a regular file of the user's of
// one name, 0 where there is none, -1 for anything else (a folder, a pipe, a link, a file of
// another's or of other names), which is never opened, or where it cannot be looked at (errno).
int JournalEntry(const TState& state, const String& name) {
    struct stat seen {};
    if (sys::StatAt(state.Fd, name.c_str(), &seen) != 0) return errno == ENOENT ? 0 : -1;
    if (S_ISREG(seen.st_mode) && seen.st_uid == geteuid() && seen.st_nlink == 1) return 1;
    errno = EEXIST;
    return -1;
}

// ---- The journal ------------------------------------------------------------------------------

constexpr std::size_t kHeaderSize = 80;
constexpr char kMark[8] = {'K', 'O', 'V', 'S', 'A', 'V', 'E', '3'};
constexpr char kComplete[8] = {'C', 'O', 'M', 'P', 'L', 'E', 'T', 'E'};
constexpr std::size_t kDeviceAt = 8, kInodeAt = 16, kBornAt = 24, kBornNanosecondsAt = 32, kBornKnownAt = 40,
                      kPathLengthAt = 48, kOldLengthAt = 56, kNewLengthAt = 64, kSumAt = 72;
constexpr std::size_t kBlock = 512;
// How much of a journal is read at a time to check it.
constexpr std::uint64_t kJournalPiece = 1 << 20;
// The longest path a journal records: a longer one is no path, and the journal is damaged.
constexpr std::uint64_t kMostPath = 1 << 16;

std::uint64_t JournalSum(const String& journal, std::size_t end) {
    const std::uint64_t sum = Checksum(kChecksumStart, journal.data(), kSumAt);
    return Checksum(sum, journal.data() + kHeaderSize, end - kHeaderSize);
}

// The journal's text, less its completion mark.
String JournalBody(const TKey& key, const String& path, const String& old, const String& bytes) {
    String journal(kHeaderSize, '\0');
    std::memcpy(journal.data(), kMark, sizeof kMark);
    PutNumber(journal, kDeviceAt, key.Device);
    PutNumber(journal, kInodeAt, key.Inode);
    PutNumber(journal, kBornAt, std::uint64_t(key.BornSeconds));
    PutNumber(journal, kBornNanosecondsAt, key.BornNanoseconds);
    PutNumber(journal, kBornKnownAt, key.Born ? 1 : 0);
    PutNumber(journal, kPathLengthAt, path.size());
    PutNumber(journal, kOldLengthAt, old.size());
    PutNumber(journal, kNewLengthAt, bytes.size());
    journal += path + old + bytes;
    PutNumber(journal, kSumAt, JournalSum(journal, journal.size()));
    return journal;
}

struct TRecord {
    bool Complete = false;
    bool Damaged = false;
    bool Unread = false;  // damaged so that its contents were not read
    bool Another = false; // of another file, by its header: nothing more of it was read
    TKey Key;
    String Path, Old, New;
};

// Reads `into.size()` bytes of the file open as `fd` at `at`: 0 or the errno (EIO where the file
// was cut meanwhile).
int ReadJournalAt(int fd, String& into, std::uint64_t at) {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t n = sys::Read(fd, into.data() + done, into.size() - done, off_t(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO; // cut meanwhile
        done += std::size_t(n);
    }
    return 0;
}

// Whether the journal's record is of the file of `key`: its inode number and birth time (or, where
// the file system keeps no birth time, its device).
bool OfTheFile(const TKey& recorded, const TKey& key) {
    return recorded.Inode == key.Inode && recorded.Born == key.Born &&
           (key.Born
                ? recorded.BornSeconds == key.BornSeconds && recorded.BornNanoseconds == key.BornNanoseconds
                : recorded.Device == key.Device);
}

// Whether the journal's file is the file of `key` here: recorded on its device, or, for a journal
// recorded on another (a disk mounted again under another number), where the path it recorded,
// opened now, leads to that very file. A copy of the file elsewhere (a snapshot, a cloned disk)
// with its inode number and birth time is never its journal's file.
bool RecordedHere(const TRecord& record, const TKey& key) {
    if (record.Key.Device == key.Device) return true;
    if (record.Path.empty() || record.Path[0] != '/') return false;
    TFd at(sys::Open(record.Path.c_str(), O_PATH | O_CLOEXEC));
    TKey there;
    return at.Fd >= 0 && KeyOf(at.Fd, there) == 0 && there.Device == key.Device && there.Inode == key.Inode &&
           OfTheFile(record.Key, there);
}

// Reads the journal open as `fd`, for the file of `key`: its header and its last bytes first, then
// nothing more where it was never completed (no completion mark), where the lengths in its header
// do not add up to its size (damaged), or where its header names another file (Another), or,
// recorded on another device, its path (read first, a few bytes) does not lead to the file; only
// then is the rest checked, a piece at a time, and read where its checksum holds (else it is
// damaged). A journal of another file, however long, is thus never read past its path, and one
// that is not believed never held whole. 0 or the errno.
int LoadJournal(int fd, const TKey& key, TRecord& record) {
    record = TRecord();
    struct stat info {};
    if (sys::FStat(fd, &info) != 0) return errno;
    const std::uint64_t size = std::uint64_t(info.st_size);
    if (size < kHeaderSize + sizeof kComplete) return 0;
    String header(kHeaderSize, '\0'), mark(sizeof kComplete, '\0');
    if (const int error = ReadJournalAt(fd, header, 0)) return error;
    if (const int error = ReadJournalAt(fd, mark, size - sizeof kComplete)) return error;
    record.Complete = std::memcmp(mark.data(), kComplete, sizeof kComplete) == 0;
    if (!record.Complete) return 0;
    const std::uint64_t end = size - sizeof kComplete;
    const std::uint64_t path = GetNumber(header, kPathLengthAt), old = GetNumber(header, kOldLengthAt),
                        bytes = GetNumber(header, kNewLengthAt);
    if (std::memcmp(header.data(), kMark, sizeof kMark) != 0 || path > end || old > end || bytes > end ||
        kHeaderSize + path + old + bytes != end || path > kMostPath) {
        record.Damaged = record.Unread = true;
        return 0;
    }
    record.Key.Device = GetNumber(header, kDeviceAt);
    record.Key.Inode = GetNumber(header, kInodeAt);
    record.Key.BornSeconds = std::int64_t(GetNumber(header, kBornAt));
    record.Key.BornNanoseconds = std::uint32_t(GetNumber(header, kBornNanosecondsAt));
    record.Key.Born = GetNumber(header, kBornKnownAt) != 0;
    // Whose it is, by its header, and, recorded on another device, by where its path leads.
    if (!OfTheFile(record.Key, key)) {
        record.Another = true;
        return 0;
    }
    record.Path.assign(std::size_t(path), '\0');
    if (const int error = ReadJournalAt(fd, record.Path, kHeaderSize)) return error;
    if (!RecordedHere(record, key)) {
        record.Another = true;
        return 0;
    }
    // The checksum is taken a piece at a time, so that a damaged journal, however long, is never
    // held whole; only one whose checksum holds is read.
    std::uint64_t sum = Checksum(kChecksumStart, header.data(), kSumAt);
    sum = Checksum(sum, record.Path.data(), record.Path.size());
    String piece;
    for (std::uint64_t at = kHeaderSize + path; at < end;) {
        piece.resize(std::size_t(std::min<std::uint64_t>(end - at, kJournalPiece)));
        if (const int error = ReadJournalAt(fd, piece, at)) return error;
        sum = Checksum(sum, piece.data(), piece.size());
        at += piece.size();
    }
    if (GetNumber(header, kSumAt) != sum) {
        record.Damaged = record.Unread = true;
        return 0;
    }
    record.Old.assign(std::size_t(old), '\0');
    record.New.assign(std::size_t(bytes), '\0');
    if (const int error = ReadJournalAt(fd, record.Old, kHeaderSize + path)) return error;
    return ReadJournalAt(fd, record.New, kHeaderSize + path + old);
}

// Whether the file holds what a killed save or put-back leaves: a length between the old and the
// new ones, and every 512-byte block, at its place, the old bytes or the new bytes. Beyond the
// old length the old bytes are zeros (room reserved for the new ones) or the new bytes a killed
// put-back did not cut off; beyond the new length the new bytes are what was there before them.
bool LeftByAKill(const String& file, const String& old, const String& bytes) {
    const std::size_t size = file.size();
    if (size < std::min(old.size(), bytes.size()) || size > std::max(old.size(), bytes.size())) return false;
    auto oldAt = [&](std::size_t i) {
        if (i < old.size()) return file[i] == old[i];
        return file[i] == '\0' || (i < bytes.size() && file[i] == bytes[i]);
    };
    auto newAt = [&](std::size_t i) {
        if (i < bytes.size()) return file[i] == bytes[i];
        return file[i] == (i < old.size() ? old[i] : '\0');
    };
    for (std::size_t at = 0; at < size; at += kBlock) {
        const std::size_t end = std::min(at + kBlock, size);
        bool isOld = true, isNew = true;
        for (std::size_t i = at; (isOld || isNew) && i < end; ++i) {
            isOld = isOld && oldAt(i);
            isNew = isNew && newAt(i);
        }
        if (!isOld && !isNew) return false;
    }
    return true;
}

// Opens and locks the journal `name` (making it, empty, where `make`): a regular file of the user's
// of one name (else EEXIST). Waits for another save of the user's (its lock) until `deadline`
// where `wait`. -1 with errno set.
int OpenJournal(const TState& state, const String& name, bool make, bool wait, Int64 deadline = 0) {
    for (;;) {
        TFd fd(sys::OpenAt(state.Fd, name.c_str(), O_RDWR | kOpenFlags | (make ? O_CREAT : 0), 0600));
        if (fd.Fd < 0) return -1;
        struct stat info {};
        if (sys::FStat(fd.Fd, &info) != 0) return -1;
        if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || info.st_nlink > 1) {
            errno = EEXIST;
            return -1;
        }
        if (sys::Lock(fd.Fd) != 0) {
            if (errno != EWOULDBLOCK || !wait || ClockMonotonicMicros() >= deadline) return -1;
            fd.Reset();
            Sleep(50);
            continue;
        }
        if (sys::FStat(fd.Fd, &info) != 0) return -1;
        // Dropped by the save that held it meanwhile.
        if (info.st_nlink == 0) {
            if (!make) {
                errno = ENOENT;
                return -1;
            }
            continue;
        }
        const int open = fd.Fd;
        fd.Fd = -1;
        return open;
    }
}

} // namespace

Int64 LockDeadline() { return ClockMonotonicMicros() + Int64(kLockWaitMs) * 1000; }

TFileIdentity IdentityOf(int fd) {
    TKey key;
    if (KeyOf(fd, key) != 0) return TFileIdentity();
    TFileIdentity identity{key.Device, key.Inode, key.Born ? key.BornSeconds : 0,
                           key.Born ? key.BornNanoseconds : 0u, key.Born};
    // Only a descriptor that opens the file tells its generation.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_PATH) == 0)
        identity.Generated = sys::Generation(fd, &identity.Generation) == 0;
    if (!identity.Generated) identity.Generation = 0;
    return identity;
}

bool LockFile(int fd, Int64 deadline) {
    auto contended = [](int error) { return error == EAGAIN || error == EACCES || error == EWOULDBLOCK; };
    for (;;) {
        const int write = sys::LockRange(fd, F_WRLCK) == 0 ? 0 : errno;
        if (write == 0) return true;
        // Another's write lock (a save under way) stops the second kind too; a flock is tried
        // only over a read lock of ours, and never held while waiting.
        const int read = sys::LockRange(fd, F_RDLCK) == 0 ? 0 : errno;
        if (!contended(read)) {
            const int exclusive = sys::Lock(fd) == 0 ? 0 : errno;
            if (exclusive == 0) return true;
            // Neither kind is kept here (a file system without locks, a descriptor that may not
            // take the first): nothing can exclude, and nothing waits.
            if (!contended(exclusive) && !contended(write)) return true;
            if (read == 0) sys::LockRange(fd, F_UNLCK);
        }
        if (ClockMonotonicMicros() >= deadline) return false;
        Sleep(50);
    }
}

void RaiseMoved(const String& fileName) {
    throw EFCreateError("Cannot create file \"" + fileName +
                        "\". The file was replaced or moved while it was being saved.");
}

void RaiseWrittenMeanwhile(const String& fileName) {
    throw EFCreateError("Cannot create file \"" + fileName +
                        "\". It was written by another program while it was being saved.");
}

bool Holds(int fd, const String& bytes) {
    String held;
    return ReadAll(fd, held) && held == bytes;
}

bool NameLeadsTo(int folder, const String& name, int fd) {
    struct stat at {
    }, self{};
    return sys::StatAt(folder, name.c_str(), &at) == 0 && sys::FStat(fd, &self) == 0 &&
           at.st_dev == self.st_dev && at.st_ino == self.st_ino && self.st_nlink > 0;
}

namespace {

// What settling a journal came to.
struct TSettled {
    bool Restored = false;                  // the old bytes went back
    bool Left = false;                      // another file's journal: it stays where it is
    TJournalAside Aside;                    // where a journal that no longer fits the file went
    TPutBackLeft Torn = TPutBackLeft::None; // the old bytes were due to go back and did not
    String Kept;                            // then: the journal that keeps them
    String Why;                             // why they could not be written
    String Problem;                         // why the journal or the file could not be read
};

// Writes `bytes` to the new file `name` of the state folder, synced: false where it could not be
// (it is then removed).
bool WriteStateFile(const TState& state, const String& name, const String& bytes) {
    TFd fd(sys::OpenAt(state.Fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600));
    if (fd.Fd >= 0 && WriteAt(fd.Fd, bytes.data(), bytes.size(), 0) && sys::Sync(fd.Fd) == 0) return true;
    if (fd.Fd >= 0) sys::UnlinkAt(state.Fd, name.c_str());
    return false;
}

// Sets the journal aside under a name of its own in the state folder, where nothing reads it
// again, and writes what it holds of the file before and after its save (where it could be read)
// beside it as data files of their own.
TJournalAside SetAside(const TState& state, const String& name, const TRecord& record) {
    TJournalAside aside;
    aside.Damaged = record.Damaged;
    aside.Journal = state.Path + name;
    for (int n = 1; n < 1000; ++n) {
        const String to = name + ".set-aside-" + IntToStr(n);
        const String before = to + ".before.dat", after = to + ".after.dat";
        bool taken = false;
        for (const String& each : {to, before, after}) {
            struct stat info {};
            if (sys::StatAt(state.Fd, each.c_str(), &info) == 0)
                taken = true;
            else if (errno != ENOENT)
                return aside;
        }
        if (taken) continue;
        if (sys::RenameAt(state.Fd, name.c_str(), to.c_str()) != 0) return aside;
        aside.Journal = state.Path + to;
        if (!record.Unread) {
            if (WriteStateFile(state, before, record.Old)) aside.Before = state.Path + before;
            if (WriteStateFile(state, after, record.New)) aside.After = state.Path + after;
        }
        state.Sync();
        return aside;
    }
    return aside;
}

// Settles the journal `name` (open and locked as `journal`) of the file open as `file`, of `key`,
// by what it holds and what the file holds. `writable`: the file was opened for writing;
// `locked`: the file's lock is held, without which nothing is written or dropped, and a put-back
// that is due is only reported.
TSettled Settle(const TState& state, const String& name, int journal, int file, const TKey& key,
                bool writable, bool locked) {
    TSettled settled;
    TRecord record;
    if (const int error = LoadJournal(journal, key, record)) {
        settled.Problem = "A save of it may not have finished, and its journal \"" + state.Path + name +
                          "\" cannot be read: " + SystemReason(error) + ".";
        return settled;
    }
    // Never completed, and its writer gone: the file was not touched.
    if (!record.Complete) {
        sys::UnlinkAt(state.Fd, name.c_str());
        return settled;
    }
    if (record.Damaged) {
        settled.Aside = SetAside(state, name, record);
        return settled;
    }
    if (record.Another) {
        settled.Left = true;
        return settled;
    }
    String bytes;
    if (!ReadAll(file, bytes)) {
        settled.Problem =
            "A save of it did not finish, and the file cannot be read: " + SystemReason(errno) + ".";
        return settled;
    }
    const bool killed = LeftByAKill(bytes, record.Old, record.New);
    if (!locked) {
        if (killed && bytes != record.New && bytes != record.Old) {
            settled.Torn = TPutBackLeft::Held;
            settled.Kept = state.Path + name;
        }
        return settled;
    }
    if (bytes == record.New || bytes == record.Old) {
        sys::UnlinkAt(state.Fd, name.c_str());
        return settled;
    }
    if (!killed) {
        settled.Aside = SetAside(state, name, record);
        return settled;
    }
    settled.Kept = state.Path + name;
    if (!writable) {
        settled.Torn = TPutBackLeft::NotWritable;
        return settled;
    }
    if (!(WriteAt(file, record.Old.data(), record.Old.size(), 0) &&
          sys::Truncate(file, off_t(record.Old.size())) == 0 && sys::Sync(file) == 0)) {
        settled.Torn = TPutBackLeft::Failed;
        settled.Why = SystemReason(errno);
        return settled;
    }
    settled.Restored = true;
    sys::UnlinkAt(state.Fd, name.c_str());
    return settled;
}

// Whether the journal `name` of a state folder that may not be believed is one whose old bytes are
// due to go back into the file open as `file`; nothing is written, and the journal is only read.
bool PutBackDue(const TState& state, const String& name, int file, const TKey& key) {
    TFd journal(sys::OpenAt(state.Fd, name.c_str(), O_RDONLY | kOpenFlags));
    struct stat info {};
    TRecord record;
    String bytes;
    return journal.Fd >= 0 && sys::FStat(journal.Fd, &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == geteuid() && LoadJournal(journal.Fd, key, record) == 0 && record.Complete &&
           !record.Damaged && !record.Another && ReadAll(file, bytes) && bytes != record.Old &&
           bytes != record.New && LeftByAKill(bytes, record.Old, record.New);
}

// Reads the identity of the file open as `fd`, which must be a regular file.
int OpenedKey(int fd, TKey& key) {
    if (const int error = KeyOf(fd, key)) return error;
    return key.Regular ? 0 : EINVAL;
}

// The absolute path of a descriptor's file or folder, as the system names it.
String PathOf(int fd) {
    String path(4096, '\0');
    const String link = "/proc/self/fd/" + IntToStr(fd);
    const ssize_t length = sys::ReadLink(link.c_str(), path.data(), path.size());
    if (length <= 0 || std::size_t(length) >= path.size()) return String();
    path.resize(std::size_t(length));
    return path;
}

} // namespace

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
        done += std::size_t(n);
    }
    return true;
}

String StateFolder() {
    const char* stateHome = getenv("XDG_STATE_HOME");
    // Only an absolute directory counts; a relative one is to be ignored, and so is a relative
    // HOME (the user's home folder in the password database stands in for it): the state folder
    // never depends on the working folder.
    if (stateHome != nullptr && stateHome[0] == '/')
        return ExcludeTrailingPathDelimiter(stateHome) + "/kov571/";
    String home = GetHomeDir();
    if (home.empty() || home[0] != '/') {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        home = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
                       found->pw_dir != nullptr && found->pw_dir[0] == '/'
                   ? String(found->pw_dir)
                   : String("/tmp");
    }
    return ExcludeTrailingPathDelimiter(home) + "/.local/state/kov571/";
}

TSaveRecovery Recover(const String& fileName, int fd, bool writable, Int64 deadline, std::size_t most) {
    TSaveRecovery result;
    TKey key;
    if (const int error = OpenedKey(fd, key))
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemReason(error));
    result.File.Identity = IdentityOf(fd);
    TState state;
    const bool usable = state.Open(false);
    int locked = -1;
    for (const String& name : state.Fd >= 0 ? JournalNames(key) : std::vector<String>()) {
        if (JournalEntry(state, name) <= 0) continue;
        if (!usable) {
            // Others may have put anything there: nothing in it is written or believed, but a
            // journal of a save of the user's that left the file torn is reported.
            if (result.Torn == TPutBackLeft::None && PutBackDue(state, name, fd, key)) {
                result.Torn = state.Left;
                result.Kept = state.Path + name;
                result.Why = state.Path;
                if (state.Left == TPutBackLeft::Failed)
                    result.Why = "your state folder \"" + state.Path + "\" cannot be looked at: " + state.Why;
            }
            continue;
        }
        // The file's lock before the journal's, as a save takes them. Another's save holding it,
        // or another program holding both kinds of lock: the journal is only judged, and a
        // put-back left to a later open.
        if (locked < 0) locked = LockFile(fd, deadline) ? 1 : 0;
        if (locked == 0 && !result.Held) {
            result.Held = true;
            result.HeldJournal = state.Path + name;
        }
        // A save of the user's still at work on it holds it.
        TFd journal(OpenJournal(state, name, false, false));
        if (journal.Fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
            // A journal that cannot be written (a state folder on a file system mounted read-only
            // after an error) is judged as it is: nothing is put back, but a torn file is told.
            const int error = errno;
            if (result.Torn == TPutBackLeft::None && PutBackDue(state, name, fd, key)) {
                result.Torn = TPutBackLeft::Failed;
                result.Kept = state.Path + name;
                result.Why =
                    "its journal \"" + state.Path + name + "\" cannot be written: " + SystemReason(error);
            }
            continue;
        }
        if (journal.Fd < 0) continue;
        const TSettled settled = Settle(state, name, journal.Fd, fd, key, writable, locked == 1);
        if (!settled.Problem.empty())
            throw EFOpenError("Cannot open file \"" + fileName + "\". " + settled.Problem);
        result.Restored = result.Restored || settled.Restored;
        if (settled.Torn != TPutBackLeft::None && result.Torn == TPutBackLeft::None) {
            result.Torn = settled.Torn;
            result.Kept = settled.Kept;
            result.Why = settled.Why;
        }
        if (!settled.Aside.Journal.empty() && result.Aside.Journal.empty()) {
            result.Aside = settled.Aside;
            result.LeftAlone = settled.Aside.Journal;
            result.Reason = settled.Aside.Damaged ? "it is damaged" : "the file was written since";
        }
    }
    // The file judged, read before its lock is let go.
    if (most > 0) {
        String bytes(most, '\0');
        std::size_t done = 0;
        while (done < most) {
            const ssize_t n = sys::Read(fd, bytes.data() + done, most - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EFOpenError("Cannot open file \"" + fileName + "\". " + SystemReason(errno));
            if (n == 0) break;
            done += std::size_t(n);
        }
        bytes.resize(done);
        result.Contents = bytes;
        result.Read = true;
    }
    return result;
}

void WriteInPlace(const String& fileName, int folder, const String& baseName, int fd, const String& bytes,
                  Int64 deadline) {
    TState state;
    if (!state.Open(true)) RaiseCannotKeep(fileName, state.Path, state.Why);
    TKey key;
    if (const int error = OpenedKey(fd, key)) RaiseCannotCreate(fileName, error);
    if (!LockFile(fd, deadline)) RaiseBusy(fileName);
    // Still the file of that name once no other save can change that.
    if (!NameLeadsTo(folder, baseName, fd)) RaiseMoved(fileName);

    // The journal's name, free or holding a journal this save settles first; a name taken by
    // anything else is passed over.
    TFd journal;
    String name;
    for (const String& candidate : JournalNames(key)) {
        for (int attempt = 0; attempt < 8 && journal.Fd < 0; ++attempt) {
            if (JournalEntry(state, candidate) < 0) {
                if (errno == EEXIST) break;
                RaiseCannotKeep(fileName, state.Path, SystemReason(errno));
            }
            TFd found(OpenJournal(state, candidate, true, true, deadline));
            if (found.Fd < 0) {
                if (errno == EWOULDBLOCK) RaiseBusy(fileName);
                if (errno == EEXIST) break;
                RaiseCannotKeep(fileName, state.Path, SystemReason(errno));
            }
            struct stat info {};
            if (sys::FStat(found.Fd, &info) != 0) RaiseCannotKeep(fileName, state.Path, SystemReason(errno));
            if (info.st_size == 0) {
                journal.Reset(found.Fd);
                found.Fd = -1;
                name = candidate;
                break;
            }
            const TSettled settled = Settle(state, candidate, found.Fd, fd, key, true, true);
            if (!settled.Problem.empty())
                throw EFCreateError("Cannot create file \"" + fileName + "\". " + settled.Problem);
            if (settled.Torn != TPutBackLeft::None)
                throw EFCreateError("Cannot create file \"" + fileName +
                                    "\". A save of it did not finish, and its old contents could not be put "
                                    "back: " +
                                    settled.Why + ". They are kept in \"" + settled.Kept + "\".");
            if (settled.Left) break;
        }
        if (journal.Fd >= 0) break;
    }
    if (journal.Fd < 0) RaiseCannotKeep(fileName, state.Path, SystemReason(EEXIST));

    auto drop = [&] { sys::UnlinkAt(state.Fd, name.c_str()); };
    // The old bytes and the new, synced with the folder before the file's first byte is written,
    // the completion mark after the rest.
    String oldBytes;
    if (!ReadAll(fd, oldBytes)) {
        const int error = errno;
        drop();
        RaiseCannotCreate(fileName, error);
    }
    // The path the file has now, by which a journal found on another device (a disk mounted again
    // under another number) tells whether it is there.
    const String path = PathOf(fd);
    const String body = JournalBody(key, path.empty() ? fileName : path, oldBytes, bytes);
    int error = 0;
    if (!WriteAt(journal.Fd, body.data(), body.size(), 0) || sys::Sync(journal.Fd) != 0 ||
        !WriteAt(journal.Fd, kComplete, sizeof kComplete, off_t(body.size())) || sys::Sync(journal.Fd) != 0)
        error = errno;
    if (error == 0) error = state.Sync();
    if (error != 0) {
        drop();
        RaiseCannotKeep(fileName, state.Path, SystemReason(error));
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
    if (error != 0) {
        const bool back = WriteAt(fd, oldBytes.data(), oldBytes.size(), 0) &&
                          sys::Truncate(fd, off_t(oldBytes.size())) == 0 && sys::Sync(fd) == 0;
        if (!back)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + SystemReason(error) +
                                ". Its old contents are kept in \"" + state.Path + name +
                                "\" and are put back when it is next opened.");
        drop();
        RaiseCannotCreate(fileName, error);
    }
    // Done only where the file holds the bytes whole (a program that takes no lock may have
    // written it meanwhile) and, looked at last, the name still leads to it (a save that replaces
    // the file renames once it has waited for this one); otherwise the file is not written again,
    // and its journal, no longer this save's to put back, goes.
    String written;
    const int unread = ReadAll(fd, written) ? 0 : errno;
    if (!NameLeadsTo(folder, baseName, fd)) {
        drop();
        RaiseMoved(fileName);
    }
    if (unread != 0) {
        drop();
        RaiseCannotCreate(fileName, unread);
    }
    if (written != bytes) {
        drop();
        RaiseWrittenMeanwhile(fileName);
    }
    // The file is synced: a journal that stays is one of a save that finished, which the next
    // open or save drops.
    drop();
}

namespace {

// Makes a note of a new file, locked before anyone can see it under its name ("new-" and a number),
// which goes to `name`: another save takes a note it can lock for one of a killed save, and drops
// it. The note is made without a name and linked to its name once locked; where the file system
// cannot make a file without a name, it is made under a name of its own ("new-N.making", which
// another save drops as a killed save's note that names nothing, where it can lock it first),
// locked, linked to its name, and the first name dropped. -1 with errno set where it cannot be.
int MakeLockedNote(const TState& state, String& name) {
    static std::atomic<unsigned> counter{0};
    auto next = [&] { name = "new-" + IntToStr(Integer(getpid())) + "-" + IntToStr(Integer(counter++)); };
    constexpr int kAttempts = 100;
    TFd note(sys::OpenAt(state.Fd, ".", O_RDWR | O_TMPFILE | O_NOCTTY | O_CLOEXEC, 0600));
    if (note.Fd >= 0) {
        if (sys::Lock(note.Fd) != 0) return -1;
        const String self = "/proc/self/fd/" + IntToStr(note.Fd);
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            next();
            if (sys::LinkAt(AT_FDCWD, self.c_str(), state.Fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                const int made = note.Fd;
                note.Fd = -1;
                return made;
            }
            if (errno != EEXIST) break;
        }
        note.Reset();
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        next();
        const String making = name + ".making";
        note.Reset(sys::OpenAt(state.Fd, making.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0600));
        if (note.Fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Another save took it for a killed save's and drops it.
        if (sys::Lock(note.Fd) != 0) {
            if (errno == EWOULDBLOCK) continue;
            const int error = errno;
            sys::UnlinkAt(state.Fd, making.c_str());
            errno = error;
            return -1;
        }
        // By its name: where another save dropped it before it was locked, nothing is linked.
        const int linked = sys::LinkAt(state.Fd, making.c_str(), state.Fd, name.c_str(), 0) == 0 ? 0 : errno;
        sys::UnlinkAt(state.Fd, making.c_str());
        if (linked == 0) {
            const int made = note.Fd;
            note.Fd = -1;
            return made;
        }
        if (linked != EEXIST && linked != ENOENT) {
            errno = linked;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

} // namespace

TNewFileNote::TNewFileNote(int folder) {
    TState state;
    if (!state.Open(true)) return;
    struct stat info {};
    const String path = PathOf(folder);
    if (sys::FStat(folder, &info) != 0 || path.empty()) return;
    // Held while the save runs: a note that can be locked is one of a save that is gone.
    FNote = MakeLockedNote(state, FName);
    if (FNote < 0) return;
    FFolder = IntToStr(Int64(info.st_dev)) + " " + IntToStr(Int64(info.st_ino)) + "\n" + path + "\n";
    FState = state.Fd;
    state.Fd = -1;
}

bool TNewFileNote::Note(const String& name) {
    if (FNote < 0) return false;
    FText = FFolder + name + "\n";
    return sys::Truncate(FNote, 0) == 0 && WriteAt(FNote, FText.data(), FText.size(), 0) &&
           sys::Sync(FNote) == 0 && sys::Sync(FState) == 0;
}

void TNewFileNote::Keep() {
    if (FNote < 0) return;
    sys::Close(FNote);
    sys::Close(FState);
    FNote = -1;
}

void TNewFileNote::Made(const struct stat& made) {
    if (FNote < 0) return;
    const String inode = IntToStr(Int64(made.st_ino)) + "\n";
    WriteAt(FNote, inode.data(), inode.size(), off_t(FText.size()));
}

TNewFileNote::~TNewFileNote() {
    if (FNote < 0) return;
    sys::UnlinkAt(FState, FName.c_str());
    sys::Close(FNote);
    sys::Close(FState);
}

namespace {

// Whether `name` is one a save that replaces a file gives its new file: ".NAME.saving-" and 64
// random bits in hexadecimal.
bool IsNewFileName(const String& name) {
    constexpr std::size_t kBits = 16;
    const String mark = ".saving-";
    if (name.size() < 1 + mark.size() + kBits || name[0] != '.') return false;
    const std::size_t at = name.size() - kBits - mark.size();
    return name.compare(at, mark.size(), mark) == 0 &&
           std::all_of(name.end() - kBits, name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

void RemoveKilledNewFiles() {
    TState state;
    if (!state.Open(false)) return;
    std::vector<std::string> names;
    if (sys::ListDirectory(state.Fd, names) != 0) return;
    for (const std::string& name : names) {
        if (name.rfind("new-", 0) != 0) continue;
        TFd note(sys::OpenAt(state.Fd, name.c_str(), O_RDONLY | kOpenFlags));
        // A save still at work holds its note.
        if (note.Fd < 0 || sys::Lock(note.Fd) != 0) continue;
        String text;
        if (!ReadAll(note.Fd, text)) continue;
        // The folder's device and inode number, its path, the new file's name, and its inode
        // number once it was made. A note without it is of a save killed about when it made the
        // file: the file goes where it has a name such a save makes (64 random bits, which
        // nobody foresees) and is the user's.
        std::vector<String> lines;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != String::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        if (lines.size() >= 3 && !lines[1].empty() && lines[1][0] == '/' && !lines[2].empty() &&
            lines[2].find('/') == String::npos) {
            std::swap(lines[1], lines[2]);
            const std::size_t space = lines[0].find(' ');
            TFd folder(sys::Open(lines[2].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat dir {
            }, made{};
            if (space != String::npos && folder.Fd >= 0 && sys::FStat(folder.Fd, &dir) == 0 &&
                IntToStr(Int64(dir.st_dev)) == lines[0].substr(0, space) &&
                IntToStr(Int64(dir.st_ino)) == lines[0].substr(space + 1) &&
                sys::StatAt(folder.Fd, lines[1].c_str(), &made) == 0 && S_ISREG(made.st_mode) &&
                made.st_nlink == 1 && made.st_uid == geteuid() &&
                (lines.size() >= 4 ? lines[3] == IntToStr(Int64(made.st_ino)) : IsNewFileName(lines[1])))
                sys::UnlinkAt(folder.Fd, lines[1].c_str());
        }
        sys::UnlinkAt(state.Fd, name.c_str());
    }
}

} // namespace savejournal
