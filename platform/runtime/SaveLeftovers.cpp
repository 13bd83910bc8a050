// The leftovers of killed saves: the new file of a save that replaces a file, which a kill leaves
// beside it under a name of its own.
//
// A save that replaces the file notes its new file's folder and name in a note in the user's state
// folder ("new-" and a number), held locked while it runs and locked before it has that name; a
// note that can be locked is one of a save that was killed, and the next save removes the new file
// it names, where that is still the user's.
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

} // namespace

namespace {

// How a note names the file a save replaces: its inode number, and its birth time where the file
// system keeps one.
String ReplacedText(const TFileIdentity& file) {
    return IntToStr(Int64(file.Inode)) +
           (file.Born ? " " + IntToStr(Int64(file.BornSeconds)) + "." + IntToStr(Int64(file.BornNanoseconds)) : String());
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

void TNewFileNote::Keep(bool replaced) {
    if (FNote < 0) return;
    if (!replaced && sys::Truncate(FNote, off_t(FText.size() + FMade.size())) == 0) sys::Sync(FNote);
    sys::Close(FNote);
    sys::Close(FState);
    FNote = -1;
}

void TNewFileNote::Made(const struct stat& made) {
    if (FNote < 0) return;
    FMade = IntToStr(Int64(made.st_ino)) + "\n";
    WriteAt(FNote, FMade.data(), FMade.size(), off_t(FText.size()));
}

void TNewFileNote::Replacing(const TFileIdentity& old) {
    if (FNote < 0 || FMade.empty()) return;
    const String inode = ReplacedText(old) + "\n";
    if (WriteAt(FNote, inode.data(), inode.size(), off_t(FText.size() + FMade.size()))) sys::Sync(FNote);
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
        // The folder's device and inode number, its path, the new file's name, its inode number
        // once it was made, and the replaced file's once the two were to exchange names. A note
        // without the new file's is of a save killed about when it made the file: the file goes
        // where it has a name such a save makes (64 random bits, which nobody foresees) and is
        // the user's. The replaced file, left under the new file's name by a save killed after
        // the exchange, goes as the rename would have removed it, where it is still that file: its
        // inode number and birth time, or, where the file system keeps no birth time, its number
        // and the user as its owner (another user may have removed it and made a file of his own
        // that took its number).
        std::vector<String> lines;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != String::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        if (lines.size() >= 3 && !lines[1].empty() && lines[1][0] == '/' && !lines[2].empty() &&
            lines[2].find('/') == String::npos) {
            std::swap(lines[1], lines[2]);
            const std::size_t space = lines[0].find(' ');
            TFd folder(sys::Open(lines[2].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            TFd left(folder.Fd < 0 ? -1 : sys::OpenAt(folder.Fd, lines[1].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            struct stat dir {
            }, made{};
            const TFileIdentity identity = left.Fd < 0 ? TFileIdentity() : IdentityOf(left.Fd);
            if (space != String::npos && left.Fd >= 0 && sys::FStat(folder.Fd, &dir) == 0 &&
                IntToStr(Int64(dir.st_dev)) == lines[0].substr(0, space) &&
                IntToStr(Int64(dir.st_ino)) == lines[0].substr(space + 1) && sys::FStat(left.Fd, &made) == 0 &&
                S_ISREG(made.st_mode) && made.st_nlink == 1 &&
                ((made.st_uid == geteuid() &&
                  (lines.size() >= 4 ? lines[3] == IntToStr(Int64(made.st_ino)) : IsNewFileName(lines[1]))) ||
                 (lines.size() >= 5 && lines[4] == ReplacedText(identity) && (identity.Born || made.st_uid == geteuid()))))
                savenames::Remove(folder.Fd, lines[1], left.Fd);
        }
        sys::UnlinkAt(state.Fd, name.c_str());
    }
}

} // namespace savejournal
