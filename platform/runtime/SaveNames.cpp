#include "platform/runtime/SaveNames.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/runtime/FileFaults.h"
#include "platform/runtime/SaveJournal.h"
#include "platform/runtime/Strings.h"

namespace savenames {

namespace sys = filecalls;

namespace {

// 64 random bits in hexadecimal, which nobody can foresee; where the kernel gives no random bytes,
// names that at least differ from one try and one save to the next.
String RandomName() {
    static std::atomic<std::uint64_t> tries{0};
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, 0) != ssize_t(sizeof bits))
        bits ^= (std::uint64_t(getpid()) << 40) ^ (tries++ << 24) ^ std::uint64_t(ClockMonotonicMicros());
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return String(text);
}

// How many names are tried: a taken one is someone's, not chance.
constexpr int kNameAttempts = 4;

// ".<name>.saving-", the name cut at the start of a character where the prefix and 64 random bits would
// not fit in a name the file system allows.
String Prefix(const String& name) {
    std::size_t keep = 0;
    while (keep < name.size() && Utf8Next(name, keep) <= NAME_MAX - 25) keep = Utf8Next(name, keep);
    return "." + name.substr(0, keep) + ".saving-";
}

// A file system that cannot rename so.
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

// 1 where `name` in the folder open as `folder` leads to the file open as `fd`, 0 where it leads
// elsewhere or nowhere, -1 where that cannot be told.
int Look(int folder, const String& name, int fd) {
    struct stat at {};
    struct stat self {};
    if (sys::FStat(fd, &self) != 0) return -1;
    if (sys::StatAt(folder, name.c_str(), &at) != 0) return errno == ENOENT ? 0 : -1;
    return at.st_dev == self.st_dev && at.st_ino == self.st_ino && self.st_nlink > 0 ? 1 : 0;
}

// Renames `entry` of the folder open as `from` to `name` of the one open as `to`, where that name is free:
// 0, EEXIST where it is taken, or the errno. A file system that cannot rename so (network ones) has the
// name looked at just before.
int PutOut(int from, const String& entry, int to, const String& name) {
    if (sys::RenameAt(from, entry.c_str(), to, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!Unsupported(errno)) return errno;
    struct stat there {};
    if (sys::StatAt(to, name.c_str(), &there) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return sys::RenameAt(from, entry.c_str(), to, name.c_str(), 0) == 0 ? 0 : errno;
}

} // namespace

bool LeadsTo(int folder, const String& name, int fd) { return Look(folder, name, fd) == 1; }

TOwnFolder::TOwnFolder(int folder, const String& name, savejournal::TNewFileNote* note)
    : Folder(folder), Name(name), FNote(note) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        Own = Prefix(name) + RandomName();
        Mark = "." + RandomName();
        if (note != nullptr) note->Note(Own, Mark);
        if (sys::MakeDirAt(folder, Own.c_str(), 0700) != 0) {
            Error = errno;
            if (Error == EEXIST) continue;
            return;
        }
        // Another may have put another folder at the name at once: the folder opened is taken only where it
        // is the user's and empty (an empty folder of the user's put there is one he could remove himself),
        // else not touched. It is held from here on, and its mark made in it.
        Fd = sys::OpenAt(folder, Own.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {};
        std::vector<std::string> entries;
        Error = Fd < 0 || sys::FStat(Fd, &info) != 0 || sys::ListDirectory(Fd, entries) != 0 ? errno
                : info.st_uid == geteuid() && entries.empty()                                ? 0
                                                                                             : EEXIST;
        if (Error == 0) {
            const int mark = sys::OpenAt(Fd, Mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (mark >= 0) {
                sys::Close(mark);
                return;
            }
            Error = errno;
        }
        if (Fd >= 0) sys::Close(Fd);
        Fd = -1;
        if (Error == EEXIST) continue;
        // Left for the next save, which removes it where it is the user's and empty.
        if (note != nullptr) note->Keep(false);
        return;
    }
}

TOwnFolder::~TOwnFolder() {
    if (Fd < 0) return;
    Clean();
    sys::Close(Fd);
}

void TOwnFolder::Clean() {
    const bool emptied = Empty([&](const String& entry) {
        const int ours = Ours < 0 ? 0 : Look(Fd, entry, Ours);
        const int replaced = Replaced < 0 ? 0 : Look(Fd, entry, Replaced);
        return ours == 1 || replaced == 1 ? 1 : std::min(ours, replaced);
    });
    if (!emptied && FNote != nullptr) FNote->Keep(Replaced >= 0);
}

int TOwnFolder::Create(mode_t mode, struct stat& made) {
    const int fd = sys::OpenAt(Fd, Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return -1;
    if (sys::FStat(fd, &made) != 0) {
        // In the folder nobody else may change.
        const int error = errno;
        sys::UnlinkAt(Fd, Name.c_str());
        sys::Close(fd);
        errno = error;
        return -1;
    }
    Ours = fd;
    if (FNote != nullptr) FNote->Made(fd);
    return fd;
}

int TOwnFolder::Exchange(int opened) {
    if (!LeadsTo(Folder, Name, opened)) return EXDEV;
    if (sys::RenameAt(Fd, Name.c_str(), Folder, Name.c_str(), RENAME_EXCHANGE) == 0) return Holds(opened) ? 0 : ESTALE;
    // Another may make the exchange fail (the name a folder that holds this one): the file system cannot
    // exchange names only where an exchange of two names of this folder, which nobody else can change,
    // fails too.
    const int error = errno;
    if (!Unsupported(error)) return error;
    if (sys::RenameAt(Fd, Name.c_str(), Fd, Mark.c_str(), RENAME_EXCHANGE) != 0) return Unsupported(errno) ? ENOTSUP : errno;
    sys::RenameAt(Fd, Name.c_str(), Fd, Mark.c_str(), RENAME_EXCHANGE);
    return EXDEV;
}

int TOwnFolder::RenameOver(int over) {
    // On a disk that keeps no owners another may have put his file in this folder for the new file.
    if (!Holds(Ours) || (over >= 0 && !LeadsTo(Folder, Name, over))) return EXDEV;
    if (over < 0) return PutOut(Fd, Name, Folder, Name);
    return sys::RenameAt(Fd, Name.c_str(), Folder, Name.c_str(), 0) == 0 ? 0 : errno;
}

String TOwnFolder::MoveOut(const String& entry) {
    const String name = entry.empty() ? Name : entry;
    for (int attempt = 0; attempt <= kNameAttempts; ++attempt) {
        const String to = attempt == 0 ? name : Prefix(name) + RandomName();
        const int put = PutOut(Fd, name, Folder, to);
        if (put == 0) return to;
        if (put != EEXIST) break;
    }
    return String();
}

bool TOwnFolder::Empty(const std::function<int(const String& entry)>& ours) {
    std::vector<std::string> entries;
    bool emptied = sys::ListDirectory(Fd, entries) == 0;
    for (const String& entry : entries) {
        if (entry == Mark) continue;
        const int mine = ours(entry);
        if (mine < 0 || (mine > 0 ? sys::UnlinkAt(Fd, entry.c_str()) != 0 : MoveOut(entry).empty()))
            emptied = false;
    }
    struct stat at {
    }, self{};
    // The mark last: a folder that holds anything else is told again by the next save.
    if (!emptied || (sys::UnlinkAt(Fd, Mark.c_str()) != 0 && errno != ENOENT) || sys::FStat(Fd, &self) != 0)
        return false;
    if (sys::StatAt(Folder, Own.c_str(), &at) != 0) return errno == ENOENT;
    // The only removal by a name another may change: the folder, empty, where its name was just seen to
    // lead to it (another's empty folder put there in the instant between goes instead).
    return at.st_dev != self.st_dev || at.st_ino != self.st_ino ||
           sys::UnlinkAt(Folder, Own.c_str(), AT_REMOVEDIR) == 0;
}

int Remove(int folder, const String& name, int fd) {
    savejournal::TNewFileNote note(folder);
    TOwnFolder own(folder, name, &note);
    if (own.Fd < 0) return own.Error;
    // Noted before it is moved.
    note.Made(fd);
    // Into the folder, where nothing else can be: nothing is replaced.
    if (sys::RenameAt(folder, name.c_str(), own.Fd, name.c_str(), 0) != 0) return errno;
    if (!own.Holds(fd)) return EXDEV;
    own.Ours = fd;
    return sys::UnlinkAt(own.Fd, name.c_str()) == 0 ? 0 : errno;
}

} // namespace savenames
