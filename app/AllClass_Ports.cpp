// Listing the serial ports that can be opened, and waiting for a port's output to leave.
#include "app/AllClass.h"

#include <algorithm>

#include "platform/runtime/Clock.h"
#include "platform/runtime/StringLists.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/SysInfo.h"
#include "platform/winapi/Comm.h"
#include "serial/QePort.h"

void ListComPorts(TStrings* list) {
    if (!list) return;
    // Nine ports on the Windows 9x family, 256 on the NT family, none elsewhere.
    Integer last = 0;
    if (DWORD(Win32Platform) == VER_PLATFORM_WIN32_WINDOWS)
        last = 9;
    else if (DWORD(Win32Platform) == VER_PLATFORM_WIN32_NT)
        last = 256;
    for (Integer n = 1; n <= last; ++n) {
        const String number = IntToStr(n);
        const String device = n < 10 ? "COM" + number : "\\\\.\\COM" + number;
        HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
        if (handle != INVALID_HANDLE_VALUE) list->Add("COM" + number);
        CloseHandle(handle);
    }
}

bool WaitPortOutputDrained(TQelComPort& port) {
    // Bytes the port has not given to the device yet go as soon as its output thread runs: that
    // is waited for as such. What the device holds then leaves at the line's pace: each look waits
    // as long as the bytes still to go take (at least 1 ms, at most 50 ms). The wait gives up
    // after as long as 101 waits of 50 ms take.
    // The output counts as drained only while the device is there: a write that failed, or a
    // device gone away, leaves nothing pending although nothing left, and a closed port has
    // nothing pending either. The count is looked at first: it reads the device's status, which
    // shows a loss as it shows the queue.
    constexpr DWORD LongestPauseMs = 50;
    constexpr Int64 GiveUpMicros = 101 * LongestPauseMs * 1000;
    const auto drained = [&port] { return (port.PendingOutputCount() & 0xFFFF) == 0 && port.DeviceIntact(); };
    const Int64 start = ClockMonotonicMicros();
    for (;;) {
        const Int64 waited = ClockMonotonicMicros() - start;
        if (waited >= GiveUpMicros || !port.WaitOutputGiven(DWORD((GiveUpMicros - waited + 999) / 1000)))
            return drained();
        const Integer left = port.PendingOutputCount() & 0xFFFF;
        if (!port.DeviceIntact()) return false;
        if (left == 0) return true;
        if (ClockMonotonicMicros() - start >= GiveUpMicros) return false;
        Sleep(std::min<DWORD>(LongestPauseMs, DWORD(left * kLineByteMicros / 1000) + 1));
    }
}
