// The system calls with which WriteFileSafely reads and changes files. Each goes through here so
// that a test can make any of them fail (the Nth call of a kind, with the errno it chooses) and
// so try the failure of every step in turn, or end the process at any step. Nothing fails unless a
// test arms a fault. While a fault is armed the calls are recorded, each with the name it was given
// and the file its descriptor stands for, so that a test can tell the order in which files were
// written and synced.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TFileCall {
    Any,      // every call below
    Open,     // open, openat
    Read,     // read, pread
    Write,    // write, pwrite
    Allocate, // posix_fallocate
    Truncate, // ftruncate
    Sync,     // fsync
    Stat,     // lstat, fstat, fstatat, statx
    Chown,    // fchown
    Chmod,    // fchmod
    Close,    // close (the descriptor is closed all the same, as Linux does)
    Rename,   // renameat, renameat2
    Unlink,   // unlinkat
    ReadLink, // readlink
    Access,   // faccessat
    Lock,     // flock, and fcntl's open-file-description locks
    SyncFs,   // syncfs
    ReadDir,  // openat and readdir, a folder's names
    ListAttr, // listxattr, flistxattr
    GetAttr,  // getxattr, fgetxattr
    SetAttr,  // fsetxattr, fremovexattr
    MakeDir,  // mkdir
    Link,     // linkat
    Version,  // ioctl FS_IOC_GETVERSION, the generation of a file's inode
    Handle,   // name_to_handle_at, the handle by which the file system knows a file
};

struct TFileFault {
    TFileCall Call = TFileCall::Any;
    int Nth = 1;          // the first call of its kind that fails, counting from 1
    int Error = EIO;      // the errno it fails with (for posix_fallocate, what it returns)
    bool Onward = false;  // every later call of its kind fails too
    bool Partial = false; // a write it hits writes half its bytes (at least one) and returns
                          // their count instead of failing; what comes next decides the rest
    bool Kill = false;    // the process is killed (SIGKILL) at the call, before it is made
    // Runs when the fault hits, before the call is made (an Error of 0 lets the call go on): what
    // another process does at that moment.
    std::function<void()> Before = nullptr;
    // With Partial: the write stops at the first 512-byte boundary of the file past half its
    // bytes, where there is one, as a kill or a power loss leaves a file (a disk writes a sector
    // whole or not at all).
    bool Sectors = false;
    // Only calls given this name (the path, or the name in a folder) count ("" for every call).
    std::string Name = std::string();
};

// A call made while a fault was armed.
struct TFileCallRecord {
    TFileCall Call = TFileCall::Any;
    std::string Name; // the path or the name in a folder it was given; "" for a call on a descriptor
    ino_t Inode = 0;  // the file its descriptor stands for (for an open, the one it opened), else 0
    std::size_t Size = 0; // for a read or a write, the bytes it asked for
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
// The same calls with what they were made on.
std::vector<TFileCallRecord> Records();
// "open", "write", ...
const char* Name(TFileCall call);
// Adds `minors` to the minor number of every device that the stat calls report, and shows every mount
// as another (filecalls::Mount), until Clear: the file system as it looks once its disk is mounted again
// under another number.
void ShiftDevices(unsigned minors);
// Shows every mount as another (filecalls::Mount) while devices keep their numbers, until Clear: a disk
// mounted again under the device number it had (the system gives a file system in user space the number
// of one unmounted).
void ShowMountsAsOthers();

// What the stat calls tell of when a file was made, the generation call of its inode's generation, and
// the handle call of its handle.
enum class TFileTold {
    AsItIs,    // what the file system tells
    Nothing,   // nothing: as ext2, ext4 made with 128-byte inodes and many network file systems keep no
               // birth time, many file systems tell no generation (the call fails with ENOTTY), and some
               // give no handles (EOPNOTSUPP)
    OwnNumber, // each file's own inode number (as seconds; as the generation; as the handle's bytes),
               // which differs from one file to the next as it does for files made one after another, on
               // any file system
};
// Until Clear.
void TellBirthTimes(TFileTold told);
void TellGenerations(TFileTold told);
void TellHandles(TFileTold told);
// Shows every file system in the file system call (see filecalls::FileSystem) as one of the type `type`
// (statfs' f_type) that keeps no identity of its own across mounts (FAT, exFAT, a file system in user
// space), until Clear; 0 shows what the system tells.
void ShowFileSystemsAs(unsigned long type);
// What reads give of the bytes written while it is set, until Clear: a file system that gives back other
// bytes than it was given.
enum class TReadBack {
    AsWritten,
    ZerosToTheWriter, // zeros through a descriptor that wrote the file, its bytes through any other: as a
                      // file system in user space does (fusefat), whose file opened again reads right
    Zeros,            // zeros through every descriptor of a file written meanwhile, as a disk that lost them
};
void ReadBack(TReadBack readBack);
// Shows the file at `made` under the inode number of the file at `freed` (on the same device) in every
// stat call until Clear, as a file system that gives the number of a deleted file to the next one made
// does; the test keeps `freed` at another name, so that its real number stays taken. Only where no
// descriptor of the process holds `freed` open: while one does, its inode is not freed, and its number
// is given to no other file; then nothing changes and the answer is false.
bool GiveNumberAgain(const std::string& freed, const std::string& made);
// The same whether or not the process holds `freed` open: a network file system's server gives the
// number of a file that another machine deleted to the next file made, whatever this machine holds
// open. The handle call tells each file its own handle all the same, as the server does (its handles
// carry the inode's generation). False only where the two are not on one device.
bool GiveNumberAgainElsewhere(const std::string& freed, const std::string& made);

} // namespace filefaults

// The calls themselves, with the system's signatures and results.
namespace filecalls {

int Open(const char* path, int flags, mode_t mode = 0);
// A name in the folder open as `folder`.
int OpenAt(int folder, const char* name, int flags, mode_t mode = 0);
ssize_t Read(int fd, void* buffer, std::size_t count, off_t offset);
ssize_t Write(int fd, const void* buffer, std::size_t count, off_t offset);
int Allocate(int fd, off_t offset, off_t length);
int Truncate(int fd, off_t length);
int Sync(int fd);
int LStat(const char* path, struct stat* info);
int FStat(int fd, struct stat* info);
// fstatat without following a symbolic link.
int StatAt(int folder, const char* name, struct stat* info);
// statx of the name in the folder, without following a link; of the folder descriptor itself
// for the name "".
int StatX(int folder, const char* name, unsigned mask, struct statx* info);
int Chown(int fd, uid_t owner, gid_t group);
int Chmod(int fd, mode_t mode);
int Close(int fd);
// renameat2 within one folder; `flags` as there (RENAME_NOREPLACE: fails with EEXIST where `to` is
// taken; a file system that cannot do it fails with EINVAL).
int RenameAt(int folder, const char* from, const char* to, unsigned flags = 0);
// The same from the folder open as `fromFolder` into the one open as `toFolder`, on one file system.
int RenameAt(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
// linkat: a new name `to` in the folder open as `toFolder` for the file `from` in `fromFolder`
// (flags as there: AT_SYMLINK_FOLLOW).
int LinkAt(int fromFolder, const char* from, int toFolder, const char* to, int flags);
// unlinkat; flags as there (AT_REMOVEDIR: the empty folder `name`).
int UnlinkAt(int folder, const char* name, int flags = 0);
ssize_t ReadLink(const char* path, char* buffer, std::size_t size);
// readlinkat: the link `name` in the folder open as `folder`, or, for the name "", the link open
// as `folder` (O_PATH | O_NOFOLLOW).
ssize_t ReadLinkAt(int folder, const char* name, char* buffer, std::size_t size);
// faccessat; flags as there (AT_EACCESS).
int AccessAt(int folder, const char* name, int mode, int flags = 0);
// flock(fd, LOCK_EX | LOCK_NB): fails with EWOULDBLOCK while another open of the file holds it.
int Lock(int fd);
// fcntl(fd, F_OFD_SETLK) of the whole file with the type F_WRLCK, F_RDLCK or F_UNLCK: the lock
// belongs to the open file description, so closing another descriptor of the file keeps it.
// Fails with EAGAIN while another open of the file holds a lock that conflicts with it.
int LockRange(int fd, short type);
int MakeDir(const char* path, mode_t mode);
// mkdirat: the folder `name` in the folder open as `folder`.
int MakeDirAt(int folder, const char* name, mode_t mode);
// ioctl FS_IOC_GETVERSION: the generation of the file's inode, given anew each time its number is
// (ext2, ext3, ext4, XFS); fails where the file system tells none (ENOTTY and the like), and on an
// O_PATH descriptor (EBADF).
int Generation(int fd, std::uint32_t* generation);
// name_to_handle_at(fd, "", AT_EMPTY_PATH) of the file open as `fd` (an O_PATH descriptor too): the
// handle by which the file system knows the file, its `type` and `bytes`, which no other file of the
// file system has while the file lasts, nor after, where the handle carries the inode's generation (ext2,
// ext3, ext4, XFS, tmpfs, NFS). Where it is longer than asked for (EOVERFLOW) it is asked for again at
// the length the call tells. Fails where the file system gives none (EOPNOTSUPP, ENOSYS, or EOVERFLOW
// without a greater length).
int Handle(int fd, int* type, std::string* bytes);
int SyncFileSystem(int fd);
// What the file system of the file open as `fd` (an O_PATH descriptor too) is: its type (fstatfs'
// f_type) and the identity it keeps across mounts, which a disk keeps when it is mounted again under
// another device number: its id (f_fsid) where that is not made of the device number (ext2, ext3,
// ext4 and Btrfs make it of their UUID), else its UUID (ioctl FS_IOC_GETFSUUID, which an O_PATH
// descriptor cannot ask), else "" for none.
int FileSystem(int fd, unsigned long* type, std::string* identity);
// The mount of the file open as `fd` (an O_PATH descriptor too) as no other mount is ever named: the
// system's boot id and the mount's id, which the system gives no other mount until it restarts (statx
// STATX_MNT_ID_UNIQUE, since Linux 6.8). Fails with ENOTSUP where the kernel tells neither.
int Mount(int fd, std::string* mount);
// The names in the folder open as `folder` but "." and ".."; 0, or -1 with errno set.
int ListDirectory(int folder, std::vector<std::string>& names);
ssize_t ListAttributes(const char* path, char* list, std::size_t size);
ssize_t ListAttributesOf(int fd, char* list, std::size_t size);
ssize_t GetAttribute(const char* path, const char* name, void* value, std::size_t size);
ssize_t GetAttributeOf(int fd, const char* name, void* value, std::size_t size);
int SetAttribute(int fd, const char* name, const void* value, std::size_t size);
int RemoveAttribute(int fd, const char* name);

} // namespace filecalls
