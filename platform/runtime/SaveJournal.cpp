// The journal of a save written in place (SaveInPlace.cpp), in the user's own state folder, and what
// the next open or save of the file does with one whose save did not finish.
//
// The state folder is opened once per save or open, without following a link but one of the
// user's own at its name (dotfiles kept elsewhere), which is followed once, to a folder; and used
// only where it is a folder of the user's own with the mode 0700 and no access list: nobody else can
// then make, read, change or lock a name in it. Every journal is reached through that descriptor. A
// folder that is another's, or open to others (by its mode or an access list), or reached through
// another user's link, is no longer the user's alone; one of the user's alone with another mode
// (0500, which lets no name be made in it) is not used either, and an open that finds a put-back due
// there says which. One whose mode lets the user not read or search it (0300, 0100, 0600), or that
// lies in a folder the user may not search, cannot be looked in: every open says that a save may have
// been interrupted, with the mode of that folder and the mode it must have.
//
// A file's journal is named after its inode number and its birth time ("journal-INODE-
// SECONDS.NANOSECONDS", nine digits of nanoseconds), or its inode number alone on a file system that
// keeps no birth time ("journal-INODE"), so that any name of the file finds it, never after its
// device, which a disk mounted again (a USB disk in another port, a disk image on another loop
// device) may have under another number. Where that name is taken by anything but a journal of the
// user's own, or by a journal of another file, the journal takes the same name with a number after it
// ("-2", "-3", ...), as many as it takes; an entry that is not a regular file of the user's of one
// name is never opened, and an open looks at every name of the state folder that begins with the
// inode number's (those of the earlier versions named the device too). A journal records the device,
// the identity its file system keeps across mounts (the file system's id, which ext2, ext3, ext4 and
// Btrfs make of their UUID, else its UUID), the mount (the boot's id and the mount's own id, which the
// system gives no other mount before it restarts, where the kernel tells it: Linux 6.8 on), the file's
// path, and its path within its file system. One recorded on the file's mount is the file's. One
// recorded on another mount, of the file's file system: where another file of its number on its file
// system is at the path it recorded (the file it was written for, where this one is a copy: a snapshot,
// a cloned disk; or this one is that file, and the other a copy), both fit, and nothing tells which it
// is: where the file is as its save would leave it, the open says so and names the journal, and a save
// writes the file and leaves the journal where it is, for the other; else it is the file's where that
// path leads to the file, where the file is under the device
// number it recorded, or where its path within its file system on the file's mount, opened now, leads
// to the file. One of another file system's identity is another disk's. Anything else cannot be told
// to be the file's: where the file is as its save would leave it, the open says so and names the
// journal, and a save sets it aside and writes nothing, as where a birth time or generation cannot
// tell (below); otherwise it is kept. FAT and exFAT keep no identity of their files across mounts
// (they make a file's inode number up each time its inode is read in), nor may a file system in user
// space (FUSE), which makes its numbers up unless it was mounted to pass on those of the files it
// serves: a save never writes their files in place.
//
// An inode number is given again as soon as a killed save's file is deleted, and nothing holds
// that file after a kill. A journal therefore records all the file system tells of which file it
// was written for: its birth time, its inode's generation, and its handle; it is the journal of a
// file only where all of these that it recorded and the file system tells now are the same. One of
// the file's number and mount with another birth time or generation is of a file that is gone: an
// open or a save sets it aside, with what it holds, and names it, once; the save writes nothing then
// (the next writes the file). On another mount it is another file's: the disk itself, away, may still
// hold the file it was written for. Its number
// (with its handle) alone says nothing of a file made later under it: where the journal recorded
// neither a birth time nor a generation (a file system that keeps neither, or a journal of the
// earliest version), or the generation is not told now, nothing goes back from it; the open says
// that it cannot tell, and a save, which would write the file, sets the journal aside and writes
// nothing.
//
// A journal: a header of 144 bytes (the mark "KOVSAVE6", the device, the inode number, the birth
// time's seconds and nanoseconds, whether it is known, the lengths of the path, the old bytes and
// the new bytes, the generation, whether it is known, the handle's type and length, the lengths of
// the file system's identity, of the path within it and of the mount, a checksum of the header before
// it and of what follows up to the old bytes, and a checksum of everything else but the last mark), the
// file's path, its file system's identity, its path within it, its mount ("" where not told), its
// handle, its old bytes, its new bytes, and the mark "COMPLETE" ("NOTHELD!" once the file read back
// otherwise), all numbers 64-bit little-endian (the
// earlier versions', which are read as of a mount not told: "KOVSAVE5", with a header of 136 bytes, its
// checksums where the length of the mount and the first checksum are now, and no mount; "KOVSAVE4", with
// a header of 112 bytes, its checksum where the lengths of the identity and the path within it are
// now, and neither of them; "KOVSAVE3", with a header of 80 bytes, its checksum where the
// generation is now, and no generation or handle either). The first checksum tells a damaged path,
// identity, mount or handle without the rest being read. The mark is written after everything else is
// synced, and the journal and its folder are synced before the file's first byte is written; it is
// changed only by a new journal, written whole with it and synced, renamed over the old one
// (MarkNotHeld). The journal is dropped once the file is synced and reads back as written (else it
// stays, marked so, for the next open or save to settle). Its header and mark are read first, and the
// rest only where the lengths add up to its size and the header names the file (a journal of another
// file, however long, is never read past its header, paths, identity and handle; one recorded under
// another device number that cannot be told to be the file's is taken only where the file's length lies
// between the lengths it recorded). Of its old and new bytes only as much is read as the file is long,
// to tell whether the file holds them or what a kill leaves, until a block tells that it does not; they
// are read whole, and checked, only where they go back, or the journal goes or is set aside with them:
// a journal left as it is on another mount (after a restart, every one) costs an open no more.
//
// Nothing tells a disk mounted again from a byte-for-byte copy of it (a cloned disk, a snapshot), not
// even its device number: a copy mounted while the disk is away gets the number the disk had (loop
// devices and disks are given the lowest free), with the disk's identity, inode numbers, birth times and
// generations. Only the file on the very mount its save saw, which stays in place until it is
// unmounted, drops its journal; where the kernel tells no mount, or the journal is of an earlier
// version, none does. One whose old bytes went back into a file on another mount is kept, named with
// the change time the put-back gave that file ("-kept-SECONDS.NANOSECONDS" after its name), for any
// other copy that its save tore (the disk itself, back): every such copy was last changed before
// then, and a copy changed since (the one it went back into, any later save of any copy) is not
// torn by that save whatever its blocks hold, so nothing goes back into it; one changed at that very
// time, as its file system's times tell, cannot be told, and an open says so. Nor does a file on
// another mount that holds the bytes before or after the save, or was written since, drop the
// journal, kept or not: it may be a copy made before the save, or since, while the disk the save tore
// is away. A journal goes once the file is seen on its own mount holding the bytes before or after the
// save, or goes back there; one written since there is set aside, and named (by a save too, which
// then writes nothing).
//
// What the next open or save of the file does with a journal whose writer is gone. One that does not
// begin with a header mark this build reads (damaged, or a later version's), or whose checksum fails, is
// set aside unread, whatever the file holds; one of a layout it reads that lacks its end mark and is
// shorter than that layout's lengths tell (its save never reached the file) goes unread, and any other
// that does not fit them is set aside unread. Otherwise, by what the file holds: the new
// bytes (the save finished) or the old bytes (it never began): the journal goes. A length between the
// old and new lengths with every 512-byte block holding, at its place, the old bytes (zeros beyond the
// old length) or the new bytes, which is all that a kill, a power loss or a killed put-back leaves: the
// old bytes go back (PutBack, the one way they go back, in a refused save too, which reads the file back
// through a descriptor of its own), then, where the file holds them, the journal goes. Where they cannot
// go back now (the user may not write the file, another program holds it, the state folder is no longer
// the user's alone, a write fails, the file reads back otherwise), the open goes on with the file as it
// is and says why; the journal stays for a later open. Anything else was written since (another program,
// another user, a later save), as is a file whose journal's end mark is torn (its save never reached
// it): nothing is written, and the journal is set aside under a name of its own, where nothing reads it
// again, with the file's bytes before and after its save beside it, and named in a message. Those, a
// refused save's copy of the old bytes, and a journal with a new mark are written whole and synced under
// "writing-<journal>" before they take their names; a copy the first free one, never over another
// (RenameToFree), and nothing here removes one.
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
#include <functional>
#include <iterator>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/FileFaults.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/SaveInternals.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/SysInfo.h"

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

int PutBack(int fd, const String& old) {
    if (!(WriteAt(fd, old.data(), old.size(), 0) && sys::Truncate(fd, off_t(old.size())) == 0 &&
          sys::Sync(fd) == 0))
        return errno;
    // Read as the next open reads it: a file system may give the descriptor that wrote a file other bytes
    // than it keeps (one in user space: zeros). One the user may not read is read through `fd`.
    TFd again(
        sys::Open(("/proc/self/fd/" + IntToStr(fd)).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    String held;
    if (!ReadAll(again.Fd >= 0 ? again.Fd : fd, held)) return errno;
    return held == old ? 0 : EILSEQ;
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

} // namespace

TState::~TState() {
    if (Fd >= 0) sys::Close(Fd);
}

bool TState::Open(bool make) {
    Path = StateFolder();
    const String path = Path.substr(0, Path.size() - 1);
    bool made = false;
    // The first folder on its path that could not be made, and why: that is why it is not there. The
    // folders below it cannot be made only for want of it (ENOENT).
    String unmade;
    int notMade = 0;
    for (std::size_t slash = path.find('/', 1); make; slash = path.find('/', slash + 1)) {
        const String each = path.substr(0, slash);
        const bool madeNow = sys::MakeDir(each.c_str(), 0700) == 0;
        if (!madeNow && errno != EEXIST && notMade == 0) {
            notMade = errno;
            unmade = each;
        }
        if (slash == String::npos) {
            made = madeNow;
            break;
        }
    }
    // The folder, or the folder that the user's own link at its name leads to (dotfiles kept
    // elsewhere): one link, not one to a link.
    String folder = path;
    bool othersLink = false;
    Fd = sys::Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A link there fails as a link (ELOOP) or, asked for a folder, as no folder (ENOTDIR).
    if (Fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        if (!FollowLink(path, folder, othersLink)) return false;
        Fd = sys::Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (Fd < 0 && (errno == ELOOP || errno == ENOENT || errno == ENOTDIR)) {
            Why = "it is a link to \"" + folder + "\", which is not a folder";
            Left = TPutBackLeft::StateFolder;
            return false;
        }
    }
    // A folder the user may not read is still looked at, so that its mode can be told.
    const bool readable = Fd >= 0;
    if (!readable && errno == EACCES)
        Fd = sys::Open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0) {
        const bool unmadeAbove = errno == ENOENT && notMade != 0;
        const int error = unmadeAbove ? notMade : errno;
        // Below a folder the user may not search, whose mode is told as the folder's own is.
        if (error == EACCES && FindUnsearchable(folder)) return false;
        Why = !unmadeAbove ? SystemReason(error)
                           : "\"" + unmade + "/\" could not be made: " + SystemReason(error) +
                                 (error == EACCES ? " (it must be made for you, or XDG_STATE_HOME set to a folder "
                                                    "of your own)"
                                                  : "");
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
    // Looked in, as a folder that is no longer the user's alone is, but not used.
    if (othersLink) {
        Why = "it is a link of another user's";
        Left = TPutBackLeft::StateFolder;
        return false;
    }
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

bool TState::FollowLink(const String& path, String& folder, bool& others) {
    TFd link(sys::Open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (link.Fd < 0 || sys::FStat(link.Fd, &info) != 0) {
        Why = SystemReason(errno);
        return false;
    }
    if (!S_ISLNK(info.st_mode)) {
        Why = SystemReason(S_ISDIR(info.st_mode) ? ELOOP : ENOTDIR);
        return false;
    }
    others = info.st_uid != geteuid();
    String target(4096, '\0');
    const ssize_t length = sys::ReadLinkAt(link.Fd, "", target.data(), target.size());
    if (length <= 0 || std::size_t(length) >= target.size()) {
        Why = length < 0 ? SystemReason(errno) : String("its link cannot be read");
        return false;
    }
    target.resize(std::size_t(length));
    folder = target[0] == '/' ? target : path.substr(0, path.rfind('/') + 1) + target;
    return true;
}

bool TState::FindUnsearchable(const String& folder) {
    for (std::size_t slash = folder.find('/', 1); slash != String::npos; slash = folder.find('/', slash + 1)) {
        const String above = folder.substr(0, slash);
        TFd at(sys::Open(above.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat info {};
        if (at.Fd < 0 || sys::FStat(at.Fd, &info) != 0) return false;
        if (sys::AccessAt(AT_FDCWD, above.c_str(), X_OK, AT_EACCESS) == 0) continue;
        if (errno != EACCES) return false;
        Above = above + "/";
        Mode = ModeText(info.st_mode & 07777);
        // Another user's folder is that user's to open or not: what it must be is not the user's to say.
        AboveOwner = info.st_uid != geteuid() ? UserNameOf(info.st_uid) : String();
        Why = !AboveOwner.empty()
                  ? "it lies in \"" + Above + "\", a folder of " + AboveOwner +
                        "'s that you may not search (it must lie in folders you may search: set XDG_STATE_HOME "
                        "to a folder of your own)"
                  : "it lies in \"" + Above + "\", whose mode is " + Mode +
                        ", which does not let you search it (it must, as 0700 does)";
        Left = TPutBackLeft::StateFolderUnreachable;
        return true;
    }
    return false;
}

int TState::Sync() const { return sys::Sync(Fd) == 0 ? 0 : errno; }

String KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISLNK(mode)) return "a link";
    return "no file";
}

String Whose(const String& what, uid_t owner) {
    return owner == geteuid() ? "your own " + what.substr(what.find(' ') + 1) : what + " of " + UserNameOf(owner) + "'s";
}

String NameHolds(int folder, const String& name) {
    struct stat there {};
    if (sys::StatAt(folder, name.c_str(), &there) != 0) return String();
    return " The name now holds " + Whose(S_ISREG(there.st_mode) ? String("a file") : KindOf(there.st_mode), there.st_uid) + ".";
}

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

// The identity the file system of the file open as `fd` keeps across mounts, in `identity` ("" for
// none): whether it keeps a file's inode number across mounts (true where that cannot be told). FAT and
// exFAT make a file's number up each time its inode is read in, and so does a file system in user space
// (sshfs, exFAT through FUSE) unless it was told to pass on its files' own (use_ino), which nothing here
// tells.
bool FileSystemOf(int fd, String& identity) {
    constexpr unsigned long kFat = 0x4d44, kExFat = 0x2011BAB0, kFuse = 0x65735546;
    unsigned long type = 0;
    if (sys::FileSystem(fd, &type, &identity) != 0) {
        identity.clear();
        return true;
    }
    return type != kFat && type != kExFat && type != kFuse;
}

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
    key.KeepsNumbers = FileSystemOf(fd, key.FileSystem);
    if (sys::Mount(fd, &key.Mount) != 0) key.Mount.clear();
    return 0;
}

// Where the file open as `fd` lies on its file system's mount: the mount's root within the file
// system, and the mount's point; false where that cannot be told.
bool MountOf(int fd, String& root, String& point) {
    TFd info(sys::Open(("/proc/self/fdinfo/" + IntToStr(fd)).c_str(), O_RDONLY | O_CLOEXEC));
    String text;
    if (info.Fd < 0 || !ReadAll(info.Fd, text)) return false;
    const std::size_t at = text.find("mnt_id:");
    if (at == String::npos) return false;
    const String id = Trim(text.substr(at + 7, text.find('\n', at) - at - 7));
    TFd mounts(sys::Open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (mounts.Fd < 0 || !ReadAll(mounts.Fd, text)) return false;
    // "ID PARENT MAJOR:MINOR ROOT POINT ...", with a space, tab, newline and backslash in a path as
    // "\040", "\011", "\012", "\134".
    auto unescaped = [](const String& field) {
        String plain;
        for (std::size_t i = 0; i < field.size(); ++i) {
            if (field[i] == '\\' && i + 3 < field.size()) {
                const String digits = field.substr(i + 1, 3);
                if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                    plain += char(std::strtol(digits.c_str(), nullptr, 8));
                    i += 3;
                    continue;
                }
            }
            plain += field[i];
        }
        return plain;
    };
    for (std::size_t line = 0; line < text.size();) {
        const std::size_t end = std::min(text.find('\n', line), text.size());
        std::vector<String> fields;
        for (std::size_t from = line; from < end && fields.size() < 5;) {
            const std::size_t space = std::min(text.find(' ', from), end);
            fields.push_back(text.substr(from, space - from));
            from = space + 1;
        }
        line = end + 1;
        if (fields.size() < 5 || fields[0] != id) continue;
        root = unescaped(fields[3]);
        point = unescaped(fields[4]);
        return !root.empty() && root[0] == '/' && !point.empty() && point[0] == '/';
    }
    return false;
}

} // namespace

String PathWithinFileSystem(int fd) {
    String root, point;
    const String path = PathOf(fd);
    if (path.empty() || path[0] != '/' || !MountOf(fd, root, point)) return String();
    if (point != "/" && (path.compare(0, point.size(), point) != 0 ||
                         (path.size() > point.size() && path[point.size()] != '/')))
        return String();
    const String rest = point == "/" ? path : path.substr(point.size());
    const String within = (root == "/" ? String() : root) + rest;
    return within.empty() ? String("/") : within;
}

namespace {

// Where the path `within` of the file system of the file open as `fd` is now, on that file's mount
// ("" where it cannot be told, or lies outside the mount).
String PathOnMountOf(int fd, const String& within) {
    String root, point;
    if (within.empty() || within[0] != '/' || !MountOf(fd, root, point)) return String();
    String rest = within;
    if (root != "/") {
        if (within.compare(0, root.size(), root) != 0 || (within.size() > root.size() && within[root.size()] != '/'))
            return String();
        rest = within.substr(root.size());
    }
    return point == "/" ? (rest.empty() ? String("/") : rest) : point + rest;
}

// The name of the file's journal in the state folder: by its inode number and its birth time, or
// its number alone on a file system that keeps no birth time, never by its device, which another
// mount of its disk may give another number; and, where that name is taken (a journal of another
// file of that number, on another disk or gone, or anything but a journal of the user's), the same
// with a number after it ("-2", "-3", ...), as many as it takes.
String JournalName(const TKey& key, unsigned n = 1) {
    String name = "journal-" + IntToStr(Int64(key.Inode));
    if (key.Born) {
        char nanoseconds[16];
        std::snprintf(nanoseconds, sizeof nanoseconds, "%09u", unsigned(key.BornNanoseconds));
        name += "-" + IntToStr(key.BornSeconds) + "." + nanoseconds;
    }
    return n <= 1 ? name : name + "-" + IntToStr(Int64(n));
}

// The names of the state folder that may hold a journal of a file of this inode number, whatever
// else they name ("journal-INODE" and "journal-INODE-..."; those of an earlier version named the
// device too), but journals set aside and their contents: sorted, the first name first. Where the
// folder cannot be listed, the first names a journal of the file is given.
std::vector<String> JournalNamesOf(const TState& state, const TKey& key) {
    std::vector<std::string> all;
    std::vector<String> names;
    if (sys::ListDirectory(state.Fd, all) != 0) {
        for (unsigned n = 1; n <= 8; ++n)
            names.push_back(JournalName(key, n));
        return names;
    }
    const String prefix = "journal-" + IntToStr(Int64(key.Inode));
    for (const std::string& name : all)
        if (name.compare(0, prefix.size(), prefix) == 0 && (name.size() == prefix.size() || name[prefix.size()] == '-') &&
            name.find(".set-aside-") == std::string::npos)
            names.push_back(name);
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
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

// The layout of a journal of this version ("KOVSAVE6"), and of the earlier ones, by their marks:
// "KOVSAVE5", which recorded no mount, and whose header ends with its checksums at 120 and 128;
// "KOVSAVE4", which recorded neither its file system's identity nor the path within it either, and
// whose header ends with its checksum at 104; and "KOVSAVE3", which recorded neither the generation nor
// the handle either, and whose header ends with its checksum at 72.
constexpr char kComplete[8] = {'C', 'O', 'M', 'P', 'L', 'E', 'T', 'E'};
// The completion mark of a journal whose save wrote the file whole, which then read back otherwise.
constexpr char kNotHeld[8] = {'N', 'O', 'T', 'H', 'E', 'L', 'D', '!'};
constexpr std::size_t kDeviceAt = 8, kInodeAt = 16, kBornAt = 24, kBornNanosecondsAt = 32, kBornKnownAt = 40,
                      kPathLengthAt = 48, kOldLengthAt = 56, kNewLengthAt = 64, kGenerationAt = 72,
                      kGeneratedAt = 80, kHandleTypeAt = 88, kHandleLengthAt = 96, kFileSystemLengthAt = 104,
                      kWithinLengthAt = 112, kMountLengthAt = 120, kNamesSumAt = 128, kSumAt = 136,
                      kHeaderSize = 144;
struct TLayout {
    char Mark[9];
    int Version;
    std::size_t HeaderSize, NamesSumAt, SumAt; // NamesSumAt 0: no checksum of the names of its own
};
constexpr TLayout kLayouts[] = {{"KOVSAVE6", 6, kHeaderSize, kNamesSumAt, kSumAt},
                                {"KOVSAVE5", 5, 136, 120, 128},
                                {"KOVSAVE4", 4, 112, 0, 104},
                                {"KOVSAVE3", 3, 80, 0, 72}};
constexpr const TLayout& kLayout = kLayouts[0];
constexpr std::size_t kLeastHeaderSize = kLayouts[std::size(kLayouts) - 1].HeaderSize;
constexpr std::size_t kBlock = 512;
// How much of a journal is read at a time to check it.
constexpr std::uint64_t kJournalPiece = 1 << 20;
// The longest path a journal records: a longer one is no path, and the journal is damaged.
constexpr std::uint64_t kMostPath = 1 << 16;
// The longest handle a file system gives (MAX_HANDLE_SZ).
constexpr std::uint64_t kMostHandle = 128;

// The journal's text, less its completion mark: the file's path, and its path `within` its file
// system.
String JournalBody(const TKey& key, const String& path, const String& within, const String& old,
                   const String& bytes) {
    String journal(kHeaderSize, '\0');
    std::memcpy(journal.data(), kLayout.Mark, sizeof kComplete);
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
    PutNumber(journal, kFileSystemLengthAt, key.FileSystem.size());
    PutNumber(journal, kWithinLengthAt, within.size());
    PutNumber(journal, kMountLengthAt, key.Mount.size());
    journal += path + key.FileSystem + within + key.Mount + handle;
    // What tells whose it is has a checksum of its own, so that a damaged one is told without the
    // rest being read.
    PutNumber(journal, kNamesSumAt,
              Checksum(Checksum(kChecksumStart, journal.data(), kNamesSumAt), journal.data() + kHeaderSize,
                       journal.size() - kHeaderSize));
    journal += old + bytes;
    const std::uint64_t sum = Checksum(kChecksumStart, journal.data(), kSumAt);
    PutNumber(journal, kSumAt, Checksum(sum, journal.data() + kHeaderSize, journal.size() - kHeaderSize));
    return journal;
}

struct TRecord {
    bool Unmarked = false; // its end mark is none this build writes (torn): its bytes never go back
    bool NotHeld = false;  // its save's file read back otherwise (kNotHeld)
    bool NotWhole = false; // unmarked, shorter than its layout's lengths: its save never reached the file
    bool Damaged = false;  // of no layout read here, or not as its lengths or checksum tell: not believed
    bool Another = false;  // of another file, by its header: nothing more of it was read
    // Of a file that is gone: the file it was written for had the file's inode number on the file's
    // mount, and another birth time or generation.
    bool Gone = false;
    // Written on another mount, and nothing tells whether it is this file's: its file system's
    // identity and its path do not say so, and nothing is at the path it recorded that does, or a file
    // there fits it as well (AlsoFits). Taken only where the file may be as its save left it (its length
    // lies between the lengths it recorded); it is then Unsure too.
    bool Unmatched = false;
    bool AlsoFits = false;
    // It may be the file's, or another's made later under its number: the journal recorded neither a
    // birth time nor a generation, or the file system does not tell now what it recorded (Why).
    bool Unsure = false;
    String Why;
    TKey Key;
    String Path, Within;
    // Where its old and new bytes lie, of what lengths, up to End; the checksum it recorded, and that
    // of all before them. The bytes themselves are read (Old, New) only where they go back or are set
    // aside with it (ReadBody).
    std::uint64_t DataAt = 0, OldSize = 0, NewSize = 0, End = 0, Sum = 0, SumTold = 0;
    String Old, New;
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

// Whether the journal was recorded on the file system of `key`: by the identity the file system
// keeps across mounts, where both tell one, else by the device.
bool OnTheFileSystem(const TRecord& record, const TKey& key) {
    if (!record.Key.FileSystem.empty() && !key.FileSystem.empty()) return record.Key.FileSystem == key.FileSystem;
    return record.Key.Device == key.Device;
}

// Whether the file of `key` is on the very mount its save saw: that mount stays in place until it is
// unmounted, and no copy of its disk is ever mounted as it, whatever device number the copy has. Not
// where either mount is not told (a journal of an earlier version, a kernel that tells none).
bool OnItsOwnMount(const TRecord& record, const TKey& key) {
    return !record.Key.Mount.empty() && record.Key.Mount == key.Mount;
}

// Whether a file of the inode number the journal recorded is what `path` leads to now; 1 where it is
// the file of `key`, 2 where it is another of that number on the journal's own file system (the
// file the journal was written for, elsewhere: a disk and its copy), 0 otherwise.
int WhatIsAt(const String& path, const TRecord& record, const TKey& key) {
    if (path.empty() || path[0] != '/') return 0;
    TFd at(sys::Open(path.c_str(), O_PATH | O_CLOEXEC));
    TKey there;
    if (at.Fd < 0 || KeyOf(at.Fd, there) != 0 || there.Inode != key.Inode) return 0;
    if (there.Device == key.Device) return 1;
    const bool recorded = !record.Key.FileSystem.empty() && !there.FileSystem.empty()
                              ? there.FileSystem == record.Key.FileSystem
                              : there.Device == record.Key.Device;
    return recorded ? 2 : 0;
}

// Where the journal's file is, for the file of `key` open as `file`: 1 where it is that file, 2 where
// it is on another disk, 3 where another file at the path it recorded may be it as well, 0 where it
// cannot be told. Recorded on the file's mount, it is. Recorded on another mount (its disk mounted
// again, or a copy of the disk, under the device number the disk had or another), it may as well be a
// file of its number on its own file system at the path it recorded (a disk and its copy); else it is
// where that path leads to the file, or the file is on its file system under the device number it
// recorded, or its path within its file system on the file's mount leads to the file. It is not where
// its file system's identity is another's (another disk).
int WhereRecorded(const TRecord& record, const TKey& key, int file) {
    if (OnItsOwnMount(record, key)) return 1;
    const bool sameFileSystem = OnTheFileSystem(record, key);
    if (!sameFileSystem && !record.Key.FileSystem.empty() && !key.FileSystem.empty()) return 2;
    const int atPath = WhatIsAt(record.Path, record, key);
    if (atPath != 0) return atPath == 1 ? 1 : 3;
    if (sameFileSystem && record.Key.Device == key.Device) return 1;
    if (!record.Within.empty() && WhatIsAt(PathOnMountOf(file, record.Within), record, key) == 1) return 1;
    return 0;
}

// Reads the journal open as `fd`, for the file of `key` open as `file`: its header and its last bytes
// first, then nothing more where its first bytes are no header mark this build reads, or its lengths do
// not add up to its size (NotWhole where they tell more and it has no end mark, else Damaged), or its
// header names another inode number (Another); then its paths and its file system's identity, and nothing
// more where it was recorded for a file that is not this one (Another): of this number on another disk,
// or on another device that cannot be told to be the file's and of lengths that the file's is not
// between, or of another handle.
// Its old and new bytes are not read here: the file is compared with them a piece at a time, as far as
// it is long (Fits), and they are read, their checksum checked first, only where they go back or the
// journal goes or is set aside with them (ReadBody). A journal of another file, however long, is thus
// never read past its paths and handle, one left as it is never read past what the file's length asks,
// and one that is not believed never held whole. Unsure where nothing it recorded tells whether the
// file is the one it was written for. 0 or the errno.
int LoadJournal(int fd, int file, const TKey& key, TRecord& record) {
    record = TRecord();
    struct stat info {};
    if (sys::FStat(fd, &info) != 0) return errno;
    const std::uint64_t size = std::uint64_t(info.st_size);
    String header(std::size_t(std::min<std::uint64_t>(size, kLeastHeaderSize)), '\0'),
        mark(std::size_t(std::min<std::uint64_t>(size, sizeof kComplete)), '\0');
    if (const int error = ReadJournalAt(fd, header, 0)) return error;
    if (const int error = ReadJournalAt(fd, mark, size - mark.size())) return error;
    // Its layout, by the mark its header begins with; one made and killed before that was written whole
    // (empty, or a part of the mark) is of this build's.
    const TLayout* layout = std::find_if(std::begin(kLayouts), std::end(kLayouts), [&](const TLayout& each) {
        return std::memcmp(header.data(), each.Mark, std::min(header.size(), sizeof kComplete)) == 0;
    });
    record.NotHeld = mark == String(kNotHeld, sizeof kNotHeld);
    record.Unmarked = !record.NotHeld && mark != String(kComplete, sizeof kComplete);
    // Its end mark is written once all before it is synced: one without it that is shorter than its
    // layout's lengths tell was never written whole. Any other that does not fit them is damaged.
    if (layout == std::end(kLayouts) || size < layout->HeaderSize + sizeof kComplete) {
        (layout != std::end(kLayouts) && record.Unmarked ? record.NotWhole : record.Damaged) = true;
        return 0;
    }
    const int version = layout->Version;
    const bool earlier = version == 3;
    const std::size_t headerSize = layout->HeaderSize, sumAt = layout->SumAt;
    if (headerSize > kLeastHeaderSize) {
        String rest(headerSize - kLeastHeaderSize, '\0');
        if (const int error = ReadJournalAt(fd, rest, kLeastHeaderSize)) return error;
        header += rest;
    }
    const std::uint64_t end = size - sizeof kComplete;
    const std::uint64_t path = GetNumber(header, kPathLengthAt), old = GetNumber(header, kOldLengthAt),
                        bytes = GetNumber(header, kNewLengthAt),
                        handle = earlier ? 0 : GetNumber(header, kHandleLengthAt),
                        fileSystem = version >= 5 ? GetNumber(header, kFileSystemLengthAt) : 0,
                        within = version >= 5 ? GetNumber(header, kWithinLengthAt) : 0,
                        mount = version >= 6 ? GetNumber(header, kMountLengthAt) : 0;
    // What the lengths add up to, no more than one past its end (so that it does not overflow).
    std::uint64_t told = headerSize;
    for (const std::uint64_t each : {path, fileSystem, within, mount, handle, old, bytes})
        told = std::min(told + std::min(each, end + 1), end + 1);
    if (told != end || path > kMostPath || fileSystem > kMostPath || within > kMostPath ||
        mount > kMostPath || handle > kMostHandle) {
        (told > end && record.Unmarked ? record.NotWhole : record.Damaged) = true;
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
    // Whose it is: by its header, by its file system and where its paths lead, and by its handle.
    if (record.Key.Inode != key.Inode || record.Key.Born != key.Born) {
        record.Another = true;
        return 0;
    }
    String names(std::size_t(path + fileSystem + within + mount + handle), '\0');
    if (const int error = ReadJournalAt(fd, names, headerSize)) return error;
    const std::size_t namesSumAt = layout->NamesSumAt;
    if (namesSumAt != 0 &&
        GetNumber(header, namesSumAt) !=
            Checksum(Checksum(kChecksumStart, header.data(), namesSumAt), names.data(), names.size())) {
        record.Damaged = true;
        return 0;
    }
    record.Key.Handle.Bytes = names.substr(std::size_t(path + fileSystem + within + mount));
    names.resize(std::size_t(path + fileSystem + within + mount));
    record.Path = names.substr(0, std::size_t(path));
    record.Key.FileSystem = names.substr(std::size_t(path), std::size_t(fileSystem));
    record.Within = names.substr(std::size_t(path + fileSystem), std::size_t(within));
    record.Key.Mount = names.substr(std::size_t(path + fileSystem + within));
    const bool otherBirth = key.Born && (record.Key.BornSeconds != key.BornSeconds ||
                                         record.Key.BornNanoseconds != key.BornNanoseconds);
    const bool otherGeneration = record.Key.Generated && key.Generated && record.Key.Generation != key.Generation;
    if (otherBirth || otherGeneration) {
        // The number went to this file on that very mount: the journal's file is gone. Elsewhere (a copy
        // of the disk, changed since) it may still be on the disk itself.
        if (!OnItsOwnMount(record, key)) {
            record.Another = true;
            return 0;
        }
        record.Gone = true;
    } else if (const int where = WhereRecorded(record, key, file); where != 1) {
        struct stat now {};
        const std::uint64_t least = std::min(old, bytes), most = std::max(old, bytes);
        if (where == 2 || sys::FStat(file, &now) != 0 || std::uint64_t(now.st_size) < least ||
            std::uint64_t(now.st_size) > most) {
            record.Another = true;
            return 0;
        }
        record.Unmatched = record.Unsure = true;
        record.AlsoFits = where == 3;
        record.Why = where == 3
                         ? "its journal fits the file at \"" + record.Path +
                               "\" as well, a copy of this one or the file that save was writing"
                         : "its journal was written while the file's disk was the device " +
                               IntToStr(Int64(major(record.Key.Device))) + ":" +
                               IntToStr(Int64(minor(record.Key.Device))) + ", for \"" + record.Path +
                               "\", and nothing the disk keeps tells that this is that disk and that file";
    }
    const std::uint64_t handleAt = headerSize + path + fileSystem + within + mount;
    if (!record.Gone && record.Key.Handle.Given && key.Handle.Given && record.Key.Handle != key.Handle) {
        record.Another = true;
        return 0;
    }
    // Its number alone, or with a handle, says nothing of a file made later under it: only a birth
    // time or a generation, recorded and told now, does.
    if (!record.Gone && !record.Unmatched && !record.Key.Born && !(record.Key.Generated && key.Generated)) {
        record.Unsure = true;
        record.Why = earlier ? "its journal, of an earlier version of the program, records neither when the "
                               "file was made nor its inode's generation"
                     : record.Key.Generated
                         ? "the file system no longer tells its inode's generation"
                         : "the file system keeps neither when a file was made nor its inode's generation";
    }
    record.Sum = Checksum(Checksum(Checksum(kChecksumStart, header.data(), sumAt), names.data(), names.size()),
                          record.Key.Handle.Bytes.data(), record.Key.Handle.Bytes.size());
    record.SumTold = GetNumber(header, sumAt);
    record.DataAt = handleAt + handle;
    record.OldSize = old;
    record.NewSize = bytes;
    record.End = end;
    return 0;
}

// Reads the old and new bytes of the journal open as `fd`, as LoadJournal found it, where its checksum
// holds; else it is damaged. The checksum is taken a piece at a time, so that a damaged journal,
// however long, is never held whole. 0 or the errno.
int ReadBody(int fd, TRecord& record) {
    std::uint64_t sum = record.Sum;
    String piece;
    for (std::uint64_t at = record.DataAt; at < record.End;) {
        piece.resize(std::size_t(std::min<std::uint64_t>(record.End - at, kJournalPiece)));
        if (const int error = ReadJournalAt(fd, piece, at)) return error;
        sum = Checksum(sum, piece.data(), piece.size());
        at += piece.size();
    }
    if (sum != record.SumTold) {
        record.Damaged = true;
        return 0;
    }
    record.Old.assign(std::size_t(record.OldSize), '\0');
    record.New.assign(std::size_t(record.NewSize), '\0');
    if (const int error = ReadJournalAt(fd, record.Old, record.DataAt)) return error;
    return ReadJournalAt(fd, record.New, record.DataAt + record.OldSize);
}

// How the file's bytes compare with a journal's: whether they are its old bytes or its new bytes, whole,
// and whether they are what a killed save or put-back leaves: a length between the old and the new
// ones, and every 512-byte block, at its place, the old bytes or the new bytes. Beyond the old length
// the old bytes are zeros (room reserved for the new ones) or the new bytes a killed put-back did not
// cut off; beyond the new length the new bytes are what was there before them. The file of a journal
// whose save read back otherwise fits only its new bytes: nothing else it holds is what that save left;
// that of a journal whose end mark is torn, whose save never reached the file, is never torn by it.
struct TFits {
    bool Old = false, New = false, Torn = false;
};

// Compares the file's `bytes` with the journal open as `fd`, as LoadJournal found it, a piece at a time:
// only as far into its old and new bytes as the file is long, and no further than the first block that
// tells. 0 or the errno.
int Fits(int fd, const TRecord& record, const String& bytes, TFits& fits) {
    const std::uint64_t size = bytes.size(), old = record.OldSize, made = record.NewSize;
    fits.Old = !record.NotHeld && size == old;
    fits.New = size == made;
    fits.Torn =
        !record.NotHeld && !record.Unmarked && size >= std::min(old, made) && size <= std::max(old, made);
    constexpr std::uint64_t kPiece = 128 * kBlock;
    String oldPiece, newPiece;
    for (std::uint64_t at = 0; at < size && (fits.Old || fits.New || fits.Torn); at += kPiece) {
        const std::uint64_t end = std::min(at + kPiece, size);
        oldPiece.resize(std::size_t(std::min(end, std::max(old, at)) - at));
        newPiece.resize(std::size_t(std::min(end, std::max(made, at)) - at));
        if (const int error = ReadJournalAt(fd, oldPiece, record.DataAt + at)) return error;
        if (const int error = ReadJournalAt(fd, newPiece, record.DataAt + old + at)) return error;
        auto oldAt = [&](std::uint64_t i) {
            if (i < old) return bytes[i] == oldPiece[i - at];
            return bytes[i] == '\0' || (i < made && bytes[i] == newPiece[i - at]);
        };
        auto newAt = [&](std::uint64_t i) {
            if (i < made) return bytes[i] == newPiece[i - at];
            return bytes[i] == (i < old ? oldPiece[i - at] : '\0');
        };
        for (std::uint64_t block = at; block < end; block += kBlock) {
            bool isOld = true, isNew = true;
            for (std::uint64_t i = block; (isOld || isNew) && i < std::min(block + kBlock, end); ++i) {
                isOld = isOld && oldAt(i);
                isNew = isNew && newAt(i);
            }
            fits.Old = fits.Old && isOld;
            fits.New = fits.New && isNew;
            fits.Torn = fits.Torn && (isOld || isNew);
        }
    }
    return 0;
}

// Opens and locks the journal `name` (making it, empty, where `make`, and then failing with EEXIST
// where the name is taken): a regular file of the user's of one name (else EEXIST). Waits for another save of the user's (its lock) until `deadline`
// where `wait`. -1 with errno set.
int OpenJournal(const TState& state, const String& name, bool make, bool wait, Int64 deadline = 0) {
    for (;;) {
        TFd fd(sys::OpenAt(state.Fd, name.c_str(), O_RDWR | kOpenFlags | (make ? O_CREAT | O_EXCL : 0), 0600));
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

bool KeepsFileNumbers(int fd) {
    String identity;
    return FileSystemOf(fd, identity);
}

TFileIdentity IdentityOf(int fd) {
    TKey key;
    return KeyOf(fd, key) == 0 ? IdentityFrom(key) : TFileIdentity();
}

namespace {

// What settling a journal came to.
struct TSettled {
    bool Restored = false;                  // the old bytes went back
    TJournalAside Aside;                    // where a journal that no longer fits the file went
    TPutBackLeft Torn = TPutBackLeft::None; // the old bytes were due to go back and did not
    String Kept;                            // then: the journal that keeps them
    String Why;                             // why they could not be written
    String Problem;                         // why the journal or the file could not be read
};

// Renames `from` in the state folder to the first of the names `nameOf(1)`, `nameOf(2)`, ... ("" ends
// them) that is free, never over anything there: by RENAME_NOREPLACE, or, where the file system cannot
// (EINVAL), where the name is free when looked at (the folder is the user's alone, and only the holder of
// a journal's lock makes names of it). Synced; the name it took, or "".
String RenameToFree(const TState& state, const String& from, const std::function<String(unsigned)>& nameOf) {
    for (unsigned n = 1; n < 1000 && !nameOf(n).empty(); ++n) {
        const String to = nameOf(n);
        int error = sys::RenameAt(state.Fd, from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
        struct stat taken {};
        if (error == EINVAL)
            error = sys::StatAt(state.Fd, to.c_str(), &taken) == 0           ? EEXIST
                    : errno != ENOENT                                        ? errno
                    : sys::RenameAt(state.Fd, from.c_str(), to.c_str()) == 0 ? 0
                                                                             : errno;
        if (error == 0) {
            state.Sync();
            return to;
        }
        if (error != EEXIST) break;
    }
    return String();
}

// Writes `bytes`, a file's contents that the journal `journal` (whose lock is held) records, as a data
// file of the state folder: whole and synced as "writing-<journal>" (over what a kill left there), then
// renamed to the first of `stem` + ".dat", `stem` + ".2.dat", ... that is free. Its path, or "".
String WriteCopy(const TState& state, const String& journal, const String& bytes, const String& stem) {
    const String writing = "writing-" + journal;
    TFd fd(sys::OpenAt(state.Fd, writing.c_str(), O_RDWR | O_CREAT | O_TRUNC | kOpenFlags, 0600));
    String name;
    if (fd.Fd >= 0 && WriteAt(fd.Fd, bytes.data(), bytes.size(), 0) && sys::Sync(fd.Fd) == 0)
        name = RenameToFree(state, writing, [&](unsigned n) {
            return stem + (n == 1 ? String() : "." + IntToStr(Int64(n))) + ".dat";
        });
    if (name.empty()) sys::UnlinkAt(state.Fd, writing.c_str());
    return name.empty() ? String() : state.Path + name;
}

// A journal kept after its old bytes went back into a copy of its file on another mount than its save
// saw (the disk mounted again, or a copy of the whole disk), for any
// other copy the save tore: its name ends in "-kept-SECONDS.NANOSECONDS", the change time that the
// put-back gave that copy. Every copy the save tore was last changed before then; a copy changed
// since (the one it went back into, a later save of any) is not torn by that save, whatever its
// blocks hold.
constexpr const char kKept[] = "-kept-";

struct TKeptSince {
    bool Kept = false;
    std::int64_t Seconds = 0;
    std::uint32_t Nanoseconds = 0;
};

TKeptSince KeptSince(const String& name) {
    TKeptSince kept;
    const std::size_t at = name.rfind(kKept);
    if (at == String::npos) return kept;
    kept.Kept = true;
    // A mark that cannot be read dates from before any change: nothing goes back from it.
    kept.Seconds = INT64_MIN;
    const String text = name.substr(at + sizeof kKept - 1);
    const std::size_t dot = text.find('.');
    if (dot == String::npos || dot == 0 || text.size() - dot - 1 != 9) return kept;
    const String seconds = text.substr(0, dot), nanoseconds = text.substr(dot + 1);
    const bool digits =
        std::all_of(seconds.begin() + (seconds[0] == '-' ? 1 : 0), seconds.end(),
                    [](char c) { return c >= '0' && c <= '9'; }) &&
        std::all_of(nanoseconds.begin(), nanoseconds.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || seconds.size() > 19) return kept;
    kept.Seconds = std::strtoll(seconds.c_str(), nullptr, 10);
    kept.Nanoseconds = std::uint32_t(std::strtoul(nanoseconds.c_str(), nullptr, 10));
    return kept;
}

// When the file open as `file` was last changed, against the time a kept journal's put-back gave its
// copy: -1 before it, 0 at that very time (or where it cannot be looked at), 1 after it.
int ChangedSince(int file, const TKeptSince& kept) {
    struct stat now {};
    if (sys::FStat(file, &now) != 0) return 0;
    if (now.st_ctim.tv_sec != kept.Seconds) return now.st_ctim.tv_sec < kept.Seconds ? -1 : 1;
    if (std::uint32_t(now.st_ctim.tv_nsec) != kept.Nanoseconds)
        return std::uint32_t(now.st_ctim.tv_nsec) < kept.Nanoseconds ? -1 : 1;
    return 0;
}

// Whether the file holds what a killed save or put-back of the journal `name` leaves (TFits::Torn),
// and, where the journal was kept after going back into a copy of the file, was last changed
// before that.
bool TornBy(const String& name, int file, const TFits& fits) {
    if (!fits.Torn) return false;
    const TKeptSince kept = KeptSince(name);
    return !kept.Kept || fits.Old || fits.New || ChangedSince(file, kept) < 0;
}

// Keeps the journal `name`, whose old bytes went back into the file open as `file`, under its name
// with the file's change time now after it: false where it could not be.
bool KeepAfterPutBack(const TState& state, const String& name, int file) {
    struct stat now {};
    if (sys::FStat(file, &now) != 0) return false;
    char mark[48];
    std::snprintf(mark, sizeof mark, "%s%lld.%09u", kKept, static_cast<long long>(now.st_ctim.tv_sec),
                  unsigned(now.st_ctim.tv_nsec));
    return !RenameToFree(state, name, [&](unsigned n) { return n == 1 ? name + mark : String(); }).empty();
}

// Sets the journal aside under a name of its own in the state folder, where nothing reads it
// again, and writes what it holds of the file before and after its save (where it was read and
// believed) beside it as data files of their own.
TJournalAside SetAside(const TState& state, const String& name, const TRecord& record) {
    TJournalAside aside;
    aside.Damaged = record.Damaged;
    aside.Gone = record.Gone;
    aside.NotHeld = record.NotHeld;
    const String to =
        RenameToFree(state, name, [&](unsigned n) { return name + ".set-aside-" + IntToStr(Int64(n)); });
    aside.Journal = state.Path + (to.empty() ? name : to);
    if (!to.empty() && !record.Damaged) {
        aside.Before = WriteCopy(state, name, record.Old, to + ".before");
        aside.After = WriteCopy(state, name, record.New, to + ".after");
    }
    return aside;
}

// Why a journal was set aside, in a few words.
String AsideReason(const TJournalAside& aside) {
    return aside.Damaged   ? "it is damaged"
           : aside.Gone    ? "the file it was written for is gone"
           : aside.NotHeld ? "the file does not hold what that save wrote to it"
                           : "the file was written since";
}

// Settles the journal `name` (open and locked as `journal`) of the file open as `file`, of `key`,
// by what it holds and what the file holds. `writable`: the file was opened for writing;
// `locked`: the file's lock is held, without which nothing is written or dropped, and a put-back
// that is due is only reported; `saving`: a save settles it, which goes on to write the file.
// Only the file on the mount its save saw, which is the file the journal was written for, drops the
// journal by holding what the save would leave or by the old bytes going back, and has it set aside
// as written since; where it went back into a file on another mount (its disk mounted again, which
// nothing tells from a copy of that disk), it is kept for any other copy the save tore (see kKept),
// and a file on another mount that is not torn by the save leaves it as it is.
TSettled Settle(const TState& state, const String& name, int journal, int file, const TKey& key,
                bool writable, bool locked, bool saving = false) {
    TSettled settled;
    TRecord record;
    const auto unread = [&](int error) {
        settled.Problem = "A save of it may not have finished, and its journal \"" + state.Path + name +
                          "\" cannot be read: " + SystemReason(error) + ".";
        return settled;
    };
    // Its old and new bytes are read only where they go back, or the journal goes or is set aside with
    // them: false where it cannot be read (Problem) or is damaged, when it is set aside.
    const auto readBody = [&] {
        if (const int error = ReadBody(journal, record)) {
            unread(error);
            return false;
        }
        if (record.Damaged) settled.Aside = SetAside(state, name, record);
        return !record.Damaged;
    };
    const auto setAside = [&] {
        if (readBody()) settled.Aside = SetAside(state, name, record);
        return settled;
    };
    if (const int error = LoadJournal(journal, file, key, record)) return unread(error);
    // Its save never reached the file, which is written only once the journal is whole and synced.
    if (record.NotWhole) {
        sys::UnlinkAt(state.Fd, name.c_str());
        return settled;
    }
    if (record.Damaged) {
        settled.Aside = SetAside(state, name, record);
        return settled;
    }
    // Another file's journal stays where it is.
    if (record.Another) return settled;
    // A journal of a file that is gone is set aside by an open, which names it, once; a save passes
    // it over, and the next open of the file sets it aside.
    if (record.Gone) return saving ? settled : setAside();
    String bytes;
    TFits fits;
    if (!ReadAll(file, bytes)) {
        settled.Problem =
            "A save of it did not finish, and the file cannot be read: " + SystemReason(errno) + ".";
        return settled;
    }
    if (const int error = Fits(journal, record, bytes, fits)) return unread(error);
    const bool whole = fits.Old || fits.New;
    const bool own = OnItsOwnMount(record, key);
    const TKeptSince kept = KeptSince(name);
    const bool killed = TornBy(name, file, fits);
    // Kept after going back into a copy, and this one changed at that very time as far as its file
    // system's times tell: nothing goes back, and an open says that it cannot tell.
    if (kept.Kept && !own && !killed && !whole && !record.Unmatched && fits.Torn &&
        ChangedSince(file, kept) == 0) {
        if (saving) return settled;
        settled.Torn = TPutBackLeft::CannotTell;
        settled.Kept = state.Path + name;
        settled.Why = "its old contents went back into a copy of the file, and this one was changed at that "
                      "very time, as far as its file system's times tell";
        return settled;
    }
    // Whether this is still the file that save was writing cannot be told: nothing goes back into
    // it, and the journal stays; a save, which would write the file, sets it aside first. Where the
    // file at the path it recorded fits it as well (a disk and its copy, both mounted), the save writes
    // this one and leaves the journal where it is, for that file.
    if (killed && !whole && record.Unsure) {
        if (saving && record.AlsoFits) return settled;
        settled.Torn = TPutBackLeft::CannotTell;
        settled.Kept = state.Path + name;
        settled.Why = record.Why;
        return saving && locked ? setAside() : settled;
    }
    // Of another device, and not told to be the file's: the file is not as its save would leave it,
    // and the journal stays for its own file.
    if (record.Unmatched) return settled;
    if (!locked) {
        if (killed && !whole) {
            settled.Torn = TPutBackLeft::Held;
            settled.Kept = state.Path + name;
        }
        return settled;
    }
    // On another mount than its save saw, a file that holds the bytes before or after the save, or
    // was written since, may be a copy of the disk (one made before the save, or since): the disk the
    // save tore may still come back. The journal stays, kept or not, until the file is seen on its
    // own mount; nothing of it past what told so is read.
    if (!own && (whole || !killed)) return settled;
    if (whole) {
        if (readBody()) sys::UnlinkAt(state.Fd, name.c_str());
        return settled;
    }
    if (!killed) return setAside();
    if (writable && !readBody()) return settled;
    settled.Kept = state.Path + name;
    if (!writable) {
        settled.Torn = TPutBackLeft::NotWritable;
        return settled;
    }
    if (const int error = PutBack(file, record.Old)) {
        settled.Torn = TPutBackLeft::Failed;
        settled.Why =
            error == EILSEQ ? String("the file, read back, does not hold them") : SystemReason(error);
        return settled;
    }
    settled.Restored = true;
    // Where it could not be kept, it goes, as where the file is its own.
    if (own || (!kept.Kept && !KeepAfterPutBack(state, name, file))) sys::UnlinkAt(state.Fd, name.c_str());
    return settled;
}

// Whether the journal `name` of a state folder that may not be believed is one whose old bytes are
// due to go back into the file open as `file` (as read into `record`, Unsure where they would not go
// back, whatever the folder); nothing is written, and the journal is only read.
bool PutBackDue(const TState& state, const String& name, int file, const TKey& key, TRecord& record) {
    TFd journal(sys::OpenAt(state.Fd, name.c_str(), O_RDONLY | kOpenFlags));
    struct stat info {};
    String bytes;
    TFits fits;
    return journal.Fd >= 0 && sys::FStat(journal.Fd, &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == geteuid() && LoadJournal(journal.Fd, file, key, record) == 0 && !record.NotWhole &&
           !record.Damaged && !record.Another && !record.Gone && ReadAll(file, bytes) &&
           Fits(journal.Fd, record, bytes, fits) == 0 && !fits.Old && !fits.New && TornBy(name, file, fits);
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
    if (!usable && (state.Left == TPutBackLeft::StateFolderNotReadable ||
                    state.Left == TPutBackLeft::StateFolderUnreachable)) {
        result.Torn = state.Left;
        result.Why = state.Path;
        result.StateMode = state.Mode;
        result.StateAbove = state.Above;
        result.StateOwner = state.AboveOwner;
    }
    // A journal whose old bytes are due, where they do not go back: why, and where it is.
    auto torn = [&](TPutBackLeft left, const String& name, const String& why) {
        if (result.Torn != TPutBackLeft::None) return;
        result.Torn = left;
        result.Kept = state.Path + name;
        result.Why = why;
    };
    // A journal that may not be believed or written is only judged: nothing is put back, but a torn
    // file is told, for `why`.
    auto judge = [&](const String& name, TPutBackLeft left, const String& why) {
        TRecord record;
        if (!PutBackDue(state, name, fd, key, record)) return;
        torn(record.Unsure ? TPutBackLeft::CannotTell : left, name, record.Unsure ? record.Why : why);
        if (!usable && result.Torn == state.Left) result.StateMode = state.Mode;
    };
    int locked = -1;
    for (const String& name : looked ? JournalNamesOf(state, key) : std::vector<String>()) {
        if (JournalEntry(state, name) <= 0) continue;
        // Others may have put anything in a folder that is not the user's alone: nothing in it is
        // written or believed, but a journal of a save of the user's that left the file torn is reported.
        if (!usable) {
            judge(name, state.Left,
                  state.Left == TPutBackLeft::Failed
                      ? "your state folder \"" + state.Path + "\" cannot be looked at: " + state.Why
                      : state.Path);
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
        // A save of the user's still at work on it holds it. One that cannot be written (a state folder
        // on a file system mounted read-only after an error) is judged as it is.
        TFd journal(OpenJournal(state, name, false, false));
        if (const int error = journal.Fd < 0 ? errno : 0;
            error == EROFS || error == EACCES || error == EPERM) {
            judge(name, TPutBackLeft::Failed,
                  "its journal \"" + state.Path + name + "\" cannot be written: " + SystemReason(error));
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
            result.Reason = AsideReason(settled.Aside);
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

// Refuses a save of the file, `why`, which set the journal `aside` aside: nothing is written, so that
// the user hears of it, and the next save writes the file.
[[noreturn]] void RaiseAside(const String& fileName, const String& why, const TJournalAside& aside) {
    String text = "Cannot create file \"" + fileName + "\". " + why +
                  ". Nothing was written; its journal was set aside as \"" + aside.Journal + "\"";
    if (!aside.Before.empty() && !aside.After.empty())
        text += ", with the file's contents before and after that save in \"" + aside.Before + "\" and \"" +
                aside.After + "\"";
    throw EFCreateError(text + ", and a save now writes the file.");
}

// Refuses a save of a file that a journal's save left torn, where whether it is still the file that
// save was writing cannot be told: nothing is written, and the journal has been set aside (where it
// could be), so that the next save writes the file.
[[noreturn]] void RaiseCannotTell(const String& fileName, const TSettled& settled) {
    const String why =
        "A save of it did not finish, and the program cannot tell whether it is still the file "
        "that save was writing: " +
        settled.Why;
    if (settled.Aside.Journal.empty() || settled.Aside.Journal == settled.Kept)
        throw EFCreateError("Cannot create file \"" + fileName + "\". " + why +
                            ". Nothing was written; its old contents are kept in \"" + settled.Kept + "\".");
    RaiseAside(fileName, why, settled.Aside);
}

} // namespace

void RaiseSetAside(const String& fileName, const TJournalAside& aside) {
    RaiseAside(fileName,
               "A save that did not finish left a journal that no longer fits the file: " +
                   AsideReason(aside),
               aside);
}

TJournal::TJournal(const TState& state, const String& fileName, int file, const TKey& key, Int64 deadline)
    : FState(state), FKey(key) {
    // The journals of the file's inode number that earlier saves left, under any name, are settled
    // first (those of other files are passed over); anything else at such a name is never opened.
    for (const String& name : JournalNamesOf(state, key)) {
        if (const int entry = JournalEntry(state, name); entry <= 0) {
            if (entry < 0 && errno != EEXIST) RaiseCannotKeep(fileName, state.Path, SystemReason(errno));
            continue;
        }
        TFd found(OpenJournal(state, name, false, true, deadline));
        if (found.Fd < 0) {
            if (errno == EWOULDBLOCK) RaiseBusy(fileName);
            if (errno == EEXIST || errno == ENOENT) continue;
            RaiseCannotKeep(fileName, state.Path, SystemReason(errno));
        }
        const TSettled settled = Settle(state, name, found.Fd, file, key, true, true, true);
        if (!settled.Problem.empty())
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + settled.Problem);
        if (settled.Torn == TPutBackLeft::CannotTell) RaiseCannotTell(fileName, settled);
        if (settled.Torn != TPutBackLeft::None)
            throw EFCreateError("Cannot create file \"" + fileName +
                                "\". A save of it did not finish, and its old contents could not be put "
                                "back: " +
                                settled.Why + ". They are kept in \"" + settled.Kept + "\".");
        if (!settled.Aside.Journal.empty()) RaiseSetAside(fileName, settled.Aside);
    }
    // Then the first of its names that is free, however many journals of other files of its number
    // are kept.
    constexpr unsigned kMostNames = 1u << 20;
    for (unsigned n = 1; FFd.Fd < 0; ++n) {
        if (n > kMostNames) RaiseCannotKeep(fileName, state.Path, SystemReason(EEXIST));
        const String candidate = JournalName(key, n);
        TFd made(OpenJournal(state, candidate, true, true, deadline));
        if (made.Fd < 0) {
            if (errno == EEXIST) continue;
            if (errno == EWOULDBLOCK) RaiseBusy(fileName);
            RaiseCannotKeep(fileName, state.Path, SystemReason(errno));
        }
        FFd.Reset(made.Fd);
        made.Fd = -1;
        FName = candidate;
    }
}

int TJournal::Write(const String& path, const String& within, const String& old, const String& bytes) {
    const String body = JournalBody(FKey, path, within, old, bytes);
    if (!WriteAt(FFd.Fd, body.data(), body.size(), 0) || sys::Sync(FFd.Fd) != 0 ||
        !WriteAt(FFd.Fd, kComplete, sizeof kComplete, off_t(body.size())) || sys::Sync(FFd.Fd) != 0)
        return errno;
    FBody = body;
    return FState.Sync();
}

void TJournal::MarkNotHeld() {
    // A new journal, whole with the new mark and synced, renamed over the old one (the state folder is
    // the user's alone): a crash leaves the one or the other, never a mark torn across two sectors. Where
    // it cannot be made, the journal stays as it is.
    const String writing = "writing-" + FName;
    TFd made(sys::OpenAt(FState.Fd, writing.c_str(), O_RDWR | O_CREAT | O_TRUNC | kOpenFlags, 0600));
    if (made.Fd < 0) return;
    if (sys::Lock(made.Fd) != 0 || !WriteAt(made.Fd, FBody.data(), FBody.size(), 0) ||
        !WriteAt(made.Fd, kNotHeld, sizeof kNotHeld, off_t(FBody.size())) || sys::Sync(made.Fd) != 0 ||
        sys::RenameAt(FState.Fd, writing.c_str(), FName.c_str()) != 0) {
        sys::UnlinkAt(FState.Fd, writing.c_str());
        return;
    }
    FState.Sync();
    FFd.Reset(made.Fd);
    made.Fd = -1;
}

String TJournal::KeepOld(const String& old) const {
    // Named so that no open takes it for a journal, and never after an earlier copy.
    return WriteCopy(FState, FName, old, "old-" + FName);
}

void TJournal::Drop() { sys::UnlinkAt(FState.Fd, FName.c_str()); }

} // namespace savejournal
