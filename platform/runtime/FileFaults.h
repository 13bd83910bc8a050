// The system calls with which WriteFileSafely reads and changes files. Each goes through here so
// that a test can make any of them fail (the Nth call of a kind, with the errno it chooses) and
// so try the failure of every step in turn, or end the process at any step. Nothing fails unless a
// test arms a fault.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

enum class TFileCall {
    Any,      // every call below
    Open,     // open
    Read,     // read, pread
    Write,    // write, pwrite
    Allocate, // posix_fallocate
    Truncate, // ftruncate
    Sync,     // fsync
    Stat,     // stat, lstat, fstat
    Chown,    // fchown
    Chmod,    // fchmod
    Close,    // close (the descriptor is closed all the same, as Linux does)
    Rename,   // rename
    Unlink,   // unlink
    ReadLink, // readlink
    Access,   // access
    Lock,     // flock
    SyncFs,   // syncfs
    ReadDir,  // opendir and readdir, a folder's names
    ListAttr, // listxattr
    GetAttr,  // getxattr
    SetAttr,  // fsetxattr
};

struct TFileFault {
    TFileCall Call = TFileCall::Any;
    int Nth = 1;          // the first call of its kind that fails, counting from 1
    int Error = EIO;      // the errno it fails with (for posix_fallocate, what it returns)
    bool Onward = false;  // every later call of its kind fails too
    bool Partial = false; // a write it hits writes half its bytes (at least one) and returns
                          // their count instead of failing; what comes next decides the rest
    bool Kill = false;    // the process is killed (SIGKILL) at the call, before it is made
};

namespace filefaults {

// Arms a fault until Clear; returns its number for Fired.
int Arm(const TFileFault& fault);
// Disarms every fault and forgets the calls made.
void Clear();
// How many calls the fault of that number has hit.
int Fired(int fault);
// The kinds of the calls made since the last Clear, in order.
std::vector<TFileCall> Calls();
// "open", "write", ...
const char* Name(TFileCall call);

} // namespace filefaults

// The calls themselves, with the system's signatures and results.
namespace filecalls {

int Open(const char* path, int flags, mode_t mode = 0);
ssize_t Read(int fd, void* buffer, std::size_t count, off_t offset);
ssize_t Write(int fd, const void* buffer, std::size_t count, off_t offset);
int Allocate(int fd, off_t offset, off_t length);
int Truncate(int fd, off_t length);
int Sync(int fd);
int Stat(const char* path, struct stat* info);
int LStat(const char* path, struct stat* info);
int FStat(int fd, struct stat* info);
int Chown(int fd, uid_t owner, gid_t group);
int Chmod(int fd, mode_t mode);
int Close(int fd);
int Rename(const char* from, const char* to);
int Unlink(const char* path);
ssize_t ReadLink(const char* path, char* buffer, std::size_t size);
int Access(const char* path, int mode);
// flock(fd, LOCK_EX | LOCK_NB): fails with EWOULDBLOCK while another open of the file holds it.
int Lock(int fd);
int SyncFileSystem(int fd);
// The names in a folder but "." and ".."; 0, or -1 with errno set.
int ListDirectory(const char* path, std::vector<std::string>& names);
ssize_t ListAttributes(const char* path, char* list, std::size_t size);
ssize_t GetAttribute(const char* path, const char* name, void* value, std::size_t size);
int SetAttribute(int fd, const char* name, const void* value, std::size_t size);

} // namespace filecalls
