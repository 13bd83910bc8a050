// Every name a save changes in the file's folder, and every removal a save makes, go through here.
// A save makes its new file in a folder of its own (TOwnFolder): beside the file, on its file system,
// the user's with the mode 0700, under a name of 64 random bits, and held open, so that nobody else may
// put, rename or remove anything in it. It is told from any other folder by its mark, a file of another
// random name made in it first, which nobody else can make in a folder of the user's nor knows the name
// of. The new file takes the file's name by an exchange across the two folders, which puts what stood at
// the name into the save's folder. A file is removed only there, looked at through the folder's
// descriptor, which nobody else can change between the look and the removal; a name of another folder
// that is to go is moved into such a folder first (Remove). A name of the file's folder is changed only
// where it was seen, just before, to lead to the file the save expects there.
#pragma once

#include <sys/stat.h>

#include <functional>

#include "platform/runtime/RtlTypes.h"

namespace savejournal {
class TNewFileNote;
}

namespace savenames {

// Whether `name` in the folder open as `folder` leads to the file open as `fd` (the same device and
// inode, and that file not removed).
bool LeadsTo(int folder, const String& name, int fd);

// A folder of a save's own, for the file `Name` of the folder open as `Folder`: it holds at most what
// the save put there, under that name.
class TOwnFolder {
public:
    // Makes it in the folder, named ".<name>.saving-" and 64 random bits (the name cut to fit), with its
    // mark, both noted in `note` (where given) before they are made; Fd is -1 and Error the errno where it
    // could not be.
    TOwnFolder(int folder, const String& name, savejournal::TNewFileNote* note);
    // The folder `own` that a killed save left, open as `fd` (which it takes over).
    TOwnFolder(int folder, const String& own, int fd) : Folder(folder), Fd(fd), Own(own) {}
    ~TOwnFolder(); // Clean
    TOwnFolder(const TOwnFolder&) = delete;
    TOwnFolder& operator=(const TOwnFolder&) = delete;

    // Makes the new file in it with `mode` (Ours, as `made`): its descriptor, which the caller closes
    // after this folder is gone, or -1 with errno set.
    int Create(mode_t mode, struct stat& made);
    // Whether what it holds is the file open as `fd`.
    bool Holds(int fd) const { return LeadsTo(Fd, Name, fd); }
    // Exchanges what it holds with the name, where the name leads to the file open as `opened`: 0 where
    // it then holds that file; EXDEV where the name led elsewhere, or the exchange was refused on a file
    // system that exchanges names; ESTALE where it took another file from the name; ENOTSUP where the file
    // system cannot exchange names; or the errno.
    int Exchange(int opened);
    // Renames what it holds, where that is still Ours, over the name, where that leads to the file open as
    // `over` (-1: where it is free, never over anything): 0, EXDEV where either is another, EEXIST where the
    // name was taken, or the errno.
    int RenameOver(int over);
    // Moves its `entry` (Name by default) back into the folder: to that name where it is free, else beside
    // it, ".<name>.saving-" and 64 random bits. That name, or "" where it could not.
    String MoveOut(const String& entry = String());
    // Removes what it holds where that is Ours or Replaced, moves the rest out, and then the folder
    // (Empty); where something stays in it, the note is kept.
    void Clean();
    // Removes each entry but the mark that `ours` says may go (1), moves out every other (0) but those it
    // cannot tell (-1), then the mark, and the folder, empty, by its name where that still leads to it:
    // whether it is gone.
    bool Empty(const std::function<int(const String& entry)>& ours);

    int Folder = -1;
    int Fd = -1;
    String Name;       // the file's name, which what it holds has
    String Own;        // its own name in the folder
    String Mark;       // its mark's name in it
    int Error = 0;     // why it could not be made
    int Ours = -1;     // the file it may remove, its new file
    int Replaced = -1; // the file it may remove once a save is done, which its exchange replaced

private:
    savejournal::TNewFileNote* FNote = nullptr;
};

// Removes `name` of the folder open as `folder` where it leads to the file open as `fd`: the name is moved
// into a folder of the removal's own, looked at there, and only that file removed; anything else goes
// back (MoveOut). 0, EXDEV where another file was at the name, ENOENT where none was, or the errno.
int Remove(int folder, const String& name, int fd);

} // namespace savenames
