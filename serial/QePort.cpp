/*
 * Implements a serial-port component that owns a device dispatcher, opens and closes it, passes
 * reads, writes and line settings to it, and turns the dispatcher's notices into events. Opening
 * creates the dispatcher, either from a factory or by device layer. It then opens the port,
 * applies every stored setting and creates a hidden window that receives trigger notices. Closing
 * dumps any trace or log and snapshots the triggers; it either completes at once or, when called
 * from inside a handler, posts a close-pending notice that completes it later. FState moves from
 * psClosed to psOpen to psShuttingDown and back to psClosed, written under FGuard exclusively,
 * while operations from threads other than the opener hold FGuard shared. Setters only store
 * values while the port is closed and also push them to the dispatcher while it is open.
 */
#include "serial/QePort.h"

#include <cmath>
#include <mutex>

#include "platform/classlib/Forms.h"
#include "platform/runtime/Resources.h"
#include "platform/runtime/TypInfo.h"
#include "serial/QeExcept.h"
#include "serial/QwWin32.h"

namespace {

// Class name of the hidden notice window: RegisterComWindowClass registers it once and
// SetupComWindow creates each port's window from it.
constexpr const char* ComWindowClass = "qwComWindow";
// Upper bounds for TraceSize and LogSize; SetTraceSize and SetLogSize clamp larger values to them,
// so a trace size of 5000000 becomes 4000000.
constexpr Cardinal MaxTraceSize = 4000000;
constexpr Cardinal MaxLogSize = 16000000;

// Guards gSelectHook. SetSelectComPortHook swaps the hook under it, and ValidatePortNumber copies
// it under it and then calls the copy with the lock released.
std::mutex gSelectHookLock;
TSelectComPortHook gSelectHook;

// Holds the dispatchers' registry lock for a scope. QelComWindowProc keeps it from the lookup of
// the dispatcher through the port's handling of the notice. Copying is deleted so that each Enter
// is paired with exactly one Leave.
class TRegistryLock {
public:
    TRegistryLock() { TQelBaseDispatcher::RegistryLock().Enter(); }
    ~TRegistryLock() { TQelBaseDispatcher::RegistryLock().Leave(); }
    TRegistryLock(const TRegistryLock&) = delete;
    TRegistryLock& operator=(const TRegistryLock&) = delete;
};

// A rounded share of value, used for the default flow thresholds: Percent(4096, 90) is
// nearbyint(3686.4) = 3686, and Percent(4096, 10) is nearbyint(409.6) = 410.
Word Percent(Word value, int percent) { return Word(std::nearbyint(double(value) * percent / 100.0)); }

// Maps a dispatcher recording state to a property value: on gives tlOn, paused gives tlPause,
// anything else gives tlOff. The setters store this result, so the property shows what the
// dispatcher actually did.
TTraceLogState StateValue(TQelRecordState state) {
    switch (state) {
    case rsOn:
        return tlOn;
    case rsPaused:
        return tlPause;
    default:
        return tlOff;
    }
}

// The operations a trace or a log offers the component: the same table serves both.
struct TRecorder {
    // State reads the current recording state; ApplyRecordState uses it to choose which of the
    // remaining slots, if any, to call.
    TQelRecordState (TQelBaseDispatcher::*State)() const;
    // Init is a plain function rather than a member pointer so that one slot can hold both starts:
    // the trace lambda passes the size as an Integer, the log lambda as a Cardinal.
    Integer (*Init)(TQelBaseDispatcher&, Cardinal);
    void (TQelBaseDispatcher::*Start)();
    void (TQelBaseDispatcher::*Stop)();
    void (TQelBaseDispatcher::*Clear)();
    void (TQelBaseDispatcher::*Abort)();
    Integer (TQelBaseDispatcher::*Dump)(const String&, bool, bool, bool);
};

const TRecorder TraceRecorder = {
    &TQelBaseDispatcher::GetTraceState,
    [](TQelBaseDispatcher& d, Cardinal size) { return d.InitTracing(Integer(size)); },
    &TQelBaseDispatcher::StartTracing,
    &TQelBaseDispatcher::StopTracing,
    &TQelBaseDispatcher::ClearTracing,
    &TQelBaseDispatcher::AbortTracing,
    &TQelBaseDispatcher::DumpTrace,
};

const TRecorder LogRecorder = {
    &TQelBaseDispatcher::GetLogState,
    [](TQelBaseDispatcher& d, Cardinal size) { return d.InitLogging(size); },
    &TQelBaseDispatcher::StartLogging,
    &TQelBaseDispatcher::StopLogging,
    &TQelBaseDispatcher::ClearLogging,
    &TQelBaseDispatcher::AbortLogging,
    &TQelBaseDispatcher::DumpLog,
};

// Carries out one trace or log state on an open port's dispatcher; the code of the operation.
Integer ApplyRecordState(TQelBaseDispatcher& d, const TRecorder& r, TTraceLogState value, Cardinal size,
                         const String& fileName, bool inHex, bool allHex) {
    // Every case depends on the dispatcher's present state, so a request that does not fit that
    // state does nothing and returns 0.
    const TQelRecordState state = (d.*r.State)();
    switch (value) {
    // Off discards a running or paused recording with Abort rather than Stop, so its contents are
    // not kept.
    case tlOff:
        if (state != rsOff) (d.*r.Abort)();
        return 0;
    // On resumes a paused recording, starts a new one of `size` only from rsOff, and leaves a
    // running one alone. Only the new start can return a failure code.
    case tlOn:
        if (state == rsPaused) {
            (d.*r.Start)();
            return 0;
        }
        return state == rsOff ? r.Init(d, size) : 0;
    // Dump and Append write to fileName only when something is recorded; they differ only in the
    // last argument, which is true for tlAppend. From rsOff both return 0 without touching the
    // file.
    case tlDump:
    case tlAppend:
        return state != rsOff ? (d.*r.Dump)(fileName, inHex, allHex, value == tlAppend) : 0;
    case tlClear:
        if (state != rsOff) (d.*r.Clear)();
        return 0;
    // Pause stops only a running recording; a paused or stopped one is left as it is.
    case tlPause:
        if (state == rsOn) (d.*r.Stop)();
        return 0;
    }
    return 0;
}

} // namespace

// Installs the hook ValidatePortNumber uses to ask for a port and returns the hook it replaces,
// possibly empty, so a caller can put the old one back.
TSelectComPortHook SetSelectComPortHook(TSelectComPortHook hook) {
    std::lock_guard<std::mutex> guard(gSelectHookLock);
    std::swap(gSelectHook, hook);
    return hook;
}

// ---- Hidden window ------------------------------------------------------------------------------

LRESULT QelComWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only trigger notices (the range qmTriggerAvail to qmTriggerStatus) and qmClosePending are
    // handled; every other message goes to the default window procedure.
    const bool notice =
        (message >= qmTriggerAvail && message <= qmTriggerStatus) || message == qmClosePending;
    if (!notice) return DefWindowProcA(window, message, wParam, lParam);
    TRegistryLock lock;
    // The high word of lParam carries the dispatcher id, as CloseDevice posts it; an id that finds
    // no registered dispatcher drops the notice.
    TQelBaseDispatcher* dispatcher = TQelBaseDispatcher::FindDispatcher(HIWORD(std::uintptr_t(lParam)));
    if (dispatcher == nullptr) return 0;
    auto* port = dynamic_cast<TQelCustomComPort*>(dispatcher->GetOwner());
    // Only a port that owns this very window handles the notice, so a notice reaching the window
    // of another or a former port is dropped.
    if (port == nullptr || port->FComWindow != window) return 0;
    port->HandleNotice(dispatcher, message, wParam, lParam);
    return 0;
}

namespace {

void RegisterComWindowClass() {
    // call_once registers the class once per process, however many ports open and from whichever
    // thread opens first.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA cls;
        cls.lpfnWndProc = QelComWindowProc;
        cls.cbWndExtra = 4;
        cls.hInstance = HInstance;
        cls.lpszClassName = ComWindowClass;
        RegisterClassA(&cls);
    });
}

} // namespace

// ---- TQelBaseComponent --------------------------------------------------------------------------

TQelBaseComponent::TQelBaseComponent(TComponent* owner) : TComponent(owner) {}

String TQelBaseComponent::GetVersion() const { return "v4.05"; }

// ---- TQelCustomComPort --------------------------------------------------------------------------

TQelCustomComPort::TQelCustomComPort(TComponent* owner) : TQelBaseComponent(owner) {}

// FDestroying is set first so that CloseDevice skips OnPortClose and the dump error. A close that
// was posted (psShuttingDown) is completed here directly.
TQelCustomComPort::~TQelCustomComPort() {
    FDestroying = true;
    try {
        if (FState == psOpen) CloseDevice();
        if (FState == psShuttingDown) CompleteClose();
    } catch (...) {
        // A destructor cannot pass a failing close on; the port is released all the same.
    }
}

// Takes effect at the next open: MakeDispatcher uses the factory in place of the built-in
// dispatchers.
void TQelCustomComPort::SetDispatcherFactory(std::function<TQelBaseDispatcher*(TQelCustomComPort*)> factory) {
    FDispatcherFactory = std::move(factory);
}

// Non-negative codes pass through unchanged. A negative code goes to RaiseForCode, which raises in
// normal use; when it returns instead (while loading), the negative code is returned to the
// caller.
Integer TQelCustomComPort::Check(Integer code) {
    if (code >= 0) return code;
    RaiseForCode(this, code);
    return code;
}

// On the main thread the port opens directly. Any other thread runs the open on the main thread
// through Synchronize, which checks psClosed again because the state may have changed while this
// thread waited.
void TQelCustomComPort::OpenOnUse() {
    if (GetCurrentThreadId() == MainThreadID.load()) {
        SetOpen(true);
        return;
    }
    // The hidden window and the events belong to the user-interface thread.
    TThread::Synchronize(nullptr, [this] {
        if (FState == psClosed) SetOpen(true);
    });
}

// Loops until the port is open (true) or cannot be used (false). A shutting-down port is never
// waited for. Without AutoOpen, error -2007 is raised. With AutoOpen, OpenOnUse is tried; if the
// port is still closed afterwards the operation is skipped, otherwise the loop reads the new
// state.
bool TQelCustomComPort::PrepareOperation() {
    for (;;) {
        const TPortState state = FState;
        if (state == psOpen) return true;
        if (state == psShuttingDown) return false;
        if (!FAutoOpen) {
            RaiseForCode(this, -2007);
            return false; // loading: codes are returned silently
        }
        OpenOnUse();
        if (FState == psClosed) return false;
    }
}

// Runs an operation on the dispatcher of a port, opening the port on demand, or returns `idle`.
// The thread that opened the port runs the operation without the lock. Other threads hold FGuard
// shared and check the state again under it, so a close, which takes FGuard exclusively, waits
// until they finish.
template <class R, class F> R TQelCustomComPort::RunOpen(F operation, R idle) {
    if (!PrepareOperation()) return idle;
    if (GetCurrentThreadId() == FOwnerThread) {
        if (FState != psOpen || !FDispatcher) return idle;
        return operation(*FDispatcher);
    }
    std::shared_lock<std::shared_mutex> lock(FGuard);
    if (FState != psOpen || !FDispatcher) return idle;
    return operation(*FDispatcher);
}

void TQelCustomComPort::ClearInput() {
    // Check turns a failing discard into an exception; the returned int only satisfies RunOpen's
    // result type.
    RunOpen([this](TQelBaseDispatcher& d) { return Check(d.DiscardInput()); }, 0);
}

void TQelCustomComPort::ClearOutput() {
    RunOpen([this](TQelBaseDispatcher& d) { return Check(d.DiscardOutput()); }, 0);
}

bool TQelCustomComPort::HasInputByte() {
    return RunOpen([](TQelBaseDispatcher& d) { return d.InputWaiting(); }, false);
}

// A failing take raises through Check. If Check returns instead (while loading), the byte read is
// 0, the same as for a port that cannot be opened.
BYTE TQelCustomComPort::ReadByte() {
    return RunOpen(
        [this](TQelBaseDispatcher& d) {
            BYTE value = 0;
            const Integer code = d.TakeInputByte(value);
            if (code < 0) {
                Check(code);
                return BYTE(0);
            }
            return value;
        },
        BYTE(0));
}

// Passes -1 as the time; WriteBlockAt hands it to the dispatcher unchanged.
void TQelCustomComPort::WriteBlock(const void* block, Integer length) { WriteBlockAt(block, length, -1); }

void TQelCustomComPort::WriteBlockAt(const void* block, Integer length, Int64 atMicros) {
    RunOpen([this, block, length,
             atMicros](TQelBaseDispatcher& d) { return Check(d.SendBlock(block, length, atMicros)); },
            0);
}

// Like RunOpen, but never opens the port: a port that is not psOpen gives `idle` at once.
// ComPortLookHook, when set, sees the port before every such query.
template <class R, class F> R TQelCustomComPort::RunIfOpen(F operation, R idle) {
    if (FState != psOpen) return idle;
    if (ComPortLookHook) ComPortLookHook(*this);
    if (GetCurrentThreadId() == FOwnerThread) return FDispatcher ? operation(*FDispatcher) : idle;
    std::shared_lock<std::shared_mutex> lock(FGuard);
    if (FState != psOpen || !FDispatcher) return idle;
    return operation(*FDispatcher);
}

Integer TQelCustomComPort::PendingOutputCount() {
    return RunIfOpen([](TQelBaseDispatcher& d) { return d.OutputCount(); }, Integer(0));
}

Integer TQelCustomComPort::PendingInputCount() {
    return RunIfOpen([](TQelBaseDispatcher& d) { return d.DeviceInputCount(); }, Integer(0));
}

// The timing queries return -1 when the port is not open, and OutputUnwatchedMicros returns 0. The
// explicit types make `idle` match each lambda's result type in the template.
Int64 TQelCustomComPort::InputArrivalMicros(Integer n) {
    return RunIfOpen([n](TQelBaseDispatcher& d) { return d.InputArrival(n); }, Int64(-1));
}

Int64 TQelCustomComPort::TakeInEarliestArrivalMicros(Integer n) {
    return RunIfOpen([n](TQelBaseDispatcher& d) { return d.TakeInEarliestArrival(n); }, Int64(-1));
}

Int64 TQelCustomComPort::OutputHandedMicros() {
    return RunIfOpen([](TQelBaseDispatcher& d) { return d.OutputHandedAt(); }, Int64(-1));
}

Int64 TQelCustomComPort::OutputUnwatchedMicros() {
    return RunIfOpen([](TQelBaseDispatcher& d) { return d.OutputUnwatched(); }, Int64(0));
}

bool TQelCustomComPort::WaitOutputGiven(DWORD milliseconds) {
    // The wait holds no lock of the port's: a close meanwhile discards the output, which ends it.
    const auto given = RunIfOpen([](TQelBaseDispatcher& d) { return d.OutputGivenSignal(); },
                                 std::shared_ptr<TKernelObject>());
    // Without an open port there is nothing to wait for, and the answer is true. Otherwise the
    // answer is true for any wait result except a timeout.
    return !given || WaitForKernelObjects({given}, false, milliseconds) != WAIT_TIMEOUT;
}

bool TQelCustomComPort::DeviceIntact() {
    // A closed port counts as not intact; an open one is intact while the dispatcher reports a
    // loss code of 0.
    return RunIfOpen([](TQelBaseDispatcher& d) { return d.DeviceLostCode() == 0; }, false);
}

void TQelCustomComPort::YieldToDevice() {
    RunOpen([this](TQelBaseDispatcher& d) { return Check(d.YieldTime()); }, 0);
}

// ---- Opening and closing ------------------------------------------------------------------------

void TQelCustomComPort::SetOpen(bool value) {
    // While designing or loading, only the requested value is stored. FForcedOpen records that
    // true was set at some point, so Loaded opens the port even if false was streamed after it.
    const TComponentState state = GetComponentState();
    if (state.Contains(csDesigning) || state.Contains(csLoading)) {
        FOpen = value;
        if (value) FForcedOpen = true;
        return;
    }
    // Closing also cancels an open deferred behind a shutdown, so a close requested after that
    // open wins.
    if (!value) {
        FDeferredOpen = false;
        if (FState == psOpen) CloseDevice();
        FOpen = false;
        return;
    }
    if (FState == psOpen) return;
    // A port still completing a posted close cannot open yet; HandleNotice opens it once the close
    // completes.
    if (FState == psShuttingDown) {
        FDeferredOpen = true;
        return;
    }
    OpenDevice();
}

// Opens a port that was streamed as open, once the base class has finished loading. Both flags are
// cleared before the attempt. A failure is reported to the application instead of being raised out
// of Loaded.
void TQelCustomComPort::Loaded() {
    inherited::Loaded();
    if (GetComponentState().Contains(csDesigning)) return;
    if (FForcedOpen) FOpen = true;
    if (!FOpen) return;
    FForcedOpen = false;
    FOpen = false;
    try {
        OpenDevice();
    } catch (...) {
        FOpen = false;
        if (Application) Application->HandleException(this);
    }
}

// A factory set through SetDispatcherFactory takes precedence and may return null, which
// OpenDevice reports as -3001. Otherwise only the Win32 layer is accepted, and TAPI mode on
// selects the TAPI dispatcher with the stored handle. The device name is, for example, "COM3" for
// port 3.
TQelBaseDispatcher* TQelCustomComPort::MakeDispatcher() {
    TQelBaseDispatcher* dispatcher = nullptr;
    if (FDispatcherFactory) {
        dispatcher = FDispatcherFactory(this);
    } else {
        if (FDeviceLayer != dlWin32) Check(-3001);
        if (FTapiMode == TTapiMode::tmOn)
            dispatcher = new TQelTAPI32Dispatcher(this, FTapiHandle);
        else
            dispatcher = new TQelWin32Dispatcher(this);
    }
    if (dispatcher != nullptr) dispatcher->SetDeviceName("COM" + std::to_string(FComNumber));
    return dispatcher;
}

void TQelCustomComPort::ValidatePortNumber() {
    // Port 0 means no port has been chosen yet. The select hook is asked for one if PromptForPort
    // is set; otherwise -2011 is raised.
    if (FComNumber != 0) return;
    if (!FPromptForPort) Check(-2011);
    // The hook is copied under the lock and called after the lock is released, so a hook that
    // takes long or calls SetSelectComPortHook does not block on gSelectHookLock.
    TSelectComPortHook hook;
    {
        std::lock_guard<std::mutex> guard(gSelectHookLock);
        hook = gSelectHook;
    }
    Word chosen = 0;
    // Having no hook, a hook that declines, or a chosen port of 0 all give -2011.
    if (!hook || !hook(chosen) || chosen == 0) Check(-2011);
    FComNumber = chosen;
}

// Translates the option set into the dispatcher's flag bits, one bit per option.
Word TQelCustomComPort::HardwareFlowBits() const {
    Word bits = 0;
    if (FHWFlowOptions.Contains(hwfUseDTR)) bits |= hfUseDTR;
    if (FHWFlowOptions.Contains(hwfUseRTS)) bits |= hfUseRTS;
    if (FHWFlowOptions.Contains(hwfRequireDSR)) bits |= hfRequireDSR;
    if (FHWFlowOptions.Contains(hwfRequireCTS)) bits |= hfRequireCTS;
    return bits;
}

// DTR and RTS are asserted as the properties say, and are handed to automatic control when the
// hardware flow options use them.
void TQelCustomComPort::InitDispatcherPort() {
    Word flags = 0;
    if (FDTR) flags |= ipAssertDTR;
    if (FRTS) flags |= ipAssertRTS;
    if (FHWFlowOptions.Contains(hwfUseDTR)) flags |= ipAutoDTR;
    if (FHWFlowOptions.Contains(hwfUseRTS)) flags |= ipAutoRTS;
    // The path uses the Win32 device-namespace form, for example \\.\COM12 for port 12.
    Integer code = FDispatcher->OpenPort("\\\\.\\COM" + std::to_string(FComNumber), FBaud, flags, FOutSize,
                                         FInSize, FStopBits, FDataBits, Word(FParity));
    // The dispatcher's -5 is reported as -2008, and -2 or -3 as -2001; other codes pass through
    // unchanged.
    if (code == -5)
        code = -2008;
    else if (code == -2 || code == -3)
        code = -2001;
    if (code != 0) {
        Check(code);
        throw EQELException(code); // loading: the open fails all the same
    }
}

// The value is always stored so the next open's ApplySettings applies it, and it is pushed at once
// to a present dispatcher.
void TQelCustomComPort::SetThreadBoost(Integer value) {
    FThreadBoost = value;
    if (FDispatcher) FDispatcher->SetThreadBoost(value);
}

// Runs on every open after the state is psOpen, so the setters it calls reach the dispatcher.
// Tracing and logging go through their setters, which start the recordings stored as tlOn.
// Hardware flow is set before software flow, so when both are used the 90/10 defaults are filled
// first and software flow keeps them. RTS is left alone while RS485 mode is on.
void TQelCustomComPort::ApplySettings() {
    TQelBaseDispatcher& d = *FDispatcher;
    SetTracing(FTracing);
    SetLogging(FLogging);
    SetHWFlowOptions(FHWFlowOptions);
    SetSWFlowOptions(FSWFlowOptions);
    Check(d.SetXonXoffChars(FXOnChar, FXOffChar));
    d.SetAvailThreshold(FTriggerLength);
    d.SetDtrState(FDTR);
    if (!FRS485Mode) d.SetRtsState(FRTS);
    d.SetRs485Mode(FRS485Mode);
    d.SetThreadBoost(FThreadBoost);
}

// Only a closed port opens; calls on an open or shutting-down port have no effect.
void TQelCustomComPort::OpenDevice() {
    if (FState != psClosed) return;
    if (FTapiMode != TTapiMode::tmOn) ValidatePortNumber();
    // ValidatePortNumber runs before any dispatcher exists (except in TAPI mode, which uses its
    // handle instead), so a failed choice leaves nothing to release.
    FDispatcher.reset(MakeDispatcher());
    if (!FDispatcher) Check(-3001);
    try {
        // TAPI mode needs a usable handle; a null handle or INVALID_HANDLE_VALUE raises -2012,
        // which goes through the cleanup below.
        if (FTapiMode == TTapiMode::tmOn && (FTapiHandle == nullptr || FTapiHandle == INVALID_HANDLE_VALUE))
            Check(-2012);
        InitDispatcherPort();
        // FOwnerThread marks the thread whose operations skip FGuard in RunOpen and RunIfOpen.
        FOwnerThread = GetCurrentThreadId();
        {
            std::unique_lock<std::shared_mutex> lock(FGuard);
            // psOpen is set before the settings are applied, because each setter pushes to the
            // dispatcher only while the port is psOpen.
            FState = psOpen;
        }
        UpdateHandlerInstall();
        // Every open applies every setting: a reopened port has the same line as before.
        ApplySettings();
        FForceApply = false;
        FOpen = true;
        SetupComWindow(true);
        // The triggers snapshotted by the last close are restored once, and then the flag is
        // cleared.
        if (FRestoreTriggers) {
            FDispatcher->RestoreTriggers(FSavedTriggers);
            FRestoreTriggers = false;
        }
    } catch (...) {
        // Any failure after the dispatcher exists goes through psShuttingDown to CompleteClose,
        // which releases the dispatcher and the window, so the port is closed again before the
        // error is rethrown. OnPortOpen fires only on success.
        FOpen = false;
        {
            std::unique_lock<std::shared_mutex> lock(FGuard);
            FState = psShuttingDown;
        }
        CompleteClose();
        throw;
    }
    FOnPortOpen(this);
}

void TQelCustomComPort::CloseDevice() {
    if (FState != psOpen) return;
    // A trace or log that records is written to its file; a failing write is reported once the
    // port is closed.
    Integer dumpCode = 0;
    // Dumps any recording trace and log to their files. The trace's code is reported first; the
    // log's code is reported only when the trace dump succeeded.
    if (FDispatcher) {
        dumpCode = ApplyRecordState(*FDispatcher, TraceRecorder, tlDump, FTraceSize, FTraceName, FTraceHex,
                                    FTraceAllHex);
        const Integer logCode =
            ApplyRecordState(*FDispatcher, LogRecorder, tlDump, FLogSize, FLogName, FLogHex, FLogAllHex);
        if (dumpCode == 0) dumpCode = logCode;
    }
    // The properties read tlOff after a close, so the next open's ApplySettings starts no
    // recording.
    FTracing = tlOff;
    FLogging = tlOff;
    {
        // Waits for operations of other threads that are under way.
        std::unique_lock<std::shared_mutex> lock(FGuard);
        FState = psShuttingDown;
    }
    FOpen = false;
    // Triggers are snapshotted for the next OpenDevice. FForceApply makes SetDTR and SetRTS push
    // values equal to the stored ones until the next open clears it.
    FDispatcher->SnapshotTriggers(FSavedTriggers);
    FRestoreTriggers = true;
    FForceApply = true;
    // A close from inside a handler (FHandlerDepth > 0) tells the dispatcher so. If the dispatcher
    // then stays open, completion is posted to the window with the dispatcher id in the high word,
    // where QelComWindowProc reads it.
    const bool insideNotice = FHandlerDepth > 0;
    FDispatcher->ClosePort(insideNotice);
    if (FDispatcher->IsOpen() && FComWindow != nullptr) {
        // Closed from inside a handler: the dispatch thread finishes the notice first.
        PostMessageA(FComWindow, qmClosePending, 0, LPARAM(DWORD(FDispatcher->GetDispatcherId()) << 16));
    } else {
        CompleteClose();
    }
    // While the port is being destroyed, OnPortClose does not run and the dump error is not
    // raised. Otherwise the event fires first and the dump error is raised after it.
    if (FDestroying) return;
    FOnPortClose(this);
    Check(dumpCode);
}

// FinishClose runs before the window is removed and the dispatcher is destroyed. The state becomes
// psClosed last, under the exclusive lock.
void TQelCustomComPort::CompleteClose() {
    if (FDispatcher) {
        FDispatcher->FinishClose();
        SetupComWindow(false);
        // The device layer's destructor waits for nothing more: its threads have ended.
        FDispatcher.reset();
    } else {
        SetupComWindow(false);
    }
    std::unique_lock<std::shared_mutex> lock(FGuard);
    FState = psClosed;
    FOpen = false;
}

// Creating and destroying are both idempotent: a second call of either does nothing. A new window
// is registered with the dispatcher as a handler, and it is removed from the dispatcher before
// being destroyed.
void TQelCustomComPort::SetupComWindow(bool open) {
    if (open) {
        if (FComWindow != nullptr) return;
        RegisterComWindowClass();
        FComWindow =
            CreateWindowExA(0, ComWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr, HInstance, nullptr);
        if (FComWindow != nullptr && FDispatcher) FDispatcher->AddWindowHandler(FComWindow);
        return;
    }
    if (FComWindow == nullptr) return;
    if (FDispatcher) FDispatcher->RemoveWindowHandler(FComWindow);
    DestroyWindow(FComWindow);
    FComWindow = nullptr;
}

void TQelCustomComPort::HandleNotice(TQelBaseDispatcher* dispatcher, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
    // A notice from a dispatcher the port no longer holds, for example one replaced by a reopen,
    // is ignored.
    if (dispatcher != FDispatcher.get()) return;
    if (message == qmClosePending) {
        // While the dispatcher is still dispatching, the close notice is posted again, so
        // completion never runs during an active dispatch.
        if (dispatcher->GetDispatching()) {
            PostMessageA(FComWindow, qmClosePending, wParam, lParam);
            return;
        }
        // Only a port that is still shutting down completes its close. An open deferred during the
        // shutdown follows, and its failure is reported to the application.
        if (FState != psShuttingDown) return;
        CompleteClose();
        if (FDeferredOpen) {
            FDeferredOpen = false;
            try {
                OpenDevice();
            } catch (...) {
                if (Application) Application->HandleException(this);
            }
        }
        return;
    }
    // A notice that was on its way while the port closed is dropped.
    if (FState != psOpen) return;
    // The liveness token is tested after handlers run. Once it reads false, no further handler
    // runs and no member, FHandlerDepth included, is touched.
    const TLivenessToken alive = LivenessToken();
    // FHandlerDepth tells CloseDevice that a close comes from inside a handler.
    ++FHandlerDepth;
    try {
        // The low word of wParam is the count for avail notices and the trigger handle otherwise.
        // data is the count again for avail notices, and the low word of lParam otherwise.
        const Word count = Word(wParam);
        const Word data = message == qmTriggerAvail ? count : LOWORD(std::uintptr_t(lParam));
        DoTrigger(Word(message), count, data);
        if (alive) {
            switch (message) {
            case qmTriggerAvail:
                DoTriggerAvail(count);
                break;
            case qmTriggerData:
                DoTriggerData(count);
                break;
            case qmTriggerTimer:
                DoTriggerTimer(count);
                break;
            case qmTriggerStatus:
                DoTriggerStatus(count);
                if (!alive) break;
                // The low three bits of the status handle select the specific event; for example,
                // 10 & 7 = 2 gives a line error. Values 0, 6 and 7 raise only OnTriggerStatus.
                switch (count & 7) {
                case 1:
                    DoTriggerModemStatus();
                    break;
                case 2:
                    if (FDispatcher) {
                        // The line error is taken first, and FDispatcher is tested again before
                        // the break flag is taken.
                        const Integer error = FDispatcher->TakeLineError();
                        DoTriggerLineError(Word(error), FDispatcher && FDispatcher->TakeBreak());
                    }
                    break;
                case 3:
                    DoTriggerOutbuffFree();
                    break;
                case 4:
                    DoTriggerOutbuffUsed();
                    break;
                case 5:
                    DoTriggerOutSent();
                    break;
                default:
                    break;
                }
                break;
            default:
                break;
            }
        }
    } catch (...) {
        // An exception from a handler is reported to the application only on the main thread and
        // only while the port lives; otherwise it is swallowed, so it never leaves the window
        // procedure.
        if (alive && GetCurrentThreadId() == MainThreadID.load() && Application)
            Application->HandleException(this);
    }
    if (alive) --FHandlerDepth;
}

// ---- Events -------------------------------------------------------------------------------------

bool TQelCustomComPort::AnyTriggerHandler() const {
    // True when any of the ten trigger events is assigned; UpdateHandlerInstall uses it to decide
    // whether notices go to the window.
    return FOnTrigger.Assigned() || FOnTriggerAvail.Assigned() || FOnTriggerData.Assigned() ||
           FOnTriggerStatus.Assigned() || FOnTriggerTimer.Assigned() || FOnTriggerLineError.Assigned() ||
           FOnTriggerModemStatus.Assigned() || FOnTriggerOutbuffFree.Assigned() ||
           FOnTriggerOutbuffUsed.Assigned() || FOnTriggerOutSent.Assigned();
}

// Runs after every handler change and on open. The dispatch notice is removed first so it is never
// added twice, then added again only while a dispatch handler is set. Window notices are enabled
// only when some trigger event is assigned and no dispatch handler is set, so a dispatch handler
// takes the notices away from the events.
void TQelCustomComPort::UpdateHandlerInstall() {
    if (FState != psOpen || !FDispatcher) return;
    TQelNotifyEvent dispatchNotice(this, &TQelCustomComPort::DispatchNotice);
    // Added once to each dispatcher: removing what is not there does nothing.
    FDispatcher->RemoveEventHandler(dispatchNotice);
    if (FDispatchHandler) FDispatcher->AddEventHandler(dispatchNotice, false);
    const bool toWindow = AnyTriggerHandler() && !FDispatchHandler;
    FDispatcher->UpdateHandlerFlags(toWindow ? fuEnablePort : fuDisablePort);
}

// Both branches swap the handler under FDispatchLock, which waits for any DispatchNotice in
// progress. UpdateHandlerInstall returns at once while the port is not open, so a handler set
// earlier is installed by OpenDevice.
void TQelCustomComPort::SetDispatchHandler(const TQelNotifyEvent& handler) {
    if (handler) {
        {
            std::lock_guard<std::mutex> guard(FDispatchLock);
            FDispatchHandler = handler;
        }
        UpdateHandlerInstall();
        return;
    }
    {
        // A notice being handled ends first; the dispatcher may still call DispatchNotice once
        // (it took it before the handler went), which then finds no handler.
        std::lock_guard<std::mutex> guard(FDispatchLock);
        FDispatchHandler = nullptr;
    }
    UpdateHandlerInstall();
}

void TQelCustomComPort::DispatchNotice(UINT message, WPARAM wParam, LPARAM lParam) {
    // The handler runs while holding FDispatchLock, so it must not call SetDispatchHandler on the
    // same port: std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(FDispatchLock);
    if (FDispatchHandler) FDispatchHandler(message, wParam, lParam);
}

// Each DoTrigger method calls its event only when the event is assigned.
void TQelCustomComPort::DoTrigger(Word msg, Word triggerHandle, Word data) {
    if (FOnTrigger) FOnTrigger(this, msg, triggerHandle, data);
}
void TQelCustomComPort::DoTriggerAvail(Word count) {
    if (FOnTriggerAvail) FOnTriggerAvail(this, count);
}
void TQelCustomComPort::DoTriggerData(Word triggerHandle) {
    if (FOnTriggerData) FOnTriggerData(this, triggerHandle);
}
void TQelCustomComPort::DoTriggerStatus(Word triggerHandle) {
    if (FOnTriggerStatus) FOnTriggerStatus(this, triggerHandle);
}
void TQelCustomComPort::DoTriggerTimer(Word triggerHandle) {
    if (FOnTriggerTimer) FOnTriggerTimer(this, triggerHandle);
}
void TQelCustomComPort::DoTriggerLineError(Word error, bool lineBreak) {
    if (FOnTriggerLineError) FOnTriggerLineError(this, error, lineBreak);
}
void TQelCustomComPort::DoTriggerModemStatus() {
    if (FOnTriggerModemStatus) FOnTriggerModemStatus(this);
}
void TQelCustomComPort::DoTriggerOutbuffFree() {
    if (FOnTriggerOutbuffFree) FOnTriggerOutbuffFree(this);
}
void TQelCustomComPort::DoTriggerOutbuffUsed() {
    if (FOnTriggerOutbuffUsed) FOnTriggerOutbuffUsed(this);
}
void TQelCustomComPort::DoTriggerOutSent() {
    if (FOnTriggerOutSent) FOnTriggerOutSent(this);
}

// Each event setter reinstalls the handlers, since assigning the first trigger event or clearing
// the last one switches window notices on or off.
void TQelCustomComPort::SetOnTrigger(const TTriggerEvent& value) {
    FOnTrigger = value;
    UpdateHandlerInstall();
}
void TQelCustomComPort::SetOnTriggerAvail(const TTriggerAvailEvent& value) {
    FOnTriggerAvail = value;
    UpdateHandlerInstall();
}
void TQelCustomComPort::SetOnTriggerData(const TTriggerDataEvent& value) {
    FOnTriggerData = value;
    UpdateHandlerInstall();
}
void TQelCustomComPort::SetOnTriggerStatus(const TTriggerStatusEvent& value) {
    FOnTriggerStatus = value;
    UpdateHandlerInstall();
}
void TQelCustomComPort::SetOnTriggerTimer(const TTriggerTimerEvent& value) {
    FOnTriggerTimer = value;
    UpdateHandlerInstall();
}
void TQelCustomComPort::SetOnTriggerLineError(const TTriggerLineErrorEvent& value) {
    FOnTriggerLineError = value;
    UpdateHandlerInstall();
}
void TQelCustomComPort::SetOnTriggerModemStatus(const TNotifyEvent& value) {
    FOnTriggerModemStatus = value;
    UpdateHandlerInstall();
}
void TQelCustomComPort::SetOnTriggerOutbuffFree(const TNotifyEvent& value) {
    FOnTriggerOutbuffFree = value;
    UpdateHandlerInstall();
}
void TQelCustomComPort::SetOnTriggerOutbuffUsed(const TNotifyEvent& value) {
    FOnTriggerOutbuffUsed = value;
    UpdateHandlerInstall();
}
void TQelCustomComPort::SetOnTriggerOutSent(const TNotifyEvent& value) {
    FOnTriggerOutSent = value;
    UpdateHandlerInstall();
}

// ---- Property setters ---------------------------------------------------------------------------

void TQelCustomComPort::SetDeviceLayer(TDeviceLayer value) {
    // Only dlWin32 is accepted, and only while the port is closed; any other value, or any change
    // while open, is ignored.
    if (FState == psClosed && value == dlWin32) FDeviceLayer = value;
}

void TQelCustomComPort::SetComNumber(Word value) {
    if (value == FComNumber) return;
    if (FState != psOpen) {
        FComNumber = value;
        return;
    }
    // While open, the port closes and reopens on the new number. The trace and log states are kept
    // (CloseDevice turns them off), and so are the triggers. If the close was posted rather than
    // completed, the reopen is deferred to HandleNotice. A dump error raised by CloseDevice leaves
    // the number unchanged and the port closed.
    TQelTriggerSnapshot triggers;
    FDispatcher->SnapshotTriggers(triggers);
    const TTraceLogState tracing = FTracing;
    const TTraceLogState logging = FLogging;
    CloseDevice();
    FComNumber = value;
    FTracing = tracing;
    FLogging = logging;
    if (FState == psClosed) {
        OpenDevice();
        if (FDispatcher) FDispatcher->RestoreTriggers(triggers);
    } else {
        FDeferredOpen = true;
    }
}

namespace {
// Assigns only a different value and reports whether it did, so the setters below call the
// dispatcher only on a real change.
template <class T> bool Changed(T& field, T value) {
    if (field == value) return false;
    field = value;
    return true;
}
} // namespace

void TQelCustomComPort::SetBaud(Integer value) {
    if (!Changed(FBaud, value)) return;
    // Baud, parity, stop bits and data bits are always sent together. A refused change raises,
    // with the new value already stored.
    if (FState == psOpen) Check(FDispatcher->SetLineParams(FBaud, Word(FParity), FStopBits, FDataBits));
}

void TQelCustomComPort::SetParity(TParity value) {
    if (!Changed(FParity, value)) return;
    if (FState == psOpen) Check(FDispatcher->SetLineParams(FBaud, Word(FParity), FStopBits, FDataBits));
}

void TQelCustomComPort::SetDataBits(Word value) {
    if (!Changed(FDataBits, value)) return;
    if (FState == psOpen) Check(FDispatcher->SetLineParams(FBaud, Word(FParity), FStopBits, FDataBits));
}

void TQelCustomComPort::SetStopBits(Word value) {
    if (!Changed(FStopBits, value)) return;
    if (FState == psOpen) Check(FDispatcher->SetLineParams(FBaud, Word(FParity), FStopBits, FDataBits));
}

void TQelCustomComPort::SetInSize(Word value) {
    if (!Changed(FInSize, value)) return;
    // Both queue sizes are sent together, with the new size already stored before any refusal
    // raises.
    if (FState == psOpen) Check(FDispatcher->SetQueueSizes(FInSize, FOutSize));
}

void TQelCustomComPort::SetOutSize(Word value) {
    if (!Changed(FOutSize, value)) return;
    if (FState == psOpen) Check(FDispatcher->SetQueueSizes(FInSize, FOutSize));
}

void TQelCustomComPort::SetDTR(bool value) {
    // FForceApply lets an equal value through after a close; a closed port only stores the value.
    if (value == FDTR && !FForceApply) return;
    if (FState != psOpen) {
        FDTR = value;
        return;
    }
    // A line under automatic flow control keeps its stored value.
    if (FDispatcher->SetDtrState(value) == 0) FDTR = value;
}

void TQelCustomComPort::SetRTS(bool value) {
    if (value == FRTS && !FForceApply) return;
    if (FState != psOpen) {
        FRTS = value;
        return;
    }
    // As for DTR, the stored value changes only when the dispatcher accepts the new state.
    if (FDispatcher->SetRtsState(value) == 0) FRTS = value;
}

void TQelCustomComPort::SetHWFlowOptions(THWFlowOptionSet value) {
    // A non-empty set fills unset or oversized thresholds. With InSize 4096, a BufferFull of 0
    // becomes 3686 (90%) and a BufferResume of 0 becomes 410 (10%); a BufferFull of 5000 is
    // replaced too, being above InSize.
    if (value != THWFlowOptionSet()) {
        if (FBufferFull == 0 || FBufferFull > FInSize) FBufferFull = Percent(FInSize, 90);
        if (FBufferResume == 0 || FBufferResume > FBufferFull) FBufferResume = Percent(FInSize, 10);
    }
    FHWFlowOptions = value;
    // The thresholds are sent with the new bits even when the set is empty.
    if (FState == psOpen) Check(FDispatcher->SetHardwareFlow(FBufferFull, FBufferResume, HardwareFlowBits()));
    // The RTS and CTS flow options turn off RS485 mode in the stored field only; the dispatcher is
    // not told here.
    if (value.Contains(hwfUseRTS) || value.Contains(hwfRequireCTS)) FRS485Mode = false;
}

void TQelCustomComPort::SetSWFlowOptions(TSWFlowOptions value) {
    // Software flow's defaults are 75% and 25%, which with InSize 4096 are 3072 and 1024.
    // Thresholds that are already non-zero and in range, such as those filled by hardware flow,
    // are kept.
    if (value != swfNone) {
        if (FBufferFull == 0 || FBufferFull > FInSize) FBufferFull = Percent(FInSize, 75);
        if (FBufferResume == 0 || FBufferResume > FBufferFull) FBufferResume = Percent(FInSize, 25);
    }
    if (FState == psOpen) {
        // swfNone clears software flow; the other options set the receive bit, the transmit bit or
        // both.
        if (value == swfNone) {
            Check(FDispatcher->ClearSoftwareFlow());
        } else {
            Word options = 0;
            if (value == swfReceive || value == swfBoth) options |= sfReceiveFlow;
            if (value == swfTransmit || value == swfBoth) options |= sfTransmitFlow;
            Check(FDispatcher->SetSoftwareFlow(FBufferFull, FBufferResume, options));
        }
    }
    // The stored option changes only after the dispatcher has accepted it, whereas hardware flow
    // stores its option first.
    FSWFlowOptions = value;
}

void TQelCustomComPort::SetXOnChar(char value) {
    FXOnChar = value;
    // The XON and XOFF characters are always sent as a pair.
    if (FState == psOpen) Check(FDispatcher->SetXonXoffChars(FXOnChar, FXOffChar));
}

void TQelCustomComPort::SetXOffChar(char value) {
    FXOffChar = value;
    if (FState == psOpen) Check(FDispatcher->SetXonXoffChars(FXOnChar, FXOffChar));
}

void TQelCustomComPort::SetBufferFull(Word value) {
    // An oversized value is scaled rather than clamped. With InSize 4096, 5000 becomes 4500; the
    // flow setters below then replace that with their default (3686 for hardware flow) if any flow
    // option is set, and with no flow 4500 stays.
    FBufferFull = value > FInSize ? Percent(value, 90) : value;
    // FForceApply is raised for the reapply and restored on both the normal and the exceptional
    // path.
    const bool force = FForceApply;
    FForceApply = true;
    try {
        SetHWFlowOptions(FHWFlowOptions);
        SetSWFlowOptions(FSWFlowOptions);
    } catch (...) {
        FForceApply = force;
        throw;
    }
    FForceApply = force;
}

void TQelCustomComPort::SetBufferResume(Word value) {
    // A resume level above BufferFull becomes 10% of BufferFull; for example, BufferFull 3686 and
    // a value of 4000 give 369.
    FBufferResume = value > FBufferFull ? Percent(FBufferFull, 10) : value;
    const bool force = FForceApply;
    FForceApply = true;
    try {
        SetHWFlowOptions(FHWFlowOptions);
        SetSWFlowOptions(FSWFlowOptions);
    } catch (...) {
        FForceApply = force;
        throw;
    }
    FForceApply = force;
}

void TQelCustomComPort::SetTracing(TTraceLogState value) {
    // While the port is closed, only tlOff and tlOn are stored. A dump, append, clear or pause
    // requested then becomes tlOff, since the next open replays only the stored state.
    if (FState != psOpen || !FDispatcher) {
        FTracing = value > tlOn ? tlOff : value;
        return;
    }
    const Integer code =
        ApplyRecordState(*FDispatcher, TraceRecorder, value, FTraceSize, FTraceName, FTraceHex, FTraceAllHex);
    // The property takes the dispatcher's resulting state before the code is checked, so the
    // property is right even when the request fails.
    FTracing = StateValue(FDispatcher->GetTraceState());
    Check(code);
}

void TQelCustomComPort::SetLogging(TTraceLogState value) {
    // The log follows the same rules as SetTracing.
    if (FState != psOpen || !FDispatcher) {
        FLogging = value > tlOn ? tlOff : value;
        return;
    }
    const Integer code =
        ApplyRecordState(*FDispatcher, LogRecorder, value, FLogSize, FLogName, FLogHex, FLogAllHex);
    FLogging = StateValue(FDispatcher->GetLogState());
    Check(code);
}

void TQelCustomComPort::SetTraceSize(Cardinal value) {
    // The value is clamped first, so any value above the limit is a no-op once the limit is
    // stored.
    value = std::min(value, MaxTraceSize);
    if (value == FTraceSize) return;
    FTraceSize = value;
    // A recording trace starts again at the new size.
    if (FState != psOpen || !FDispatcher || FDispatcher->GetTraceState() == rsOff) return;
    // Restarting discards what the trace held. The new state is stored before a failed start is
    // raised.
    FDispatcher->AbortTracing();
    const Integer code = FDispatcher->InitTracing(Integer(FTraceSize));
    FTracing = StateValue(FDispatcher->GetTraceState());
    Check(code);
}

void TQelCustomComPort::SetLogSize(Cardinal value) {
    value = std::min(value, MaxLogSize);
    if (value == FLogSize) return;
    FLogSize = value;
    // As for the trace, only an open port with a recording log restarts it, losing the log's
    // contents.
    if (FState != psOpen || !FDispatcher || FDispatcher->GetLogState() == rsOff) return;
    FDispatcher->AbortLogging();
    const Integer code = FDispatcher->InitLogging(FLogSize);
    FLogging = StateValue(FDispatcher->GetLogState());
    Check(code);
}

void TQelCustomComPort::SetUseEventWord(bool value) { FUseEventWord = value; }

void TQelCustomComPort::SetRS485Mode(bool value) {
    // The stored mode is set before the dispatcher is told, so a refusal raises with the field
    // already changed.
    FRS485Mode = value;
    if (FState == psOpen) Check(FDispatcher->SetRs485Mode(value));
    // Turning the mode on removes RTS and CTS flow, sets the mode again after the flow change and
    // drops RTS. Turning it off changes neither flow nor RTS.
    if (value) {
        THWFlowOptionSet options = FHWFlowOptions;
        options.Exclude(hwfUseRTS);
        options.Exclude(hwfRequireCTS);
        SetHWFlowOptions(options);
        FRS485Mode = true;
        SetRTS(false);
    }
}

// ---- TQelComPort --------------------------------------------------------------------------------

TQelComPort::TQelComPort(TComponent* owner) : TQelCustomComPort(owner) {}

namespace {
// Registers this file's enum and event type names during static initialization, through the
// constant kQePortTypes below.
struct TQePortTypes {
    TQePortTypes() {
        RegisterEnum<TDeviceLayer>("TDeviceLayer", {"dlWin32", "dlWinsock"});
        RegisterEnum<TParity>("TParity", {"pNone", "pOdd", "pEven", "pMark", "pSpace"});
        RegisterEnum<THWFlowOptions>("THWFlowOptions",
                                     {"hwfUseDTR", "hwfUseRTS", "hwfRequireDSR", "hwfRequireCTS"});
        RegisterTypeName<THWFlowOptionSet>("THWFlowOptionSet");
        RegisterEnum<TSWFlowOptions>("TSWFlowOptions", {"swfNone", "swfReceive", "swfTransmit", "swfBoth"});
        RegisterEnum<TTraceLogState>("TTraceLogState",
                                     {"tlOff", "tlOn", "tlDump", "tlAppend", "tlClear", "tlPause"});
        RegisterEnum<TTapiMode>("TTapiMode", {"tmNone", "tmAuto", "tmOn", "tmOff"});
        RegisterTypeName<TTriggerEvent>("TTriggerEvent");
        RegisterTypeName<TTriggerAvailEvent>("TTriggerAvailEvent");
        RegisterTypeName<TTriggerDataEvent>("TTriggerDataEvent");
        RegisterTypeName<TTriggerLineErrorEvent>("TTriggerLineErrorEvent");
    }
};
const TQePortTypes kQePortTypes;
} // namespace

// Version is published read-only, having no setter.
KOV_PUBLISHED(TQelBaseComponent) { Property("Version", &TQelBaseComponent::GetVersion); }

// Publishes the properties by name with their getters and setters, so a property set through this
// table runs the same setter as code; for example, Open runs SetOpen with its loading rules.
KOV_PUBLISHED(TQelComPort) {
    using P = TQelComPort;
    Property("DeviceLayer", &P::GetDeviceLayer, &P::SetDeviceLayer).Default(dlWin32);
    Property("ComNumber", &P::GetComNumber, &P::SetComNumber).Default(0);
    Property("Baud", &P::GetBaud, &P::SetBaud).Default(19200);
    Property("PromptForPort", &P::GetPromptForPort, &P::SetPromptForPort).Default(true);
    Property("Parity", &P::GetParity, &P::SetParity).Default(pNone);
    Property("DataBits", &P::GetDataBits, &P::SetDataBits).Default(8);
    Property("StopBits", &P::GetStopBits, &P::SetStopBits).Default(1);
    Property("InSize", &P::GetInSize, &P::SetInSize).Default(4096);
    Property("OutSize", &P::GetOutSize, &P::SetOutSize).Default(4096);
    Property("AutoOpen", &P::GetAutoOpen, &P::SetAutoOpen).Default(true);
    Property("Open", &P::GetOpen, &P::SetOpen).Default(false);
    Property("DTR", &P::GetDTR, &P::SetDTR).Default(true);
    Property("RTS", &P::GetRTS, &P::SetRTS).Default(true);
    Property("HWFlowOptions", &P::GetHWFlowOptions, &P::SetHWFlowOptions).Default(THWFlowOptionSet());
    Property("SWFlowOptions", &P::GetSWFlowOptions, &P::SetSWFlowOptions).Default(swfNone);
    Property("XOnChar", &P::GetXOnChar, &P::SetXOnChar).Default(0x11);
    Property("XOffChar", &P::GetXOffChar, &P::SetXOffChar).Default(0x13);
    // BufferFull and BufferResume default to 0, which the flow setters treat as unset and fill
    // from InSize.
    Property("BufferFull", &P::GetBufferFull, &P::SetBufferFull).Default(0);
    Property("BufferResume", &P::GetBufferResume, &P::SetBufferResume).Default(0);
    Property("Tracing", &P::GetTracing, &P::SetTracing).Default(tlOff);
    Property("Logging", &P::GetLogging, &P::SetLogging).Default(tlOff);
    Property("TraceSize", &P::GetTraceSize, &P::SetTraceSize).Default(10000);
    Property("LogSize", &P::GetLogSize, &P::SetLogSize).Default(10000);
    Property("TraceName", &P::GetTraceName, &P::SetTraceName);
    Property("LogName", &P::GetLogName, &P::SetLogName);
    Property("TraceHex", &P::GetTraceHex, &P::SetTraceHex).Default(true);
    Property("LogHex", &P::GetLogHex, &P::SetLogHex).Default(true);
    Property("TraceAllHex", &P::GetTraceAllHex, &P::SetTraceAllHex).Default(false);
    Property("LogAllHex", &P::GetLogAllHex, &P::SetLogAllHex).Default(false);
    Property("UseMSRShadow", &P::GetUseMSRShadow, &P::SetUseMSRShadow).Default(true);
    Property("UseEventWord", &P::GetUseEventWord, &P::SetUseEventWord).Default(true);
    Property("CommNotificationLevel", &P::GetCommNotificationLevel, &P::SetCommNotificationLevel).Default(10);
    Property("TapiMode", &P::GetTapiMode, &P::SetTapiMode).Default(TTapiMode::tmAuto);
    Property("RS485Mode", &P::GetRS485Mode, &P::SetRS485Mode).Default(false);
    Property("Tag", &P::GetTag, &P::SetTag).Default(0);
    Property("OnPortOpen", &P::GetOnPortOpen, &P::SetOnPortOpen);
    Property("OnPortClose", &P::GetOnPortClose, &P::SetOnPortClose);
    Property("OnTrigger", &P::GetOnTrigger, &P::SetOnTrigger);
    Property("OnTriggerAvail", &P::GetOnTriggerAvail, &P::SetOnTriggerAvail);
    Property("OnTriggerData", &P::GetOnTriggerData, &P::SetOnTriggerData);
    Property("OnTriggerStatus", &P::GetOnTriggerStatus, &P::SetOnTriggerStatus);
    Property("OnTriggerTimer", &P::GetOnTriggerTimer, &P::SetOnTriggerTimer);
    Property("OnTriggerLineError", &P::GetOnTriggerLineError, &P::SetOnTriggerLineError);
    Property("OnTriggerModemStatus", &P::GetOnTriggerModemStatus, &P::SetOnTriggerModemStatus);
    Property("OnTriggerOutbuffFree", &P::GetOnTriggerOutbuffFree, &P::SetOnTriggerOutbuffFree);
    Property("OnTriggerOutbuffUsed", &P::GetOnTriggerOutbuffUsed, &P::SetOnTriggerOutbuffUsed);
    Property("OnTriggerOutSent", &P::GetOnTriggerOutSent, &P::SetOnTriggerOutSent);
}

namespace {
// Registers TQelComPort during static initialization through an immediately invoked lambda; the
// bool exists only to hold that call.
const bool kQePortRegistered = [] {
    RegisterClasses({TQelComPort::StaticClass()});
    return true;
}();
} // namespace
