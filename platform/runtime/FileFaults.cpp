/*
 * Wraps the program's file system calls so that tests can make them fail, kill the process, run a
 * callback first, or show altered results. Every wrapper in filecalls first asks Hit, which
 * records the call and counts it against each fault armed through filefaults::Arm; the fault it
 * picks either supplies the errno returned through Fail or tells a write to write part of its
 * bytes. Separate settings alter what the calls report: inode numbers given again, shifted device
 * minors, birth times, generations, handles, file system types, mount ids, and reads that come
 * back as zeros. All of this shared state sits behind faultLock, and filefaults::Clear resets
 * every part of it.
 */
#include "platform/runtime/FileFaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// One armed fault and its two counters; its index in `armed` is the number Arm returns and Fired
// takes.
struct TArmed {
    TFileFault Fault;
    int Seen = 0;  // calls of its kind so far
    int Fired = 0; // calls it has hit
};

// Guards every variable below; Hit releases it before running a fault's Before callback.
std::mutex faultLock;
std::vector<TArmed> armed;
// One record per call made while recording, in the order Hit took the lock.
std::vector<TFileCallRecord> calls;
bool recording = false; // only while a fault is armed, so the program keeps no list
// Added to the minor device number of every stat result (and to the mount id in Mount); 0 leaves
// devices as they are.
unsigned deviceShift = 0;
bool otherMounts = false; // every mount shown as another, devices as they are
// How StatX, Generation and Handle report birth times, generations and handles; AsItIs passes on
// what the kernel gives.
filefaults::TFileTold birthTimes = filefaults::TFileTold::AsItIs;
filefaults::TFileTold generations = filefaults::TFileTold::AsItIs;
filefaults::TFileTold handles = filefaults::TFileTold::AsItIs;
// A nonzero value is reported by FileSystem as every file's type, in place of what fstatfs gives.
unsigned long fileSystemType = 0;
filefaults::TReadBack readBack = filefaults::TReadBack::AsWritten;
std::vector<int> writers;                            // the descriptors that wrote, for ReadBack
std::vector<std::pair<dev_t, ino_t>> writtenFiles; // and the files they wrote

// A file shown under the number of another that the test took for deleted.
struct TReused {
    // The device both files sit on; GiveNumber adds an entry only when the two lstat results show
    // the same device.
    dev_t Device = 0;
    // The real inode number of the file that is shown under another number.
    ino_t Made = 0;
    // The number it is shown under: the inode of the file treated as deleted.
    ino_t Freed = 0;
};
// Searched in order by ShownInode, so for a given file the first entry added wins.
std::vector<TReused> reused;

// The inode number the stat calls show for the file `inode` of `device` (the real ones). Under faultLock.
ino_t ShownInode(dev_t device, ino_t inode) {
    // A linear scan; the list holds only what GiveNumberAgain added since the last Clear.
    for (const TReused& r : reused)
        if (r.Device == device && r.Made == inode) return r.Freed;
    return inode;
}

// What a call is made on, for its record: a descriptor, or a name.
struct TOn {
    // -1 when the call names a path; Hit then fstats nothing, and the record has no inode.
    int Fd = -1;
    const char* Name = nullptr;
    std::size_t Size = 0;
};

// What the faults ask of this call: 0 to make the call, else the errno to
// fail with; partial tells a write to write part of its bytes instead.
int Hit(TFileCall call, TOn on = {}, bool* partial = nullptr, bool* sectors = nullptr) {
    // Copied out under the lock so that it can run after the lock is released.
    std::function<void()> before;
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(faultLock);
        // Until Arm has been called nothing is recorded or counted, and every call goes through.
        if (!recording) return 0;
        TFileCallRecord record;
        record.Call = call;
        if (on.Name != nullptr) record.Name = on.Name;
        record.Size = on.Size;
        struct stat info {};
        // The inode is taken before the call runs, so a call that closes or replaces the file
        // still records the file it was made on.
        if (on.Fd >= 0 && fstat(on.Fd, &info) == 0) record.Inode = info.st_ino;
        calls.push_back(record);
        // Every fault counts the call; of those it hits, the one armed last decides.
        TArmed* hit = nullptr;
        // Any matches every kind of call; a different kind leaves this fault's Seen count
        // untouched.
        for (TArmed& a : armed) {
            if (a.Fault.Call != TFileCall::Any && a.Fault.Call != call) continue;
            // A fault with a name counts only calls made on exactly that name, so calls made on a
            // descriptor never count for it.
            if (!a.Fault.Name.empty() && (on.Name == nullptr || a.Fault.Name != on.Name)) continue;
            ++a.Seen;
            // Nth picks one call by its place among the counted calls, and Onward extends the
            // fault to every later one; with Nth 3 and Onward set, the third, fourth and fifth
            // calls are all hit. A later fault in the list overwrites `hit`, so the most recently
            // armed match decides.
            if (a.Seen == a.Fault.Nth || (a.Fault.Onward && a.Seen > a.Fault.Nth)) hit = &a;
        }
        if (hit == nullptr) return 0;
        ++hit->Fired;
        // The process dies here, before Before runs and before the call is made.
        if (hit->Fault.Kill) raise(SIGKILL);
        before = hit->Fault.Before;
        // Only Write passes `partial`, so on any other call a Partial fault fails with its Error
        // instead.
        if (hit->Fault.Partial && partial != nullptr) {
            *partial = true;
            if (sectors != nullptr) *sectors = hit->Fault.Sectors;
        } else
            error = hit->Fault.Error;
    }
    // Outside the lock: what it does may go through here too.
    if (before) before();
    return error;
}

// Notes the file an open opened in its record.
int Opened(int fd) {
    // Runs after open returns, whatever the result; a failed open (fd -1) leaves the record's
    // inode unset.
    std::lock_guard<std::mutex> guard(faultLock);
    struct stat info {};
    if (recording && fd >= 0 && !calls.empty() && fstat(fd, &info) == 0) calls.back().Inode = info.st_ino;
    return fd;
}

// A stat's result as the test shows it: another file's inode number (GiveNumberAgain), and the device
// number shifted as ShiftDevices asks.
int Shifted(int result, struct stat* info) {
    std::lock_guard<std::mutex> guard(faultLock);
    // When the stat failed, the buffer is left as it is, and so is errno.
    if (result != 0) return result;
    info->st_ino = ShownInode(info->st_dev, info->st_ino);
    // Only the minor part is shifted: with a shift of 2, a device of major 8 and minor 1 is shown
    // as 8:3.
    if (deviceShift != 0) info->st_dev = makedev(major(info->st_dev), minor(info->st_dev) + deviceShift);
    return result;
}

// Sets errno the way the real call would and returns -1 in the call's own result type, so each
// wrapper can return its result directly.
template <typename Result> Result Fail(int error) {
    errno = error;
    return Result(-1);
}

} // namespace

namespace filefaults {

// Arming also starts the recording, and the records are never cleared until Clear.
int Arm(const TFileFault& fault) {
    std::lock_guard<std::mutex> guard(faultLock);
    armed.push_back({fault});
    recording = true;
    // The index of this fault, to pass to Fired.
    return int(armed.size()) - 1;
}

// Ends the recording and returns every setting to its default, so that each test starts from a
// real, untouched file system.
void Clear() {
    std::lock_guard<std::mutex> guard(faultLock);
    armed.clear();
    calls.clear();
    recording = false;
    deviceShift = 0;
    otherMounts = false;
    birthTimes = TFileTold::AsItIs;
    generations = TFileTold::AsItIs;
    handles = TFileTold::AsItIs;
    fileSystemType = 0;
    reused.clear();
    readBack = TReadBack::AsWritten;
    writers.clear();
    writtenFiles.clear();
}

void ReadBack(TReadBack told) {
    std::lock_guard<std::mutex> guard(faultLock);
    readBack = told;
}

void TellBirthTimes(TFileTold told) {
    std::lock_guard<std::mutex> guard(faultLock);
    birthTimes = told;
}

void TellGenerations(TFileTold told) {
    std::lock_guard<std::mutex> guard(faultLock);
    generations = told;
}

void TellHandles(TFileTold told) {
    std::lock_guard<std::mutex> guard(faultLock);
    handles = told;
}

void ShowFileSystemsAs(unsigned long type) {
    std::lock_guard<std::mutex> guard(faultLock);
    fileSystemType = type;
}

} // namespace filefaults

namespace {

// GiveNumberAgain; `elsewhere`: whatever the process holds open.
bool GiveNumber(const std::string& freed, const std::string& made, bool elsewhere) {
    // `gone` is the file whose number is given again and `now` the file that takes it; both are
    // looked up by name, without following links.
    struct stat gone {
    }, now{};
    // Numbers are shown again only within one device; if either name cannot be looked up, nothing
    // is recorded and the call returns false.
    if (lstat(freed.c_str(), &gone) != 0 || lstat(made.c_str(), &now) != 0 || gone.st_dev != now.st_dev)
        return false;
    if (!elsewhere) {
        // Any descriptor of the process that stands for the freed file keeps its inode.
        DIR* fds = opendir("/proc/self/fd");
        if (fds == nullptr) return false;
        bool held = false;
        // Entries are descriptor numbers as text; atoi gives 0 for "." and "..", which the next
        // test skips.
        while (const dirent* entry = readdir(fds)) {
            const int fd = std::atoi(entry->d_name);
            struct stat info {};
            // The descriptor that opendir holds for this listing is left out of the scan.
            if (entry->d_name[0] != '.' && fd != dirfd(fds) && fstat(fd, &info) == 0 &&
                info.st_dev == gone.st_dev && info.st_ino == gone.st_ino)
                held = true;
        }
        closedir(fds);
        if (held) return false;
    }
    std::lock_guard<std::mutex> guard(faultLock);
    // From now on the stat calls show `now` under the inode number of `gone`.
    reused.push_back({now.st_dev, now.st_ino, gone.st_ino});
    return true;
}

} // namespace

namespace filefaults {

// Refuses, and returns false, while the process still holds the freed file open.
bool GiveNumberAgain(const std::string& freed, const std::string& made) {
    return GiveNumber(freed, made, false);
}

// Gives the number again even while the process still holds the freed file open.
bool GiveNumberAgainElsewhere(const std::string& freed, const std::string& made) {
    return GiveNumber(freed, made, true);
}

// Replaces any earlier shift rather than adding to it.
void ShiftDevices(unsigned minors) {
    std::lock_guard<std::mutex> guard(faultLock);
    deviceShift = minors;
}

void ShowMountsAsOthers() {
    std::lock_guard<std::mutex> guard(faultLock);
    otherMounts = true;
}

// An index that Arm never returned gives 0.
int Fired(int fault) {
    std::lock_guard<std::mutex> guard(faultLock);
    return fault >= 0 && std::size_t(fault) < armed.size() ? armed[std::size_t(fault)].Fired : 0;
}

// Only the kind of each call, in the order recorded.
std::vector<TFileCall> Calls() {
    std::lock_guard<std::mutex> guard(faultLock);
    std::vector<TFileCall> kinds;
    for (const TFileCallRecord& record : calls)
        kinds.push_back(record.Call);
    return kinds;
}

// Returns a copy, so the records stay valid after later calls or a Clear.
std::vector<TFileCallRecord> Records() {
    std::lock_guard<std::mutex> guard(faultLock);
    return calls;
}

// Gives the system call each kind stands for, for messages about the records.
const char* Name(TFileCall call) {
    switch (call) {
    case TFileCall::Any:
        return "any";
    case TFileCall::Open:
        return "open";
    case TFileCall::Read:
        return "read";
    case TFileCall::Write:
        return "write";
    case TFileCall::Allocate:
        return "fallocate";
    case TFileCall::Truncate:
        return "ftruncate";
    case TFileCall::Sync:
        return "fsync";
    case TFileCall::Stat:
        return "stat";
    case TFileCall::Chown:
        return "fchown";
    case TFileCall::Chmod:
        return "fchmod";
    case TFileCall::Close:
        return "close";
    case TFileCall::Rename:
        return "rename";
    case TFileCall::Unlink:
        return "unlink";
    case TFileCall::ReadLink:
        return "readlink";
    case TFileCall::Access:
        return "access";
    case TFileCall::Lock:
        return "flock";
    case TFileCall::SyncFs:
        return "syncfs";
    case TFileCall::ReadDir:
        return "readdir";
    case TFileCall::ListAttr:
        return "listxattr";
    case TFileCall::GetAttr:
        return "getxattr";
    case TFileCall::SetAttr:
        return "fsetxattr";
    case TFileCall::MakeDir:
        return "mkdir";
    case TFileCall::Link:
        return "linkat";
    case TFileCall::Version:
        return "getversion";
    case TFileCall::Handle:
        return "name_to_handle_at";
    }
    // Reached for a value that is not one of the listed kinds.
    return "?";
}

} // namespace filefaults

namespace filecalls {

// A hit open never reaches the kernel, so no descriptor is made.
int Open(const char* path, int flags, mode_t mode) {
    if (const int error = Hit(TFileCall::Open, {-1, path})) return Fail<int>(error);
    return Opened(open(path, flags, mode));
}

int OpenAt(int folder, const char* name, int flags, mode_t mode) {
    if (const int error = Hit(TFileCall::Open, {-1, name})) return Fail<int>(error);
    return Opened(openat(folder, name, flags, mode));
}

// Fails before reading; a real read still goes through, and its bytes may then be replaced below.
ssize_t Read(int fd, void* buffer, std::size_t count, off_t offset) {
    if (const int error = Hit(TFileCall::Read, {fd, nullptr, count})) return Fail<ssize_t>(error);
    const ssize_t n = pread(fd, buffer, count, offset);
    std::lock_guard<std::mutex> guard(faultLock);
    struct stat info {};
    bool zeros = false;
    // ZerosToTheWriter hides the bytes only from a descriptor that has written, while other
    // descriptors on the same file still see them.
    if (readBack == filefaults::TReadBack::ZerosToTheWriter)
        zeros = std::find(writers.begin(), writers.end(), fd) != writers.end();
    // Zeros hides the bytes from every descriptor on any file written since this mode was set.
    if (readBack == filefaults::TReadBack::Zeros && fstat(fd, &info) == 0)
        zeros = std::find(writtenFiles.begin(), writtenFiles.end(), std::make_pair(info.st_dev, info.st_ino)) !=
                writtenFiles.end();
    // The count the kernel returned is kept, so the caller sees a read of the right length whose
    // bytes are all zero.
    if (zeros && n > 0) std::memset(buffer, 0, std::size_t(n));
    return n;
}

// A partial hit leaves no error, so the write is made, but with fewer bytes.
ssize_t Write(int fd, const void* buffer, std::size_t count, off_t offset) {
    bool partial = false, sectors = false;
    if (const int error = Hit(TFileCall::Write, {fd, nullptr, count}, &partial, &sectors))
        return Fail<ssize_t>(error);
    // A write of a single byte is always made in full.
    if (partial && count > 1) {
        const std::size_t half = count / 2;
        // Rounds the end of the half up to the next 512-byte boundary. For offset 100 and count
        // 1000: half is 500, and 600 rounds up to 1024, giving 924; with Sectors set it writes 924
        // bytes, otherwise 500.
        const std::size_t boundary = (std::size_t(offset) + half + 511) / 512 * 512 - std::size_t(offset);
        count = sectors && boundary < count ? boundary : half;
    }
    std::lock_guard<std::mutex> guard(faultLock);
    struct stat info {};
    // A descriptor and file are noted only when a read-back mode was already set at the time of
    // the write.
    if (readBack != filefaults::TReadBack::AsWritten && fstat(fd, &info) == 0) {
        writers.push_back(fd);
        writtenFiles.emplace_back(info.st_dev, info.st_ino);
    }
    return pwrite(fd, buffer, count, offset);
}

int Allocate(int fd, off_t offset, off_t length) {
    // posix_fallocate reports errors through its return value rather than errno, so the fault's
    // errno is returned as it is.
    if (const int error = Hit(TFileCall::Allocate, {fd})) return error;
    return posix_fallocate(fd, offset, length);
}

int Truncate(int fd, off_t length) {
    if (const int error = Hit(TFileCall::Truncate, {fd})) return Fail<int>(error);
    return ftruncate(fd, length);
}

int Sync(int fd) {
    if (const int error = Hit(TFileCall::Sync, {fd})) return Fail<int>(error);
    return fsync(fd);
}

// Stat faults are counted under Stat for each of these calls: LStat, FStat, StatAt, StatX,
// FileSystem and Mount.
int LStat(const char* path, struct stat* info) {
    if (const int error = Hit(TFileCall::Stat, {-1, path})) return Fail<int>(error);
    return Shifted(lstat(path, info), info);
}

int FStat(int fd, struct stat* info) {
    if (const int error = Hit(TFileCall::Stat, {fd})) return Fail<int>(error);
    return Shifted(fstat(fd, info), info);
}

int StatAt(int folder, const char* name, struct stat* info) {
    if (const int error = Hit(TFileCall::Stat, {-1, name})) return Fail<int>(error);
    return Shifted(fstatat(folder, name, info, AT_SYMLINK_NOFOLLOW), info);
}

int StatX(int folder, const char* name, unsigned mask, struct statx* info) {
    // An empty name means the file of `folder` itself, so the record carries the descriptor
    // instead of a name.
    const bool self = *name == '\0';
    if (const int error = Hit(TFileCall::Stat, self ? TOn{folder} : TOn{-1, name})) return Fail<int>(error);
    if (statx(folder, name, AT_SYMLINK_NOFOLLOW | (self ? AT_EMPTY_PATH : 0), mask, info) != 0) return -1;
    std::lock_guard<std::mutex> guard(faultLock);
    // Nothing makes the result report no birth time, as if the file system kept none.
    if (birthTimes == filefaults::TFileTold::Nothing) info->stx_mask &= ~unsigned(STATX_BTIME);
    if (birthTimes == filefaults::TFileTold::OwnNumber) {
        info->stx_mask |= STATX_BTIME;
        // OwnNumber sets the birth time to the real inode number, taken before the number given
        // again below replaces it.
        info->stx_btime.tv_sec = std::int64_t(info->stx_ino);
        info->stx_btime.tv_nsec = 0;
    }
    // The same rules as Shifted, applied to the separate major and minor fields of statx.
    info->stx_ino = ShownInode(makedev(info->stx_dev_major, info->stx_dev_minor), info->stx_ino);
    info->stx_dev_minor += deviceShift;
    return 0;
}

int Chown(int fd, uid_t owner, gid_t group) {
    if (const int error = Hit(TFileCall::Chown, {fd})) return Fail<int>(error);
    return fchown(fd, owner, group);
}

int Chmod(int fd, mode_t mode) {
    if (const int error = Hit(TFileCall::Chmod, {fd})) return Fail<int>(error);
    return fchmod(fd, mode);
}

// A fault hit on close is still followed by the real close, so the descriptor is freed either way
// and leaves the ReadBack writers list.
int Close(int fd) {
    // Linux frees the descriptor whatever close reports.
    const int error = Hit(TFileCall::Close, {fd});
    {
        std::lock_guard<std::mutex> guard(faultLock);
        writers.erase(std::remove(writers.begin(), writers.end(), fd), writers.end());
    }
    // When a fault hit, the real result is dropped and the caller sees only the injected errno.
    const int result = close(fd);
    return error != 0 ? Fail<int>(error) : result;
}

int RenameAt(int folder, const char* from, const char* to, unsigned flags) {
    return RenameAt(folder, from, folder, to, flags);
}

// The fault is matched on the source name; the destination name is not recorded.
int RenameAt(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    if (const int error = Hit(TFileCall::Rename, {-1, from})) return Fail<int>(error);
    return renameat2(fromFolder, from, toFolder, to, flags);
}

int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    // Matched on the name of the new link, not on the file it links to.
    if (const int error = Hit(TFileCall::Link, {-1, to})) return Fail<int>(error);
    return linkat(fromFolder, from, toFolder, to, flags);
}

int UnlinkAt(int folder, const char* name, int flags) {
    if (const int error = Hit(TFileCall::Unlink, {-1, name})) return Fail<int>(error);
    return unlinkat(folder, name, flags);
}

ssize_t ReadLink(const char* path, char* buffer, std::size_t size) {
    if (const int error = Hit(TFileCall::ReadLink, {-1, path})) return Fail<ssize_t>(error);
    return readlink(path, buffer, size);
}

ssize_t ReadLinkAt(int folder, const char* name, char* buffer, std::size_t size) {
    // An empty name reads the link held by `folder` itself, so the record carries the descriptor.
    if (const int error = Hit(TFileCall::ReadLink, *name == '\0' ? TOn{folder} : TOn{-1, name}))
        return Fail<ssize_t>(error);
    return readlinkat(folder, name, buffer, size);
}

int AccessAt(int folder, const char* name, int mode, int flags) {
    if (const int error = Hit(TFileCall::Access, {-1, name})) return Fail<int>(error);
    return faccessat(folder, name, mode, flags);
}

int Lock(int fd) {
    if (const int error = Hit(TFileCall::Lock, {fd})) return Fail<int>(error);
    // Exclusive, and failing at once rather than waiting while another holder has the lock.
    return flock(fd, LOCK_EX | LOCK_NB);
}

int LockRange(int fd, short type) {
    if (const int error = Hit(TFileCall::Lock, {fd})) return Fail<int>(error);
    // Start and length stay 0, which covers the whole file; the lock belongs to the open file
    // description, and F_OFD_SETLK does not wait.
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &range);
}

int MakeDir(const char* path, mode_t mode) {
    if (const int error = Hit(TFileCall::MakeDir, {-1, path})) return Fail<int>(error);
    return mkdir(path, mode);
}

int MakeDirAt(int folder, const char* name, mode_t mode) {
    if (const int error = Hit(TFileCall::MakeDir, {-1, name})) return Fail<int>(error);
    return mkdirat(folder, name, mode);
}

int Generation(int fd, std::uint32_t* generation) {
    if (const int error = Hit(TFileCall::Version, {fd})) return Fail<int>(error);
    filefaults::TFileTold told;
    {
        std::lock_guard<std::mutex> guard(faultLock);
        told = generations;
    }
    if (told == filefaults::TFileTold::Nothing) return Fail<int>(ENOTTY);
    if (told == filefaults::TFileTold::OwnNumber) {
        // As the call itself: nothing of a descriptor that only stands for the file.
        struct stat info {};
        // A descriptor opened with O_PATH gets EBADF, as it would from the real request.
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || (flags & O_PATH) != 0 || fstat(fd, &info) != 0) return Fail<int>(EBADF);
        *generation = std::uint32_t(info.st_ino);
        return 0;
    }
    // The kernel writes an int, whatever the request's size says.
    int value = 0;
    // On failure errno is what the kernel set, for example on a file system that keeps no
    // generations.
    if (ioctl(fd, FS_IOC_GETVERSION, &value) != 0) return -1;
    *generation = std::uint32_t(value);
    return 0;
}

int Handle(int fd, int* type, std::string* bytes) {
    if (const int error = Hit(TFileCall::Handle, {fd})) return Fail<int>(error);
    filefaults::TFileTold told;
    {
        std::lock_guard<std::mutex> guard(faultLock);
        told = handles;
    }
    if (told == filefaults::TFileTold::Nothing) return Fail<int>(EOPNOTSUPP);
    // OwnNumber reports a handle of type 1 whose bytes are the file's inode number as it sits in
    // memory.
    if (told == filefaults::TFileTold::OwnNumber) {
        struct stat info {};
        if (fstat(fd, &info) != 0) return -1;
        *type = 1;
        bytes->assign(reinterpret_cast<const char*>(&info.st_ino), sizeof info.st_ino);
        return 0;
    }
    // Room for the handles of most file systems; a longer one (NFS) is asked for again.
    unsigned size = 32;
    // At most three attempts, each one sized by what the one before learned.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<unsigned char> buffer(sizeof(file_handle) + size);
        auto* handle = reinterpret_cast<file_handle*>(buffer.data());
        handle->handle_bytes = size;
        int mount = 0;
        // The empty name with AT_EMPTY_PATH asks for the handle of `fd` itself.
        if (name_to_handle_at(fd, "", handle, &mount, AT_EMPTY_PATH) == 0) {
            *type = handle->handle_type;
            bytes->assign(reinterpret_cast<const char*>(handle->f_handle), handle->handle_bytes);
            return 0;
        }
        // A handle the file system cannot give tells no greater length.
        if (errno != EOVERFLOW || handle->handle_bytes <= size) return -1;
        // On EOVERFLOW the kernel wrote the length it needs into handle_bytes, and the next
        // attempt allocates that much.
        size = handle->handle_bytes;
    }
    // Reached when the handle's length grew on all three attempts.
    return Fail<int>(EOVERFLOW);
}

int FileSystem(int fd, unsigned long* type, std::string* identity) {
    if (const int error = Hit(TFileCall::Stat, {fd})) return Fail<int>(error);
    // The identity is cleared up front, so that every early return leaves it empty.
    identity->clear();
    {
        std::lock_guard<std::mutex> guard(faultLock);
        *type = fileSystemType;
    }
    // A type set by ShowFileSystemsAs is returned with no identity, and the real file system is
    // not asked.
    if (*type != 0) return 0;
    struct statfs info {};
    struct stat file {};
    // The file is needed for its device number, to tell a real file system id from one made of
    // that number.
    if (fstatfs(fd, &info) != 0 || fstat(fd, &file) != 0) return -1;
    *type = static_cast<unsigned long>(info.f_type);
    // The id the kernel makes of the device number where the file system has none of its own
    // (huge_encode_dev), and nothing at all.
    const std::uint64_t device = (minor(file.st_dev) & 0xffu) | (std::uint64_t(major(file.st_dev)) << 8) |
                                 (std::uint64_t(minor(file.st_dev) & ~0xffu) << 12);
    // The two words of f_fsid, joined with the first word as the low half.
    const std::uint64_t id =
        std::uint64_t(unsigned(info.f_fsid.__val[0])) | (std::uint64_t(unsigned(info.f_fsid.__val[1])) << 32);
    char text[40];
    // An id that is zero or only the encoded device number does not tell this file system apart,
    // so the identity falls back to the uuid. Otherwise it reads, for example, type ef53 and id
    // 0x12 as "ef53:0000000000000012".
    if (id != 0 && id != device) {
        std::snprintf(text, sizeof text, "%lx:%016llx", *type, static_cast<unsigned long long>(id));
        *identity = text;
        return 0;
    }
    // FS_IOC_GETFSUUID, which older headers lack.
    struct {
        std::uint8_t Length;
        std::uint8_t Bytes[16];
    } uuid{};
    // If the request fails or reports an impossible length, the call still succeeds, with an empty
    // identity.
    if (ioctl(fd, _IOR(0x15, 0, decltype(uuid)), &uuid) == 0 && uuid.Length > 0 && uuid.Length <= 16) {
        std::snprintf(text, sizeof text, "%lx:uuid:", *type);
        *identity = text;
        for (int i = 0; i < uuid.Length; ++i) {
            std::snprintf(text, sizeof text, "%02x", unsigned(uuid.Bytes[i]));
            *identity += text;
        }
    }
    return 0;
}

int Mount(int fd, std::string* mount) {
    if (const int error = Hit(TFileCall::Stat, {fd})) return Fail<int>(error);
    mount->clear();
    // Read once for the whole process, with trailing newlines stripped; an unreadable file leaves
    // it empty, and every later Mount then fails.
    static const std::string boot = [] {
        char text[64] = {};
        const int id = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        const ssize_t length = id >= 0 ? read(id, text, sizeof text - 1) : -1;
        if (id >= 0) close(id);
        std::string line = length > 0 ? std::string(text, std::size_t(length)) : std::string();
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }();
    // STATX_MNT_ID_UNIQUE, and the field it fills (stx_mnt_id), which older headers lack: read from the
    // kernel's layout of the structure.
    constexpr unsigned kUniqueMount = 0x4000;
    constexpr std::size_t kMountIdAt = 0x90;
    alignas(struct statx) unsigned char info[sizeof(struct statx)] = {};
    static_assert(sizeof(struct statx) >= kMountIdAt + sizeof(std::uint64_t));
    auto* told = reinterpret_cast<struct statx*>(info);
    // Only the unique mount id is asked for; the buffer is zeroed first, so fields the kernel does
    // not fill stay zero.
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, kUniqueMount, told) != 0) return -1;
    // ENOTSUP when the kernel does not fill the unique mount id, or when there is no boot id to
    // make it unique across boots.
    if ((told->stx_mask & kUniqueMount) == 0 || boot.empty()) return Fail<int>(ENOTSUP);
    std::uint64_t id = 0;
    std::memcpy(&id, info + kMountIdAt, sizeof id);
    {
        std::lock_guard<std::mutex> guard(faultLock);
        // Shifts the id by the number of devices shifted plus one more for ShowMountsAsOthers; a
        // shift of 2 with other mounts adds 3 << 40, so no real mount is given the same id.
        id += std::uint64_t(deviceShift + (otherMounts ? 1 : 0)) << 40;
    }
    *mount = boot + "/" + std::to_string(id);
    return 0;
}

int SyncFileSystem(int fd) {
    if (const int error = Hit(TFileCall::SyncFs, {fd})) return Fail<int>(error);
    return syncfs(fd);
}

int ListDirectory(int folder, std::vector<std::string>& names) {
    names.clear();
    if (const int error = Hit(TFileCall::ReadDir, {folder})) return Fail<int>(error);
    // A descriptor of its own, so that closedir closes it and leaves the caller's `folder` open.
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        close(fd);
        return Fail<int>(error);
    }
    // readdir returns null both at the end and on error, and only errno tells the two apart.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // The names read before an error stay in `names`, even though the call fails.
    const int error = errno;
    closedir(dir);
    return error != 0 ? Fail<int>(error) : 0;
}

ssize_t ListAttributes(const char* path, char* list, std::size_t size) {
    if (const int error = Hit(TFileCall::ListAttr, {-1, path})) return Fail<ssize_t>(error);
    return listxattr(path, list, size);
}

ssize_t ListAttributesOf(int fd, char* list, std::size_t size) {
    if (const int error = Hit(TFileCall::ListAttr, {fd})) return Fail<ssize_t>(error);
    return flistxattr(fd, list, size);
}

ssize_t GetAttribute(const char* path, const char* name, void* value, std::size_t size) {
    if (const int error = Hit(TFileCall::GetAttr, {-1, path})) return Fail<ssize_t>(error);
    return getxattr(path, name, value, size);
}

ssize_t GetAttributeOf(int fd, const char* name, void* value, std::size_t size) {
    if (const int error = Hit(TFileCall::GetAttr, {fd})) return Fail<ssize_t>(error);
    return fgetxattr(fd, name, value, size);
}

int SetAttribute(int fd, const char* name, const void* value, std::size_t size) {
    if (const int error = Hit(TFileCall::SetAttr, {fd})) return Fail<int>(error);
    return fsetxattr(fd, name, value, size, 0);
}

int RemoveAttribute(int fd, const char* name) {
    if (const int error = Hit(TFileCall::SetAttr, {fd})) return Fail<int>(error);
    return fremovexattr(fd, name);
}

} // namespace filecalls
