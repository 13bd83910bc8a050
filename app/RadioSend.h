// The hand-off of a transfer worker (read or write) to the line: each command waits out the
// pause after the last reply, then goes out under the lock a release of the worker takes, so a
// released worker writes nothing more.
#pragma once

#include <mutex>

#include "platform/runtime/Clock.h"
#include "platform/runtime/RtlTypes.h"
#include "serial/QePort.h"

// Waits until sendAfter (the monotonic clock's microseconds), then sets the dialog's reply state
// up for replyLength bytes and writes the command through beginReply (only writes it for 0);
// false when the worker was released meanwhile.
template <class TWorker, class TDialog>
bool WriteCommandAfterPause(const TWorker& worker, std::mutex& sendLock, TDialog* dialog,
                            void (TDialog::*beginReply)(const Byte*, Integer, Integer), Int64 sendAfter,
                            const Byte* bytes, Integer length, Integer replyLength) {
    SleepUntilMicros(sendAfter);
    std::lock_guard<std::mutex> guard(sendLock);
    if (worker.GetTerminated()) return false;
    if (replyLength > 0)
        (dialog->*beginReply)(bytes, length, replyLength);
    else
        dialog->myPort->WriteBlock(bytes, length);
    return true;
}
