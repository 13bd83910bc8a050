/*
 * Runs one serial port behind a process-wide registry of dispatchers, numbered by their slot.
 * Input goes from the device into a fixed-size ring, and the ring's bytes are announced to event,
 * procedure and window handlers. Output goes into a second ring that a thread of its own writes to
 * the device with overlapped writes. Three threads share the object: the com thread waits for
 * device events and hands each one to the dispatch thread through FComEvent and FDispatchDone, and
 * the output thread drains on FOutputReady. FInputLock guards the input ring, FOutputLock the
 * output ring and status, and FGeneralLock the line settings and handler lists.
 */
#include "serial/QwUser.h"

#include <algorithm>

#include "platform/classlib/Forms.h"
#include "platform/runtime/Clock.h"
#include "platform/winapi/WinError.h"
#include "serial/OoMisc.h"

namespace {

using TLock = TSectionLock;

// Allocated once and never deleted, so the lock stays usable even while static objects are being
// destroyed.
TCriticalSection& RegistryLockObject() {
    static TCriticalSection* lock = new TCriticalSection;
    return *lock;
}

// The index of a slot is a dispatcher's id, and a null slot is a free id for the next dispatcher.
// Like the lock, it is never deleted.
std::vector<TQelBaseDispatcher*>& Registry() {
    static auto* registry = new std::vector<TQelBaseDispatcher*>;
    return *registry;
}

// Given to SetCommMask by the com thread. Each of these events ends one wait of that thread and
// wakes the dispatch thread.
constexpr DWORD LineEventMask = EV_RXCHAR | EV_CTS | EV_DSR | EV_RLSD | EV_BREAK | EV_ERR | EV_RING;
// After any of these events, the dispatch thread reads the modem lines again.
constexpr DWORD ModemEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING;
// After a break or a line error, the dispatch thread reads the device status again, and that
// latches the errors.
constexpr DWORD ErrorEvents = EV_BREAK | EV_ERR;
// How long a window handler may take over a notice before the dispatch goes on.
constexpr UINT HandlerTimeoutMs = 3000;
// While input waits to be announced or taken in, the dispatch thread looks at the device at least
// this often; otherwise it waits for a device event (or a stop) without a time-out.
constexpr DWORD DispatchPollMs = 50;
// The trigger handle of a line-error status notice (its low 3 bits are the status type).
constexpr WPARAM LineErrorStatus = 2;

// Nulls the handle after closing it, so a second call, or a call on an event that was never
// created, does nothing.
void CloseEvent(HANDLE& event) {
    if (event != nullptr) CloseHandle(event);
    event = nullptr;
}

} // namespace

// ---- Threads ------------------------------------------------------------------------------------

TQelDispatcherThread::TQelDispatcherThread(TQelBaseDispatcher* dispatcher)
    : TThread(true), FDispatcher(dispatcher) {}

// Counts the thread as running before its body and uncounts it after. Because the catch takes
// every exception, ThreadEnded is reached whether or not the body throws.
void TQelDispatcherThread::Execute() {
    FDispatcher->ThreadStarted();
    try {
        Body();
    } catch (...) {
        // Shown as the class library shows any exception, on the user-interface thread; the
        // thread does not wait for that, so a closing port never waits on a message box.
        std::exception_ptr error = std::current_exception();
        // The exception_ptr is captured by value, so the exception stays alive until the queued
        // call runs on the user-interface thread.
        TThread::Queue(nullptr, [error] {
            if (Application) Application->HandleException(nullptr, error);
        });
    }
    FDispatcher->ThreadEnded();
}

// Each thread class only chooses which body of the shared dispatcher it runs.
TComThread::TComThread(TQelBaseDispatcher* dispatcher) : TQelDispatcherThread(dispatcher) {}
void TComThread::Body() { FDispatcher->ComThreadBody(this); }

TDispThread::TDispThread(TQelBaseDispatcher* dispatcher) : TQelDispatcherThread(dispatcher) {}
void TDispThread::Body() { FDispatcher->DispThreadBody(this); }

TOutThread::TOutThread(TQelBaseDispatcher* dispatcher) : TQelDispatcherThread(dispatcher) {}
void TOutThread::Body() { FDispatcher->OutThreadBody(this); }

// ---- Creation and the registry ------------------------------------------------------------------

TCriticalSection& TQelBaseDispatcher::RegistryLock() { return RegistryLockObject(); }

// An id outside the registry, or a freed slot, yields nullptr. Notify puts the id in the high 16
// bits of lParam, so a handler can find its dispatcher here.
TQelBaseDispatcher* TQelBaseDispatcher::FindDispatcher(Integer id) {
    TLock lock(RegistryLockObject());
    auto& registry = Registry();
    if (id < 0 || id >= Integer(registry.size())) return nullptr;
    return registry[std::size_t(id)];
}

// Takes the lowest free slot, or appends one. For example, with the registry {A, null, C}, the new
// dispatcher gets id 1.
TQelBaseDispatcher::TQelBaseDispatcher(TComponent* owner) : FOwner(owner) {
    TLock lock(RegistryLockObject());
    auto& registry = Registry();
    auto slot = std::find(registry.begin(), registry.end(), nullptr);
    if (slot == registry.end()) slot = registry.insert(registry.end(), nullptr);
    *slot = this;
    FDispatcherId = Integer(slot - registry.begin());
}

// Clears the slot only if it still holds this object, then trims the trailing nulls. With {A, B},
// destroying B leaves {A}, and the next dispatcher gets id 1 again.
TQelBaseDispatcher::~TQelBaseDispatcher() {
    TLock lock(RegistryLockObject());
    auto& registry = Registry();
    if (FDispatcherId >= 0 && FDispatcherId < Integer(registry.size()) &&
        registry[std::size_t(FDispatcherId)] == this)
        registry[std::size_t(FDispatcherId)] = nullptr;
    while (!registry.empty() && registry.back() == nullptr)
        registry.pop_back();
}

// ---- Port session -------------------------------------------------------------------------------

Integer TQelBaseDispatcher::OpenPort(const String& deviceName, Integer baud, Word flags, Word outSize,
                                     Word inSize, Word stopBits, Word dataBits, Word parity) {
    // A second open on a port that is already open returns -2008 and changes nothing.
    if (FOpen) return -2008;
    // Flags left over from the last session are reset. A stop or close request still set would
    // make the new threads leave their loops at once.
    FDispatching = false;
    FHandlerDeletePending = false;
    FRingLatch = false;
    FCloseRequested = false;
    FStopRequested = false;

    // The first five events reset themselves when a wait takes them. FWriteDone is manual-reset
    // and is reset by DrainOutput after each write. FOutputGiven is manual-reset and starts
    // signalled, which means nothing waits to be handed over.
    FComEvent = CreateEventA(nullptr, FALSE, FALSE);
    FDispatchDone = CreateEventA(nullptr, FALSE, FALSE);
    FAck = CreateEventA(nullptr, FALSE, FALSE);
    FOutputReady = CreateEventA(nullptr, FALSE, FALSE);
    FOutputFlush = CreateEventA(nullptr, FALSE, FALSE);
    FWriteDone = CreateEventA(nullptr, TRUE, FALSE);
    FOutputGiven = CreateEventA(nullptr, TRUE, TRUE);
    // If any event fails, all of them are closed; CloseEvent skips the ones that are null.
    if (!FComEvent || !FDispatchDone || !FAck || !FOutputReady || !FOutputFlush || !FWriteDone || !FOutputGiven) {
        CloseEvents();
        return ecOutOfMemory;
    }

    // A failure yields ecOutOfMemory for a memory shortage, and otherwise the negated Windows
    // error. A last error of 0 is mapped to ERROR_GEN_FAILURE, so a failed open never returns 0.
    FComHandle = OpenDeviceHandle(deviceName, inSize, outSize);
    if (FComHandle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        CloseEvents();
        return error == ERROR_NOT_ENOUGH_MEMORY ? ecOutOfMemory
                                                : -Integer(error == 0 ? ERROR_GEN_FAILURE : error);
    }
    // FOpen is set before the steps that can still fail, because FinishClose, which undoes them
    // through fail, does nothing on a closed port.
    FOpen = true;
    FInQueueSize = inSize;
    // A new session starts without trace or log; the log counts its time from here.
    AbortTracing();
    AbortLogging();
    FLogTimeBase = QelTimeMs();
    FOutQueueSize = outSize;

    // Every later failure closes the whole session again and passes its code through.
    auto fail = [this](Integer code) {
        FinishClose();
        return code;
    };
    if (!SetupQueues(inSize, outSize)) return fail(-Integer(GetLastError()));

    {
        TLock in(FInputLock);
        // The input ring always has DispatchBufferSize bytes, whatever inSize asks of the device's
        // own queue.
        FInBuffer.assign(DispatchBufferSize, 0);
        FInHead = FInTail = 0;
        FInFull = false;
        FInAvailNotice = false;
        FReadAheadCount = FReadAheadMax = 0;
        FScanPos = 0;
        FArrivedSinceNotice = 0;
        FInTotal = 0;
        FInArrivals.clear();
    }
    {
        TLock out(FOutputLock);
        FOutSize = outSize;
        // The output ring has outSize bytes. With outSize 0 the ring is empty and its count is 0,
        // so SendBlock finds no room and returns ecOutputBufferTooSmall.
        FOutBuffer.assign(std::size_t(outSize), 0);
        FOutHead = FOutTail = 0;
        FOutFull = false;
        FOutInFlight = 0;
        // -1 marks the times and counts as unknown until the first write is handed to the device.
        FOutHandedAt = -1;
        FOutGiven = 0;
        FOutGivenAt = FOutDeviceWritesBefore = -1;
        FOutputSent = false;
        FWriteOverlapped = OVERLAPPED();
        // Overlapped writes signal FWriteDone, which DrainOutput waits on.
        FWriteOverlapped.hEvent = FWriteDone;
    }
    FLineErrors = 0;
    FDeviceLost = 0;
    FDeviceLossOwed = false;
    {
        TLock general(FGeneralLock);
        FRs485Mode = false;
        FBaseAddress = 0;
        // FDCB starts as the device's present state, and later changes are made on top of it.
        GetDeviceState(FDCB);
        FDtrAuto = (flags & ipAutoDTR) != 0;
        FRtsAuto = (flags & ipAutoRTS) != 0;
    }
    // DTR and RTS are driven by hand only when no handshake drives them; otherwise SetDtrState and
    // SetRtsState would return 1 anyway.
    if (!FDtrAuto) SetDtrState((flags & ipAssertDTR) != 0);
    if (!FRtsAuto) SetRtsState((flags & ipAssertRTS) != 0);

    FAvailThreshold = 0;
    FModemLines = 0;
    RefreshModemLines();
    // Gives SetLineParams a rate for its drain estimate before any rate has been set on the line.
    FCurrentBaud = 115200;

    const Integer code = SetLineParams(baud, parity, stopBits, dataBits);
    if (code != 0) return fail(code);

    // Reads and latches whatever status the device has after the setup, and only then starts the
    // threads.
    RefreshStatus();
    StartThreads();
    return ecOK;
}

// From inside a handler during a notice, the port is only emptied and marked for closing. The
// running notice sees FCloseRequested after the handler, stops, and the dispatch and output loops
// end.
Integer TQelBaseDispatcher::ClosePort(bool insideNotice) {
    if (!FOpen) return ecOK;
    if (insideNotice && FDispatching) {
        DiscardOutput();
        DiscardInput();
        FCloseRequested = true;
        return ecOK;
    }
    FinishClose();
    return ecOK;
}

// Discards first, so that no queued output holds up the stop. Then the threads stop, the handle
// closes, and last the buffers and events go.
void TQelBaseDispatcher::FinishClose() {
    if (!FOpen) return;
    DiscardOutput();
    DiscardInput();
    FCloseRequested = true;
    // The threads go first: none of them may use the device or an event once it is closed.
    StopThreads();
    CloseDeviceHandle();
    ReleaseBuffers();
    CloseEvents();
    AbortTracing();
    AbortLogging();
    FOpen = false;
}

// A closed port can still have threads, for example after an open that failed late; those threads
// are stopped too.
void TQelBaseDispatcher::ShutDown() {
    if (FOpen)
        FinishClose();
    else if (FComThread || FDispThread || FOutThread)
        StopThreads();
}

void TQelBaseDispatcher::CloseEvents() {
    CloseEvent(FComEvent);
    CloseEvent(FDispatchDone);
    CloseEvent(FAck);
    CloseEvent(FOutputReady);
    CloseEvent(FOutputFlush);
    CloseEvent(FWriteDone);
    CloseEvent(FOutputGiven);
}

// Swapping with an empty vector frees the memory itself, not only the contents. The threads are
// stopped first because they index the rings.
void TQelBaseDispatcher::ReleaseBuffers() {
    if (FComThread || FDispThread || FOutThread) StopThreads();
    {
        TLock in(FInputLock);
        std::vector<char>().swap(FInBuffer);
        FInHead = FInTail = 0;
        FInFull = false;
    }
    {
        TLock out(FOutputLock);
        std::vector<char>().swap(FOutBuffer);
        FOutHead = FOutTail = 0;
        FOutFull = false;
        FOutInFlight = 0;
    }
}

// ---- Line settings ------------------------------------------------------------------------------

Integer TQelBaseDispatcher::SetLineParams(Integer baud, Word parity, Word stopBits, Word dataBits) {
    // Four values keep the present setting: baud 0, parity 5, data bits 9 and stop bits 3. Stop
    // bits of 0 count as 1, and any value above 2 counts as 2.
    if (baud < 0) return ecBadArgument;
    DWORD newBaud;
    BYTE newParity;
    BYTE newSize;
    BYTE newStop;
    Integer oldBits;
    {
        TLock general(FGeneralLock);
        GetDeviceState(FDCB);
        // These flags are forced on every change, whatever the device had.
        FDCB.fBinary = 1;
        FDCB.fParity = 0;
        FDCB.fDsrSensitivity = 0;
        FDCB.fTXContinueOnXoff = 1;
        FDCB.fNull = 0;
        newBaud = baud == 0 ? FDCB.BaudRate : DWORD(baud);
        newParity = parity == 5 ? FDCB.Parity : BYTE(parity);
        newSize = dataBits == 9 ? FDCB.ByteSize : BYTE(dataBits);
        if (stopBits == 3) {
            newStop = FDCB.StopBits;
        } else {
            // For example, stopBits 2 with 5 data bits gives ONE5STOPBITS, and with 8 data bits
            // gives TWOSTOPBITS.
            const Word stops = stopBits == 0 ? 1 : std::min<Word>(stopBits, 2);
            // Five data bits have one and a half stop bits where others have two.
            newStop = stops == 1 ? ONESTOPBIT : newSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
        }
        // With nothing to change, it returns at once, without waiting for the output to drain.
        if (newBaud == FDCB.BaudRate && newParity == FDCB.Parity && newSize == FDCB.ByteSize &&
            newStop == FDCB.StopBits)
            return ecOK;
        // Bits per character at the old setting: start, data, parity and stop, where one and a
        // half stop bits count as 2. For 8N1 that is 1 + 8 + 0 + 1 = 10.
        oldBits =
            1 + FDCB.ByteSize + (FDCB.Parity != NOPARITY ? 1 : 0) + (FDCB.StopBits == ONESTOPBIT ? 1 : 2);
    }

    // Let what is queued go out at the old settings, then give the last characters time to
    // leave the line.
    for (int i = 0; i < 5000 && OutputCount() != 0; ++i)
        Sleep(2);
    Integer rate = FCurrentBaud == 0xFEFF ? 115200 : FCurrentBaud;
    if (rate <= 0) rate = 115200;
    // Waits 18 character times, in tenths of microseconds. At 9600 baud and 10 bits: 10000000 /
    // 9600 = 1041, and 1041 × 10 × 18 = 187380, which rounds up to a sleep of 19 ms. At 921600
    // baud the product is 1800, which is below 10000, so it is doubled to 3600 and the sleep is 1
    // ms.
    Int64 tenthsOfMicros = Int64(10000000 / rate) * oldBits * 18;
    if (tenthsOfMicros < 10000) tenthsOfMicros *= 2;
    Sleep(DWORD((tenthsOfMicros + 9999) / 10000));

    TLock general(FGeneralLock);
    // Built under the lock again from FDCB, and FDCB takes the new values only once the device has
    // accepted them, so it keeps matching the device.
    DCB wanted = FDCB;
    wanted.BaudRate = newBaud;
    wanted.Parity = newParity;
    wanted.ByteSize = newSize;
    wanted.StopBits = newStop;
    if (!FDtrAuto) wanted.fDtrControl = FDtrState ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    if (!FRtsAuto && !FRs485Mode) wanted.fRtsControl = FRtsState ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    const Integer code = SetDeviceState(wanted);
    if (code != 0) return code;
    FDCB = wanted;
    FCurrentBaud = Integer(newBaud);
    // Asserts the hand-driven lines again after the new state. When a line is automatic, the call
    // returns 1 and does nothing.
    SetDtrState(FDtrState);
    if (!FRs485Mode) SetRtsState(FRtsState);
    return ecOK;
}

// One and a half stop bits are reported as 2.
void TQelBaseDispatcher::GetLineParams(Integer& baud, Word& parity, Word& stopBits, Word& dataBits) {
    TLock general(FGeneralLock);
    GetDeviceState(FDCB);
    baud = Integer(FDCB.BaudRate);
    parity = FDCB.Parity;
    dataBits = FDCB.ByteSize;
    stopBits = FDCB.StopBits == ONESTOPBIT ? 1 : 2;
}

// Returns 1 when a handshake drives DTR. FDtrState changes only when the line change succeeds.
Integer TQelBaseDispatcher::SetDtrState(bool on) {
    TLock general(FGeneralLock);
    if (FDtrAuto) return 1;
    if (EscapeLine(on ? SETDTR : CLRDTR) != 0) return ecBadArgument;
    FDtrState = on;
    return ecOK;
}

Integer TQelBaseDispatcher::SetRtsState(bool on) {
    TLock general(FGeneralLock);
    if (FRtsAuto) return 1;
    if (EscapeLine(on ? SETRTS : CLRRTS) != 0) return ecBadArgument;
    FRtsState = on;
    return ecOK;
}

// full must lie between resume and the device's input queue size. XoffLim is the free space left
// at full; for example, a queue of 4096 and full 3072 give XoffLim 1024.
Integer TQelBaseDispatcher::SetHardwareFlow(Word full, Word resume, Word options) {
    if (full < resume || full > FInQueueSize) return ecBadArgument;
    TLock general(FGeneralLock);
    DCB wanted = FDCB;
    wanted.fOutxCtsFlow = 0;
    wanted.fOutxDsrFlow = 0;
    const bool dtrAuto = (options & hfUseDTR) != 0;
    const bool rtsAuto = (options & hfUseRTS) != 0;
    wanted.fDtrControl = dtrAuto     ? DTR_CONTROL_HANDSHAKE
                         : FDtrState ? DTR_CONTROL_ENABLE
                                     : DTR_CONTROL_DISABLE;
    wanted.fRtsControl = rtsAuto     ? RTS_CONTROL_HANDSHAKE
                         : FRtsState ? RTS_CONTROL_ENABLE
                                     : RTS_CONTROL_DISABLE;
    // RS-485 mode always has RTS toggled by the transmitter, whatever the options say.
    if (FRs485Mode) wanted.fRtsControl = RTS_CONTROL_TOGGLE;
    wanted.XoffLim = Word(FInQueueSize - full);
    wanted.XonLim = resume;
    wanted.fOutxDsrFlow = (options & hfRequireDSR) != 0;
    wanted.fOutxCtsFlow = (options & hfRequireCTS) != 0;
    const Integer code = SetDeviceState(wanted);
    if (code != 0) return code;
    FDCB = wanted;
    // The automatic flags change only after the device has taken the new state, so they always
    // match FDCB.
    FDtrAuto = dtrAuto;
    FRtsAuto = rtsAuto;
    return ecOK;
}

// Same limits as SetHardwareFlow. The XON and XOFF characters are reset to DC1 and DC3 on each
// call.
Integer TQelBaseDispatcher::SetSoftwareFlow(Word full, Word resume, Word options) {
    if (full < resume || full > FInQueueSize) return ecBadArgument;
    TLock general(FGeneralLock);
    DCB wanted = FDCB;
    wanted.fInX = (options & sfReceiveFlow) != 0;
    wanted.fOutX = (options & sfTransmitFlow) != 0;
    wanted.XoffLim = Word(FInQueueSize - full);
    wanted.XonLim = resume;
    wanted.XonChar = 0x11;
    wanted.XoffChar = 0x13;
    const Integer code = SetDeviceState(wanted);
    if (code == 0) FDCB = wanted;
    return code;
}

Integer TQelBaseDispatcher::ClearSoftwareFlow() {
    TLock general(FGeneralLock);
    DCB wanted = FDCB;
    wanted.fInX = 0;
    wanted.fOutX = 0;
    const Integer code = SetDeviceState(wanted);
    if (code == 0) FDCB = wanted;
    return code;
}

Integer TQelBaseDispatcher::SetXonXoffChars(char on, char off) {
    TLock general(FGeneralLock);
    DCB wanted = FDCB;
    wanted.XonChar = on;
    wanted.XoffChar = off;
    const Integer code = SetDeviceState(wanted);
    if (code == 0) FDCB = wanted;
    return code;
}

// ScanData announces input once at least this many bytes wait; a value of 0 or less announces
// nothing.
void TQelBaseDispatcher::SetAvailThreshold(Integer count) {
    TLock general(FGeneralLock);
    FAvailThreshold = count;
    AddLogEntry(lkTriggerChanged, lsNewAvail, DWORD(count));
}

// In RS-485 mode the output thread runs one priority step above the others.
Integer TQelBaseDispatcher::SetRs485Mode(bool on) {
    TLock general(FGeneralLock);
    FRs485Mode = on;
    if (FOutThread) FOutThread->SetPriority(TThreadPriority(tpNormal + FThreadBoost + (on ? 1 : 0)));
    return ecOK;
}

// On a closed port this does nothing and returns ecOK. The sizes are recorded only if the device
// took them.
Integer TQelBaseDispatcher::SetQueueSizes(Word inSize, Word outSize) {
    if (!FOpen) return ecOK;
    if (!SetupQueues(inSize, outSize)) return -Integer(GetLastError());
    FInQueueSize = inSize;
    FOutQueueSize = outSize;
    return ecOK;
}

void TQelBaseDispatcher::SetThreadBoost(Integer boost) {
    TLock general(FGeneralLock);
    if (boost == FThreadBoost) return;
    FThreadBoost = boost;
    // The other threads get tpNormal plus the boost, clamped to tpIdle through tpTimeCritical. The
    // output thread may get one step more for RS-485, up to tpTimeCritical.
    const auto priority = TThreadPriority(std::clamp<Integer>(tpNormal + boost, tpIdle, tpTimeCritical));
    if (FComThread) FComThread->SetPriority(priority);
    if (FDispThread) FDispThread->SetPriority(priority);
    if (FOutThread)
        FOutThread->SetPriority(
            TThreadPriority(std::min<Integer>(priority + (FRs485Mode ? 1 : 0), tpTimeCritical)));
}

// ---- Input --------------------------------------------------------------------------------------

Integer TQelBaseDispatcher::InputCountLocked() const {
    // The caller holds FInputLock. FInFull tells a full ring from an empty one when head equals
    // tail. For example, with head 2 and tail N - 3 the count is 5.
    if (FInBuffer.empty()) return 0;
    if (FInFull) return DispatchBufferSize;
    return (FInHead - FInTail + DispatchBufferSize) % DispatchBufferSize;
}

// During a read-ahead notice, the bytes the current handler has already read do not count as
// waiting.
bool TQelBaseDispatcher::InputWaiting() {
    TLock in(FInputLock);
    const Integer count = InputCountLocked();
    return FInAvailNotice ? count > FReadAheadCount : count > 0;
}

// n counts from 1, past what the current handler has read ahead. Nothing is consumed.
Integer TQelBaseDispatcher::PeekInput(Integer n) {
    TLock in(FInputLock);
    const Integer skip = FInAvailNotice ? FReadAheadCount : 0;
    if (n < 1 || skip + n > InputCountLocked()) return ecBufferIsEmpty;
    return BYTE(FInBuffer[std::size_t((FInTail + skip + n - 1) % DispatchBufferSize)]);
}

// In a notice, reading only moves FReadAheadCount; outside one, it consumes from the tail at once.
Integer TQelBaseDispatcher::TakeInputByte(BYTE& value) {
    TLock in(FInputLock);
    const Integer count = InputCountLocked();
    if (FInAvailNotice) {
        // Read-ahead: the notice consumes what its handlers read once they have all returned.
        if (FReadAheadCount >= count) return ecBufferIsEmpty;
        // beforeHandler sets FReadAheadCount back to 0 for each handler, so every handler reads
        // the same bytes. Notify then consumes as many as the one that read most.
        value = BYTE(FInBuffer[std::size_t((FInTail + FReadAheadCount) % DispatchBufferSize)]);
        ++FReadAheadCount;
        AddTraceEntry('R', value);
        return ecOK;
    }
    if (count == 0) return ecBufferIsEmpty;
    value = BYTE(FInBuffer[std::size_t(FInTail)]);
    FInTail = (FInTail + 1) % DispatchBufferSize;
    FInFull = false;
    AddTraceEntry('R', value);
    return ecOK;
}

// Outside a notice this is the ring's count; inside one it is what the current handler has not yet
// read.
Integer TQelBaseDispatcher::InputCount() {
    TLock in(FInputLock);
    const Integer count = InputCountLocked();
    return FInAvailNotice ? count - FReadAheadCount : count;
}

// The caller holds FInputLock. Each piece's End is the running total of bytes after it. For
// example, with FInTotal 100, 10 unread bytes, no read-ahead and n 1, the byte is number 90, and
// the piece with End 95 holds it (of pieces ending at 95 and 100).
const TQelBaseDispatcher::TInArrival* TQelBaseDispatcher::UnreadPiece(Integer n) const {
    const Integer skip = FInAvailNotice ? FReadAheadCount : 0;
    const Integer count = InputCountLocked();
    if (n < 1 || skip + n > count) return nullptr;
    // The byte's number since the port opened (from 0).
    const Int64 number = FInTotal - count + skip + n - 1;
    for (const TInArrival& piece : FInArrivals)
        if (number < piece.End) return &piece;
    return nullptr;
}

// Returns -1 when there is no such byte or no piece covers it.
Int64 TQelBaseDispatcher::InputArrival(Integer n) {
    TLock in(FInputLock);
    const TInArrival* piece = UnreadPiece(n);
    return piece ? piece->At : -1;
}

// Reads the device into the ring first, so bytes that have only just arrived are counted too.
// Earliest is never later than At.
Int64 TQelBaseDispatcher::TakeInEarliestArrival(Integer n) {
    TLock in(FInputLock);
    if (FOpen) ReadIntoRing();
    const TInArrival* piece = UnreadPiece(n);
    return piece ? piece->Earliest : -1;
}

// The count in the device driver's queue, not in the ring.
Integer TQelBaseDispatcher::DeviceInputCount() { return FOpen ? Integer(RefreshStatus().cbInQue) : 0; }

// Flushes the device's input queue and then empties the ring. Inside a notice, it sets the
// read-ahead to the whole count instead, so Notify consumes everything at its end.
Integer TQelBaseDispatcher::DiscardInput() {
    TLock in(FInputLock);
    const Integer code = FOpen ? FlushQueue(1) : ecOK;
    if (FInAvailNotice) {
        // The notice consumes everything, and the handler sees nothing more.
        FReadAheadMax = FReadAheadCount = InputCountLocked();
    } else {
        FInTail = FInHead;
        FInFull = false;
    }
    return code;
}

// ---- Output -------------------------------------------------------------------------------------

Integer TQelBaseDispatcher::OutputCountLocked() const {
    // A ring of size 0, or one already released, counts as empty.
    if (FOutSize <= 0 || FOutBuffer.empty()) return 0;
    if (FOutFull) return FOutSize;
    return (FOutHead - FOutTail + FOutSize) % FOutSize;
}

// A block is queued whole or not at all. Its length 0 succeeds even on a closed port.
Integer TQelBaseDispatcher::SendBlock(const void* block, Integer length, Int64 notBeforeMicros) {
    if (length == 0) return ecOK;
    if (length < 0 || block == nullptr) return ecBadArgument;
    // The output thread, woken for the bytes, takes the output lock first: it is woken once the
    // lock is let go.
    TDeferredWakes deferred;
    {
        TLock out(FOutputLock);
        if (!FOpen) return ecPutBlockFail;
        RefreshStatus();
        // Bytes for a device that is gone would only be dropped: the caller hears of it.
        if (const Integer lost = FDeviceLost.load(); lost != 0) return lost;
        // No partial block: if room is short, the call fails without queuing anything.
        const Integer room = FOutSize - OutputCountLocked();
        if (room < length) return ecOutputBufferTooSmall;
        // Set before the bytes are there: the output thread finds them with their moment.
        FOutNotBefore = std::max(FOutNotBefore, notBeforeMicros);
        if (QueueOutput(static_cast<const char*>(block), length) == 0) {
            RefreshStatus();
            return ecPutBlockFail;
        }
        // FOutputGiven stays unsignalled while bytes wait beyond the piece in flight; DrainOutput
        // signals it when it hands a piece over.
        if (OutputCountLocked() > FOutInFlight) ResetEvent(FOutputGiven);
        FOutputSent = true;
    }
    // Trace and log entries are made after the output lock is let go, under the general lock.
    const bool tracing = GetTraceState() == rsOn;
    if (tracing || GetLogState() == rsOn) {
        TLock general(FGeneralLock);
        AddLogEntry(lkDispatch, lsWriteCom, DWORD(length), block, length);
        if (tracing) {
            const auto* bytes = static_cast<const BYTE*>(block);
            for (Integer i = 0; i < length; ++i)
                AddTraceEntry('T', bytes[i]);
        }
    }
    return ecOK;
}

Integer TQelBaseDispatcher::OutputCount() {
    TLock out(FOutputLock);
    // The device layer's transmit count is the true one: what the ring holds and the device's
    // own queue.
    if (FOpen) return Integer(RefreshStatus().cbOutQue);
    return OutputCountLocked();
}

Integer TQelBaseDispatcher::OutputInFlight() {
    TLock out(FOutputLock);
    return FOutInFlight;
}

// Returns -1 while any byte is still in the ring, and also before the first hand-over.
Int64 TQelBaseDispatcher::OutputHandedAt() {
    TLock out(FOutputLock);
    return OutputCountLocked() > 0 ? -1 : FOutHandedAt;
}

// Returns 0 when the device cannot report the time.
Int64 TQelBaseDispatcher::OutputUnwatched() {
    Int64 unwatched = 0;
    return GetCommWriteTimes(FComHandle, nullptr, nullptr, nullptr, &unwatched) ? unwatched : 0;
}

// GivenAt is filled only when nothing waits beyond the piece in flight; otherwise it keeps the
// THandOver default.
TQelBaseDispatcher::THandOver TQelBaseDispatcher::OutputHandOver() {
    TLock out(FOutputLock);
    THandOver handOver;
    handOver.Given = FOutGiven;
    handOver.Waiting = OutputCountLocked() > FOutInFlight;
    if (!handOver.Waiting) handOver.GivenAt = FOutGivenAt;
    return handOver;
}

// Returns nullptr when nothing waits to be handed over, so a caller has a signal to wait on only
// when a hand-over is still to come.
std::shared_ptr<TKernelObject> TQelBaseDispatcher::OutputGivenSignal() {
    TLock out(FOutputLock);
    if (!FOpen || OutputCountLocked() <= FOutInFlight) return nullptr;
    return FindKernelObject(FOutputGiven);
}

// Reads the status once while no loss is latched, so a loss that happened since the last look is
// caught here.
Integer TQelBaseDispatcher::DeviceLostCode() {
    if (FOpen && FDeviceLost == 0) RefreshStatus();
    return FDeviceLost;
}

Integer TQelBaseDispatcher::OutputRoom() {
    TLock out(FOutputLock);
    return FOutSize - OutputCountLocked();
}

Integer TQelBaseDispatcher::DiscardOutput() { return FOpen ? FlushQueue(0) : ecOK; }

// ---- Status -------------------------------------------------------------------------------------

COMSTAT TQelBaseDispatcher::RefreshStatus() {
    TLock out(FOutputLock);
    COMSTAT status;
    const Integer errors = GetLineErrors(status);
    FComStatus = status;
    FLineErrors |= errors & 0x1F;
    if (errors & CE_IOE) DeviceLost(-Integer(ERROR_GEN_FAILURE));
    return status;
}

// Only the first code is kept, through the compare-exchange, and a code that is not negative
// becomes -ERROR_GEN_FAILURE. FDeviceLossOwed makes the dispatch thread send one line-error
// notice.
void TQelBaseDispatcher::DeviceLost(Integer code) {
    Integer none = 0;
    if (!FDeviceLost.compare_exchange_strong(none, code < 0 ? code : -Integer(ERROR_GEN_FAILURE))) return;
    // A line whose other side is gone reads as a break.
    FLineErrors |= leBreak;
    FDeviceLossOwed = true;
}

// The high nibble holds the present MS_*_ON states, and the low nibble holds latched changes. For
// example, old 0x10 and now 0x30 give (0x20 >> 4) & 0x0B = 0x02, so FModemLines becomes 0x32. A
// ring change is latched only when the ring ends.
void TQelBaseDispatcher::RefreshModemLines() {
    DWORD status = 0;
    if (FComHandle == INVALID_HANDLE_VALUE || !GetCommModemStatus(FComHandle, &status)) return;
    const Integer now = Integer(status & 0xF0);
    Integer old = FModemLines.load();
    Integer changes = old & 0x0F;
    changes |= ((old ^ now) >> 4) & 0x0B;                           // CTS, DSR, DCD changed
    if ((old & MS_RING_ON) && !(now & MS_RING_ON)) changes |= 0x04; // the ring signal ended
    FModemLines = now | changes;
}

// Reports one error, by the priority of the checks, as 1, 2, 3, 4 or 9. The low four bits of the
// latch are cleared together, not only the one reported.
Integer TQelBaseDispatcher::TakeLineError() {
    const Integer errors = FLineErrors.load();
    Integer result = 0;
    if (errors & leQueueOverflow)
        result = 1;
    else if (errors & leOverrun)
        result = 2;
    else if (errors & leParity)
        result = 3;
    else if (errors & leFraming)
        result = 4;
    else if (errors & leBreak)
        result = 9;
    if (result != 0) FLineErrors &= ~0x0F;
    return result;
}

// Clears only the break bit and says whether it was set, in one atomic step.
bool TQelBaseDispatcher::TakeBreak() {
    const Integer errors = FLineErrors.fetch_and(~leBreak);
    return (errors & leBreak) != 0;
}

// Returns the lines named in mask and clears only the change bits among them; the state bits are
// never cleared here.
Integer TQelBaseDispatcher::ReadModemStatus(Integer mask) {
    const Integer lines = FModemLines.fetch_and(~(mask & 0x0F));
    return lines & mask;
}

// ---- Handlers -----------------------------------------------------------------------------------

void TQelBaseDispatcher::AddWindowHandler(HWND window) {
    TLock general(FGeneralLock);
    FWindowHandlers.push_back({window, false});
    FListenersPresent = true;
    AddLogEntry(lkWindowAdded, lsWindow, DWORD(std::uintptr_t(window)));
}

// During a notice an entry is only marked Deleted, so Notify's loop by index stays valid. Notify
// sweeps the marked entries when it ends.
void TQelBaseDispatcher::RemoveWindowHandler(HWND window) {
    TLock general(FGeneralLock);
    AddLogEntry(lkWindowRemoved, lsWindow, DWORD(std::uintptr_t(window)));
    for (auto it = FWindowHandlers.begin(); it != FWindowHandlers.end(); ++it) {
        if (it->Window != window || it->Deleted) continue;
        if (FDispatching) {
            it->Deleted = true;
            FHandlerDeletePending = true;
        } else {
            FWindowHandlers.erase(it);
        }
        break;
    }
}

// After adding, the listener flag is worked out again from the lists.
void TQelBaseDispatcher::AddProcHandler(TQelNotifyProc proc) {
    TLock general(FGeneralLock);
    FProcHandlers.push_back({proc, false});
    UpdateHandlerFlags(fuKeepPort);
}

// Same rule as RemoveWindowHandler: only marked while dispatching, and erased at once otherwise.
void TQelBaseDispatcher::RemoveProcHandler(TQelNotifyProc proc) {
    TLock general(FGeneralLock);
    for (auto it = FProcHandlers.begin(); it != FProcHandlers.end(); ++it) {
        if (it->Proc != proc || it->Deleted) continue;
        if (FDispatching) {
            it->Deleted = true;
            FHandlerDeletePending = true;
        } else {
            FProcHandlers.erase(it);
        }
        break;
    }
    UpdateHandlerFlags(fuKeepPort);
}

void TQelBaseDispatcher::AddEventHandler(const TQelNotifyEvent& handler, bool sync) {
    TLock general(FGeneralLock);
    FEventHandlers.push_back({handler, false, sync});
    UpdateHandlerFlags(fuKeepPort);
}

// Handlers are matched with their own ==. Only the first live match is removed.
void TQelBaseDispatcher::RemoveEventHandler(const TQelNotifyEvent& handler) {
    TLock general(FGeneralLock);
    for (auto it = FEventHandlers.begin(); it != FEventHandlers.end(); ++it) {
        if (!(it->Handler == handler) || it->Deleted) continue;
        if (FDispatching) {
            it->Deleted = true;
            FHandlerDeletePending = true;
        } else {
            FEventHandlers.erase(it);
        }
        break;
    }
    UpdateHandlerFlags(fuKeepPort);
}

// A single window handler does not count as a listener; it counts only with FOwnerListening.
// fuEnablePort and fuDisablePort set or clear that owner flag.
void TQelBaseDispatcher::UpdateHandlerFlags(Integer kind) {
    TLock general(FGeneralLock);
    auto live = [](const auto& list) {
        return Integer(std::count_if(list.begin(), list.end(), [](const auto& h) { return !h.Deleted; }));
    };
    const bool others = live(FWindowHandlers) > 1 || live(FProcHandlers) > 0 || live(FEventHandlers) > 0;
    switch (kind) {
    case fuKeepPort:
        FListenersPresent = others || FOwnerListening;
        break;
    case fuEnablePort:
        FOwnerListening = true;
        FListenersPresent = true;
        break;
    case fuDisablePort:
        FOwnerListening = false;
        FListenersPresent = others;
        break;
    default:
        break;
    }
}

// Only live entries count. Windows count when there are more than one entry (deleted ones
// included) or when the owner listens.
bool TQelBaseDispatcher::HasHandlers() const {
    if (!FListenersPresent) return false;
    auto anyLive = [](const auto& list) {
        return std::any_of(list.begin(), list.end(), [](const auto& h) { return !h.Deleted; });
    };
    const bool windows = (FWindowHandlers.size() > 1 || FOwnerListening) && anyLive(FWindowHandlers);
    return windows || anyLive(FProcHandlers) || anyLive(FEventHandlers);
}

// The caller holds FGeneralLock. Notify calls it only once the dispatch is over.
void TQelBaseDispatcher::RemoveDeletedHandlers() {
    auto sweep = [](auto& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& h) { return h.Deleted; }),
                   list.end());
    };
    sweep(FWindowHandlers);
    sweep(FProcHandlers);
    sweep(FEventHandlers);
}

// Only the availability threshold is saved and restored.
void TQelBaseDispatcher::SnapshotTriggers(TQelTriggerSnapshot& saved) {
    TLock general(FGeneralLock);
    saved.AvailThreshold = FAvailThreshold;
}

void TQelBaseDispatcher::RestoreTriggers(const TQelTriggerSnapshot& saved) {
    TLock general(FGeneralLock);
    FAvailThreshold = saved.AvailThreshold;
}

// ---- Dispatching --------------------------------------------------------------------------------

void TQelBaseDispatcher::ReadIntoRing() {
    TLock in(FInputLock);
    if (FInFull || FInBuffer.empty()) return;
    Integer waiting = Integer(RefreshStatus().cbInQue);
    // Up to the end of the ring (or to the unread bytes), then on from its start; a device may
    // give its bytes in several reads.
    while (waiting > 0 && !FInFull) {
        const Integer room = FInHead < FInTail ? FInTail - FInHead : DispatchBufferSize - FInHead;
        const Integer got = ReadChunk(std::min(room, waiting));
        if (got <= 0) return;
        waiting -= got;
    }
}

// ReadDevice may set the two stamps. If they are still -1 after the read, the bytes are stamped
// now. A failed read goes to ReadErrorHook and counts as 0 bytes.
Integer TQelBaseDispatcher::ReadChunk(Integer room) {
    if (room <= 0) return 0;
    FReadArrival = FReadEarliest = -1;
    Integer count = ReadDevice(&FInBuffer[std::size_t(FInHead)], room);
    if (count < 0) {
        ReadErrorHook(-1);
        count = 0;
    }
    // Never more than the room, so the head cannot pass the tail.
    count = std::min(count, room);
    if (count > 0) AddLogEntry(lkDispatch, lsReadCom, DWORD(count), &FInBuffer[std::size_t(FInHead)], count);
    FInHead = (FInHead + count) % DispatchBufferSize;
    if (count > 0) {
        FInFull = FInHead == FInTail;
        FArrivedSinceNotice += count;
        FInTotal += count;
        const Int64 at = FReadArrival >= 0 ? FReadArrival : ClockMonotonicMicros();
        FInArrivals.push_back({FInTotal, at, FReadEarliest >= 0 ? std::min(FReadEarliest, at) : at});
        // The pieces whose bytes have all been consumed are of no more use.
        const Int64 firstUnread = FInTotal - InputCountLocked();
        // Pieces are pruned in order from the front, so the list only ever holds pieces with
        // unread bytes.
        while (!FInArrivals.empty() && FInArrivals.front().End <= firstUnread)
            FInArrivals.pop_front();
    }
    return count;
}

// Returns true only when the handlers consumed exactly what was announced. For example, with
// threshold 4 and 10 bytes, 10 are announced; if they are all read, the next call finds
// FArrivedSinceNotice at 0 and returns false, so the dispatch loop ends.
bool TQelBaseDispatcher::ScanData() {
    {
        TLock in(FInputLock);
        FScanPos = FInHead;
        if (FAvailThreshold <= 0 || FArrivedSinceNotice == 0) return false;
        if (InputCountLocked() < FAvailThreshold) return false;
    }
    {
        // Input that nobody can hear of yet is announced once a handler is there.
        TLock general(FGeneralLock);
        if (!HasHandlers()) return false;
    }
    Integer count;
    {
        // Counted and marked as told in one step: what another caller takes in from the device
        // after this (a transfer looking for an answer's bytes) is new to the next notice.
        TLock in(FInputLock);
        count = InputCountLocked();
        FArrivedSinceNotice = 0;
        if (count < FAvailThreshold) return false;
    }
    InputCounted(count);
    // The count given to handlers is capped at 0xFFFF.
    return Notify(qmTriggerAvail, WPARAM(std::min<Integer>(count, 0xFFFF)), 0);
}

// With no listeners, an availability notice puts its count back as untold and returns false; any
// other notice is dropped and returns true.
bool TQelBaseDispatcher::Notify(UINT message, WPARAM wParam, Word data) {
    if (!FListenersPresent) {
        // The listeners went after the input was counted: it is still untold, and the next
        // listener hears of it.
        if (message == qmTriggerAvail) {
            TLock in(FInputLock);
            FArrivedSinceNotice = std::max<Integer>(FArrivedSinceNotice, Integer(wParam));
            return false;
        }
        return true;
    }
    switch (message) {
    case qmTriggerAvail:
        AddLogEntry(lkTrigger, lsAvail, DWORD(wParam));
        break;
    case qmTriggerTimer:
        AddLogEntry(lkTrigger, lsTimer, DWORD(wParam));
        break;
    case qmTriggerData:
        AddLogEntry(lkTrigger, lsData, DWORD(wParam));
        break;
    case qmTriggerStatus:
        AddLogEntry(lkTrigger, lsStatus, DWORD(wParam));
        break;
    default:
        break;
    }
    {
        TLock general(FGeneralLock);
        // While FDispatching is set, removals only mark entries, and a close from a handler is
        // only requested.
        FDispatching = true;
    }
    // Only availability and data notices read ahead. Other notices let handlers consume directly.
    const bool readAhead = message == qmTriggerAvail || message == qmTriggerData;
    {
        TLock in(FInputLock);
        FReadAheadMax = 0;
        FReadAheadCount = 0;
        FInAvailNotice = readAhead;
    }
    // The low 16 bits carry data, and the high 16 bits the dispatcher id for FindDispatcher.
    const LPARAM lParam = LPARAM(DWORD(data) | (DWORD(FDispatcherId) << 16));
    bool stopped = false;
    auto beforeHandler = [this] {
        TLock in(FInputLock);
        FReadAheadCount = 0;
    };
    // Returns false as soon as a stop or close is requested, and that ends every handler loop that
    // follows.
    auto afterHandler = [this, &stopped] {
        if (FCloseRequested || FStopRequested) {
            stopped = true;
            return false;
        }
        TLock in(FInputLock);
        FReadAheadMax = std::max(FReadAheadMax, FReadAheadCount);
        return true;
    };

    // Each entry is copied under the lock and called without it, so a handler may add or remove
    // handlers. The order is event handlers, then procedures, then windows.
    for (std::size_t i = 0; !stopped; ++i) {
        TEventHandler handler;
        {
            TLock general(FGeneralLock);
            if (i >= FEventHandlers.size()) break;
            handler = FEventHandlers[i];
        }
        if (handler.Deleted) continue;
        beforeHandler();
        try {
            // A Sync handler runs on the user-interface thread, and this thread waits for it.
            if (handler.Sync)
                TThread::Synchronize(nullptr, [&] { handler.Handler(message, wParam, lParam); });
            else
                handler.Handler(message, wParam, lParam);
        } catch (...) {
            // A failing handler does not stop the dispatch.
        }
        if (!afterHandler()) break;
    }
    for (std::size_t i = 0; !stopped; ++i) {
        TProcHandler handler;
        {
            TLock general(FGeneralLock);
            if (i >= FProcHandlers.size()) break;
            handler = FProcHandlers[i];
        }
        if (handler.Deleted) continue;
        beforeHandler();
        try {
            handler.Proc(message, wParam, lParam);
        } catch (...) {
        }
        if (!afterHandler()) break;
    }
    bool toWindows;
    {
        TLock general(FGeneralLock);
        // Worked out once per notice, with the same rule as HasHandlers.
        toWindows = FWindowHandlers.size() > 1 || FOwnerListening;
    }
    for (std::size_t i = 0; !stopped && toWindows; ++i) {
        TWindowHandler handler;
        {
            TLock general(FGeneralLock);
            if (i >= FWindowHandlers.size()) break;
            handler = FWindowHandlers[i];
        }
        if (handler.Deleted) continue;
        beforeHandler();
        DWORD_PTR result = 0;
        // A handler that does not answer in time still gets the notice later; the dispatch
        // goes on meanwhile, and what the handler reads after that is consumed as it reads.
        SendMessageTimeoutA(handler.Window, message, wParam, lParam, SMTO_BLOCK, HandlerTimeoutMs, &result);
        if (!afterHandler()) break;
    }

    bool complete = true;
    {
        TLock in(FInputLock);
        if (readAhead && !stopped) {
            // Consumes the most that any handler read, but never more than the ring holds. For
            // example, with wParam 10, handlers reading 4 and 7 leave 3 bytes, and the notice
            // counts as incomplete.
            const Integer consumed = std::min(std::max(FReadAheadMax, FReadAheadCount), InputCountLocked());
            FInTail = (FInTail + consumed) % DispatchBufferSize;
            if (consumed > 0) FInFull = false;
            // Only an availability notice can be incomplete; a data notice takes what was read.
            if (message == qmTriggerAvail && WPARAM(consumed) != wParam) complete = false;
        }
        // Read-ahead ends here, so TakeInputByte consumes directly again.
        FInAvailNotice = false;
        FReadAheadCount = 0;
        FReadAheadMax = 0;
    }
    {
        TLock general(FGeneralLock);
        FDispatching = false;
        // Entries marked during the notice are erased, and the listener flag is worked out from
        // what remains.
        if (FHandlerDeletePending) {
            RemoveDeletedHandlers();
            FHandlerDeletePending = false;
            UpdateHandlerFlags(fuKeepPort);
        }
    }
    return complete && !stopped;
}

// ---- Thread bodies ------------------------------------------------------------------------------

void TQelBaseDispatcher::ThreadStarted() { InterlockedIncrement(&FRunningThreads); }

// FThreadsRunning is cleared only when the last of the threads ends.
void TQelBaseDispatcher::ThreadEnded() {
    if (InterlockedDecrement(&FRunningThreads) == 0) FThreadsRunning = false;
}

// Handles one device event at a time: it records the event, wakes the dispatch thread and blocks
// until that pass is done. FAck is set once the thread is ready and again when it leaves.
void TQelBaseDispatcher::ComThreadBody(TQelDispatcherThread*) {
    HANDLE waitEvent = CreateEventA(nullptr, TRUE, FALSE);
    SetCommMask(FComHandle, LineEventMask);
    COMMTIMEOUTS timeouts;
    timeouts.ReadIntervalTimeout = MAXDWORD; // reads take what is there and return at once
    SetCommTimeouts(FComHandle, &timeouts);
    SetEvent(FAck);
    OVERLAPPED overlapped;
    overlapped.hEvent = waitEvent;
    // Ends on a stop request, or when a wait fails in any way other than pending.
    while (!FStopRequested && waitEvent != nullptr) {
        DWORD mask = 0;
        if (!WaitDeviceEvent(mask, overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING) break;
            DWORD unused = 0;
            if (!GetOverlappedResult(FComHandle, &overlapped, &unused, TRUE)) break;
        }
        // A ring is latched even when a stop follows.
        if (mask & EV_RING) FRingLatch = true;
        if (FStopRequested) break;
        // Events pile up with OR until the dispatch thread takes them all.
        FLastEventMask |= mask;
        SetEvent(FComEvent);
        // DispThreadBody sets FDispatchDone after every pass, including passes woken by its own
        // time-out.
        WaitForSingleObject(FDispatchDone, INFINITE);
    }
    if (waitEvent != nullptr) CloseHandle(waitEvent);
    SetEvent(FAck);
}

// A pass runs on each device event and on each time-out. The first wait has a time-out, so input
// already waiting is looked at soon.
void TQelBaseDispatcher::DispThreadBody(TQelDispatcherThread*) {
    SetEvent(FAck);
    DWORD wait = DispatchPollMs;
    while (!FStopRequested && !FCloseRequested) {
        WaitForSingleObject(FComEvent, wait);
        WaitWhileHeld();
        if (FStopRequested) break;
        // Takes and clears the events in one step, so an event that arrives during the pass is
        // kept for the next one.
        const DWORD events = FLastEventMask.exchange(0);
        if (events & ModemEvents) RefreshModemLines();
        if (events & ErrorEvents) RefreshStatus();
        ReadIntoRing();
        // While a notice is under way, the bytes are still read in, but no new notice starts.
        if (!FDispatching) {
            while (!FCloseRequested && !FStopRequested && ScanData()) {
            }
            // The loss of the device reaches the line-error handlers once, after the last input.
            if (!FCloseRequested && !FStopRequested && FDeviceLossOwed.exchange(false))
                Notify(qmTriggerStatus, LineErrorStatus, 0);
        }
        SetEvent(FDispatchDone);
        // Every byte the device takes in and every line event wakes the thread. Left to look at
        // again: input nobody has heard of (no handler yet, fewer bytes than the threshold), a
        // full ring with more in the device, a lost device not yet reported. Without any, an idle
        // port takes no processor time.
        bool owed = FDeviceLossOwed;
        {
            TLock in(FInputLock);
            owed = owed || FInFull || FArrivedSinceNotice > 0;
        }
        // Wakes by itself only while something is still owed; otherwise it waits for a device
        // event or for SetEvent from HoldDispatch.
        wait = owed ? DispatchPollMs : INFINITE;
    }
}

// Parks the dispatch thread while a hold is requested. FHeldAfter records the release count it
// parked at, and the wait ends on the next release or on a stop.
void TQelBaseDispatcher::WaitWhileHeld() {
    std::unique_lock<std::mutex> lock(FHoldLock);
    if (!FHoldRequested) return;
    // Stopped as if it got no processor time.
    const Int64 release = FReleases;
    FDispatchHeld = true;
    FHeldAfter = release;
    FHoldChanged.notify_all();
    FHoldChanged.wait(lock, [this, release] { return FReleases != release || FStopRequested; });
    FDispatchHeld = false;
}

// Releasing increments FReleases and wakes the parked thread. Holding blocks the caller until the
// thread has parked.
void TQelBaseDispatcher::HoldDispatch(bool held) {
    std::unique_lock<std::mutex> lock(FHoldLock);
    FHoldRequested = held;
    if (!held) {
        ++FReleases;
        FHoldChanged.notify_all();
        return;
    }
    if (!FDispThread) return;
    // The thread stops once it wakes: it is woken now.
    if (FComEvent != nullptr) SetEvent(FComEvent);
    // FHeldAfter == FReleases means the thread parked after the latest release, not in an earlier
    // hold. A stop also ends the wait.
    FHoldChanged.wait(lock, [this] { return (FDispatchHeld && FHeldAfter == FReleases) || FStopRequested; });
}

// FOutputReady starts a drain. FOutputFlush is answered with FAck, and any other wait result ends
// the thread.
void TQelBaseDispatcher::OutThreadBody(TQelDispatcherThread*) {
    SetEvent(FAck);
    const HANDLE events[2] = {FOutputReady, FOutputFlush};
    while (!FStopRequested && !FCloseRequested) {
        const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0) {
            if (FStopRequested) break;
            DrainOutput();
        } else if (which == WAIT_OBJECT_0 + 1) {
            SetEvent(FAck);
        } else {
            break;
        }
    }
}

// Returns true only when a flush ended the wait.
bool TQelBaseDispatcher::AwaitOutputMoment(Int64 notBefore) {
    // The thread sleeps until the moment, a flush waking it. It has prompt turns where the port
    // asks for them (ThreadBoost), so it runs as the moment comes however busy the machine is.
    if (const std::shared_ptr<TKernelObject> flush = FindKernelObject(FOutputFlush))
        return WaitForKernelObjectsUntil({flush}, false, notBefore) == WAIT_OBJECT_0;
    SleepUntilMicros(notBefore);
    return false;
}

void TQelBaseDispatcher::DrainOutput() {
    // Takes `count` bytes out of the ring once their write is over. Bytes the device took are
    // stamped as handed over; those of a write that failed are dropped unstamped, and a failure
    // other than a flush's is latched as the device's loss before they leave the count: whoever
    // sees the output drained then sees the failure too.
    auto advance = [this](Integer count, Integer generation, DWORD failure = ERROR_SUCCESS) {
        // FDeviceLost is set before the tail moves, under the same lock.
        TLock out(FOutputLock);
        if (failure != ERROR_SUCCESS && failure != ERROR_OPERATION_ABORTED) DeviceLost(-Integer(failure));
        // A flush emptied the ring meanwhile: what was written belonged to the discarded bytes.
        if (generation != FOutGeneration || FOutSize <= 0) return;
        FOutInFlight = 0;
        count = std::min(count, OutputCountLocked());
        FOutTail = (FOutTail + count) % FOutSize;
        if (count > 0) {
            FOutFull = false;
            if (failure == ERROR_SUCCESS) {
                // The device's look once it had the write; where it cannot tell, now.
                Int64 looked = -1, writes = -1;
                const bool told = GetCommWriteTimes(FComHandle, nullptr, &looked, &writes) &&
                                  FOutDeviceWritesBefore >= 0 && writes > FOutDeviceWritesBefore;
                FOutHandedAt = told ? looked : ClockMonotonicMicros();
            }
        }
        // An empty ring starts again at index 0, so the next block is less likely to wrap.
        if (FOutTail == FOutHead && !FOutFull) FOutTail = FOutHead = 0;
    };
    for (;;) {
        Integer count;
        Integer generation;
        BOOL done;
        DWORD error = ERROR_SUCCESS;
        DWORD written = 0;
        Int64 notBefore;
        {
            TLock out(FOutputLock);
            count = OutputCountLocked();
            if (count == 0) return;
            notBefore = FOutNotBefore;
        }
        if (notBefore > ClockMonotonicMicros()) {
            // On a flush, FAck is set and the drain stops without writing.
            if (AwaitOutputMoment(notBefore)) {
                SetEvent(FAck);
                return;
            }
            // A flush may have emptied the ring meanwhile: looked at again.
            continue;
        }
        {
            TLock out(FOutputLock);
            count = OutputCountLocked();
            if (count == 0) return;
            // For example, with size 8, tail 6 and 4 bytes at 6, 7, 0 and 1, rotating by 6 moves
            // them to 0 through 3, giving tail 0 and head 4. A full ring gets head count % size =
            // 0, which equals the tail and so stays full.
            if (FOutTail + count > FOutSize) {
                // Wrapped: bring the bytes into one piece from index 0.
                std::rotate(FOutBuffer.begin(), FOutBuffer.begin() + FOutTail, FOutBuffer.end());
                FOutTail = 0;
                FOutHead = count % FOutSize;
            }
            generation = FOutGeneration;
            // With the piece in flight counted, OutputHandOver reports bytes as waiting only
            // beyond it.
            FOutInFlight = count;
            // Stamped before the device has a byte of it, in the same hold as the hand-over: a
            // thread that sees the write given sees when, however late this thread gets back.
            ++FOutGiven;
            FOutGivenAt = ClockMonotonicMicros();
            // The device's write count before this piece lets advance tell whether the device
            // stamped this write.
            if (!GetCommWriteTimes(FComHandle, nullptr, nullptr, &FOutDeviceWritesBefore))
                FOutDeviceWritesBefore = -1;
            SetEvent(FOutputGiven);
            // The device copies the bytes at once, so the ring may change as soon as this returns.
            done = WriteFile(FComHandle, &FOutBuffer[std::size_t(FOutTail)], DWORD(count), &written,
                             &FWriteOverlapped);
            if (!done) {
                error = GetLastError();
                if (error == ERROR_SUCCESS) error = ERROR_GEN_FAILURE;
                // Latched in the same hold as the hand-over: nobody sees the piece leave the
                // count before the failure.
                if (error != ERROR_IO_PENDING && error != ERROR_OPERATION_ABORTED)
                    DeviceLost(-Integer(error));
            }
        }
        // The hook gets its own copy of the piece.
        if (OutputHandedHook) OutputHandedHook(std::string(&FOutBuffer[std::size_t(FOutTail)], std::size_t(count)));
        if (done) {
            // written may be less than count; the remaining bytes stay in the ring for the next
            // turn of the loop.
            advance(Integer(written), generation);
            continue;
        }
        if (error != ERROR_IO_PENDING) {
            // A failed write drops its piece, which never reached the device.
            advance(count, generation, error);
            continue;
        }
        const HANDLE events[2] = {FWriteDone, FOutputFlush};
        // A flush ends the wait for the write: FAck is set and the drain returns without advancing
        // the ring.
        const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0) {
            SetEvent(FAck);
            return;
        }
        // A completed write advances by what was written; a failed one drops the whole piece and
        // latches the failure.
        if (GetOverlappedResult(FComHandle, &FWriteOverlapped, &written, FALSE)) {
            advance(Integer(written), generation);
        } else {
            const DWORD failure = GetLastError();
            advance(count, generation, failure == ERROR_SUCCESS ? ERROR_GEN_FAILURE : failure);
        }
        // FWriteDone is manual-reset, so it is reset here before the next write uses it.
        ResetEvent(FWriteDone);
        if (FStopRequested) return;
    }
}
