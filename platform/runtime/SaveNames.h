// The four things a save does to names in the file's folder: remove one, rename one over another,
// exchange two, and exchange them back. Every save path (Save, Save As, a document printed to a
// file) changes names only through these, and each changes a name only where it was seen, just
// before, to lead to the file the save expects there, by the inode of the descriptor the save holds
// of that file (fstatat of the name against fstat of the descriptor). Where a name leads elsewhere,
// or to nothing, nothing is changed and the answer is EXDEV. Between that look and the call itself
// no system call closes the gap: another user who may rename in the folder can still swap the name
// in that instant, which no check made from user space can rule out.
#pragma once

#include <sys/stat.h>

#include "platform/runtime/RtlTypes.h"

namespace savenames {

// Whether `name` in the folder open as `folder` leads to the file open as `fd` (the same device and
// inode, and that file not removed).
bool LeadsTo(int folder, const String& name, int fd);

// Removes `name`, where it leads to the file open as `fd`: 0, EXDEV where it leads elsewhere and ENOENT
// where nothing is there (nothing is removed), or the errno of the failure (of the look too).
int Remove(int folder, const String& name, int fd);
// The same for the file `ours` (the fstat of a descriptor closed since).
int Remove(int folder, const String& name, const struct stat& ours);

// Renames `from`, where it leads to the file open as `fd`, over `to`, where that leads to the file open
// as `over` (-1: where it is free, never over anything): 0, EXDEV where either leads elsewhere
// (nothing is changed), or the errno of the failure (EEXIST where `to` was taken in the meantime).
int RenameOver(int folder, const String& from, int fd, const String& to, int over);

// Exchanges the names `ours` (the save's new file, open as `made`) and `name` (the file, open as
// `opened`), where each leads to that file: 0 where, looked at after, `name` leads to the new file and
// `ours` to the file; EXDEV where either led elsewhere before (nothing is changed); ESTALE where they
// were exchanged and lead elsewhere after; or the errno of the failure (EINVAL, ENOSYS or ENOTSUP
// where the file system cannot exchange names: nothing is changed).
int Exchange(int folder, const String& ours, int made, const String& name, int opened);

// Undoes Exchange where `name` leads to the new file, open as `made`, and `ours` to the file, open as
// `opened` (never where another put a file of his under the new file's name: it would take the name): 0
// where, looked at after, `ours` leads to the new file; EXDEV where either led elsewhere before
// (nothing is changed); ESTALE where `ours` leads elsewhere after; or the errno of the failure.
int ExchangeBack(int folder, const String& ours, int made, const String& name, int opened);

} // namespace savenames
