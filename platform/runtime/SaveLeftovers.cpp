// The leftovers of killed saves: the folder of a save's own beside the file (SaveNames.h), which a
// kill leaves holding the save's new file, or what the save's exchange took from the name.
//
// A save notes that folder and its mark in a note in the user's state folder ("new-" and a number), held
// locked while it runs and locked before it has that name; a note that can be locked is one of a save
// that was killed, and the next open or save empties the folder it names where that holds the mark.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/runtime/FileFaults.h"
#include "platform/runtime/SaveInternals.h"
#include "platform/runtime/SaveJournal.h"
#include "platform/runtime/SaveNames.h"
#include "platform/runtime/Strings.h"

namespace savejournal {

namespace sys = filecalls;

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

// How a note tells the file `name` of the folder open as `folder` ("" for the folder itself): its inode
// number, and its birth time where the file system keeps one; "" with errno set where it cannot be looked at.
String IdentityText(std::uint64_t inode, bool born, std::int64_t seconds, std::uint32_t nanoseconds) {
    return IntToStr(Int64(inode)) +
           (born ? " " + IntToStr(Int64(seconds)) + "." + IntToStr(Int64(nanoseconds)) : String());
}
String IdentityText(int folder, const String& name) {
    struct statx info {};
    if (sys::StatX(folder, name.c_str(), STATX_INO | STATX_BTIME, &info) != 0) return String();
    return IdentityText(info.stx_ino, (info.stx_mask & STATX_BTIME) != 0, info.stx_btime.tv_sec,
                        info.stx_btime.tv_nsec);
}

// The lines of a note, each without its end.
std::vector<String> Lines(const String& text) {
    std::vector<String> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != String::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// How a note tells the folder open as `folder`: its disk and inode number, and, on a disk that makes its
// numbers up as it mounts, where they tell a file only on that mount, its mount; "" where it cannot be told.
// A disk that keeps its numbers is told by the identity it keeps across mounts where it has one, so that it
// is still that disk once mounted again under another device number; else by its device number.
String FolderText(int folder) {
    struct stat info {};
    std::string mount, disk;
    unsigned long type = 0;
    const bool kept = KeepsFileNumbers(folder);
    if (sys::FStat(folder, &info) != 0 || (!kept && sys::Mount(folder, &mount) != 0)) return String();
    if (!kept || sys::FileSystem(folder, &type, &disk) != 0 || disk.empty()) disk = IntToStr(Int64(info.st_dev));
    return disk + " " + IntToStr(Int64(info.st_ino)) + (kept ? String() : " " + mount);
}

} // namespace

TNewFileNote::TNewFileNote(int folder) {
    TState state;
    if (!state.Open(true)) return;
    const String told = FolderText(folder), path = PathOf(folder);
    if (told.empty() || path.empty()) return;
    // Held while the save runs: a note that can be locked is one of a save that is gone.
    FNote = MakeLockedNote(state, FName);
    if (FNote < 0) return;
    FFolder = told + "\n" + path + "\n";
    FState = state.Fd;
    state.Fd = -1;
}

bool TNewFileNote::Note(const String& name, const String& mark) {
    if (FNote < 0) return false;
    FText = FFolder + name + "\n" + mark + "\n";
    FMade.clear();
    return sys::Truncate(FNote, 0) == 0 && WriteAt(FNote, FText.data(), FText.size(), 0) &&
           sys::Sync(FNote) == 0 && sys::Sync(FState) == 0;
}

void TNewFileNote::Keep(bool replaced) {
    if (FNote < 0) return;
    if (!replaced && sys::Truncate(FNote, off_t(FText.size() + FMade.size())) == 0) sys::Sync(FNote);
    sys::Close(FNote);
    sys::Close(FState);
    FNote = -1;
}

// The new file's line goes at the note's end. Where it cannot be written, the note keeps its names alone
// (the line written after them follows zeros that tell no file): the next save then removes the new file
// only while it is empty.
void TNewFileNote::Made(int fd) {
    if (FNote < 0) return;
    const String line = IdentityText(fd, "") + "\n";
    if (line.size() > 1 && WriteAt(FNote, line.data(), line.size(), off_t(FText.size() + FMade.size())))
        FMade += line;
    else if (sys::Truncate(FNote, off_t(FText.size())) == 0)
        sys::Sync(FNote);
}

void TNewFileNote::Replacing(const TFileIdentity& old) {
    if (FNote < 0 || FMade.empty()) return;
    const String line = IdentityText(old.Inode, old.Born, old.BornSeconds, old.BornNanoseconds) + "\n";
    if (!WriteAt(FNote, line.data(), line.size(), off_t(FText.size() + FMade.size())))
        sys::Truncate(FNote, off_t(FText.size()));
    sys::Sync(FNote);
}

TNewFileNote::~TNewFileNote() {
    if (FNote < 0) return;
    sys::UnlinkAt(FState, FName.c_str());
    sys::Close(FNote);
    sys::Close(FState);
}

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
        // The folder's device and inode number (and its mount, where its disk makes its numbers up), its
        // path, the name of the save's own folder in it (SaveNames.h), the name of that folder's mark, the
        // new file's identity, and the replaced file's once the two were to exchange names. Only the save's
        // own folder is looked in, and only where it holds its mark, which nobody else can give a folder; a
        // folder without it is not touched, but removed where it is the user's and empty (the system removes
        // no folder that holds anything): one killed before its mark was made. There a file goes where it is
        // told again (by its number and birth time, or, where the disk keeps none, its number and the user
        // as its owner): the new file, and the file replaced where its name leads to the new file, as the
        // save would have removed it; before the new file was noted, it is the only other file the folder
        // can hold, still empty. Anything else goes back (MoveOut), and the mark goes last.
        const std::vector<String> lines = Lines(text);
        bool emptied = true;
        if (lines.size() >= 4 && lines[1].rfind('/', 0) == 0 && !lines[2].empty() && !lines[3].empty() &&
            (lines[2] + lines[3]).find('/') == String::npos) {
            TFd folder(sys::Open(lines[1].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat info {};
            TFd own(folder.Fd < 0 || FolderText(folder.Fd) != lines[0]
                        ? -1
                        : sys::OpenAt(folder.Fd, lines[2].c_str(), O_RDONLY | O_DIRECTORY | kOpenFlags));
            if (own.Fd >= 0 && sys::StatAt(own.Fd, lines[3].c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                info.st_uid == geteuid()) {
                // 1 where the file is the one the line tells, 0 where not, -1 where it cannot be looked at.
                auto is = [&](int in, const String& entry, std::size_t line) {
                    const String told = IdentityText(in, entry);
                    if (told.empty()) return errno == ENOENT ? 0 : -1;
                    return int(lines.size() > line && told == lines[line] &&
                               (told.find(' ') != String::npos ||
                                (sys::StatAt(in, entry.c_str(), &info) == 0 && info.st_uid == geteuid())));
                };
                savenames::TOwnFolder left(folder.Fd, lines[2], own.Fd);
                left.Mark = lines[3];
                own.Fd = -1;
                emptied = left.Empty([&](const String& entry) {
                    const int isNew = is(left.Fd, entry, 4), isOld = is(left.Fd, entry, 5);
                    const bool unnoted = lines.size() == 4 && sys::StatAt(left.Fd, entry.c_str(), &info) == 0 &&
                                         S_ISREG(info.st_mode) && info.st_size == 0 && info.st_uid == geteuid();
                    if (isNew == 1 || unnoted) return 1;
                    return isOld == 1 ? is(folder.Fd, entry, 4) : std::min(isNew, isOld);
                });
            } else if (own.Fd >= 0 && sys::FStat(own.Fd, &info) == 0 && info.st_uid == geteuid()) {
                sys::UnlinkAt(folder.Fd, lines[2].c_str(), AT_REMOVEDIR);
            }
        }
        if (emptied) sys::UnlinkAt(state.Fd, name.c_str());
    }
}

} // namespace savejournal
