// Serial ports over termios. Each open port is a kernel object with one I/O thread: the thread
// moves received bytes from the descriptor into the port's receive queue (so that it knows
// when new bytes arrived), writes the bytes of pending writes, completes reads by their
// time-outs and, while an answer may come, watches the modem lines and error counters when the
// event mask asks for them. Every use of the descriptor happens under the port's lock and the
// descriptor is closed only after the thread has ended, so no late call can reach a descriptor
// number the process has meanwhile given to another file.
#include "platform/winapi/Comm.h"

// The kernel's own termios interface (termios2, free baud rates); the C library's termios.h
// declares a conflicting struct and must not be included here.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/runtime/Threads.h"

namespace {

// Guards the result fields of every overlapped record: written when an operation completes,
// read by GetOverlappedResult (which may run after the port's handle was closed).
std::mutex gOverlappedLock;

constexpr DWORD DefaultInQueue = 4096;
constexpr DWORD KnownEvents = 0x1FFF;
constexpr DWORD LineEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING | EV_BREAK | EV_ERR;
// How often the I/O thread looks at the modem lines and error counters while the mask asks for
// their events and an answer may come (the terminal interface only reports them on request).
// With nothing awaited it does not look: a change meanwhile is reported at the next look (the
// next exchange, or ClearCommError), and an idle port takes no processor time.
constexpr Int64 LinePollMicros = 20000;
// How often it asks whether the device has sent its last byte while EV_TXEMPTY is owed.
constexpr Int64 TxEmptyPollMicros = 5000;
// With the clock in manual mode a deadline can only be noticed by looking again.
constexpr Int64 ManualClockPollMicros = 10000;
// While an answer may be on its way (Listening) the I/O thread looks at its device on a beat of
// this length: bytes it finds may have come any time since its last look, so the span is kept
// short. Otherwise it waits without a time-out: an idle port takes no processor time.
constexpr Int64 InputLookMicros = 5000;
// How long after the device has sent the last bytes written to it an answer may still come: more
// than any device on the other side is given to answer (a radio: half a second).
constexpr Int64 AnswerWindowMicros = 1000000;

// The descriptors of the ports in exclusive mode, for giving the mode back on the way out of the
// process (ReleaseCommPortsExclusiveMode): plain atomic slots, which a signal handler may read. A
// slot holds the descriptor plus one, 0 when free. A port empties its slot before it closes its
// descriptor, so the way out does not reach a number the process may have given to another file.
constexpr std::size_t ExclusivePortSlots = 64;
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> gExclusivePorts[ExclusivePortSlots];

void ReleaseCommPortsAtExit() { ReleaseCommPortsExclusiveMode(); }

// The signals that end a process by default, but SIGKILL, which no process may catch.
// What was there before is kept: the handler gives the mode back and puts it back in place, and the
// signal comes again: a fault the instruction raised by the instruction's retry once the handler
// returns, every other one (sent by a program, or by the terminal: Ctrl+C, Ctrl+\, a hang-up,
// which the kernel sends with a code of its own) by raising it again.
bool EndsByDefault(int signal) {
    for (const int kept : {SIGKILL, SIGSTOP, SIGCHLD, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH})
        if (signal == kept) return false;
    return signal < 32 || (signal >= SIGRTMIN && signal <= SIGRTMAX);
}
struct sigaction gSignalsBefore[NSIG];

void ReleaseCommPortsOnSignal(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    ReleaseCommPortsExclusiveMode();
    sigaction(signal, &gSignalsBefore[signal], nullptr);
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
    if (!fault || info == nullptr || info->si_code <= 0) raise(signal);
    errno = saved;
}

bool CatchEndingSignals() {
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction before {};
        if (!EndsByDefault(signal) || sigaction(signal, nullptr, &before) != 0) continue;
        // A signal the process ignores ends nothing.
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
        gSignalsBefore[signal] = before;
        struct sigaction own {};
        own.sa_sigaction = &ReleaseCommPortsOnSignal;
        own.sa_flags = SA_SIGINFO | SA_RESTART | SA_ONSTACK;
        sigemptyset(&own.sa_mask);
        sigaction(signal, &own, nullptr);
    }
    return true;
}

void NoteExclusivePort(int fd) {
    // Whatever way the process ends, by exit or by a signal that ends it, the ports it still has
    // open give their mode back.
    [[maybe_unused]] static const bool atExit = std::atexit(&ReleaseCommPortsAtExit) == 0 && CatchEndingSignals();
    for (std::atomic<int>& slot : gExclusivePorts) {
        int free = 0;
        if (slot.compare_exchange_strong(free, fd + 1)) return;
    }
    // More ports than slots: this one gives its mode back when it closes, not on the way out.
}

void ForgetExclusivePort(int fd) {
    for (std::atomic<int>& slot : gExclusivePorts) {
        int held = fd + 1;
        if (slot.compare_exchange_strong(held, 0)) return;
    }
}

using TEventPtr = std::shared_ptr<TEventObject>;

struct TRequest {
    OVERLAPPED* Ov = nullptr;
    TEventPtr Event;
};

struct TReadRequest : TRequest {
    char* Buffer = nullptr;
    DWORD Size = 0;
    bool Immediate = false;   // return at once with what is there
    bool ReturnOnAny = false; // return as soon as anything is there
    Int64 Deadline = -1;      // total time-out, or none
    Int64 Interval = 0;       // time-out between bytes, or none
};

struct TWriteRequest : TRequest {
    std::vector<char> Data;
    std::size_t Sent = 0;
    Int64 Deadline = -1;
    // When its first byte was given to the device, after a look that took in what the device had
    // received before (-1 until then).
    Int64 BeganAt = -1;
};

struct TWaitRequest : TRequest {
    DWORD* Mask = nullptr;
};

struct TRate {
    unsigned Code;
    DWORD Rate;
};

const TRate StandardRates[] = {
    {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},         {B150, 150},
    {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},       {B1800, 1800},
    {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
    {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
    {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
};

DWORD ErrorFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
    case ELOOP:
    case ENOTTY:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EROFS:
    case EWOULDBLOCK:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// The device does not have the function at all (a pseudo-terminal has no modem lines).
bool Unsupported(int error) { return error == ENOTTY || error == EINVAL; }

Int64 Now() { return ClockMonotonicMicros(); }

// The device calls ports opened from now on make; empty members make the real calls.
std::mutex gDeviceCallsLock;
TCommDeviceCalls gDeviceCalls;

// The calls of one port: the fake ones it opened with, or the real ones.
class TDeviceCalls {
public:
    TDeviceCalls() {
        std::lock_guard<std::mutex> guard(gDeviceCallsLock);
        FCalls = gDeviceCalls;
    }
    int Ioctl(int fd, unsigned long request, void* argument) const {
        return FCalls.Ioctl ? FCalls.Ioctl(fd, request, argument) : ioctl(fd, request, argument);
    }
    int Ioctl(int fd, unsigned long request, long value) const {
        return Ioctl(fd, request, reinterpret_cast<void*>(value));
    }
    ssize_t Read(int fd, void* buffer, std::size_t size) const {
        return FCalls.Read ? ssize_t(FCalls.Read(fd, buffer, size)) : read(fd, buffer, size);
    }
    ssize_t Write(int fd, const void* buffer, std::size_t size) const {
        return FCalls.Write ? ssize_t(FCalls.Write(fd, buffer, size)) : write(fd, buffer, size);
    }
    int Poll(pollfd* fds, unsigned count, int timeoutMs) const {
        return FCalls.Poll ? FCalls.Poll(fds, count, timeoutMs) : poll(fds, nfds_t(count), timeoutMs);
    }

private:
    TCommDeviceCalls FCalls;
};

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

class TCommPort : public TKernelObject {
public:
    TCommPort(int fd, int wakeFd, bool overlapped, const termios2& settings, const TDeviceCalls& calls);
    ~TCommPort() override;

    bool IsSignaled() const override { return FSignaled; }
    void HandleClosed() override { Shutdown(); }

    void Start() {
        FThread = std::thread([this] { Run(); });
    }
    bool Overlapped() const { return FOverlapped; }

    BOOL Read(char* buffer, DWORD size, DWORD* bytesRead, OVERLAPPED* ov, TEventPtr event);
    BOOL Write(const char* buffer, DWORD size, DWORD* bytesWritten, OVERLAPPED* ov, TEventPtr event);
    BOOL WaitEvent(DWORD* mask, OVERLAPPED* ov, TEventPtr event);
    BOOL Setup(DWORD inQueue);
    BOOL GetState(DCB* dcb);
    BOOL SetState(const DCB& dcb);
    BOOL GetTimeouts(COMMTIMEOUTS* timeouts);
    BOOL SetTimeouts(const COMMTIMEOUTS& timeouts);
    BOOL GetMask(DWORD* mask);
    BOOL SetMask(DWORD mask);
    BOOL ClearError(DWORD* errors, COMSTAT* stat);
    BOOL Purge(DWORD flags);
    BOOL Escape(DWORD function);
    BOOL ModemStatus(DWORD* status);
    BOOL ReadArrival(Int64* arrivalMicros, Int64* earliestMicros);
    BOOL ReadPiece(DWORD* bytes);
    BOOL WriteTimes(Int64* beganMicros, Int64* lookedMicros, Int64* count, Int64* unwatchedMicros);
    BOOL Hold(bool held);

private:
    // The port's lock, held by a thread that works the port. What the thread wakes meanwhile (a
    // request's event, the I/O thread) is woken once it has let go of the lock, which those need
    // next: given the processor of the thread that woke them, they would otherwise wait for its
    // next turn.
    class TPortHold {
    public:
        explicit TPortHold(TCommPort& port) : FPort(port), FGuard(port.FLock) {}
        ~TPortHold() {
            FGuard.unlock();
            FPort.SendOwedWake();
        }
        TPortHold(const TPortHold&) = delete;
        TPortHold& operator=(const TPortHold&) = delete;
        std::unique_lock<std::mutex>& Lock() { return FGuard; }

    private:
        TCommPort& FPort;
        TDeferredWakes FDefer;
        std::unique_lock<std::mutex> FGuard;
    };

    void Shutdown();
    void Run();
    // Asks the I/O thread to look at the port again; the wake goes once the port's lock is let
    // go (SendOwedWake).
    void Wake();
    void SendOwedWake();
    void SetSignaled(bool value);
    void Begin(TRequest& request);
    void Finish(TRequest& request, DWORD error, DWORD bytes);
    void RaiseEvents(DWORD events);
    // Takes in what the device has received; true when it took bytes.
    bool PullInput(Int64 now);
    // While an answer may come: a read waits, a write waits, or the device sent the last bytes
    // written less than a second ago.
    bool Listening(Int64 now) const;
    Int64 Unwatched(Int64 now) const;
    // The device went away: reads and writes stop, an error event is raised once, and the
    // errors report CE_IOE from now on.
    void HangUp();
    // A write was handed to the device whole: its answer may come until the line has carried
    // its bytes and the answer window has passed.
    void Written(const TWriteRequest& request);
    DWORD PushOutput(TWriteRequest& request);
    void ServiceReads(Int64 now);
    void ServiceWrites(Int64 now);
    bool TryCompleteRead(TReadRequest& request, Int64 now);
    void PollLineStatus();
    void TakeLineBaseline();
    void CheckTxEmpty();
    BOOL SetLine(int bit, bool on);
    bool WantsLinePolling() const { return (FMask & LineEvents) != 0 && (FHasModemLines || FHasCounters); }

    const bool FOverlapped;
    const TDeviceCalls FCalls;
    std::mutex FLock;
    int FFd;
    int FWakeFd;
    // A wake of the I/O thread asked for under the lock and not sent yet; the descriptor's close
    // and the sending of a wake exclude each other.
    std::atomic<bool> FWakeOwed{false};
    std::mutex FWakeLock;
    std::thread FThread;
    bool FClosed = false;
    bool FStopping = false;
    bool FHangup = false;
    bool FSignaled = false; // changed only through ChangeState

    DCB FDcb;
    COMMTIMEOUTS FTimeouts;
    DWORD FInCapacity = DefaultInQueue;
    std::deque<char> FInput;
    Int64 FLastArrival = 0;
    // A piece taken from the device: the count of bytes taken just past it, when it was taken
    // (it came no later), and the earliest moment it may have come (the look before, that found
    // the device without it).
    struct TArrival {
        Int64 End;
        Int64 At;
        Int64 Earliest;
    };
    // Bytes taken from the device and bytes read from the receive queue since the port opened;
    // the pieces not read yet; when the last byte of the last read that took any came (-1 before
    // the first).
    Int64 FInputTotal = 0;
    Int64 FReadTotal = 0;
    std::deque<TArrival> FArrivals;
    Int64 FLastReadArrival = -1;
    Int64 FLastReadEarliest = -1;
    // When the device was last found with nothing more to give (-1 before): bytes found later
    // came after that.
    Int64 FLastLook = -1;
    // Until when an answer to the bytes last written may come (-1 before the first write).
    Int64 FAnswerWindowEnd = -1;
    // The writes handed to the device whole since the port opened, and of the last one: when its
    // first byte was given to the device, and when the look that followed its last byte began.
    Int64 FWritesDone = 0;
    Int64 FLastWriteBegan = -1;
    Int64 FLastWriteLooked = -1;
    // When the I/O thread last looked at the device; how long since the last write it did not
    // look on its beat while an answer may come (Unwatched: up to now).
    Int64 FLastBeat = -1;
    Int64 FUnwatched = 0;
    // Tests: the I/O thread is asked to stop before its next wait; it has stopped (after the
    // release of that number); releases so far.
    bool FHoldRequested = false;
    bool FThreadHeld = false;
    Int64 FHeldAfter = -1;
    Int64 FReleases = 0;
    std::condition_variable FHoldChanged;
    std::deque<std::unique_ptr<TReadRequest>> FReads;
    std::deque<std::unique_ptr<TWriteRequest>> FWrites;
    std::unique_ptr<TWaitRequest> FWait;
    DWORD FMask = 0;
    DWORD FEvents = 0;
    DWORD FErrors = 0;
    bool FTxEmptyOwed = false;

    bool FHasModemLines = true;
    bool FHasCounters = true;
    int FLastLines = 0;
    serial_icounter_struct FLastCounters{};
    Int64 FNextLinePoll = 0;
    int FShadowLines = 0; // DTR and RTS as last set
    bool FBreak = false;
};

DCB DcbFromSettings(const termios2& t) {
    DCB dcb;
    const unsigned code = t.c_cflag & CBAUD;
    dcb.BaudRate = t.c_ospeed;
    for (const TRate& rate : StandardRates)
        if (rate.Code == code) dcb.BaudRate = rate.Rate;
    switch (t.c_cflag & CSIZE) {
    case CS5:
        dcb.ByteSize = 5;
        break;
    case CS6:
        dcb.ByteSize = 6;
        break;
    case CS7:
        dcb.ByteSize = 7;
        break;
    default:
        dcb.ByteSize = 8;
        break;
    }
    if (!(t.c_cflag & PARENB))
        dcb.Parity = NOPARITY;
    else if (t.c_cflag & CMSPAR)
        dcb.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        dcb.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    if (t.c_cflag & CSTOPB) dcb.StopBits = dcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    if (t.c_cflag & CRTSCTS) {
        dcb.fOutxCtsFlow = 1;
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    }
    dcb.fOutX = (t.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
    dcb.fParity = (t.c_iflag & INPCK) ? 1 : 0;
    dcb.XonChar = char(t.c_cc[VSTART]);
    dcb.XoffChar = char(t.c_cc[VSTOP]);
    return dcb;
}

// Raw bytes both ways, the receiver on, modem control lines not needed for reading.
void MakeRaw(termios2& t) {
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY | IUCLC | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void ApplyDcb(termios2& t, const DCB& dcb) {
    MakeRaw(t);
    t.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    unsigned code = BOTHER;
    for (const TRate& rate : StandardRates)
        if (rate.Rate == dcb.BaudRate) code = rate.Code;
    t.c_cflag |= code;
    t.c_ispeed = dcb.BaudRate;
    t.c_ospeed = dcb.BaudRate;
    static const unsigned sizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= sizes[dcb.ByteSize - 5];
    switch (dcb.Parity) {
    case ODDPARITY:
        t.c_cflag |= PARENB | PARODD;
        break;
    case EVENPARITY:
        t.c_cflag |= PARENB;
        break;
    case MARKPARITY:
        t.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case SPACEPARITY:
        t.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | INPCK | IGNPAR);
    if (dcb.fOutX) t.c_iflag |= IXON;
    if (dcb.fInX) t.c_iflag |= IXOFF;
    if (dcb.fParity) t.c_iflag |= INPCK;
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
}

TCommPort::TCommPort(int fd, int wakeFd, bool overlapped, const termios2& settings, const TDeviceCalls& calls)
    : FOverlapped(overlapped), FCalls(calls), FFd(fd), FWakeFd(wakeFd), FDcb(DcbFromSettings(settings)) {
    FShadowLines = TIOCM_DTR | TIOCM_RTS;
    int lines = 0;
    if (FCalls.Ioctl(FFd, TIOCMGET, &lines) == 0)
        FShadowLines = lines & (TIOCM_DTR | TIOCM_RTS);
    else
        FHasModemLines = false;
    serial_icounter_struct counters{};
    if (FCalls.Ioctl(FFd, TIOCGICOUNT, &counters) != 0) FHasCounters = false;
    TakeLineBaseline();
    NoteExclusivePort(FFd);
}

TCommPort::~TCommPort() { Shutdown(); }

void TCommPort::Shutdown() {
    {
        TPortHold hold(*this);
        if (FClosed) return;
        FClosed = true;
        FStopping = true;
        FHoldChanged.notify_all();
        for (auto& read : FReads)
            Finish(*read, ERROR_OPERATION_ABORTED, 0);
        FReads.clear();
        for (auto& write : FWrites)
            Finish(*write, ERROR_OPERATION_ABORTED, DWORD(write->Sent));
        FWrites.clear();
        if (FWait) {
            Finish(*FWait, ERROR_OPERATION_ABORTED, 0);
            FWait.reset();
        }
        Wake();
    }
    if (FThread.joinable()) FThread.join();
    TPortHold hold(*this);
    ForgetExclusivePort(FFd);
    FCalls.Ioctl(FFd, TIOCNXCL, nullptr);
    close(FFd);
    FFd = -1;
    std::lock_guard<std::mutex> wakes(FWakeLock);
    close(FWakeFd);
    FWakeFd = -1;
}

void TCommPort::Wake() { FWakeOwed = true; }

void TCommPort::SendOwedWake() {
    if (!FWakeOwed.exchange(false)) return;
    std::lock_guard<std::mutex> guard(FWakeLock);
    if (FWakeFd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(FWakeFd, &one, sizeof one);
}

void TCommPort::SetSignaled(bool value) {
    ChangeState([this, value] { FSignaled = value; });
}

void TCommPort::Begin(TRequest& request) {
    {
        std::lock_guard<std::mutex> guard(gOverlappedLock);
        request.Ov->Internal = STATUS_PENDING;
        request.Ov->InternalHigh = 0;
    }
    if (request.Event) request.Event->Reset();
    SetSignaled(false);
}

void TCommPort::Finish(TRequest& request, DWORD error, DWORD bytes) {
    {
        std::lock_guard<std::mutex> guard(gOverlappedLock);
        request.Ov->Internal = error;
        request.Ov->InternalHigh = bytes;
    }
    if (request.Event) request.Event->Set();
    SetSignaled(true);
}

void TCommPort::RaiseEvents(DWORD events) {
    FEvents |= events & FMask;
    if (FWait && FEvents != 0) {
        *FWait->Mask = FEvents;
        FEvents = 0;
        Finish(*FWait, ERROR_SUCCESS, 0);
        FWait.reset();
    }
}

// ---- The I/O thread ---------------------------------------------------------------------------

void TCommPort::Run() {
    // This thread stands in for the system's driver, which takes the bytes as they come: each
    // byte's arrival is stamped when it runs, so it runs as soon as it wakes.
    SetPromptTurns(0, true);
    // What this thread wakes (a request's completion, a receive event) is woken each time it lets
    // go of the port's lock.
    TDeferredWakes defer;
    auto letGo = [this](std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        WakeDeferred();
        SendOwedWake();
    };
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStopping) {
        Int64 now = Now();
        FUnwatched = Unwatched(now);
        FLastBeat = now;
        PullInput(now);
        ServiceWrites(now);
        ServiceReads(now);
        // The lines are looked at only while an answer may come.
        const bool listening = Listening(now);
        const bool lineLooks = listening && WantsLinePolling();
        if (lineLooks && now >= FNextLinePoll) {
            PollLineStatus();
            FNextLinePoll = now + LinePollMicros;
        }
        if (!(FMask & EV_TXEMPTY)) FTxEmptyOwed = false;
        if (FTxEmptyOwed && FWrites.empty()) CheckTxEmpty();

        Int64 deadline = -1;
        auto consider = [&deadline](Int64 when) {
            if (when >= 0 && (deadline < 0 || when < deadline)) deadline = when;
        };
        if (!FReads.empty()) {
            const TReadRequest& read = *FReads.front();
            consider(read.Deadline);
            if (read.Interval > 0 && !FInput.empty()) consider(FLastArrival + read.Interval);
        }
        if (!FWrites.empty()) consider(FWrites.front()->Deadline);
        // On a beat of its own: a look timed from the bytes just taken would come a fixed time
        // after an answer, which is when a program sends its next command.
        if (listening) consider((now / InputLookMicros + 1) * InputLookMicros);
        if (lineLooks) consider(FNextLinePoll);
        if (FTxEmptyOwed) consider(now + TxEmptyPollMicros);
        if (deadline >= 0 && ClockGetMode() == TClockMode::Manual)
            deadline = std::min(deadline, now + ManualClockPollMicros);

        pollfd fds[2] = {{FWakeFd, POLLIN, 0}, {FFd, 0, 0}};
        if (!FHangup) {
            if (FInput.size() < FInCapacity) fds[1].events |= POLLIN;
            if (!FWrites.empty()) fds[1].events |= POLLOUT;
        }
        if (fds[1].events == 0) fds[1].fd = -1;
        int timeout = -1;
        if (deadline >= 0) timeout = int(std::clamp<Int64>((deadline - now + 999) / 1000, 0, 1000000));
        if (FHoldRequested) {
            letGo(lock);
            lock.lock();
            if (!FHoldRequested || FStopping) continue;
            // Stopped as if it got no processor time.
            const Int64 release = FReleases;
            FThreadHeld = true;
            FHeldAfter = release;
            FHoldChanged.notify_all();
            FHoldChanged.wait(lock, [this, release] { return FReleases != release || FStopping; });
            FThreadHeld = false;
            continue;
        }

        letGo(lock);
        const int ready = FCalls.Poll(fds, 2, timeout);
        lock.lock();
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            uint64_t count;
            [[maybe_unused]] ssize_t got = read(FWakeFd, &count, sizeof count);
        }
    }
}

Int64 TCommPort::Unwatched(Int64 now) const {
    // A look later than a beat after the one before means the thread was not run meanwhile, and
    // most likely nothing else either (the machine was busy, or stopped). Counted only while an
    // answer may come. On a manual clock time passes only when a test makes it pass.
    if (FLastBeat < 0 || ClockGetMode() != TClockMode::Real) return FUnwatched;
    return FUnwatched + std::max<Int64>(0, std::min(now, FAnswerWindowEnd) - FLastBeat - InputLookMicros);
}

bool TCommPort::Listening(Int64 now) const {
    return !FHangup && FInput.size() < FInCapacity &&
           (!FReads.empty() || !FWrites.empty() || now < FAnswerWindowEnd);
}

bool TCommPort::PullInput(Int64 now) {
    // Bytes found now came after the last look that found the device without them, and may have
    // come at any moment since: whoever looks (the I/O thread woken by them, or a ClearCommError)
    // may get to run late, and nothing tells by how much.
    const Int64 earliest = FLastLook >= 0 ? std::min(FLastLook, now) : now;
    bool took = false;
    char chunk[4096];
    while (!FHangup && FInput.size() < FInCapacity) {
        const std::size_t room = std::min<std::size_t>(FInCapacity - FInput.size(), sizeof chunk);
        // A look that finds the device without more bytes tells only that none had come when it
        // began: the thread may be held up between the look and any reading of the clock after
        // it, and bytes that come meanwhile must not count as come after that reading.
        const Int64 lookAt = Now();
        const ssize_t got = FCalls.Read(FFd, chunk, room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            FLastLook = lookAt;
            return took;
        }
        if (got <= 0) {
            // End of file or an error: the device went away (a pseudo-terminal whose other side
            // closed, a USB adapter pulled out).
            HangUp();
            return took;
        }
        const std::size_t before = FInput.size();
        for (ssize_t i = 0; i < got; ++i)
            if (!(FDcb.fNull && chunk[i] == 0)) FInput.push_back(chunk[i]);
        // A read that gives fewer bytes than asked for does not tell that the device had no more:
        // the system hands a terminal's bytes to its reader through a worker of its own, which
        // on a busy machine runs late, and a read gives what the reader holds without waiting
        // for what the system still holds. A read that finds nothing waits for that first, so
        // only such a look tells when the device had no more: the device is read until then.
        if (FInput.size() == before) continue;
        took = true;
        FLastArrival = now;
        // Stamped once the bytes are in hand: they cannot have come later than this.
        FInputTotal += Int64(FInput.size() - before);
        const Int64 at = Now();
        FArrivals.push_back({FInputTotal, at, std::min(earliest, at)});
        DWORD events = EV_RXCHAR;
        if (std::find(FInput.begin() + std::ptrdiff_t(before), FInput.end(), FDcb.EvtChar) != FInput.end())
            events |= EV_RXFLAG;
        if (before < FInCapacity * 8 / 10 && FInput.size() >= FInCapacity * 8 / 10) events |= EV_RX80FULL;
        RaiseEvents(events);
    }
    return took;
}

void TCommPort::Written(const TWriteRequest& request) {
    // Start, data, parity and stop bits of each byte at the line's rate.
    const Int64 bits =
        1 + FDcb.ByteSize + (FDcb.Parity != NOPARITY ? 1 : 0) + (FDcb.StopBits != ONESTOPBIT ? 2 : 1);
    const Int64 lineMicros =
        FDcb.BaudRate > 0 ? Int64(request.Data.size()) * bits * 1000000 / FDcb.BaudRate : 0;
    // A look at the device once it has the last byte: bytes found by a later look came after
    // the write (their earliest moment is this look or later). What this look finds came while
    // the bytes were being given, on either side of them.
    const Int64 looked = Now();
    PullInput(looked);
    FAnswerWindowEnd = Now() + lineMicros + AnswerWindowMicros;
    FLastWriteBegan = request.BeganAt >= 0 ? request.BeganAt : looked;
    FLastWriteLooked = looked;
    FLastBeat = looked;
    FUnwatched = 0;
    ++FWritesDone;
}

void TCommPort::HangUp() {
    if (FHangup) return;
    FHangup = true;
    RaiseEvents(EV_ERR);
}

// 0, or the error that ends the write.
DWORD TCommPort::PushOutput(TWriteRequest& request) {
    if (request.BeganAt < 0 && request.Sent < request.Data.size()) {
        // What the device received before the write is taken in first: it is stamped before the
        // write began.
        PullInput(Now());
        request.BeganAt = Now();
    }
    while (request.Sent < request.Data.size()) {
        const ssize_t put =
            FCalls.Write(FFd, request.Data.data() + request.Sent, request.Data.size() - request.Sent);
        if (put > 0) {
            request.Sent += std::size_t(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ERROR_SUCCESS;
        HangUp();
        return ERROR_GEN_FAILURE;
    }
    return ERROR_SUCCESS;
}

void TCommPort::ServiceWrites(Int64 now) {
    while (!FWrites.empty()) {
        TWriteRequest& write = *FWrites.front();
        const DWORD error = FHangup ? ERROR_GEN_FAILURE : PushOutput(write);
        const bool done = write.Sent == write.Data.size();
        if (error == ERROR_SUCCESS && !done && (write.Deadline < 0 || now < write.Deadline)) return;
        if (done) Written(write);
        Finish(write, error, DWORD(write.Sent));
        FWrites.pop_front();
        if (FWrites.empty()) FTxEmptyOwed = true;
    }
}

bool TCommPort::TryCompleteRead(TReadRequest& request, Int64 now) {
    const std::size_t available = FInput.size();
    bool complete = available >= request.Size || request.Immediate ||
                    (request.ReturnOnAny && available > 0) ||
                    (request.Deadline >= 0 && now >= request.Deadline) ||
                    (request.Interval > 0 && available > 0 && now >= FLastArrival + request.Interval);
    if (!complete) return false;
    const std::size_t count = std::min<std::size_t>(available, request.Size);
    const bool wasFull = available >= FInCapacity;
    std::copy_n(FInput.begin(), count, request.Buffer);
    FInput.erase(FInput.begin(), FInput.begin() + std::ptrdiff_t(count));
    if (count > 0) {
        FReadTotal += Int64(count);
        const auto last = std::find_if(FArrivals.begin(), FArrivals.end(),
                                       [this](const TArrival& piece) { return piece.End >= FReadTotal; });
        if (last != FArrivals.end()) {
            // The read's last byte came no later than its piece was taken in, and its first byte
            // (of the first piece not read before, the earliest) no earlier than its piece's look.
            FLastReadArrival = last->At;
            FLastReadEarliest = FArrivals.front().Earliest;
        }
        while (!FArrivals.empty() && FArrivals.front().End <= FReadTotal)
            FArrivals.pop_front();
    }
    Finish(request, ERROR_SUCCESS, DWORD(count));
    if (wasFull && count > 0) Wake();
    return true;
}

void TCommPort::ServiceReads(Int64 now) {
    while (!FReads.empty() && TryCompleteRead(*FReads.front(), now))
        FReads.pop_front();
}

void TCommPort::TakeLineBaseline() {
    if (FHasModemLines) FCalls.Ioctl(FFd, TIOCMGET, &FLastLines);
    if (FHasCounters) FCalls.Ioctl(FFd, TIOCGICOUNT, &FLastCounters);
}

void TCommPort::PollLineStatus() {
    DWORD events = 0;
    int lines = 0;
    if (FHasModemLines && FCalls.Ioctl(FFd, TIOCMGET, &lines) == 0) {
        const int changed = lines ^ FLastLines;
        if (changed & TIOCM_CTS) events |= EV_CTS;
        if (changed & TIOCM_DSR) events |= EV_DSR;
        if (changed & TIOCM_CD) events |= EV_RLSD;
        if ((changed & lines) & TIOCM_RI) events |= EV_RING;
        FLastLines = lines;
    }
    serial_icounter_struct counters{};
    if (FHasCounters && FCalls.Ioctl(FFd, TIOCGICOUNT, &counters) == 0) {
        DWORD errors = 0;
        if (counters.frame != FLastCounters.frame) errors |= CE_FRAME;
        if (counters.overrun != FLastCounters.overrun) errors |= CE_OVERRUN;
        if (counters.parity != FLastCounters.parity) errors |= CE_RXPARITY;
        if (counters.buf_overrun != FLastCounters.buf_overrun) errors |= CE_RXOVER;
        if (counters.brk != FLastCounters.brk) {
            errors |= CE_BREAK;
            events |= EV_BREAK;
        }
        if (errors & (CE_FRAME | CE_OVERRUN | CE_RXPARITY)) events |= EV_ERR;
        FErrors |= errors;
        FLastCounters = counters;
    }
    if (events != 0) RaiseEvents(events);
}

void TCommPort::CheckTxEmpty() {
    int queued = 0;
    if (FCalls.Ioctl(FFd, TIOCOUTQ, &queued) != 0 || queued <= 0) {
        FTxEmptyOwed = false;
        RaiseEvents(EV_TXEMPTY);
    }
}

// ---- Operations -------------------------------------------------------------------------------

BOOL TCommPort::Read(char* buffer, DWORD size, DWORD* bytesRead, OVERLAPPED* ov, TEventPtr event) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    auto request = std::make_unique<TReadRequest>();
    request->Ov = ov;
    request->Event = std::move(event);
    request->Buffer = buffer;
    request->Size = size;
    const COMMTIMEOUTS& t = FTimeouts;
    const Int64 now = Now();
    if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
        t.ReadTotalTimeoutConstant == 0) {
        request->Immediate = true;
    } else if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
               t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD) {
        request->ReturnOnAny = true;
        request->Deadline = now + Int64(t.ReadTotalTimeoutConstant) * 1000;
    } else {
        const Int64 total = Int64(t.ReadTotalTimeoutMultiplier) * size + t.ReadTotalTimeoutConstant;
        if (total > 0) request->Deadline = now + total * 1000;
        if (t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD)
            request->Interval = Int64(t.ReadIntervalTimeout) * 1000;
    }
    Begin(*request);
    if (bytesRead != nullptr) *bytesRead = 0;
    if (FReads.empty() && TryCompleteRead(*request, now)) {
        if (bytesRead != nullptr) *bytesRead = DWORD(request->Ov->InternalHigh);
        return TRUE;
    }
    FReads.push_back(std::move(request));
    Wake();
    return Fail(ERROR_IO_PENDING);
}

BOOL TCommPort::Write(const char* buffer, DWORD size, DWORD* bytesWritten, OVERLAPPED* ov, TEventPtr event) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    auto request = std::make_unique<TWriteRequest>();
    request->Ov = ov;
    request->Event = std::move(event);
    request->Data.assign(buffer, buffer + size);
    const Int64 total =
        Int64(FTimeouts.WriteTotalTimeoutMultiplier) * size + FTimeouts.WriteTotalTimeoutConstant;
    if (total > 0) request->Deadline = Now() + total * 1000;
    Begin(*request);
    if (bytesWritten != nullptr) *bytesWritten = 0;
    if (FWrites.empty()) {
        const DWORD error = FHangup ? ERROR_GEN_FAILURE : PushOutput(*request);
        if (error != ERROR_SUCCESS || request->Sent == request->Data.size()) {
            if (error == ERROR_SUCCESS) Written(*request);
            Finish(*request, error, DWORD(request->Sent));
            if (error != ERROR_SUCCESS) return Fail(error);
            if (bytesWritten != nullptr) *bytesWritten = size;
            FTxEmptyOwed = true;
            Wake();
            return TRUE;
        }
    }
    FWrites.push_back(std::move(request));
    Wake();
    return Fail(ERROR_IO_PENDING);
}

BOOL TCommPort::WaitEvent(DWORD* mask, OVERLAPPED* ov, TEventPtr event) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    if (FMask == 0 || FWait || mask == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    auto request = std::make_unique<TWaitRequest>();
    request->Ov = ov;
    request->Event = std::move(event);
    request->Mask = mask;
    Begin(*request);
    if (WantsLinePolling()) PollLineStatus();
    if (FEvents != 0) {
        *mask = FEvents;
        FEvents = 0;
        Finish(*request, ERROR_SUCCESS, 0);
        return TRUE;
    }
    FWait = std::move(request);
    Wake();
    return Fail(ERROR_IO_PENDING);
}

BOOL TCommPort::Setup(DWORD inQueue) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    if (inQueue > 0) FInCapacity = inQueue;
    Wake();
    return TRUE;
}

BOOL TCommPort::GetState(DCB* dcb) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    *dcb = FDcb;
    return TRUE;
}

BOOL TCommPort::SetState(const DCB& dcb) {
    if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
        dcb.StopBits > TWOSTOPBITS || (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5) ||
        (dcb.StopBits == TWOSTOPBITS && dcb.ByteSize == 5) || dcb.fDtrControl > DTR_CONTROL_HANDSHAKE)
        return Fail(ERROR_INVALID_PARAMETER);
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    termios2 settings{};
    if (FCalls.Ioctl(FFd, TCGETS2, &settings) != 0) return Fail(ErrorFromErrno(errno));
    ApplyDcb(settings, dcb);
    if (FCalls.Ioctl(FFd, TCSETS2, &settings) != 0) return Fail(ErrorFromErrno(errno));
    FDcb = dcb;
    // The lines follow their control modes; under handshake the driver moves RTS itself.
    BOOL ok = SetLine(TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
    if (ok && dcb.fRtsControl != RTS_CONTROL_HANDSHAKE)
        ok = SetLine(TIOCM_RTS, dcb.fRtsControl == RTS_CONTROL_ENABLE);
    Wake();
    return ok;
}

BOOL TCommPort::SetLine(int bit, bool on) {
    FShadowLines = on ? (FShadowLines | bit) : (FShadowLines & ~bit);
    if (!FHasModemLines) return TRUE;
    if (FCalls.Ioctl(FFd, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return TRUE;
    if (Unsupported(errno)) {
        FHasModemLines = false;
        return TRUE;
    }
    return Fail(ErrorFromErrno(errno));
}

BOOL TCommPort::GetTimeouts(COMMTIMEOUTS* timeouts) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    *timeouts = FTimeouts;
    return TRUE;
}

BOOL TCommPort::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    FTimeouts = timeouts;
    return TRUE;
}

BOOL TCommPort::GetMask(DWORD* mask) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    *mask = FMask;
    return TRUE;
}

BOOL TCommPort::SetMask(DWORD mask) {
    if (mask & ~KnownEvents) return Fail(ERROR_INVALID_PARAMETER);
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    FMask = mask;
    FEvents = 0;
    if (FWait) {
        *FWait->Mask = 0;
        Finish(*FWait, ERROR_SUCCESS, 0);
        FWait.reset();
    }
    // Line changes from before the new mask are not reported.
    TakeLineBaseline();
    FNextLinePoll = Now() + LinePollMicros;
    Wake();
    return TRUE;
}

BOOL TCommPort::ClearError(DWORD* errors, COMSTAT* stat) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    PollLineStatus();
    // What the device has received counts too: a look takes it in, as the I/O thread would.
    const Int64 now = Now();
    if (PullInput(now)) ServiceReads(now);
    if (errors != nullptr) *errors = FErrors | (FHangup ? CE_IOE : 0);
    FErrors = 0;
    if (stat != nullptr) {
        *stat = COMSTAT();
        stat->cbInQue = DWORD(FInput.size());
        std::size_t pending = 0;
        for (const auto& write : FWrites)
            pending += write->Data.size() - write->Sent;
        int queued = 0;
        if (FCalls.Ioctl(FFd, TIOCOUTQ, &queued) == 0 && queued > 0) pending += std::size_t(queued);
        stat->cbOutQue = DWORD(pending);
    }
    return TRUE;
}

BOOL TCommPort::Purge(DWORD flags) {
    if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return Fail(ERROR_INVALID_PARAMETER);
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    if (flags & PURGE_TXABORT) {
        for (auto& write : FWrites)
            Finish(*write, ERROR_OPERATION_ABORTED, DWORD(write->Sent));
        FWrites.clear();
    }
    if (flags & PURGE_RXABORT) {
        for (auto& read : FReads)
            Finish(*read, ERROR_OPERATION_ABORTED, 0);
        FReads.clear();
    }
    if (flags & PURGE_TXCLEAR) {
        // Only what the device still holds unsent is discarded. A pseudo-terminal holds nothing:
        // what was written to it is with its other side already, and a flush would take it back
        // from there before that side has read it.
        int queued = 0;
        if (FCalls.Ioctl(FFd, TIOCOUTQ, &queued) == 0 && queued > 0)
            FCalls.Ioctl(FFd, TCFLSH, long(TCOFLUSH));
    }
    if (flags & PURGE_RXCLEAR) {
        FInput.clear();
        FReadTotal = FInputTotal;
        FArrivals.clear();
        FCalls.Ioctl(FFd, TCFLSH, long(TCIFLUSH));
    }
    Wake();
    return TRUE;
}

BOOL TCommPort::Escape(DWORD function) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    switch (function) {
    case SETRTS:
    case CLRRTS:
        if (FDcb.fRtsControl == RTS_CONTROL_HANDSHAKE) return Fail(ERROR_INVALID_PARAMETER);
        return SetLine(TIOCM_RTS, function == SETRTS);
    case SETDTR:
    case CLRDTR:
        if (FDcb.fDtrControl == DTR_CONTROL_HANDSHAKE) return Fail(ERROR_INVALID_PARAMETER);
        return SetLine(TIOCM_DTR, function == SETDTR);
    case SETBREAK:
    case CLRBREAK:
        FBreak = function == SETBREAK;
        if (FCalls.Ioctl(FFd, FBreak ? TIOCSBRK : TIOCCBRK, nullptr) != 0 && !Unsupported(errno))
            return Fail(ErrorFromErrno(errno));
        return TRUE;
    default:
        return Fail(ERROR_INVALID_PARAMETER);
    }
}

BOOL TCommPort::ModemStatus(DWORD* status) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    DWORD result = 0;
    int lines = 0;
    if (FHasModemLines && FCalls.Ioctl(FFd, TIOCMGET, &lines) == 0) {
        if (lines & TIOCM_CTS) result |= MS_CTS_ON;
        if (lines & TIOCM_DSR) result |= MS_DSR_ON;
        if (lines & TIOCM_RI) result |= MS_RING_ON;
        if (lines & TIOCM_CD) result |= MS_RLSD_ON;
    }
    *status = result;
    return TRUE;
}

BOOL TCommPort::ReadArrival(Int64* arrivalMicros, Int64* earliestMicros) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    *arrivalMicros = FLastReadArrival;
    if (earliestMicros != nullptr) *earliestMicros = FLastReadEarliest;
    return TRUE;
}

BOOL TCommPort::ReadPiece(DWORD* bytes) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    *bytes = FArrivals.empty() ? 0 : DWORD(FArrivals.front().End - FReadTotal);
    return TRUE;
}

BOOL TCommPort::WriteTimes(Int64* beganMicros, Int64* lookedMicros, Int64* count, Int64* unwatchedMicros) {
    TPortHold hold(*this);
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    if (beganMicros != nullptr) *beganMicros = FLastWriteBegan;
    if (lookedMicros != nullptr) *lookedMicros = FLastWriteLooked;
    if (count != nullptr) *count = FWritesDone;
    if (unwatchedMicros != nullptr) *unwatchedMicros = Unwatched(Now());
    return TRUE;
}

BOOL TCommPort::Hold(bool held) {
    TPortHold hold(*this);
    std::unique_lock<std::mutex>& lock = hold.Lock();
    if (FClosed) return Fail(ERROR_INVALID_HANDLE);
    FHoldRequested = held;
    if (!held) {
        // Let go: the thread runs at least once before a new hold stops it again.
        ++FReleases;
        FHoldChanged.notify_all();
        return TRUE;
    }
    Wake();
    lock.unlock();
    SendOwedWake();
    lock.lock();
    FHoldChanged.wait(lock, [this] { return (FThreadHeld && FHeldAfter == FReleases) || FStopping; });
    return TRUE;
}

// ---- Handles ----------------------------------------------------------------------------------

std::shared_ptr<TCommPort> FindPort(HANDLE file) { return FindKernelObjectAs<TCommPort>(file); }

// The event of an overlapped record; false when the record names a handle that is no event.
bool EventOf(const OVERLAPPED* ov, TEventPtr& event) {
    event.reset();
    if (ov->hEvent == nullptr) return true;
    event = FindKernelObjectAs<TEventObject>(ov->hEvent);
    return event != nullptr;
}

// Starts an operation on the caller's record (overlapped handles) or on a record of its own and
// waits for it (other handles).
template <class Start> BOOL Run(TCommPort& port, OVERLAPPED* ov, DWORD* transferred, Start start) {
    if (port.Overlapped()) {
        if (ov == nullptr) return Fail(ERROR_INVALID_PARAMETER);
        TEventPtr event;
        if (!EventOf(ov, event)) return Fail(ERROR_INVALID_HANDLE);
        return start(ov, std::move(event));
    }
    OVERLAPPED own;
    auto event = std::make_shared<TEventObject>(true, false);
    if (!start(&own, event) && GetLastError() != ERROR_IO_PENDING) return FALSE;
    WaitForKernelObjects({event}, false, INFINITE);
    DWORD error;
    DWORD bytes;
    {
        std::lock_guard<std::mutex> guard(gOverlappedLock);
        error = DWORD(own.Internal);
        bytes = DWORD(own.InternalHigh);
    }
    if (transferred != nullptr) *transferred = bytes;
    if (error != ERROR_SUCCESS) return Fail(error);
    return TRUE;
}

} // namespace

void ReleaseCommPortsExclusiveMode() {
    for (std::atomic<int>& slot : gExclusivePorts) {
        const int held = slot.load();
        if (held > 0) ioctl(held - 1, TIOCNXCL, nullptr);
    }
}

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
    if (fileName == nullptr || creationDisposition != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const String device = CommPortDevicePath(fileName);
    if (device.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A serial device node without its hardware refuses with an I/O error.
        SetLastError(errno == EIO ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto fail = [fd](DWORD error) {
        close(fd);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    };
    const TDeviceCalls calls;
    termios2 settings{};
    if (calls.Ioctl(fd, TCGETS2, &settings) != 0) return fail(ERROR_FILE_NOT_FOUND); // not a terminal
    // One handle per port: the lock keeps out other opens of ours, the exclusive mode other
    // programs (the super-user is not held back by the latter).
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(ERROR_ACCESS_DENIED);
    MakeRaw(settings);
    if (calls.Ioctl(fd, TCSETS2, &settings) != 0) return fail(ErrorFromErrno(errno));
    calls.Ioctl(fd, TCGETS2, &settings);
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) return fail(ERROR_NOT_ENOUGH_MEMORY);
    calls.Ioctl(fd, TIOCEXCL, nullptr);
    std::shared_ptr<TCommPort> port;
    try {
        port = std::make_shared<TCommPort>(fd, wakeFd, (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0,
                                           settings, calls);
        port->Start();
    } catch (...) {
        // The port closes both descriptors when it was made; otherwise they are still ours.
        if (!port) {
            calls.Ioctl(fd, TIOCNXCL, nullptr);
            close(wakeFd);
            return fail(ERROR_NOT_ENOUGH_MEMORY);
        }
        port.reset();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    return RegisterKernelObject(port);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD numberOfBytesToRead, DWORD* numberOfBytesRead,
              LPOVERLAPPED overlapped) {
    auto port = FindPort(file);
    if (!port) return Fail(ERROR_INVALID_HANDLE);
    if (buffer == nullptr && numberOfBytesToRead > 0) return Fail(ERROR_INVALID_PARAMETER);
    return Run(*port, overlapped, numberOfBytesRead, [&](OVERLAPPED* ov, TEventPtr event) {
        return port->Read(static_cast<char*>(buffer), numberOfBytesToRead, numberOfBytesRead, ov,
                          std::move(event));
    });
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD numberOfBytesToWrite, DWORD* numberOfBytesWritten,
               LPOVERLAPPED overlapped) {
    auto port = FindPort(file);
    if (!port) return Fail(ERROR_INVALID_HANDLE);
    if (buffer == nullptr && numberOfBytesToWrite > 0) return Fail(ERROR_INVALID_PARAMETER);
    return Run(*port, overlapped, numberOfBytesWritten, [&](OVERLAPPED* ov, TEventPtr event) {
        return port->Write(static_cast<const char*>(buffer), numberOfBytesToWrite, numberOfBytesWritten, ov,
                           std::move(event));
    });
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, DWORD* numberOfBytesTransferred, BOOL wait) {
    if (overlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    for (;;) {
        ULONG_PTR status;
        ULONG_PTR bytes;
        {
            std::lock_guard<std::mutex> guard(gOverlappedLock);
            status = overlapped->Internal;
            bytes = overlapped->InternalHigh;
        }
        if (status != STATUS_PENDING) {
            if (numberOfBytesTransferred != nullptr) *numberOfBytesTransferred = DWORD(bytes);
            if (status != ERROR_SUCCESS) return Fail(DWORD(status));
            return TRUE;
        }
        if (!wait) return Fail(ERROR_IO_INCOMPLETE);
        auto target = FindKernelObject(overlapped->hEvent != nullptr ? overlapped->hEvent : file);
        if (!target) return Fail(ERROR_INVALID_HANDLE);
        WaitForKernelObjects({target}, false, INFINITE);
    }
}

BOOL SetupComm(HANDLE file, DWORD inQueue, DWORD outQueue) {
    auto port = FindPort(file);
    return port ? port->Setup(inQueue) : Fail(ERROR_INVALID_HANDLE);
}

BOOL GetCommState(HANDLE file, LPDCB dcb) {
    auto port = FindPort(file);
    if (!port) return Fail(ERROR_INVALID_HANDLE);
    return dcb ? port->GetState(dcb) : Fail(ERROR_INVALID_PARAMETER);
}

BOOL SetCommState(HANDLE file, LPDCB dcb) {
    auto port = FindPort(file);
    if (!port) return Fail(ERROR_INVALID_HANDLE);
    return dcb ? port->SetState(*dcb) : Fail(ERROR_INVALID_PARAMETER);
}

BOOL GetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts) {
    auto port = FindPort(file);
    if (!port) return Fail(ERROR_INVALID_HANDLE);
    return timeouts ? port->GetTimeouts(timeouts) : Fail(ERROR_INVALID_PARAMETER);
}

BOOL SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts) {
    auto port = FindPort(file);
    if (!port) return Fail(ERROR_INVALID_HANDLE);
    return timeouts ? port->SetTimeouts(*timeouts) : Fail(ERROR_INVALID_PARAMETER);
}

BOOL GetCommMask(HANDLE file, DWORD* eventMask) {
    auto port = FindPort(file);
    if (!port) return Fail(ERROR_INVALID_HANDLE);
    return eventMask ? port->GetMask(eventMask) : Fail(ERROR_INVALID_PARAMETER);
}

BOOL SetCommMask(HANDLE file, DWORD eventMask) {
    auto port = FindPort(file);
    return port ? port->SetMask(eventMask) : Fail(ERROR_INVALID_HANDLE);
}

BOOL WaitCommEvent(HANDLE file, DWORD* eventMask, LPOVERLAPPED overlapped) {
    auto port = FindPort(file);
    if (!port) return Fail(ERROR_INVALID_HANDLE);
    return Run(*port, overlapped, nullptr, [&](OVERLAPPED* ov, TEventPtr event) {
        return port->WaitEvent(eventMask, ov, std::move(event));
    });
}

BOOL GetCommReadArrival(HANDLE file, Int64* arrivalMicros, Int64* earliestMicros) {
    auto port = FindPort(file);
    if (!port) return Fail(ERROR_INVALID_HANDLE);
    return arrivalMicros ? port->ReadArrival(arrivalMicros, earliestMicros) : Fail(ERROR_INVALID_PARAMETER);
}

BOOL GetCommReadPiece(HANDLE file, DWORD* bytes) {
    auto port = FindPort(file);
    if (!port) return Fail(ERROR_INVALID_HANDLE);
    return bytes ? port->ReadPiece(bytes) : Fail(ERROR_INVALID_PARAMETER);
}

BOOL GetCommWriteTimes(HANDLE file, Int64* beganMicros, Int64* lookedMicros, Int64* count, Int64* unwatchedMicros) {
    auto port = FindPort(file);
    return port ? port->WriteTimes(beganMicros, lookedMicros, count, unwatchedMicros) : Fail(ERROR_INVALID_HANDLE);
}

void SetCommDeviceCalls(const TCommDeviceCalls& calls) {
    std::lock_guard<std::mutex> guard(gDeviceCallsLock);
    gDeviceCalls = calls;
}

BOOL HoldCommInput(HANDLE file, BOOL held) {
    auto port = FindPort(file);
    return port ? port->Hold(held != FALSE) : Fail(ERROR_INVALID_HANDLE);
}

BOOL ClearCommError(HANDLE file, DWORD* errors, LPCOMSTAT stat) {
    auto port = FindPort(file);
    return port ? port->ClearError(errors, stat) : Fail(ERROR_INVALID_HANDLE);
}

BOOL PurgeComm(HANDLE file, DWORD flags) {
    auto port = FindPort(file);
    return port ? port->Purge(flags) : Fail(ERROR_INVALID_HANDLE);
}

BOOL EscapeCommFunction(HANDLE file, DWORD function) {
    auto port = FindPort(file);
    return port ? port->Escape(function) : Fail(ERROR_INVALID_HANDLE);
}

BOOL GetCommModemStatus(HANDLE file, DWORD* modemStat) {
    auto port = FindPort(file);
    if (!port) return Fail(ERROR_INVALID_HANDLE);
    return modemStat ? port->ModemStatus(modemStat) : Fail(ERROR_INVALID_PARAMETER);
}
