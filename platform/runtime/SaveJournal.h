// The journal of a save written into the file itself, kept in the user's own state folder
// ($XDG_STATE_HOME/kov571, else ~/.local/state/kov571, 0700), never beside the file: nothing in the
// data file's folder but the file itself is read, locked or believed. Used by WriteFileSafely and
// RecoverInterruptedSave (Files.h); the replace path needs no journal and notes there only the
// name of its new file, so that a killed save's new file goes at the next save.
#pragma once

#include <sys/stat.h>

#include "platform/runtime/Files.h"
#include "platform/runtime/RtlTypes.h"

namespace savejournal {

// The user's state folder of the program, with its trailing '/': "kov571" in $XDG_STATE_HOME
// where that is an absolute path, else in ~/.local/state. Nothing is created.
String StateFolder();

// Writes every byte at `offset` on, retrying short writes, through the save's seam; false with
// errno set on failure.
bool WriteAt(int fd, const char* data, std::size_t size, off_t offset);

// How long a save or an open waits, in all, for the savers' exclusion on the file (another's save
// under way, or a program holding both kinds of lock), in milliseconds of the runtime's clock.
constexpr int kLockWaitMs = 3000;

// The deadline of a save's or an open's one wait: kLockWaitMs from now, on the runtime's clock.
Int64 LockDeadline();

// Takes the savers' exclusion on the file open as `fd`: the write lock of its open file
// description, or, where read locks stand in its way, a read lock of it with flock(LOCK_EX) on the
// same descriptor. Any two holders exclude each other, and a reader's lock of either kind stops
// only one of them. Waits until `deadline`: false where neither could be had by then. A kind that
// cannot be had at all (a read-only descriptor's write lock, a file system without flock) is
// skipped, and where neither can, nothing is waited for. Held until the descriptor is closed.
bool LockFile(int fd, Int64 deadline);

// Raises EFCreateError "Cannot create file "<fileName>". The file was replaced or moved while it
// was being saved.", then "The file as it was is gone." where the file open as `fd` has no name left,
// and whose is what `name` in the folder open as `folder` holds now (NameHolds).
[[noreturn]] void RaiseMoved(const String& fileName, int folder, const String& name, int fd = -1);
// Raises EFCreateError "Cannot create file "<fileName>". It was written by another program while
// it was being saved."
[[noreturn]] void RaiseWrittenMeanwhile(const String& fileName);

// Raises EFCreateError "Cannot create file "<fileName>". A save that did not finish left a journal that
// no longer fits the file: <why>. Nothing was written; its journal was set aside as "<journal>", with the
// file's contents before and after that save in "<before>" and "<after>", and a save now writes the
// file." for a journal a save set aside (the last part where those files were written).
[[noreturn]] void RaiseSetAside(const String& fileName, const TJournalAside& aside);

// Puts a journal's old bytes back into the file open as `fd`, synced, and reads it back through a
// descriptor of its own: 0 where it holds them whole (only then may the journal go), else EILSEQ or errno.
int PutBack(int fd, const String& old);

// Whether the file system of the file open as `fd` keeps a file's inode number across mounts, by which
// the journal of a save written in place finds its file again (true where that cannot be told). FAT and
// exFAT do not: they make a file's number up each time its inode is read in (after a re-plug, or under
// memory pressure), so that a journal could never be matched there, and a save never writes a file of
// theirs in place; nor does a file system in user space, which may make its numbers up as they do.
bool KeepsFileNumbers(int fd);

// The identity of the file open as `fd` (any descriptor, O_PATH too, which tells no generation);
// unknown where it cannot be looked at.
TFileIdentity IdentityOf(int fd);

// Writes `bytes` into the file open for reading and writing as `fd`, which is `baseName` of the
// folder open as `folder`, for `fileName`: the old and the new bytes go first to a synced journal
// in the state folder, and the journal goes once the file is synced. A journal left by an earlier
// save of the file is settled first. Waits for the savers' exclusion until `deadline`. Done only
// where, looked at last, the name still leads to the file, which reads back as the bytes whole; a file
// that reads back otherwise keeps its journal, which the reason names. Raises EFCreateError "Cannot
// create file "<fileName>". <reason>".
void WriteInPlace(const String& fileName, int folder, const String& baseName, int fd, const String& bytes,
                  Int64 deadline);

// Settles the journal of the regular file open as `fd` (for reading and writing where
// `writable`), if the user has one: its old bytes go back where the file is as a killed save of it
// leaves a file; where they cannot now, Torn says why. Raises EFOpenError "Cannot open file
// "<fileName>". <reason>" only where the journal or the file cannot be read. With `most` above 0,
// reads the file's first `most` bytes through the same descriptor afterwards (see
// RecoverInterruptedSave), and raises that error where they cannot be read. Waits for the savers'
// exclusion until `deadline`; where it could not be had nothing is written, the journal stays, and
// Held says so (and Torn, where the old bytes were due to go back).
TSaveRecovery Recover(const String& fileName, int fd, bool writable, Int64 deadline, std::size_t most = 0);

// The new file of a save that replaces the file: its name is noted in the state folder before it
// is made, and the note goes when the save ends; a note whose save was killed makes the next save
// remove that new file (RemoveKilledNewFiles). The note is locked while the save runs, from before
// it can be seen under its name (it is made without one, or under one of its own, and linked to it
// once locked), so that no other save takes it for a killed one's. Where the state folder cannot
// be used nothing is noted, and the save goes on.
class TNewFileNote {
public:
    // Opens a note for a save of a file in the folder open as `folder`.
    explicit TNewFileNote(int folder);
    ~TNewFileNote();
    TNewFileNote(const TNewFileNote&) = delete;
    TNewFileNote& operator=(const TNewFileNote&) = delete;
    // Notes, synced, that the save's own folder is to be made under `name`, with its mark `mark` in it
    // (SaveNames.h): false where it could not be (a save goes on all the same).
    bool Note(const String& name, const String& mark);
    // The new file was made, and is open as `fd`.
    void Made(int fd);
    // The new file is to take the place of the file `old`, whose names are exchanged with it: a
    // save killed after that leaves the old file under the new file's name, and the next save
    // removes it there as the rename would have, where it is still that file (synced before the
    // exchange).
    void Replacing(const TFileIdentity& old);
    // The new file could not be removed: the note stays, for the next save. Where the file it was to
    // replace did not leave the name for good (`replaced` false: a save refused), the note no longer
    // names that file, which may be left under the new file's name.
    void Keep(bool replaced = true);

private:
    int FState = -1;
    int FNote = -1;
    String FName;
    String FFolder; // the folder's device, inode number and path, for the note
    String FText;
    String FMade; // the new file's inode number line, once noted
};

// Empties the folders of their own that killed saves of this user left, as their notes name them: only
// one that holds its mark, in the folder noted; there, only the mark and the files noted go.
void RemoveKilledNewFiles();

// The extended attributes that hold a file's access list, and a folder's default one, which a file made
// in it gets.
constexpr const char* kAccessList = "system.posix_acl_access";
constexpr const char* kDefaultList = "system.posix_acl_default";

} // namespace savejournal
