// What the parts of the save path share, and nothing outside them uses: the journal (SaveJournal.cpp),
// the save written in place (SaveInPlace.cpp), the leftovers of killed saves (SaveLeftovers.cpp) and the
// save that replaces the file (FilesReplace.cpp). The user's state folder is opened and judged once per save or open (TState),
// and every name in it is reached through that descriptor.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <vector>

#include "platform/runtime/Files.h"
#include "platform/runtime/RtlTypes.h"

namespace savejournal {

// The system's text for an errno.
String SystemReason(int error);

// What a name leads to that is not a file, in a few words ("a folder", "a pipe", ...).
String KindOf(mode_t mode);
// "<what> of USER's", or "your own <what>" where it is the user's (`what`: "a file", "a link", ...).
String Whose(const String& what, uid_t owner);
// " The name now holds a file of USER's." ("your own file", "a folder of USER's", ...) where `name` in the
// folder open as `folder` leads to anything; "" where it leads nowhere.
String NameHolds(int folder, const String& name);

// The flags with which a file is opened: never through a link, never waiting.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A descriptor closed at the end of its scope.
class TFd {
public:
    explicit TFd(int fd = -1) : Fd(fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    void Reset(int fd = -1);
    int Fd;
};

// Reads the whole file from its start; false with errno set on failure.
bool ReadAll(int fd, String& bytes);

// The absolute path of a descriptor's file or folder, as the system names it ("" where it has none).
String PathOf(int fd);
// Its path within its file system, from the file system's root ("" where that cannot be told): what
// stays of it when its disk is mounted elsewhere.
String PathWithinFileSystem(int fd);

// The user's state folder, open as Fd where it could be opened, and judged on that descriptor.
class TState {
public:
    TState() = default;
    ~TState();
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;

    // Opens the folder (making it and the folders above it, 0700, where `make`) and checks it on
    // its descriptor; false with Why set where it may not be used.
    bool Open(bool make);
    // Makes the names in the folder last: 0 or the errno.
    int Sync() const;
    // The folder that the link at `path` leads to, in `folder`, and whether the link is another user's
    // (`others`): false with Why set where it cannot be read.
    bool FollowLink(const String& path, String& folder, bool& others);
    // Finds the folder above `folder` that the user may not search, and tells it: false for none.
    bool FindUnsearchable(const String& folder);

    String Path; // with its trailing '/'
    int Fd = -1;
    String Why;  // why it may not be used
    String Mode; // its mode ("0700"), where it could be looked at
    // Why, for a put-back that is due: what is wrong with the folder, or, where it could not be
    // looked at, Failed (Why holds the system's reason).
    TPutBackLeft Left = TPutBackLeft::Failed;
    // Where it lies in a folder the user may not search (StateFolderUnreachable): that folder, and
    // the name of its owner where that is another user ("" for the user's own).
    String Above, AboveOwner;
};

// Raise EFCreateError "Cannot create file "<fileName>". ...": the journal cannot be kept in the state
// folder `state` (`why`); the system's reason; another save or program holds the file.
[[noreturn]] void RaiseCannotKeep(const String& fileName, const String& state, const String& why);
[[noreturn]] void RaiseCannotCreate(const String& fileName, int error);
[[noreturn]] void RaiseBusy(const String& fileName);

// What the file system tells of which file a file is: its inode number, which finds its journal with
// its birth time; its device and the identity its file system keeps across mounts, which tell a disk
// mounted again under another device number from another disk; its mount, which alone tells that disk
// from a copy of it; and, to tell it from a file made later under the same number, its inode's
// generation and its handle.
struct TKey {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t BornSeconds = 0;
    std::uint32_t BornNanoseconds = 0;
    bool Born = false; // the file system keeps a birth time
    std::uint32_t Generation = 0;
    bool Generated = false; // the file system told the inode's generation
    TFileHandle Handle;     // Given where the file system gives one
    bool Regular = false;
    String FileSystem;        // the identity its file system keeps across mounts ("" for none)
    String Mount;             // its mount, as no other mount is ever named (filecalls::Mount; "" untold)
    bool KeepsNumbers = true; // its file system keeps its inode number across mounts (not FAT, exFAT,
                              // a file system in user space)
};

// Reads all that the file system tells of the file open as `fd` (not O_PATH), which must be a
// regular file: 0 or the errno.
int OpenedKey(int fd, TKey& key);

// The journal of one save in place of the file open as `file`, of `key`: open and locked under one
// of the file's journal names in the state folder. Taking it settles first a journal that an
// earlier save of the file left under that name, and passes over a name taken by anything else
// or by another file's journal.
class TJournal {
public:
    // Raises EFCreateError "Cannot create file "<fileName>". <reason>" where no name can be had,
    // another save of the user's holds the journal past `deadline`, or the journal left there
    // cannot be settled.
    TJournal(const TState& state, const String& fileName, int file, const TKey& key, Int64 deadline);
    // Writes the journal of the save from `old` to `bytes` of the file at `path` (`within` its file
    // system), synced, and syncs the folder; its completion mark is written after the rest is synced.
    // 0 or the errno.
    int Write(const String& path, const String& within, const String& old, const String& bytes);
    // Marks it as the journal of a save whose file, written whole, read back otherwise (where the
    // mark cannot be written, it stays as it is).
    void MarkNotHeld();
    // Writes the file's old bytes `old` beside it as a data file of their own, which opens as the file
    // did: its path, or "" where it could not be written.
    String KeepOld(const String& old) const;
    // Drops the journal: the file no longer needs it.
    void Drop();
    // Where it is.
    String Path() const { return FState.Path + FName; }

private:
    const TState& FState;
    const TKey& FKey;
    TFd FFd;
    String FName;
    String FBody; // all but its mark
};

} // namespace savejournal
