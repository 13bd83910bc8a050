/*
 * Splits and rebuilds '/'-separated names, and wraps POSIX calls for existence tests, directory
 * creation, deletion, non-replacing renames, temporary names, the home and config folders and the
 * process's own path. The command line is stored by SetCommandLine and read by ParamStr and
 * ParamCount, each under commandLineLock, so arguments are only seen after SetCommandLine has run.
 * TOpenedFile owns one descriptor at a time: its destructor, Close and move assignment all let go
 * of the old descriptor, and Take also takes the file's handle from the new one.
 */
#include "platform/runtime/Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/runtime/FileFaults.h"

namespace {

// Callers of GetTempFileNameA hand in buffers of this size.
constexpr size_t kMaxPath = 260;

// Guards commandLine; every reader and writer takes it, so a SetCommandLine on another thread is
// never seen half done.
std::mutex commandLineLock;
std::vector<String> commandLine;

// Position of the dot that starts the extension of the name part, or npos.
size_t ExtensionDot(const String& fileName) {
    // Searching for either character finds a dot only when no '/' follows it: "a.b/c" stops at the
    // '/' (no extension), while "a/b.txt" gives 3. A leading dot counts too, so ".bashrc" is all
    // extension.
    size_t pos = fileName.find_last_of("./");
    if (pos == String::npos || fileName[pos] != '.')
        return String::npos;
    return pos;
}

// readlink adds no terminating zero and truncates silently, so a length equal to the buffer may be
// cut short; the buffer then doubles (4096, 8192, ...) until the length is smaller. Gives "" when
// readlink fails.
String ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return String();
        if (static_cast<size_t>(length) < buffer.size())
            return String(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

String ExtractFilePath(const String& fileName) {
    // "/a/b" gives "/a/"; "b" gives "".
    size_t pos = fileName.rfind(PathDelim);
    return pos == String::npos ? String() : fileName.substr(0, pos + 1);
}

// "/a/b" gives "/a", "/a" gives "/", "a" gives "".
String ExtractFileDir(const String& fileName) {
    size_t pos = fileName.rfind(PathDelim);
    if (pos == String::npos)
        return String();
    // The root keeps its delimiter: it is the whole directory name.
    return fileName.substr(0, pos == 0 ? 1 : pos);
}

String ExtractFileName(const String& fileName) {
    size_t pos = fileName.rfind(PathDelim);
    return pos == String::npos ? fileName : fileName.substr(pos + 1);
}

String ExtractFileExt(const String& fileName) {
    size_t pos = ExtensionDot(fileName);
    return pos == String::npos ? String() : fileName.substr(pos);
}

String ChangeFileExt(const String& fileName, const String& extension) {
    size_t pos = ExtensionDot(fileName);
    // ("a/b.txt", ".log") and ("a/b", ".log") both give "a/b.log"; the extension must bring its
    // own dot.
    return (pos == String::npos ? fileName : fileName.substr(0, pos)) + extension;
}

String IncludeTrailingPathDelimiter(const String& path) {
    if (!path.empty() && path.back() == PathDelim)
        return path;
    // An empty path becomes "/", the root.
    return path + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String& path) {
    if (!path.empty() && path.back() == PathDelim)
        return path.substr(0, path.size() - 1);
    return path;
}

bool FileExists(const String& fileName) {
    struct stat info;
    // stat follows links, so a link that leads to no file gives false.
    return !fileName.empty() && stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const String& directory) {
    struct stat info;
    return !directory.empty() && stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ForceDirectories(const String& directory) {
    if (directory.empty()) return false;
    std::error_code error;
    // Errors are ignored; the test afterwards decides, so an existing directory counts as success
    // and a file at the name as failure.
    std::filesystem::create_directories(directory.c_str(), error);
    return DirectoryExists(directory);
}

bool DeleteFile(const String& fileName) {
    struct stat info;
    // unlink refuses directories anyway; lstat keeps a link to a directory deletable.
    if (fileName.empty() || lstat(fileName.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return unlink(fileName.c_str()) == 0;
}

bool RenameFile(const String& oldName, const String& newName) {
    if (oldName.empty() || newName.empty())
        return false;
    // A rename never replaces an existing file: the caller would lose it silently.
    if (renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS mean the flag is not supported there; any other error, such as EEXIST or
    // ENOENT, is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system cannot rename without replacing: check first instead.
    struct stat info;
    // lstat, so that even a link leading nowhere blocks the rename.
    if (lstat(newName.c_str(), &info) == 0)
        return false;
    return rename(oldName.c_str(), newName.c_str()) == 0;
}

DWORD GetTempPathA(DWORD bufferSize, char* buffer) {
    const char* dir = std::getenv("TMPDIR");
    String path = dir != nullptr && *dir != '\0' ? String(dir) : String("/tmp");
    path = IncludeTrailingPathDelimiter(path);
    // With "/tmp/" (5 characters), a bufferSize of 5 returns 6, and a bufferSize of 6 copies 6
    // bytes and returns 5.
    if (bufferSize <= path.size())
        return static_cast<DWORD>(path.size() + 1);
    if (buffer == nullptr)
        return 0;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

UINT GetTempFileNameA(const char* pathName, const char* prefix, UINT unique, char* buffer) {
    if (pathName == nullptr || buffer == nullptr)
        return 0;
    String base = pathName;
    if (!base.empty())
        base = IncludeTrailingPathDelimiter(base);
    // Only the first three characters of prefix are used; an empty pathName puts the name in the
    // working directory.
    base += String(prefix != nullptr ? prefix : "").substr(0, 3);

    auto formName = [&](UINT number) {
        char digits[16];
        // Upper-case hexadecimal without padding: 0x1A gives "<base>1A.TMP".
        std::snprintf(digits, sizeof digits, "%X", number);
        return base + digits + ".TMP";
    };
    auto copyOut = [&](const String& name) {
        std::memcpy(buffer, name.c_str(), name.size() + 1);
    };

    if (unique != 0) {
        // Only 16 bits count: 0x12345 forms "<base>2345.TMP" and returns 0x2345.
        unique &= 0xFFFF;
        String name = formName(unique);
        // buffer holds kMaxPath characters including the zero, so a name may have at most 259.
        if (name.size() >= kMaxPath)
            return 0;
        copyOut(name);
        return unique;
    }

    // Start somewhere different for every call and process, then walk the 16-bit numbers
    // until a name is free; creating with O_EXCL makes the claim race-free.
    static std::atomic<UINT> counter{0};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The counter moves by 0x9E37 on each call, so two calls in the same microsecond still start
    // apart.
    UINT start = static_cast<UINT>(now.tv_nsec / 1000) ^ static_cast<UINT>(getpid()) ^
                 counter.fetch_add(0x9E37, std::memory_order_relaxed);
    // 0x10000 attempts try each 16-bit number once; 0 is skipped because it is the failure result.
    for (UINT attempt = 0; attempt < 0x10000; ++attempt) {
        UINT number = (start + attempt) & 0xFFFF;
        if (number == 0)
            continue;
        String name = formName(number);
        if (name.size() >= kMaxPath)
            return 0;
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            copyOut(name);
            return number;
        }
        // A missing directory or denied permission will not change with another number, so only
        // EEXIST goes on.
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

void TreatFileSizeLimitAsWriteError() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // An ignored disposition is also inherited by programs this process executes.
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void SetCommandLine(int argc, const char* const* argv) {
    std::lock_guard<std::mutex> guard(commandLineLock);
    commandLine.clear();
    // A null argv gives an empty list; a null entry becomes "".
    for (int i = 0; argv != nullptr && i < argc; ++i)
        commandLine.emplace_back(argv[i] != nullptr ? argv[i] : "");
}

String ParamStr(Integer index) {
    // The link gives the resolved path; argv[0] is used only when it cannot be read.
    if (index == 0) {
        String path = ExecutablePath();
        if (!path.empty())
            return path;
    }
    std::lock_guard<std::mutex> guard(commandLineLock);
    if (index < 0 || static_cast<size_t>(index) >= commandLine.size())
        return String();
    return commandLine[static_cast<size_t>(index)];
}

Integer ParamCount() {
    std::lock_guard<std::mutex> guard(commandLineLock);
    // argv[0] is not counted; an empty list gives 0.
    return commandLine.empty() ? 0 : static_cast<Integer>(commandLine.size() - 1);
}

String GetProgramDir() {
    return ExtractFilePath(ParamStr(0));
}

String GetHomeDir() {
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] != '\0') return home;
    // A password entry larger than this buffer makes getpwuid_r fail, and "/tmp" is returned.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr)
        return found->pw_dir;
    return "/tmp";
}

String GetUserConfigDir() {
    const char* configHome = getenv("XDG_CONFIG_HOME");
    // Only an absolute directory counts; a relative one is to be ignored.
    const String base = configHome != nullptr && configHome[0] == '/' ? String(configHome) : GetHomeDir() + "/.config";
    return base + "/kov571/";
}

TOpenedFile::~TOpenedFile() { Close(); }

// The source is left holding -1, so its destructor closes nothing.
TOpenedFile::TOpenedFile(TOpenedFile&& other) noexcept
    : Identity(std::exchange(other.Identity, TFileIdentity{})), FFd(std::exchange(other.FFd, -1)),
      FHandle(std::exchange(other.FHandle, TFileHandle{})) {}

TOpenedFile& TOpenedFile::operator=(TOpenedFile&& other) noexcept {
    if (this != &other) {
        // Equal descriptors mean the same one; closing it here would leave this object holding a
        // closed descriptor.
        if (FFd >= 0 && FFd != other.FFd) filecalls::Close(FFd);
        Identity = std::exchange(other.Identity, TFileIdentity{});
        FFd = std::exchange(other.FFd, -1);
        FHandle = std::exchange(other.FHandle, TFileHandle{});
    }
    return *this;
}

void TOpenedFile::Take(const TFileIdentity& identity, int fd) {
    // Taking the descriptor already held keeps it open; Close passes -1 and so frees it.
    if (FFd >= 0 && FFd != fd) filecalls::Close(FFd);
    Identity = identity;
    FFd = fd;
    // The handle of the very file held, whatever its name leads to by now.
    FHandle = TFileHandle{};
    // Only a zero result counts as a handle; otherwise the next line clears any Type or Bytes
    // written meanwhile.
    if (fd >= 0) FHandle.Given = filecalls::Handle(fd, &FHandle.Type, &FHandle.Bytes) == 0;
    if (!FHandle.Given) FHandle = TFileHandle{};
}
