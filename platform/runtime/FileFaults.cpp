#include "platform/runtime/FileFaults.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <mutex>

namespace {

struct TArmed {
    TFileFault Fault;
    int Seen = 0;  // calls of its kind so far
    int Fired = 0; // calls it has hit
};

std::mutex faultLock;
std::vector<TArmed> armed;
std::vector<TFileCall> calls;
bool recording = false; // only while a fault is armed, so the program keeps no list

// What the faults ask of this call: 0 to make the call, else the errno to
// fail with; partial tells a write to write part of its bytes instead.
int Hit(TFileCall call, bool* partial = nullptr) {
    std::lock_guard<std::mutex> guard(faultLock);
    if (!recording) return 0;
    calls.push_back(call);
    // Every fault counts the call; of those it hits, the one armed last decides.
    TArmed* hit = nullptr;
    for (TArmed& a : armed) {
        if (a.Fault.Call != TFileCall::Any && a.Fault.Call != call) continue;
        ++a.Seen;
        if (a.Seen == a.Fault.Nth || (a.Fault.Onward && a.Seen > a.Fault.Nth)) hit = &a;
    }
    if (hit == nullptr) return 0;
    ++hit->Fired;
    if (hit->Fault.Kill) raise(SIGKILL);
    if (hit->Fault.Partial && partial != nullptr) {
        *partial = true;
        return 0;
    }
    return hit->Fault.Error;
}

template <typename Result> Result Fail(int error) {
    errno = error;
    return Result(-1);
}

} // namespace

namespace filefaults {

int Arm(const TFileFault& fault) {
    std::lock_guard<std::mutex> guard(faultLock);
    armed.push_back({fault});
    recording = true;
    return int(armed.size()) - 1;
}

void Clear() {
    std::lock_guard<std::mutex> guard(faultLock);
    armed.clear();
    calls.clear();
    recording = false;
}

int Fired(int fault) {
    std::lock_guard<std::mutex> guard(faultLock);
    return fault >= 0 && std::size_t(fault) < armed.size() ? armed[std::size_t(fault)].Fired : 0;
}

std::vector<TFileCall> Calls() {
    std::lock_guard<std::mutex> guard(faultLock);
    return calls;
}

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
    }
    return "?";
}

} // namespace filefaults

namespace filecalls {

int Open(const char* path, int flags, mode_t mode) {
    if (const int error = Hit(TFileCall::Open)) return Fail<int>(error);
    return open(path, flags, mode);
}

ssize_t Read(int fd, void* buffer, std::size_t count, off_t offset) {
    if (const int error = Hit(TFileCall::Read)) return Fail<ssize_t>(error);
    return pread(fd, buffer, count, offset);
}

ssize_t Write(int fd, const void* buffer, std::size_t count, off_t offset) {
    bool partial = false;
    if (const int error = Hit(TFileCall::Write, &partial)) return Fail<ssize_t>(error);
    if (partial && count > 1) count /= 2;
    return pwrite(fd, buffer, count, offset);
}

int Allocate(int fd, off_t offset, off_t length) {
    if (const int error = Hit(TFileCall::Allocate)) return error;
    return posix_fallocate(fd, offset, length);
}

int Truncate(int fd, off_t length) {
    if (const int error = Hit(TFileCall::Truncate)) return Fail<int>(error);
    return ftruncate(fd, length);
}

int Sync(int fd) {
    if (const int error = Hit(TFileCall::Sync)) return Fail<int>(error);
    return fsync(fd);
}

int Stat(const char* path, struct stat* info) {
    if (const int error = Hit(TFileCall::Stat)) return Fail<int>(error);
    return stat(path, info);
}

int LStat(const char* path, struct stat* info) {
    if (const int error = Hit(TFileCall::Stat)) return Fail<int>(error);
    return lstat(path, info);
}

int FStat(int fd, struct stat* info) {
    if (const int error = Hit(TFileCall::Stat)) return Fail<int>(error);
    return fstat(fd, info);
}

int Chown(int fd, uid_t owner, gid_t group) {
    if (const int error = Hit(TFileCall::Chown)) return Fail<int>(error);
    return fchown(fd, owner, group);
}

int Chmod(int fd, mode_t mode) {
    if (const int error = Hit(TFileCall::Chmod)) return Fail<int>(error);
    return fchmod(fd, mode);
}

int Close(int fd) {
    // Linux frees the descriptor whatever close reports.
    const int error = Hit(TFileCall::Close);
    const int result = close(fd);
    return error != 0 ? Fail<int>(error) : result;
}

int Rename(const char* from, const char* to) {
    if (const int error = Hit(TFileCall::Rename)) return Fail<int>(error);
    return rename(from, to);
}

int Unlink(const char* path) {
    if (const int error = Hit(TFileCall::Unlink)) return Fail<int>(error);
    return unlink(path);
}

ssize_t ReadLink(const char* path, char* buffer, std::size_t size) {
    if (const int error = Hit(TFileCall::ReadLink)) return Fail<ssize_t>(error);
    return readlink(path, buffer, size);
}

int Access(const char* path, int mode) {
    if (const int error = Hit(TFileCall::Access)) return Fail<int>(error);
    return access(path, mode);
}

int Lock(int fd) {
    if (const int error = Hit(TFileCall::Lock)) return Fail<int>(error);
    return flock(fd, LOCK_EX | LOCK_NB);
}

int SyncFileSystem(int fd) {
    if (const int error = Hit(TFileCall::SyncFs)) return Fail<int>(error);
    return syncfs(fd);
}

int ListDirectory(const char* path, std::vector<std::string>& names) {
    names.clear();
    if (const int error = Hit(TFileCall::ReadDir)) return Fail<int>(error);
    DIR* dir = opendir(path);
    if (dir == nullptr) return -1;
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int error = errno;
    closedir(dir);
    return error != 0 ? Fail<int>(error) : 0;
}

ssize_t ListAttributes(const char* path, char* list, std::size_t size) {
    if (const int error = Hit(TFileCall::ListAttr)) return Fail<ssize_t>(error);
    return listxattr(path, list, size);
}

ssize_t GetAttribute(const char* path, const char* name, void* value, std::size_t size) {
    if (const int error = Hit(TFileCall::GetAttr)) return Fail<ssize_t>(error);
    return getxattr(path, name, value, size);
}

int SetAttribute(int fd, const char* name, const void* value, std::size_t size) {
    if (const int error = Hit(TFileCall::SetAttr)) return Fail<int>(error);
    return fsetxattr(fd, name, value, size, 0);
}

} // namespace filecalls
