#include "platform/runtime/SaveNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/runtime/FileFaults.h"

namespace savenames {

namespace sys = filecalls;

namespace {

// 0 where `name` leads to the file `self` (its fstat), EXDEV where it leads elsewhere, ENOENT where
// nothing is there, or the errno of a look that failed.
int Look(int folder, const String& name, const struct stat& self) {
    struct stat at {};
    if (sys::StatAt(folder, name.c_str(), &at) != 0) return errno;
    return at.st_dev == self.st_dev && at.st_ino == self.st_ino && self.st_nlink > 0 ? 0 : EXDEV;
}

int Look(int folder, const String& name, int fd) {
    struct stat self {};
    return sys::FStat(fd, &self) != 0 ? errno : Look(folder, name, self);
}

} // namespace

bool LeadsTo(int folder, const String& name, int fd) { return Look(folder, name, fd) == 0; }

int Remove(int folder, const String& name, const struct stat& ours) {
    if (const int look = Look(folder, name, ours)) return look;
    return sys::UnlinkAt(folder, name.c_str()) == 0 ? 0 : errno;
}

int Remove(int folder, const String& name, int fd) {
    struct stat ours {};
    return sys::FStat(fd, &ours) != 0 ? errno : Remove(folder, name, ours);
}

int RenameOver(int folder, const String& from, int fd, const String& to, int over) {
    if (!LeadsTo(folder, from, fd)) return EXDEV;
    if (over < 0) {
        if (sys::RenameAt(folder, from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
        // A file system that cannot rename so (network ones): the name looked at just before.
        struct stat there {};
        if (sys::StatAt(folder, to.c_str(), &there) == 0) return EEXIST;
        if (errno != ENOENT) return errno;
    } else if (!LeadsTo(folder, to, over)) {
        return EXDEV;
    }
    return sys::RenameAt(folder, from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int Exchange(int folder, const String& ours, int made, const String& name, int opened) {
    if (!LeadsTo(folder, ours, made) || !LeadsTo(folder, name, opened)) return EXDEV;
    if (sys::RenameAt(folder, ours.c_str(), name.c_str(), RENAME_EXCHANGE) != 0) return errno;
    return LeadsTo(folder, name, made) && LeadsTo(folder, ours, opened) ? 0 : ESTALE;
}

int ExchangeBack(int folder, const String& ours, int made, const String& name, int opened) {
    if (!LeadsTo(folder, name, made) || !LeadsTo(folder, ours, opened)) return EXDEV;
    if (sys::RenameAt(folder, ours.c_str(), name.c_str(), RENAME_EXCHANGE) != 0) return errno;
    return LeadsTo(folder, ours, made) ? 0 : ESTALE;
}

} // namespace savenames
