// Replacing a file whole: the new bytes go to a new file in a folder of the save's own beside it
// (SaveNames.h), which is synced and exchanged with it, so a failure at any point leaves the old file
// as it was. A file that may not be written is refused, and a replaced file keeps its owner, group,
// mode and extended attributes (its access list among them) and gets none it did not have. Where a
// new file cannot be given those, or where the file has other names (hard links) that a new file would
// leave behind, the file is written where it is, with a journal in the user's own state folder
// (SaveJournal.h). Only a Save of the file that was opened writes another user's file: Save As and a
// document replace another user's file the user chose with a new file of the user's, or, where the
// folder does not allow that, are refused. A file put at the name since the choice refuses any save.
// Every name is looked up in the folder held open, and nothing is opened that could lead elsewhere
// (a symbolic link) or hold the program up (a pipe). A name is followed one part at a time, each
// link judged on itself: a Save goes only to the file that was opened, and otherwise another
// user's link is not followed. The replace path takes the savers' exclusion on the old file
// before its exchange (SaveJournal.h), so that an in-place save under way sees the file replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "platform/runtime/FileFaults.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/Numbers.h"
#include "platform/runtime/SaveInternals.h"
#include "platform/runtime/SaveJournal.h"
#include "platform/runtime/SaveNames.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/SysInfo.h"

namespace {

namespace sys = filecalls;
using savejournal::KindOf;
using savejournal::kOpenFlags;
using savejournal::RaiseCannotCreate;
using savejournal::SystemReason;
using savejournal::TFd;
using savejournal::Whose;

// A symbolic link met on the way to a file: its path as it was reached, its owner and what it
// holds.
struct TLink {
    String Path;
    uid_t Owner = 0;
    String Target;
    String Text() const { return Whose("a link", Owner) + " to \"" + Target + "\""; }
};

// Where a name leads: the folder that holds its file, held open (without being read) so that
// every name is looked up in the same folder whatever becomes of its path meanwhile, and the
// file's name in it.
class TFolder {
public:
    TFolder() = default;
    ~TFolder() {
        if (Fd >= 0) sys::Close(Fd);
        if (File >= 0) sys::Close(File);
    }
    TFolder(const TFolder&) = delete;
    TFolder& operator=(const TFolder&) = delete;

    // Follows `fileName` one part at a time, each opened in the folder held open before it without
    // following a link (O_PATH | O_NOFOLLOW), so that each link is judged on itself: the first
    // link that is neither the user's own nor root's goes to Foreign (and is followed all the
    // same); a link at the name itself to AtName. What the name leads to, where it is there, is
    // held open as File (O_PATH, which opens nothing that could hold the program up, a pipe), and
    // stays the same whatever is put at the name meanwhile. 0 or the errno.
    int Follow(const String& fileName) {
        std::deque<String> parts;
        auto push = [&](const String& path) {
            std::vector<String> split;
            for (std::size_t at = 0;;) {
                const std::size_t slash = path.find('/', at);
                split.push_back(path.substr(at, slash == String::npos ? String::npos : slash - at));
                if (slash == String::npos) break;
                at = slash + 1;
            }
            parts.insert(parts.begin(), split.begin(), split.end());
        };
        auto start = [&](const String& path) {
            const bool root = !path.empty() && path[0] == '/';
            if (Fd >= 0) sys::Close(Fd);
            Fd = sys::Open(root ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (root) Shown = "/";
            return Fd >= 0 ? 0 : errno;
        };
        Shown.clear();
        if (const int error = start(fileName)) return error;
        push(fileName);
        for (int links = 0; !parts.empty();) {
            const String part = parts.front();
            parts.pop_front();
            const bool last = parts.empty();
            if (!last && (part.empty() || part == ".")) continue;
            if (last && part.empty()) {
                BaseName = part;
                return 0;
            }
            const int fd = sys::OpenAt(Fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                // A name that is not there is a new file.
                if (last && errno == ENOENT) {
                    BaseName = part;
                    Dangling = NameIsLink;
                }
                return last && errno == ENOENT ? 0 : errno;
            }
            struct stat info {};
            String target(4096, '\0');
            ssize_t length = -1;
            if (sys::FStat(fd, &info) == 0 && S_ISLNK(info.st_mode))
                length = sys::ReadLinkAt(fd, "", target.data(), target.size());
            const int error = errno;
            if (S_ISLNK(info.st_mode) || info.st_mode == 0) {
                sys::Close(fd);
                if (length < 0) return error;
                if (std::size_t(length) >= target.size()) return ENAMETOOLONG;
                if (++links > 40) return ELOOP;
                target.resize(std::size_t(length));
                const TLink link{Shown + part, info.st_uid, target};
                if (last && !NameIsLink) {
                    NameIsLink = true;
                    AtName = link;
                }
                if (!HasForeign && info.st_uid != geteuid() && info.st_uid != 0) {
                    HasForeign = true;
                    Foreign = link;
                }
                push(target);
                if (target[0] == '/' && start(target) != 0) return errno;
                continue;
            }
            if (last) {
                File = fd;
                FileInfo = info;
                BaseName = part;
                return 0;
            }
            if (!S_ISDIR(info.st_mode)) {
                sys::Close(fd);
                return ENOTDIR;
            }
            sys::Close(Fd);
            Fd = fd;
            Shown += part + "/";
        }
        return ENOENT;
    }

    int Fd = -1;
    String BaseName;
    String Shown; // the folder's path as it was reached
    int File = -1;           // what the name leads to, where it is there (O_PATH)
    struct stat FileInfo {}; // and what it is
    bool NameIsLink = false;
    TLink AtName;
    bool Dangling = false; // the name is a link that leads to no file
    bool HasForeign = false;
    TLink Foreign;
};

// Opens the file the name was followed to (held as `folder.File`) with `flags`, never through a
// link and never waiting: its descriptor, or -1 with errno set, EXDEV where the name now leads to
// another file.
int OpenFollowed(const TFolder& folder, int flags) {
    const int fd = sys::OpenAt(folder.Fd, folder.BaseName.c_str(), flags | kOpenFlags);
    // Gone from the name, or a link put there.
    if (fd < 0 && (errno == ENOENT || errno == ELOOP)) errno = EXDEV;
    if (fd < 0) return -1;
    struct stat opened {};
    int error = sys::FStat(fd, &opened) != 0 ? errno : 0;
    // Both are held open, so the inode number cannot have been given to another file meanwhile.
    if (error == 0 && (opened.st_dev != folder.FileInfo.st_dev || opened.st_ino != folder.FileInfo.st_ino))
        error = EXDEV;
    if (error == 0) return fd;
    sys::Close(fd);
    errno = error;
    return -1;
}

// Makes the names in a folder last; 0 or the errno of the failure. A folder the user may not open
// (it need not be readable to be written) is made to last with the whole file system, through
// `onSameFileSystem`, a descriptor of a file in it.
int SyncDirectory(const TFolder& folder, int onSameFileSystem) {
    const int fd = sys::OpenAt(folder.Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if ((error != EACCES && error != EPERM) || onSameFileSystem < 0) return error;
        return sys::SyncFileSystem(onSameFileSystem) == 0 ? 0 : errno;
    }
    const int error = sys::Sync(fd) == 0 ? 0 : errno;
    sys::Close(fd);
    return error;
}

// Reads into `value` what the system gives only into room of a size asked for first (`call(nullptr, 0)`
// tells it), asking again where it grew meanwhile: 0, or the errno of the failure.
template <class Call> int ReadSized(String& value, Call call) {
    for (int attempt = 0;; ++attempt) {
        ssize_t size = call(nullptr, 0);
        if (size > 0) {
            value.assign(std::size_t(size), '\0');
            size = call(value.data(), value.size());
        }
        if (size >= 0) {
            value.resize(std::size_t(size));
            return 0;
        }
        if (errno != ERANGE || attempt == 3) return errno;
    }
}

// The names of the extended attributes of the file open as `fd`: 0, or the errno of a failure
// (ENOTSUP where the file system keeps none).
int AttributeNames(int fd, std::vector<String>& names) {
    names.clear();
    String list;
    if (const int error = ReadSized(list, [&](char* to, std::size_t size) { return sys::ListAttributesOf(fd, to, size); }))
        return error;
    for (std::size_t at = 0; at < list.size(); at += std::strlen(list.c_str() + at) + 1)
        names.emplace_back(list.c_str() + at);
    return 0;
}

// The extended attribute `name` of the file open as `fd`, or of the folder, which is held open only to
// stand for it (O_PATH) and so is read through its link in /proc: 0, or the errno of the failure (ENODATA
// where it has none of that name).
int AttributeOf(int fd, const char* name, String& value) {
    return ReadSized(value, [&](char* to, std::size_t size) {
        const ssize_t got = sys::GetAttributeOf(fd, name, to, size);
        if (got >= 0 || errno != EBADF) return got;
        return sys::GetAttribute(("/proc/self/fd/" + IntToStr(fd)).c_str(), name, to, size);
    });
}

// Gives the new file `fd` the extended attributes of the old file open as `from` (its access list
// among them), and takes from it those the old file lacks (an access list from the
// folder's default one, which would give users the old file kept out): 0, or the errno of an
// attribute that could not be read, set or removed.
int CopyAttributes(int from, int fd) {
    std::vector<String> names;
    int error = AttributeNames(from, names);
    if (error == ENOTSUP) return 0;
    for (const String& name : names) {
        if (error != 0) break;
        String value;
        if (const int unread = AttributeOf(from, name.c_str(), value)) {
            if (unread != ENODATA) error = unread; // removed meanwhile
            continue;
        }
        if (sys::SetAttribute(fd, name.c_str(), value.data(), value.size()) != 0) error = errno;
    }
    if (error != 0) return error;
    std::vector<String> made;
    if (const int listed = AttributeNames(fd, made)) return listed;
    for (const String& name : made)
        if (std::find(names.begin(), names.end(), name) == names.end() && sys::RemoveAttribute(fd, name.c_str()) != 0 &&
            errno != ENODATA)
            return errno;
    return 0;
}

// A file's access list as the file system keeps it (system.posix_acl_access): a 4-byte version, then
// 8 bytes an entry, its tag, its permissions and the id of its user or group (16, 16 and 32 bits,
// little-endian).
using savejournal::kAccessList;
enum : unsigned { kAclUser = 0x02, kAclGroupObj = 0x04, kAclGroup = 0x08, kAclMask = 0x10, kAclOther = 0x20 };
unsigned AclField(const String& list, std::size_t at, std::size_t size) {
    unsigned value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(list[at + i]);
    return value;
}

// What the file `file`, with the access list `list` ("" for none), gives the user (kAclUser) or the
// group (kAclGroup) `id`, other than its owner: its entry for them, within its mask; for its own group,
// its group's; else, as a user it names in no entry may be in any of its groups, no more than what it
// gives others, its own group and each group it names (the system takes a group's entry over others').
unsigned Gives(const struct stat& file, const String& list, unsigned tag, unsigned id) {
    const unsigned mask = (file.st_mode >> 3) & 7; // the group's bits, or the list's mask
    unsigned own = mask, least = file.st_mode & mask;
    for (std::size_t at = 4; at + 8 <= list.size(); at += 8) {
        const unsigned entry = AclField(list, at, 2), permissions = AclField(list, at + 2, 2);
        if (entry == tag && AclField(list, at + 4, 4) == id) return permissions & mask;
        if (entry == kAclGroupObj) own = permissions & mask;
        if (entry == kAclGroup) least &= permissions;
    }
    return tag == kAclGroup && id == file.st_gid ? own : least & own;
}

// The process's umask as the kernel tells it, which umask() tells only by changing it for a moment under
// every thread; 077 where it is not told.
mode_t Umask() {
    unsigned mask = 077;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return mode_t(mask);
}

// A change the file system or the user may not make (one that has no such call: ENOSYS).
bool Refused(int error) { return error == EPERM || error == EINVAL || error == ENOTSUP || error == ENOSYS; }

// What a new file of the user's gives others at most in the folder open as `folder`: the folder's
// default access list's entry for them, else what the umask leaves; nothing where the list cannot be read.
unsigned UsualOthers(int folder) {
    String list;
    const int error = AttributeOf(folder, savejournal::kDefaultList, list);
    if (error == ENODATA || error == ENOTSUP) return ~Umask() & 7;
    unsigned others = 0;
    for (std::size_t at = 4; error == 0 && at + 8 <= list.size(); at += 8)
        if (AclField(list, at, 2) == kAclOther) others = AclField(list, at + 2, 2) & 7;
    return others;
}

// Opens the new file open as `fd` (made as `made` with nothing for anyone but the user) over another
// user's file `old`, open as `from`, in the folder open as `folder`, as far as the old file was open, once
// its group is final and in the one change that gives anything: its group becomes the old file's where the
// user may give it that group (one the user is in), and gets the old file's group's bits, narrowed by the
// umask as a new file's are, else nothing; each user and group that the folder's default access list names
// gets no more than the old file gave them (Gives). Its group, each group of that list and others get no more
// than the old file gave its owner and each user its list names that the new file's does not, who may be in
// any of them. Others get no more than a new file of the user's gives
// them (UsualOthers), than the old file gave others, nor than it gave any who fall to others on the new
// file: the old file's group, where the new file's is another; each group its list names that the new file's
// does not (but the new file's group); and, where the new file's mask is empty, each
// user and group its list names. Nobody gets anything where the old file's list cannot be read. Where the
// file system refuses a change the file stays as closed. 0, or the errno of a failure.
int OpenAsTheOldFile(int fd, const struct stat& made, const struct stat& old, int from, int folder) {
    bool group = made.st_gid == old.st_gid;
    if (!group) {
        group = sys::Chown(fd, uid_t(-1), old.st_gid) == 0;
        if (!group && !Refused(errno)) return errno;
    }
    String oldList;
    const int unread = AttributeOf(from, kAccessList, oldList);
    const bool known = unread == 0 || unread == ENODATA || unread == ENOTSUP;
    auto gives = [&](unsigned tag, unsigned id) { return known ? Gives(old, oldList, tag, id) : 0u; };
    String list;
    const int error = AttributeOf(fd, kAccessList, list);
    if (error != 0 && error != ENODATA && error != ENOTSUP) return error;
    auto names = [&](unsigned tag, unsigned id) {
        for (std::size_t at = 4; at + 8 <= list.size(); at += 8)
            if (AclField(list, at, 2) == tag && AclField(list, at + 4, 4) == id) return true;
        return false;
    };
    // The old file's owner and each user its list names that the new file's does not fall on the new file
    // to its group, a group its list names, or others, whichever of them they are in: none of those gets
    // more than the old file gave any of them.
    unsigned users = names(kAclUser, old.st_uid) ? 7 : (old.st_mode >> 6) & 7;
    unsigned others = known ? old.st_mode & UsualOthers(folder) & 0006 : 0;
    if (!group) others &= gives(kAclGroup, old.st_gid);
    for (std::size_t at = 4; at + 8 <= oldList.size(); at += 8) {
        const unsigned tag = AclField(oldList, at, 2), id = AclField(oldList, at + 4, 4);
        if (tag == kAclUser && !names(tag, id)) users &= gives(tag, id);
        if (tag == kAclGroup && !names(tag, id) && id != (group ? old.st_gid : made.st_gid)) others &= gives(tag, id);
    }
    others &= users;
    const unsigned groupGets = group ? gives(kAclGroup, old.st_gid) & users : 0;
    if (error != 0) {
        const mode_t mode = (made.st_mode & 07777) | (mode_t(groupGets << 3) & ~Umask()) | others;
        if (mode == (made.st_mode & 07777) || sys::Chmod(fd, mode) == 0) return 0;
        return Refused(errno) ? 0 : errno;
    }
    // The list's entries of users and groups, and with them the mask, and its others' entry, all of which
    // the file was made with nothing in. Where the mask is empty, the system gives the users and groups the
    // list names what it gives others.
    unsigned mask = 0, named = 7;
    std::size_t maskAt = 0, othersAt = 0;
    for (std::size_t at = 4; at + 8 <= list.size(); at += 8) {
        const unsigned tag = AclField(list, at, 2);
        unsigned permissions = AclField(list, at + 2, 2);
        if (tag == kAclMask) maskAt = at;
        if (tag == kAclOther) othersAt = at;
        if (tag != kAclUser && tag != kAclGroup && tag != kAclGroupObj) continue;
        unsigned given = tag == kAclGroupObj ? groupGets : gives(tag, AclField(list, at + 4, 4));
        if (tag == kAclGroup) given &= users;
        if (tag != kAclGroupObj) named &= given;
        permissions &= given;
        mask |= permissions;
        list[at + 2] = char(permissions);
    }
    if (maskAt != 0) list[maskAt + 2] = char(mask);
    if (othersAt != 0) list[othersAt + 2] = char(mask != 0 ? others : others & named);
    return sys::SetAttribute(fd, kAccessList, list.data(), list.size()) == 0 || Refused(errno) ? 0 : errno;
}

// Reads the new file open as `fd`, at `name` in the folder open as `folder`, as the next open of it will:
// opened again by that name, as a file system may give the descriptor that wrote a file other bytes than
// it keeps (one in user space, fusefat: zeros). One the user may not read (a write-only file of the
// user's) is read through `fd`. 0 where it holds `bytes` whole, EXDEV where the name no longer leads to
// it, EILSEQ where it holds other bytes, else the errno of the failure.
int ReadBack(int folder, const String& name, int fd, const String& bytes) {
    TFd again;
    again.Fd = sys::OpenAt(folder, name.c_str(), O_RDONLY | kOpenFlags);
    if (again.Fd < 0 && (errno == ENOENT || errno == ELOOP)) return EXDEV;
    if (again.Fd < 0 && errno != EACCES && errno != EPERM) return errno;
    struct stat at {}, self{};
    if (again.Fd >= 0 && (sys::FStat(again.Fd, &at) != 0 || sys::FStat(fd, &self) != 0)) return errno;
    if (again.Fd >= 0 && (at.st_dev != self.st_dev || at.st_ino != self.st_ino)) return EXDEV;
    // One byte more than written, to find any that follow.
    const int from = again.Fd >= 0 ? again.Fd : fd;
    String held(bytes.size() + 1, '\0');
    std::size_t got = 0;
    while (got < held.size()) {
        const ssize_t n = sys::Read(from, held.data() + got, held.size() - got, off_t(got));
        if (n == 0) break;
        if (n < 0 && errno != EINTR) return errno;
        if (n > 0) got += std::size_t(n);
    }
    return got == bytes.size() && held.compare(0, got, bytes) == 0 ? 0 : EILSEQ;
}

[[noreturn]] void RaiseNotAFile(const String& fileName, mode_t mode) {
    if (S_ISDIR(mode)) RaiseCannotCreate(fileName, EISDIR);
    throw EFCreateError("Cannot create file \"" + fileName + "\". It is " + KindOf(mode) + ", not a file.");
}

// Whether the file at the name, `found` through a descriptor that only stands for it (which tells no
// generation), is the file that was opened: not where it is another inode, nor where their birth times
// differ; it is where the opened file is held open, as its inode, and with it its number, is then kept
// from any other file made on this machine (where the file system gives handles, those decide the rest:
// JudgeName); else the inodes' generations decide, once the file is opened for the save, and where the
// opened one's is not known nothing tells.
enum class TSameFile { No, Yes, ByGeneration, CannotTell };
TSameFile SameFile(const TFileIdentity& opened, bool held, const TFileIdentity& found) {
    if (!found.Known() || found.Device != opened.Device || found.Inode != opened.Inode) return TSameFile::No;
    if (opened.Born && found.Born)
        return opened.BornSeconds == found.BornSeconds && opened.BornNanoseconds == found.BornNanoseconds
                   ? TSameFile::Yes
                   : TSameFile::No;
    if (held) return TSameFile::Yes;
    return opened.Generated ? TSameFile::ByGeneration : TSameFile::CannotTell;
}

// What Save As does where a Save is refused.
String SaveAsInstead(const TFolder& folder) {
    return folder.HasForeign ? "Save As saves the data under another name." : "Save As saves over it.";
}

[[noreturn]] void RaiseNotTheOpenedFile(const TFolder& folder, const String& fileName) {
    const bool there = folder.File >= 0;
    const struct stat& now = folder.FileInfo;
    const String what = S_ISREG(now.st_mode) ? String("a file") : KindOf(now.st_mode);
    throw EFCreateError("Cannot create file \"" + fileName +
                        "\". It is no longer the file that was opened (it is now " +
                        (folder.NameIsLink ? folder.AtName.Text()
                         : there           ? Whose(what, now.st_uid)
                                           : folder.Foreign.Text()) +
                        "); " + SaveAsInstead(folder));
}

[[noreturn]] void RaiseCannotTell(const TFolder& folder, const String& fileName) {
    throw EFCreateError("Cannot create file \"" + fileName +
                        "\". The program cannot tell whether it is still the file that was opened: the file "
                        "system keeps neither when a file was made nor its inode's generation; " +
                        SaveAsInstead(folder));
}

// Follows the name and judges it, before anything is made or changed: another user's link on its
// way, a link that leads to no file for a document, and, where there is something at the name, a
// Save whose file is no longer the one that was opened (`held`: it is held open, and this is its
// handle), and anything but a file. ByGeneration where the generations of the file at the name and
// the opened one are still to be compared.
TSameFile JudgeName(const TFolder& folder, const String& fileName, const TFileIdentity& opened,
                    const TFileHandle* held, TNameRule rule) {
    const bool there = folder.File >= 0;
    TSameFile same = TSameFile::Yes;
    if (opened.Known()) {
        // A Save writes only the file that was opened, whatever links lead to it.
        if (there) same = SameFile(opened, held != nullptr, savejournal::IdentityOf(folder.File));
        // Where the file system gives handles, a file another machine made under the number of the
        // one held, once it deleted that one (a network file system's server gives it again, whatever
        // this machine holds), has another handle.
        if (there && same != TSameFile::No && held != nullptr && held->Given) {
            TFileHandle found;
            if (sys::Handle(folder.File, &found.Type, &found.Bytes) != 0) RaiseCannotCreate(fileName, errno);
            found.Given = true;
            if (found != *held) same = TSameFile::No;
        }
        if (same == TSameFile::No || (!there && folder.HasForeign)) RaiseNotTheOpenedFile(folder, fileName);
    } else if (folder.HasForeign) {
        // Where no file was opened under the name, another user's link is not followed.
        throw EFCreateError("Cannot create file \"" + fileName + "\". It leads through \"" +
                            folder.Foreign.Path + "\", " + folder.Foreign.Text() +
                            ", and another user's link is not followed.");
    }
    if (!there && folder.Dangling && rule == TNameRule::Document)
        throw EFCreateError("Cannot create file \"" + fileName + "\". It is " + folder.AtName.Text() +
                            ", which leads to no file, and a link is not followed to make one.");
    if (there && !S_ISREG(folder.FileInfo.st_mode)) RaiseNotAFile(fileName, folder.FileInfo.st_mode);
    if (same == TSameFile::CannotTell) RaiseCannotTell(folder, fileName);
    return same;
}

// Refuses the file at the name, open for the save as `fd`, where its inode's generation is not that of
// the file that was opened, or is not told.
void JudgeGeneration(const TFolder& folder, const String& fileName, const TFileIdentity& opened, int fd) {
    const TFileIdentity found = savejournal::IdentityOf(fd);
    if (!found.Generated) RaiseCannotTell(folder, fileName);
    if (found.Device != opened.Device || found.Inode != opened.Inode || found.Generation != opened.Generation)
        RaiseNotTheOpenedFile(folder, fileName);
}

// Whether the folder `info` lets the user rename a new file over one of `owner`'s: a folder with the
// sticky bit lets only the file's owner, the folder's and the superuser replace (or remove) it.
bool MayReplaceIn(const struct stat& info, uid_t owner) {
    const uid_t user = geteuid();
    return (info.st_mode & S_ISVTX) == 0 || owner == user || info.st_uid == user || user == 0;
}

// Refuses another user's file that the save would replace, where the folder does not let it; where the
// name is a link, says so, and whose it is where it is not the user's own, as the question whether to
// replace it does ("It is a link to a file of U's ..." / "It is a link of L's to a file of U's ...").
[[noreturn]] void RaiseOthersFile(const TFolder& folder, const String& fileName, uid_t owner,
                                  const String& where) {
    const String what = !folder.NameIsLink ? String("a file")
                        : folder.AtName.Owner == geteuid()
                            ? String("a link to a file")
                            : "a link of " + UserNameOf(folder.AtName.Owner) + "'s to a file";
    throw EFCreateError("Cannot create file \"" + fileName + "\". It is " + what + " of " +
                        UserNameOf(owner) + "'s in a folder where " + where);
}
const char* const kOnlyItsOwner = "only its owner may replace it.";

// Refuses a save whose name was changed while it was being saved (`why`), saying, where `whose`, whose is
// what the name holds now.
[[noreturn]] void RaiseChanged(const TFolder& folder, const String& fileName, const String& why, bool whose = true) {
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + why +
                        (whose ? savejournal::NameHolds(folder.Fd, folder.BaseName) : String()));
}

// Whether the file at the name is another user's that the save replaces with a new file of the user's
// own instead of writing it: Save As and a document (`ownOnly`) write no file but the user's own.
bool IsOthersFile(const TFolder& folder, bool ownOnly) {
    return ownOnly && folder.File >= 0 && S_ISREG(folder.FileInfo.st_mode) && folder.FileInfo.st_uid != geteuid();
}

// Another user's file that the save is to replace (IsOthersFile) where the folder does not let the user
// replace it is refused before anything is made, naming its owner: a folder where only its owner may (the
// sticky bit), or one the user may make no file in.
void JudgeOthersFile(const TFolder& folder, const String& fileName, bool ownOnly) {
    if (!IsOthersFile(folder, ownOnly)) return;
    const uid_t owner = folder.FileInfo.st_uid;
    struct stat info {};
    if (sys::FStat(folder.Fd, &info) != 0) RaiseCannotCreate(fileName, errno);
    if (!MayReplaceIn(info, owner)) RaiseOthersFile(folder, fileName, owner, kOnlyItsOwner);
    if (sys::AccessAt(folder.Fd, ".", W_OK | X_OK) != 0) {
        if (errno != EACCES && errno != EPERM) RaiseCannotCreate(fileName, errno);
        RaiseOthersFile(folder, fileName, owner, "you may not make a file.");
    }
}

// Opens the file at the name for writing, once: every later read, lock, write and check of the
// save goes through this descriptor. A file that may not be written is refused: the user may not,
// or nobody may (which stops the superuser too, whom permissions do not stop).
int OpenForSave(const TFolder& folder, const String& fileName) {
    const int fd = OpenFollowed(folder, O_RDWR);
    if (fd < 0 && errno == EXDEV) savejournal::RaiseMoved(fileName, folder.Fd, folder.BaseName);
    if (fd < 0) RaiseCannotCreate(fileName, errno);
    if ((folder.FileInfo.st_mode & 0222) == 0) {
        sys::Close(fd);
        RaiseCannotCreate(fileName, EACCES);
    }
    return fd;
}

// Opens the file at the name for reading and writing where the user may write it (`writable`), else
// for reading: its descriptor, or -1 with errno set (EXDEV where the name now leads to another file).
int OpenToJudge(const TFolder& folder, bool& writable) {
    writable = true;
    int fd = OpenFollowed(folder, O_RDWR);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
        writable = false;
        fd = OpenFollowed(folder, O_RDONLY);
    }
    return fd;
}

} // namespace

namespace {
// What the user last chose in a file dialog (ChooseToSave): the name, and the file held, or none for a
// free name.
std::mutex choiceLock;
String chosenName;
TOpenedFile chosenFile;
} // namespace

bool ChooseToSave(const String& fileName, uid_t* owner) {
    TFolder folder;
    const bool there = folder.Follow(fileName) == 0 && folder.File >= 0;
    if (owner != nullptr) *owner = folder.FileInfo.st_uid;
    TOpenedFile chosen;
    if (there) chosen.Take(savejournal::IdentityOf(folder.File), folder.File);
    if (there) folder.File = -1;
    const std::lock_guard<std::mutex> lock(choiceLock);
    chosenName = fileName;
    chosenFile = std::move(chosen);
    return there && !S_ISDIR(folder.FileInfo.st_mode);
}

void CheckFileCanBeWritten(const String& fileName, TNameRule rule) {
    TFolder folder;
    if (const int error = folder.Follow(fileName)) RaiseCannotCreate(fileName, error);
    JudgeName(folder, fileName, TFileIdentity{}, nullptr, rule);
    const bool ownOnly = rule != TNameRule::Data;
    JudgeOthersFile(folder, fileName, ownOnly);
    // Another user's file that is replaced is not written.
    if (folder.File >= 0 && !IsOthersFile(folder, ownOnly)) {
        TFd file;
        file.Fd = OpenForSave(folder, fileName);
    }
    // A new file, or the one that replaces the file, is made in the folder.
    if (sys::AccessAt(folder.Fd, ".", W_OK) != 0) RaiseCannotCreate(fileName, errno);
}

TSaveRecovery RecoverInterruptedSave(const String& fileName, std::size_t most) {
    const Int64 deadline = savejournal::LockDeadline();
    auto refuse = [&](const String& why) -> TSaveRecovery {
        // Only an open that reads the file says why it cannot.
        if (most == 0) return TSaveRecovery();
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + why);
    };
    TFolder folder;
    if (const int error = folder.Follow(fileName)) return refuse(SystemReason(error));
    if (folder.File < 0) return refuse(SystemReason(ENOENT));
    const mode_t mode = folder.FileInfo.st_mode;
    // Never opened: a pipe would hold the program until someone writes into it.
    if (S_ISDIR(mode)) return refuse(SystemReason(EISDIR));
    if (!S_ISREG(mode)) return refuse("It is " + KindOf(mode) + ", not a file.");
    bool writable = true;
    TFd file;
    file.Fd = OpenToJudge(folder, writable);
    if (file.Fd < 0 && errno == EXDEV)
        return refuse("The file was replaced or moved while it was being opened.");
    if (file.Fd < 0) return refuse(SystemReason(errno));
    TSaveRecovery recovery = savejournal::Recover(fileName, file.Fd, writable, deadline, most);
    savejournal::RemoveKilledNewFiles();
    // Held from here on through the descriptor the name was followed to, which the one read was
    // checked to stand for while both were open.
    if (recovery.File.Identity.Known()) {
        recovery.File.Take(recovery.File.Identity, folder.File);
        folder.File = -1;
    }
    return recovery;
}

namespace {

// WriteFileSafely, of the file `file` (held open, or, without `hold`, an identity alone; none for
// nullptr), which becomes the file the save wrote (held from then on where `hold`).
void Write(const String& fileName, const String& bytes, TOpenedFile* file, bool hold, TNameRule rule) {
    // One wait in all for the savers' exclusion, whatever the save waits for.
    const Int64 deadline = savejournal::LockDeadline();
    const TFileIdentity opened = file != nullptr ? file->Identity : TFileIdentity{};
    // A Save writes the file that was opened whoever's it is; Save As and a document write no file
    // but the user's own, and replace another user's with a new file of the user's.
    const bool ownOnly = rule != TNameRule::Data;
    TFolder folder;
    if (const int error = folder.Follow(fileName)) RaiseCannotCreate(fileName, error);
    const String& baseName = folder.BaseName;
    const TSameFile same = JudgeName(folder, fileName, opened,
                                     file != nullptr && file->Held() ? &file->Handle() : nullptr, rule);
    JudgeOthersFile(folder, fileName, ownOnly);
    const bool replacing = folder.File >= 0;
    const bool others = IsOthersFile(folder, ownOnly);
    // Save As and a document replace only the file the user chose, where the user chose one in a dialog.
    if (ownOnly) {
        TOpenedFile chosen;
        std::unique_lock<std::mutex> lock(choiceLock);
        const bool chose = chosenName == fileName && !fileName.empty();
        if (chose) chosen = std::move(chosenFile);
        if (chose) chosenName.clear();
        lock.unlock();
        const TFileIdentity found = replacing ? savejournal::IdentityOf(folder.File) : TFileIdentity{};
        if (chose && replacing && (found.Device != chosen.Identity.Device || found.Inode != chosen.Identity.Inode))
            RaiseChanged(folder, fileName, chosen.Held() ? "The file was replaced or moved while it was being saved."
                                                         : "A file was put at the name while it was being saved.");
    }
    // The file at the name, opened once; from here on the name is used only for the rename that
    // replaces it and for the checks that it still leads to what the save wrote. Another user's file
    // that is replaced is never written, so it need not be writable: it is opened as far as the user
    // may, only to be judged and waited for.
    TFd target;
    bool writable = true;
    if (others) {
        target.Fd = OpenToJudge(folder, writable);
        if (target.Fd < 0 && errno != EXDEV) {
            writable = false;
            target.Fd = OpenFollowed(folder, O_PATH);
        }
        if (target.Fd < 0 && errno == EXDEV) savejournal::RaiseMoved(fileName, folder.Fd, folder.BaseName);
        if (target.Fd < 0) RaiseCannotCreate(fileName, errno);
    } else if (replacing) {
        target.Fd = OpenForSave(folder, fileName);
    }
    if (same == TSameFile::ByGeneration) JudgeGeneration(folder, fileName, opened, target.Fd);

    // A save in place that did not finish is undone first, where the file is as it left it (another
    // user's file only where the user may write it); a journal that no longer fits the file is set aside,
    // and the save says so, as an open does, writing nothing.
    if (replacing && writable) {
        try {
            const TSaveRecovery recovery = savejournal::Recover(fileName, target.Fd, true, deadline);
            if (!recovery.Aside.Journal.empty()) savejournal::RaiseSetAside(fileName, recovery.Aside);
        } catch (const EFOpenError& e) {
            const String opening = "Cannot open file \"" + fileName + "\". ";
            throw EFCreateError(
                "Cannot create file \"" + fileName + "\". " +
                (e.Message.rfind(opening, 0) == 0 ? e.Message.substr(opening.size()) : e.Message));
        }
    }
    savejournal::RemoveKilledNewFiles();

    struct stat old {};
    if (replacing && sys::FStat(target.Fd, &old) != 0) RaiseCannotCreate(fileName, errno);

    auto inPlace = [&] {
        if (file != nullptr) {
            // The same file, held through the descriptor the name was followed to.
            file->Take(savejournal::IdentityOf(target.Fd), hold ? folder.File : -1);
            if (hold) folder.File = -1;
        }
        savejournal::WriteInPlace(fileName, folder.Fd, baseName, target.Fd, bytes, deadline);
    };
    // A file of several names stays one file: a new one would take only this name.
    if (replacing && old.st_nlink > 1 && !others) return inPlace();

    // The new file, in a folder of the save's own beside the target (SaveNames.h). A new file gets the
    // usual permissions (the umask applies); a replacement is the user's alone until it has those of
    // the file it replaces. One that replaces another user's file is made as a new file of the user's
    // is (the umask, the folder's default access list), but at no moment gives anybody access the old
    // file did not give: whoever opened it meanwhile would keep it. It is made with nothing for anyone
    // but the user, and its group, the users and groups of that list and others get theirs once its
    // group is final, in one change (OpenAsTheOldFile), before a byte is written. It takes none of the
    // old file's other ids or attributes, and the user's own access is what a new file of the user's
    // gets: the old owner's bits say what the other user allowed himself, and a file of the user's
    // that the user may not write (or read) would refuse every later save of it.
    struct stat made {};
    savejournal::TNewFileNote note(folder.Fd);
    TFd closer; // after the save's folder is gone, which looks at the new file through it
    savenames::TOwnFolder own(folder.Fd, baseName, &note);
    if (own.Fd < 0) RaiseCannotCreate(fileName, own.Error);
    const int fd = closer.Fd = own.Create(replacing ? 0600 : 0666, made);
    if (fd < 0) RaiseCannotCreate(fileName, errno);

    // Whatever ends the save, the save's folder removes the new file where it still holds it.
    auto fail = [&](int error) { RaiseCannotCreate(fileName, error); };
    const String kMoved = "The file was replaced or moved while it was being saved.";
    if (replacing && !others) {
        // The new file is given only the ids it does not have already: often only the group,
        // which a member of it may give. Giving another owner (or a group the user is not in)
        // needs privileges a user may not have, and an attribute may be one the user may not
        // set; without them the old file is written where it is, which keeps all of them.
        const uid_t owner = made.st_uid == old.st_uid ? uid_t(-1) : old.st_uid;
        const gid_t group = made.st_gid == old.st_gid ? gid_t(-1) : old.st_gid;
        // A disk that keeps no number of its files across mounts (FAT, exFAT) could never find the
        // journal of a save in place: the new file there has what that disk gives it.
        const bool inPlaceLasts = savejournal::KeepsFileNumbers(target.Fd);
        // A change the file system or the user may not make sends the save in place, where that lasts;
        // any other failure fails it.
        auto refused = [&](bool failed) {
            if (failed && !Refused(errno)) fail(errno);
            return failed && inPlaceLasts;
        };
        struct stat now {};
        const bool inPlaceInstead =
            refused((owner != uid_t(-1) || group != gid_t(-1)) && sys::Chown(fd, owner, group) != 0) ||
            (CopyAttributes(target.Fd, fd) != 0 && inPlaceLasts) ||
            // After the access list, whose mask the mode's group bits are. A file system that keeps no
            // mode of each file's own (FAT: one for every file, which it shows as one user's, and only
            // that user may change) may refuse it: where the new file has the old one's mode all the
            // same, that is enough; otherwise the old file is written where it is, which keeps it.
            (refused(sys::Chmod(fd, old.st_mode & 07777) != 0) &&
             (sys::FStat(fd, &now) != 0 || (now.st_mode & 07777) != (old.st_mode & 07777)));
        if (inPlaceInstead) return inPlace();
    }
    if (others) {
        if (const int error = OpenAsTheOldFile(fd, made, old, target.Fd, folder.Fd)) fail(error);
    }
    if (!savejournal::WriteAt(fd, bytes.data(), bytes.size(), 0)) fail(errno);
    if (sys::Sync(fd) != 0) fail(errno);
    // The bytes are read back as the next open will read them before the new file takes the name:
    // where they are not those written, the save is refused and the old file stays as it was.
    if (const int back = ReadBack(own.Fd, baseName, fd, bytes)) {
        if (back == EILSEQ)
            throw EFCreateError("Cannot create file \"" + fileName +
                                "\". The file system gave back other bytes than were written to it.");
        fail(back);
    }
    int renamed = 0;
    bool exchanged = false;
    // Whether the new file at the name holds the bytes whole: 0, EXDEV where the name leads elsewhere,
    // EILSEQ where it holds other bytes, or the errno.
    auto check = [&] {
        const int back = ReadBack(folder.Fd, baseName, fd, bytes);
        return back == 0 && !savenames::LeadsTo(folder.Fd, baseName, fd) ? EXDEV : back;
    };
    // The program holds the file the save made once the file that was opened has left the name for good.
    auto take = [&] {
        if (file != nullptr)
            file->Take(savejournal::IdentityOf(fd),
                       hold ? sys::Open(("/proc/self/fd/" + IntToStr(fd)).c_str(), O_PATH | O_CLOEXEC) : -1);
    };
    // A save not done once its new file is made. Where `back`, the names go back, where the name still leads
    // to the new file. What the save's folder then holds but its new file (what the exchange took from
    // the name) goes back into the folder: to the name where that is free, else beside it. The message says
    // where the file as it was is, or that it is gone, where what was saved is, and whose is what the name
    // holds; where that is the new file with what was saved, the program holds that file.
    auto notDone = [&](const String& why, bool back) {
        if (back) own.Exchange(own.Ours);
        String told = why;
        struct stat taken {};
        if (!own.Holds(fd) && sys::StatAt(own.Fd, baseName.c_str(), &taken) == 0) {
            String what = own.Holds(target.Fd) ? String("the file as it was")
                                                : Whose("a file", taken.st_uid) + " that was put at the name";
            const String where = own.MoveOut();
            what[0] = char(std::toupper(static_cast<unsigned char>(what[0])));
            if (where != baseName)
                told += " " + what + " is now \"" + folder.Shown + (where.empty() ? own.Own + "/" + baseName : where) + "\".";
        }
        const bool saved = check() == 0, atName = saved || savenames::LeadsTo(folder.Fd, baseName, fd);
        if (saved) take();
        if (saved) told += " Its name holds what was saved.";
        if (sys::FStat(target.Fd, &taken) == 0 && taken.st_nlink == 0) told += " The file as it was is gone.";
        if (!atName && !own.Holds(fd) && sys::FStat(fd, &taken) == 0 && taken.st_nlink > 0)
            told += " What was saved is now \"" + savejournal::PathOf(fd) + "\".";
        RaiseChanged(folder, fileName, told, !atName && !savenames::LeadsTo(folder.Fd, baseName, target.Fd));
    };
    // Why a save is not done, as a rename or check tells.
    auto notHeld = [&](int back) {
        return back == EXDEV || back == ESTALE ? kMoved
               : back == EEXIST ? String("A file was put at the name while it was being saved.")
               : back == EILSEQ ? String("It was written by another program while it was being saved.")
                                : SystemReason(back);
    };
    if (replacing) {
        // An in-place save of the old file under way (another user's) is waited for, so that it can
        // see that the file was replaced; a rename mixes no bytes, so it goes ahead all the same.
        savejournal::LockFile(target.Fd, deadline);
        // The file put at the name since is not replaced: it is not the file this save is of.
        if (!savenames::LeadsTo(folder.Fd, baseName, target.Fd)) notDone(kMoved, false);
        note.Replacing(savejournal::IdentityOf(target.Fd));
        // The two names are exchanged, so that the file stays, in the save's folder, until the save is
        // done; a file system that cannot exchange names has the new file renamed over it.
        renamed = own.Exchange(target.Fd);
        exchanged = renamed == 0 || renamed == ESTALE;
        if (renamed == ENOTSUP) renamed = own.RenameOver(target.Fd);
    } else {
        // A free name: a file put there since is not replaced (EEXIST).
        renamed = own.RenameOver(-1);
    }
    if (renamed != 0) notDone(notHeld(renamed), exchanged);
    if (!exchanged) take();
    // The rename lasts once the folder is synced. Until then a crash may bring the old file back, so the
    // save is not done (the file as it was goes back to its name): the file holds the new bytes, but the
    // data are not saved.
    if (const int synced = SyncDirectory(folder, fd)) notDone(SystemReason(synced), exchanged);
    // Done only where the file at the name holds the bytes whole (another program may have written it
    // since they were read back) and, looked at last, the name still leads to it. The file that was
    // opened, in the save's folder since the exchange, then goes, as the rename would have replaced it (a
    // removal that fails leaves it there, and its note, for the next save), and the name is looked at again.
    if (exchanged) {
        // Another program's bytes in the new file at the name stay there, and the file as it was is named.
        if (const int back = check()) notDone(notHeld(back), back != EILSEQ);
        own.Replaced = target.Fd;
        take();
    }
    own.Clean();
    if (const int back = check()) notDone(notHeld(back), false);
}

} // namespace

void WriteFileSafely(const String& fileName, const String& bytes, TFileIdentity* file, TNameRule rule) {
    TOpenedFile opened;
    if (file != nullptr) opened.Identity = *file;
    // What the save wrote, whether it ends well or not.
    struct TTell {
        TFileIdentity* File;
        const TOpenedFile& Opened;
        ~TTell() {
            if (File != nullptr) *File = Opened.Identity;
        }
    } tell{file, opened};
    Write(fileName, bytes, file != nullptr ? &opened : nullptr, false, rule);
}

void WriteFileSafely(const String& fileName, const String& bytes, TOpenedFile& file, TNameRule rule) {
    Write(fileName, bytes, &file, true, rule);
}
