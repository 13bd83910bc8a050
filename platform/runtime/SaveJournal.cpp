// The journal of a save written in place (SaveInPlace.cpp), in the user's own state folder, and what
// the next open or save of the file does with one whose save did not finish.
//
// The state folder is opened once per save or open, without following a link, and used only where
// it is a folder of the user's own with the mode 0700 and no access list: nobody else can then make,
// read, change or lock a name in it. Every journal is reached through that descriptor. A folder that
// is another's, or open to others (by its mode or an access list), is no longer the user's alone; one
// of the user's alone with another mode (0500, which lets no name be made in it) is not used either,
// and an open that finds a put-back due there says which. One whose mode lets the user not read or
// search it (0300, 0100, 0600) cannot be looked in: every open says that a save may have been
// interrupted, with its mode and the mode it must have.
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
// An inode number is given again as soon as a killed save's file is deleted, and nothing holds
// that file after a kill. A journal therefore records all the file system tells of which file it
// was written for: its birth time, its inode's generation, and its handle; it is the journal of a
// file only where all of these that it recorded and the file system tells now are the same, and
// another's otherwise, kept where it is. Its number (with its handle) alone says nothing of a file
// made later under it: where the journal recorded neither a birth time nor a generation (a file
// system that keeps neither, or a journal of the earlier version), or the generation is not told
// now, nothing goes back from it; the open says that it cannot tell, and a save, which would write
// the file, sets the journal aside and writes nothing.
//
// A journal: a header of 112 bytes (the mark "KOVSAVE4", the device, the inode number, the birth
// time's seconds and nanoseconds, whether it is known, the lengths of the path, the old bytes and
// the new bytes, the generation, whether it is known, the handle's type and length, and a checksum
// of everything else but the last mark), the file's path, its handle, its old bytes, its new
// bytes, and the mark "COMPLETE", all numbers 64-bit little-endian (the earlier version's,
// "KOVSAVE3", had a header of 80 bytes, its checksum where the generation is now, and no
// generation or handle). The mark is written after everything else is synced, and the journal and its folder
// are synced before the file's first byte is written: a journal without it was never needed. The
// journal is dropped once the file is synced. Its header and mark are read first, and the rest
// only where the lengths add up to its size (otherwise it is damaged and set aside unread) and
// the header names the file (a journal of another file, however long, is never read past its
// header, path and handle).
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
#include "platform/runtime/SaveInternals.h"
#include "platform/runtime/Strings.h"

namespace savejournal {

namespace sys = filecalls;

String SystemReason(int error) {
    char buffer[256];
    return String(strerror_r(error, buffer, sizeof buffer));
}

void TFd::Reset(int fd) {
    if (Fd >= 0) sys::Close(Fd);
    Fd = fd;
}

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

namespace {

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

} // namespace

TState::~TState() {
    if (Fd >= 0) sys::Close(Fd);
}

bool TState::Open(bool make) {
    Path = StateFolder();
    const String path = Path.substr(0, Path.size() - 1);
    bool made = false;
    if (make) {
        for (std::size_t slash = path.find('/', 1); slash != String::npos; slash = path.find('/', slash + 1))
            sys::MakeDir(path.substr(0, slash).c_str(), 0700);
        made = sys::MakeDir(path.c_str(), 0700) == 0;
    }
    Fd = sys::Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder the user may not read is still looked at, so that its mode can be told.
    const bool readable = Fd >= 0;
    if (!readable && errno == EACCES)
        Fd = sys::Open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
    const mode_t mode = info.st_mode & 07777;
    Mode = ModeText(mode);
    const String must = " (it must be 0700)";
    // Another's, or open to others: not the user's alone.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        Why = "it is not a folder of your own that only you may open";
        Left = TPutBackLeft::StateFolder;
        return false;
    }
    if ((mode & 077) != 0) {
        Why = "its mode is " + Mode + ", which lets others into it" + must;
        Left = TPutBackLeft::StateFolder;
        return false;
    }
    // The user's alone, with a mode of the user's choosing that keeps the user out of it, whoever
    // the user is (the superuser, whom no mode stops, is told the same): no name in it can be
    // looked at (0300, 0100, 0600), or none made (0500).
    if ((mode & 0500) != 0500) {
        Why = "its mode is " + Mode + ", which does not let you read or search it" + must;
        Left = TPutBackLeft::StateFolderNotReadable;
        return false;
    }
    // Readable by its mode, and yet not opened for reading (a security module's refusal).
    if (!readable) {
        Why = SystemReason(EACCES);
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
    if ((mode & 0300) != 0300) {
        Why = "its mode is " + Mode + ", which does not let you write in it" + must;
        Left = TPutBackLeft::StateFolderNotWritable;
        return false;
    }
    // Another mode still (a special bit).
    if (mode != 0700) {
        Why = "its mode is " + Mode + ", not 0700";
        Left = TPutBackLeft::StateFolderMode;
        return false;
    }
    return true;
}

int TState::Sync() const { return sys::Sync(Fd) == 0 ? 0 : errno; }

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

namespace {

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
    // Only a descriptor that opens the file tells its generation.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_PATH) == 0) key.Generated = sys::Generation(fd, &key.Generation) == 0;
    if (!key.Generated) key.Generation = 0;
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

// The layout of a journal of this version ("KOVSAVE4"), and of the earlier one ("KOVSAVE3"), which
// recorded neither the generation nor the handle, and whose header ends with its checksum.
constexpr char kMark[8] = {'K', 'O', 'V', 'S', 'A', 'V', 'E', '4'};
constexpr char kEarlierMark[8] = {'K', 'O', 'V', 'S', 'A', 'V', 'E', '3'};
constexpr char kComplete[8] = {'C', 'O', 'M', 'P', 'L', 'E', 'T', 'E'};
constexpr std::size_t kDeviceAt = 8, kInodeAt = 16, kBornAt = 24, kBornNanosecondsAt = 32, kBornKnownAt = 40,
                      kPathLengthAt = 48, kOldLengthAt = 56, kNewLengthAt = 64, kGenerationAt = 72,
                      kGeneratedAt = 80, kHandleTypeAt = 88, kHandleLengthAt = 96, kSumAt = 104,
                      kHeaderSize = 112;
constexpr std::size_t kEarlierSumAt = 72, kEarlierHeaderSize = 80;
constexpr std::size_t kBlock = 512;
// How much of a journal is read at a time to check it.
constexpr std::uint64_t kJournalPiece = 1 << 20;
// The longest path a journal records: a longer one is no path, and the journal is damaged.
constexpr std::uint64_t kMostPath = 1 << 16;
// The longest handle a file system gives (MAX_HANDLE_SZ).
constexpr std::uint64_t kMostHandle = 128;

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
    PutNumber(journal, kGenerationAt, key.Generation);
    PutNumber(journal, kGeneratedAt, key.Generated ? 1 : 0);
    const String handle = key.Handle.Given ? key.Handle.Bytes : String();
    PutNumber(journal, kHandleTypeAt, std::uint64_t(std::int64_t(key.Handle.Type)));
    PutNumber(journal, kHandleLengthAt, handle.size());
    journal += path + handle + old + bytes;
    const std::uint64_t sum = Checksum(kChecksumStart, journal.data(), kSumAt);
    PutNumber(journal, kSumAt, Checksum(sum, journal.data() + kHeaderSize, journal.size() - kHeaderSize));
    return journal;
}

struct TRecord {
    bool Complete = false;
    bool Damaged = false;
    bool Unread = false;  // damaged so that its contents were not read
    bool Another = false; // of another file, by its header: nothing more of it was read
    // It may be the file's, or another's made later under its number: the journal recorded neither a
    // birth time nor a generation, or the file system does not tell now what it recorded (Why).
    bool Unsure = false;
    String Why;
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

// Whether the identity a journal recorded (its header's part, before its handle is read) may be
// that of the file of `key`: its inode number, and its birth time, else its device, which the
// journal's name holds too, and its generation where it recorded one that the file system tells.
bool MayBeTheFile(const TKey& recorded, const TKey& key) {
    if (recorded.Inode != key.Inode || recorded.Born != key.Born) return false;
    if (key.Born ? recorded.BornSeconds != key.BornSeconds || recorded.BornNanoseconds != key.BornNanoseconds
                 : recorded.Device != key.Device)
        return false;
    return !(recorded.Generated && key.Generated && recorded.Generation != key.Generation);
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
    return at.Fd >= 0 && KeyOf(at.Fd, there) == 0 && there.Device == key.Device && there.Inode == key.Inode;
}

// Reads the journal open as `fd`, for the file of `key`: its header and its last bytes first, then
// nothing more where it was never completed (no completion mark), where the lengths in its header
// do not add up to its size (damaged), or where its header names another file (Another), or,
// recorded on another device, its path (read first, a few bytes) does not lead to the file, or the
// handle it recorded is not the file's; only then is the rest checked, a piece at a time, and read
// where its checksum holds (else it is damaged). A journal of another file, however long, is thus
// never read past its path and handle, and one that is not believed never held whole. Unsure where
// nothing it recorded tells whether the file is the one it was written for. 0 or the errno.
int LoadJournal(int fd, const TKey& key, TRecord& record) {
    record = TRecord();
    struct stat info {};
    if (sys::FStat(fd, &info) != 0) return errno;
    const std::uint64_t size = std::uint64_t(info.st_size);
    if (size < kEarlierHeaderSize + sizeof kComplete) return 0;
    String header(kEarlierHeaderSize, '\0'), mark(sizeof kComplete, '\0');
    if (const int error = ReadJournalAt(fd, header, 0)) return error;
    if (const int error = ReadJournalAt(fd, mark, size - sizeof kComplete)) return error;
    record.Complete = std::memcmp(mark.data(), kComplete, sizeof kComplete) == 0;
    if (!record.Complete) return 0;
    const bool earlier = std::memcmp(header.data(), kEarlierMark, sizeof kEarlierMark) == 0;
    if (!earlier && std::memcmp(header.data(), kMark, sizeof kMark) != 0) {
        record.Damaged = record.Unread = true;
        return 0;
    }
    const std::size_t headerSize = earlier ? kEarlierHeaderSize : kHeaderSize;
    const std::size_t sumAt = earlier ? kEarlierSumAt : kSumAt;
    if (size < headerSize + sizeof kComplete) {
        record.Damaged = record.Unread = true;
        return 0;
    }
    if (!earlier) {
        String rest(kHeaderSize - kEarlierHeaderSize, '\0');
        if (const int error = ReadJournalAt(fd, rest, kEarlierHeaderSize)) return error;
        header += rest;
    }
    const std::uint64_t end = size - sizeof kComplete;
    const std::uint64_t path = GetNumber(header, kPathLengthAt), old = GetNumber(header, kOldLengthAt),
                        bytes = GetNumber(header, kNewLengthAt),
                        handle = earlier ? 0 : GetNumber(header, kHandleLengthAt);
    if (path > end || old > end || bytes > end || handle > end ||
        headerSize + path + handle + old + bytes != end || path > kMostPath || handle > kMostHandle) {
        record.Damaged = record.Unread = true;
        return 0;
    }
    record.Key.Device = GetNumber(header, kDeviceAt);
    record.Key.Inode = GetNumber(header, kInodeAt);
    record.Key.BornSeconds = std::int64_t(GetNumber(header, kBornAt));
    record.Key.BornNanoseconds = std::uint32_t(GetNumber(header, kBornNanosecondsAt));
    record.Key.Born = GetNumber(header, kBornKnownAt) != 0;
    if (!earlier) {
        record.Key.Generation = std::uint32_t(GetNumber(header, kGenerationAt));
        record.Key.Generated = GetNumber(header, kGeneratedAt) != 0;
        record.Key.Handle.Type = int(std::int64_t(GetNumber(header, kHandleTypeAt)));
        record.Key.Handle.Given = handle > 0;
    }
    // Whose it is, by its header, and, recorded on another device, by where its path leads, and
    // by its handle.
    if (!MayBeTheFile(record.Key, key)) {
        record.Another = true;
        return 0;
    }
    record.Path.assign(std::size_t(path), '\0');
    if (const int error = ReadJournalAt(fd, record.Path, headerSize)) return error;
    if (!RecordedHere(record, key)) {
        record.Another = true;
        return 0;
    }
    record.Key.Handle.Bytes.assign(std::size_t(handle), '\0');
    if (const int error = ReadJournalAt(fd, record.Key.Handle.Bytes, headerSize + path)) return error;
    if (record.Key.Handle.Given && key.Handle.Given && record.Key.Handle != key.Handle) {
        record.Another = true;
        return 0;
    }
    // Its number alone, or with a handle, says nothing of a file made later under it: only a birth
    // time or a generation, recorded and told now, does.
    if (!record.Key.Born && !(record.Key.Generated && key.Generated)) {
        record.Unsure = true;
        record.Why = earlier ? "its journal, of an earlier version of the program, records neither when the "
                               "file was made nor its inode's generation"
                     : record.Key.Generated
                         ? "the file system no longer tells its inode's generation"
                         : "the file system keeps neither when a file was made nor its inode's generation";
    }
    // The checksum is taken a piece at a time, so that a damaged journal, however long, is never
    // held whole; only one whose checksum holds is read.
    std::uint64_t sum = Checksum(kChecksumStart, header.data(), sumAt);
    sum = Checksum(sum, record.Path.data(), record.Path.size());
    sum = Checksum(sum, record.Key.Handle.Bytes.data(), record.Key.Handle.Bytes.size());
    String piece;
    const std::uint64_t data = headerSize + path + handle;
    for (std::uint64_t at = data; at < end;) {
        piece.resize(std::size_t(std::min<std::uint64_t>(end - at, kJournalPiece)));
        if (const int error = ReadJournalAt(fd, piece, at)) return error;
        sum = Checksum(sum, piece.data(), piece.size());
        at += piece.size();
    }
    if (GetNumber(header, sumAt) != sum) {
        record.Damaged = record.Unread = true;
        return 0;
    }
    record.Old.assign(std::size_t(old), '\0');
    record.New.assign(std::size_t(bytes), '\0');
    if (const int error = ReadJournalAt(fd, record.Old, data)) return error;
    return ReadJournalAt(fd, record.New, data + old);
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

TFileIdentity IdentityFrom(const TKey& key) {
    return TFileIdentity{key.Device,
                         key.Inode,
                         key.Born ? key.BornSeconds : 0,
                         key.Born ? key.BornNanoseconds : 0u,
                         key.Born,
                         key.Generation,
                         key.Generated};
}

} // namespace

TFileIdentity IdentityOf(int fd) {
    TKey key;
    return KeyOf(fd, key) == 0 ? IdentityFrom(key) : TFileIdentity();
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
// that is due is only reported; `saving`: a save settles it, which goes on to write the file.
TSettled Settle(const TState& state, const String& name, int journal, int file, const TKey& key,
                bool writable, bool locked, bool saving = false) {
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
    // Whether this is still the file that save was writing cannot be told: nothing goes back into
    // it, and the journal stays; a save, which would write the file, sets it aside first.
    if (killed && bytes != record.New && bytes != record.Old && record.Unsure) {
        settled.Torn = TPutBackLeft::CannotTell;
        settled.Kept = state.Path + name;
        settled.Why = record.Why;
        if (saving && locked) settled.Aside = SetAside(state, name, record);
        return settled;
    }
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
// due to go back into the file open as `file` (as read into `record`, Unsure where they would not go
// back, whatever the folder); nothing is written, and the journal is only read.
bool PutBackDue(const TState& state, const String& name, int file, const TKey& key, TRecord& record) {
    TFd journal(sys::OpenAt(state.Fd, name.c_str(), O_RDONLY | kOpenFlags));
    struct stat info {};
    String bytes;
    return journal.Fd >= 0 && sys::FStat(journal.Fd, &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == geteuid() && LoadJournal(journal.Fd, key, record) == 0 && record.Complete &&
           !record.Damaged && !record.Another && ReadAll(file, bytes) && bytes != record.Old &&
           bytes != record.New && LeftByAKill(bytes, record.Old, record.New);
}

} // namespace

int OpenedKey(int fd, TKey& key) {
    if (const int error = KeyOf(fd, key)) return error;
    if (!key.Regular) return EINVAL;
    // A file system that gives no handle (or a call that fails) leaves the rest to tell.
    key.Handle.Given = sys::Handle(fd, &key.Handle.Type, &key.Handle.Bytes) == 0;
    if (!key.Handle.Given) key.Handle = TFileHandle();
    return 0;
}

String PathOf(int fd) {
    String path(4096, '\0');
    const String link = "/proc/self/fd/" + IntToStr(fd);
    const ssize_t length = sys::ReadLink(link.c_str(), path.data(), path.size());
    if (length <= 0 || std::size_t(length) >= path.size()) return String();
    path.resize(std::size_t(length));
    return path;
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
    result.File.Identity = IdentityFrom(key);
    TState state;
    const bool usable = state.Open(false);
    // A folder the user may not read or search by its mode is not looked in, whoever the user is:
    // a save of the file may have been interrupted.
    const bool looked = state.Fd >= 0 && state.Left != TPutBackLeft::StateFolderNotReadable;
    if (!usable && state.Left == TPutBackLeft::StateFolderNotReadable) {
        result.Torn = state.Left;
        result.Why = state.Path;
        result.StateMode = state.Mode;
    }
    // A journal whose old bytes are due, where they do not go back: why, and where it is.
    auto torn = [&](TPutBackLeft left, const String& name, const String& why) {
        if (result.Torn != TPutBackLeft::None) return;
        result.Torn = left;
        result.Kept = state.Path + name;
        result.Why = why;
    };
    int locked = -1;
    for (const String& name : looked ? JournalNames(key) : std::vector<String>()) {
        if (JournalEntry(state, name) <= 0) continue;
        TRecord record;
        if (!usable) {
            // Others may have put anything there: nothing in it is written or believed, but a
            // journal of a save of the user's that left the file torn is reported.
            if (PutBackDue(state, name, fd, key, record)) {
                if (record.Unsure)
                    torn(TPutBackLeft::CannotTell, name, record.Why);
                else if (state.Left == TPutBackLeft::Failed)
                    torn(state.Left, name,
                         "your state folder \"" + state.Path + "\" cannot be looked at: " + state.Why);
                else
                    torn(state.Left, name, state.Path);
                if (result.Torn == state.Left) result.StateMode = state.Mode;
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
            if (PutBackDue(state, name, fd, key, record)) {
                if (record.Unsure)
                    torn(TPutBackLeft::CannotTell, name, record.Why);
                else
                    torn(TPutBackLeft::Failed, name,
                         "its journal \"" + state.Path + name +
                             "\" cannot be written: " + SystemReason(error));
            }
            continue;
        }
        if (journal.Fd < 0) continue;
        const TSettled settled = Settle(state, name, journal.Fd, fd, key, writable, locked == 1);
        if (!settled.Problem.empty())
            throw EFOpenError("Cannot open file \"" + fileName + "\". " + settled.Problem);
        result.Restored = result.Restored || settled.Restored;
        if (settled.Torn != TPutBackLeft::None) torn(settled.Torn, name, settled.Why);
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

namespace {

// Refuses a save of a file that a journal's save left torn, where whether it is still the file that
// save was writing cannot be told: nothing is written, and the journal has been set aside (where it
// could be), so that the next save writes the file.
[[noreturn]] void RaiseCannotTell(const String& fileName, const TSettled& settled) {
    String text = "Cannot create file \"" + fileName +
                  "\". A save of it did not finish, and the program cannot tell whether it is still the file "
                  "that save was writing: " +
                  settled.Why + ". Nothing was written; ";
    const TJournalAside& aside = settled.Aside;
    if (aside.Journal.empty() || aside.Journal == settled.Kept)
        throw EFCreateError(text + "its old contents are kept in \"" + settled.Kept + "\".");
    text += "its journal was set aside as \"" + aside.Journal + "\"";
    if (!aside.Before.empty() && !aside.After.empty())
        text += ", with the file's contents before and after that save in \"" + aside.Before + "\" and \"" +
                aside.After + "\"";
    throw EFCreateError(text + ", and a save now writes the file.");
}

} // namespace

TJournal::TJournal(const TState& state, const String& fileName, int file, const TKey& key, Int64 deadline)
    : FState(state), FKey(key) {
    // A free name, or one holding a journal this save settles first; a name taken by anything
    // else is passed over.
    for (const String& candidate : JournalNames(key)) {
        for (int attempt = 0; attempt < 8 && FFd.Fd < 0; ++attempt) {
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
                FFd.Reset(found.Fd);
                found.Fd = -1;
                FName = candidate;
                break;
            }
            const TSettled settled = Settle(state, candidate, found.Fd, file, key, true, true, true);
            if (!settled.Problem.empty())
                throw EFCreateError("Cannot create file \"" + fileName + "\". " + settled.Problem);
            if (settled.Torn == TPutBackLeft::CannotTell) RaiseCannotTell(fileName, settled);
            if (settled.Torn != TPutBackLeft::None)
                throw EFCreateError("Cannot create file \"" + fileName +
                                    "\". A save of it did not finish, and its old contents could not be put "
                                    "back: " +
                                    settled.Why + ". They are kept in \"" + settled.Kept + "\".");
            if (settled.Left) break;
        }
        if (FFd.Fd >= 0) break;
    }
    if (FFd.Fd < 0) RaiseCannotKeep(fileName, state.Path, SystemReason(EEXIST));
}

int TJournal::Write(const String& path, const String& old, const String& bytes) {
    const String body = JournalBody(FKey, path, old, bytes);
    if (!WriteAt(FFd.Fd, body.data(), body.size(), 0) || sys::Sync(FFd.Fd) != 0 ||
        !WriteAt(FFd.Fd, kComplete, sizeof kComplete, off_t(body.size())) || sys::Sync(FFd.Fd) != 0)
        return errno;
    return FState.Sync();
}

void TJournal::Drop() { sys::UnlinkAt(FState.Fd, FName.c_str()); }

} // namespace savejournal
