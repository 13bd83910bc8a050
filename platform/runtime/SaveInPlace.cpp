// A save written into the file itself, where a new file cannot stand for it (another owner's file,
// a file of several names).
//
// The file's old bytes and the new go first to a synced journal in the user's state folder
// (SaveJournal.cpp), which settles an earlier save's journal of the file first; only then is the
// file written: room for the new bytes reserved, every byte written, the file cut to their length
// and synced; a failure meanwhile puts the old bytes back, and a kill leaves the journal to the next
// open or save. The journal goes once the file is synced and reads back as written.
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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/runtime/Clock.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/FileFaults.h"
#include "platform/runtime/SaveInternals.h"
#include "platform/runtime/SaveJournal.h"
#include "platform/runtime/SaveNames.h"

namespace savejournal {

namespace sys = filecalls;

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

Int64 LockDeadline() { return ClockMonotonicMicros() + Int64(kLockWaitMs) * 1000; }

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

void RaiseMoved(const String& fileName, int folder, const String& name, int fd) {
    struct stat info {};
    const bool gone = fd >= 0 && sys::FStat(fd, &info) == 0 && info.st_nlink == 0;
    throw EFCreateError("Cannot create file \"" + fileName + "\". The file was replaced or moved while it was being saved." +
                        (gone ? " The file as it was is gone." : "") + NameHolds(folder, name));
}

void RaiseWrittenMeanwhile(const String& fileName) {
    throw EFCreateError("Cannot create file \"" + fileName +
                        "\". It was written by another program while it was being saved.");
}

namespace {

// The end of a message that names a journal: where the old bytes are as a data file the user can open.
String AsData(const TJournal& journal, const String& old) {
    const String data = journal.KeepOld(old);
    return data.empty() ? String(".") : "; they are also in \"" + data + "\", a data file that opens as the file did.";
}

} // namespace

void WriteInPlace(const String& fileName, int folder, const String& baseName, int fd, const String& bytes,
                  Int64 deadline) {
    TState state;
    if (!state.Open(true)) RaiseCannotKeep(fileName, state.Path, state.Why);
    TKey key;
    if (const int error = OpenedKey(fd, key)) RaiseCannotCreate(fileName, error);
    // A journal whose file gets another number when its disk is read again could never be found.
    if (!key.KeepsNumbers)
        throw EFCreateError("Cannot create file \"" + fileName +
                            "\". Its disk keeps no number of its files from one mount to the next, so a save "
                            "cannot write it where it is and keep a journal of it.");
    if (!LockFile(fd, deadline)) RaiseBusy(fileName);
    // Still the file of that name once no other save can change that.
    if (!savenames::LeadsTo(folder, baseName, fd)) RaiseMoved(fileName, folder, baseName);

    TJournal journal(state, fileName, fd, key, deadline);
    // The old bytes and the new, synced with the folder before the file's first byte is written.
    String oldBytes;
    if (!ReadAll(fd, oldBytes)) {
        const int error = errno;
        journal.Drop();
        RaiseCannotCreate(fileName, error);
    }
    // The path the file has now, and its path within its file system, by which a journal found on
    // another mount (a disk mounted again, or a copy of it) tells whether it is there.
    const String path = PathOf(fd);
    int error = journal.Write(path.empty() ? fileName : path, PathWithinFileSystem(fd), oldBytes, bytes);
    if (error != 0) {
        journal.Drop();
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
    // A save not reported done leaves the file as it was: the old bytes go back, or stay in the
    // journal for the next open.
    const auto putBack = [&](const String& why) {
        if (PutBack(fd, oldBytes) != 0)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + why + ". Its old contents are kept in \"" +
                                journal.Path() + "\" and are put back when it is next opened" + AsData(journal, oldBytes));
        journal.Drop();
    };
    if (error != 0) {
        putBack(SystemReason(error));
        RaiseCannotCreate(fileName, error);
    }
    // Done only where the file reads back as the bytes whole and, looked at last, the name still
    // leads to it (a save that replaces the file renames once it has waited for this one). A file
    // that reads back otherwise, whatever gave it those bytes, is written no more, and its journal
    // stays, marked so: the next open or save drops it where the file then holds the bytes, and
    // otherwise sets it aside, never taking the file for what a killed save leaves.
    String written;
    const int unread = ReadAll(fd, written) ? 0 : errno;
    if (!savenames::LeadsTo(folder, baseName, fd)) {
        putBack("The file was replaced or moved while it was being saved");
        RaiseMoved(fileName, folder, baseName, fd);
    }
    if (unread != 0 || written != bytes) {
        journal.MarkNotHeld();
        throw EFCreateError("Cannot create file \"" + fileName + "\". " +
                            (unread != 0 ? "It cannot be read back: " + SystemReason(unread)
                                         : String("It does not hold what was written to it: the file system "
                                                  "gave back other bytes")) +
                            ". Its contents before the save are kept in \"" + journal.Path() + "\"" +
                            AsData(journal, oldBytes));
    }
    // The file is synced: a journal that stays is one of a save that finished, which the next
    // open or save drops.
    journal.Drop();
}

} // namespace savejournal
