/*
 * Answers the version query with fixed Windows NT 5.1 values and keeps a per-thread last-error
 * code that the failing checks set. The messages locale comes from a mutex-guarded override, else
 * from the environment. The Chinese check reads that locale, and user names come from the password
 * database with the number as the fallback.
 */
#include "platform/runtime/SysInfo.h"

#include <pwd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/runtime/Strings.h"

namespace {

constexpr DWORD ErrorInvalidParameter = 87;
constexpr DWORD ErrorInsufficientBuffer = 122;

// thread_local, so each thread starts at 0 and sees only the errors set on itself.
thread_local DWORD tLastError = 0;

} // namespace

namespace {

std::mutex gLocaleLock;
String gLocaleOverride;

} // namespace

String UserMessagesLocale() {
    {
        std::lock_guard<std::mutex> guard(gLocaleLock);
        // Returns a copy made under the lock; an empty override falls through to the environment.
        if (!gLocaleOverride.empty()) return gLocaleOverride;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable set to an empty string is skipped, so the next one is tried.
        if (value && *value) return value;
    }
    return "C";
}

void SetUserMessagesLocale(const String& name) {
    std::lock_guard<std::mutex> guard(gLocaleLock);
    gLocaleOverride = name;
}

bool PlatformTextsChinese() {
    const String locale = UserMessagesLocale();
    // Accepts "zh", "zh_CN", "zh.UTF-8" or "zh@x", but not "zhx".
    return locale.size() >= 2 && locale.compare(0, 2, "zh") == 0 && (locale.size() == 2 || locale[2] == '_' ||
                                                                     locale[2] == '.' || locale[2] == '@');
}

String UserNameOf(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // Any failure, including a buffer that is too small or an unknown uid, gives the number
    // instead: uid 1000 gives "1000".
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return String(found->pw_name);
    return IntToStr(Int64(uid));
}

DWORD GetRuntimeLastError() { return tLastError; }

void SetRuntimeLastError(DWORD errorCode) { tLastError = errorCode; }

BOOL GetVersionExA(OSVERSIONINFOA* versionInfo) {
    if (versionInfo == nullptr) {
        SetRuntimeLastError(ErrorInvalidParameter);
        return FALSE;
    }
    if (versionInfo->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetRuntimeLastError(ErrorInsufficientBuffer);
        return FALSE;
    }
    versionInfo->dwMajorVersion = Win32MajorVersion;
    versionInfo->dwMinorVersion = Win32MinorVersion;
    versionInfo->dwBuildNumber = Win32BuildNumber;
    versionInfo->dwPlatformId = Win32Platform;
    // Zeroes the whole field, so every byte past the copied text is zero.
    std::memset(versionInfo->szCSDVersion, 0, sizeof(versionInfo->szCSDVersion));
    const char servicePack[] = "Service Pack 3";
    std::memcpy(versionInfo->szCSDVersion, servicePack, sizeof(servicePack));
    return TRUE;
}
