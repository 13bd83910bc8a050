/*
 * Tests for TThread: suspended and running creation, Start and WaitFor with a return value,
 * Suspend/Resume counting, termination, FreeOnTerminate, OnTerminate events, priority and time
 * slice, and marshalling of Synchronize and Queue calls to the thread recorded in MainThreadID.
 * TTestThread takes its body as a callable and can report its destruction through a flag and an
 * event; TTerminateProbe records OnTerminate calls. ServeUntil plays the user-interface loop by
 * running queued calls whenever the wake-main-thread callback fires. Several tests replace global
 * hooks or MainThreadID and set the previous ones back before they return.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/runtime/Closures.h"
#include "platform/runtime/Exceptions.h"
#include "platform/runtime/SyncObjs.h"
#include "platform/runtime/Threads.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::Eventually;

// A thread whose body is given by the test; created suspended.
class TTestThread : public TThread {
public:
    using TBody = std::function<void(TTestThread& self)>;
    // Passing true creates the thread suspended; the body runs only after Start.
    explicit TTestThread(TBody body) : TThread(true), FBody(std::move(body)) {}
    // The derived destructor runs before TThread's, so the flag and event are set at the start of
    // destruction.
    ~TTestThread() override {
        if (Destroyed != nullptr) *Destroyed = true;
        if (DestroyedEvent != nullptr) SetEvent(DestroyedEvent);
    }
    std::atomic<bool>* Destroyed = nullptr;
    HANDLE DestroyedEvent = nullptr;

protected:
    // Hands the thread object itself to the body, so it can call Suspend, Synchronize,
    // SetReturnValue and the like.
    void Execute() override { FBody(*this); }

private:
    TBody FBody;
};

// The handler object of OnTerminate: records who called it, from which thread and how often.
class TTerminateProbe {
public:
    // AlsoDo runs inside the handler, so it can capture state at the exact moment OnTerminate is
    // called.
    void Terminated(TObject* sender) {
        ++Calls;
        Sender = sender;
        CalledOn = GetCurrentThreadId();
        if (AlsoDo) AlsoDo();
    }
    int Calls = 0;
    TObject* Sender = nullptr;
    DWORD CalledOn = 0;
    std::function<void()> AlsoDo;
};

// Serves the user-interface side of a test: runs queued calls whenever a worker queues one,
// until `done` is signalled. Returns false when that takes unreasonably long.
bool ServeUntil(HANDLE done) {
    // Auto-reset, so each wake callback causes exactly one extra pass of the loop.
    HANDLE wake = CreateEventA(nullptr, false, false);
    // Every call a worker queues fires this callback, which signals `wake`.
    auto previous = SetWakeMainThread([wake] { SetEvent(wake); });
    HANDLE handles[] = {done, wake};
    bool ok = false;
    for (;;) {
        // Runs first so that calls queued before the callback was installed, which went to the
        // previous callback, are not left waiting.
        CheckSynchronize();
        // If both are ready, `done` wins as the lower index; 20000 ms without either, or a failed
        // wait, ends the loop with false.
        DWORD result = WaitForMultipleObjects(2, handles, false, 20000);
        if (result == WAIT_OBJECT_0) {
            ok = true;
            break;
        }
        if (result != WAIT_OBJECT_0 + 1) break;
    }
    // Setting back the previous callback before closing `wake` stops any later callback from
    // signalling a closed handle.
    SetWakeMainThread(previous);
    CloseHandle(wake);
    return ok;
}

} // namespace

// A suspended thread has not run and its handle is unsignalled until Start; a second Start throws
// EThread.
TEST(Threads, SuspendedThreadRunsOnlyAfterStart) {
    std::atomic<bool> ran{false};
    DWORD idInside = 0;
    TTestThread thread([&](TTestThread& self) {
        ran = true;
        idInside = GetCurrentThreadId();
        self.SetReturnValue(42);
    });
    EXPECT_TRUE(thread.GetSuspended());
    EXPECT_EQ(WaitForSingleObject(thread.GetHandle(), 0), WAIT_TIMEOUT);
    EXPECT_FALSE(ran);
    thread.Start();
    EXPECT_THROW(thread.Start(), EThread);
    // WaitFor returns the value the body passed to SetReturnValue.
    EXPECT_EQ(thread.WaitFor(), 42u);
    EXPECT_TRUE(ran);
    EXPECT_EQ(idInside, thread.GetThreadID());
    EXPECT_NE(thread.GetThreadID(), GetCurrentThreadId());
    EXPECT_EQ(WaitForSingleObject(thread.GetHandle(), 0), WAIT_OBJECT_0);
    EXPECT_FALSE(thread.GetSuspended());
    EXPECT_EQ(thread.GetFatalException(), nullptr);
}

namespace {

// Created running: the body reads a member the derived constructor sets.
class TRunningThread : public TThread {
public:
    // Passing false means the thread is not created suspended; it starts in AfterConstruction,
    // which is called only after FCode is set, so Execute reads 21 and returns 42.
    explicit TRunningThread(Integer code) : TThread(false), FCode(code) { AfterConstruction(); }

protected:
    void Execute() override { SetReturnValue(FCode * 2); }

private:
    Integer FCode;
};

} // namespace

TEST(Threads, CreatedRunningThreadStartsOnceConstructed) {
    TRunningThread thread(21);
    EXPECT_EQ(thread.WaitFor(), 42u);
    // A second AfterConstruction must not start the thread again.
    thread.AfterConstruction(); // nothing more happens
    EXPECT_THROW(thread.Start(), EThread);
}

// A Resume that arrives before Suspend is remembered, so the later Suspend returns at once.
TEST(Threads, ResumeBeforeSuspendIsNotLost) {
    HANDLE resumed = CreateEventA(nullptr, true, false);
    TTestThread thread([&](TTestThread& self) {
        // The test resumes the thread before it gets here.
        WaitForSingleObject(resumed, INFINITE);
        self.Suspend();
        self.SetReturnValue(1);
    });
    // Start, then Resume, both before the event lets the body reach Suspend.
    thread.Start();
    thread.Resume();
    SetEvent(resumed);
    // A lost Resume would leave the thread suspended (the destructor then releases it).
    ASSERT_EQ(WaitForSingleObject(thread.GetHandle(), 20000), WAIT_OBJECT_0);
    EXPECT_EQ(thread.WaitFor(), 1u);
    CloseHandle(resumed);
}

// Three Suspends in a loop: the first Resume releases the first, the second is banked so the next
// Suspend passes at once (passed = 2), and the third blocks.
TEST(Threads, ResumesCountLikeASemaphore) {
    std::atomic<int> passed{0};
    TTestThread thread([&](TTestThread& self) {
        for (int i = 0; i < 3; ++i) {
            self.Suspend();
            ++passed;
        }
    });
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return thread.GetSuspended(); }));
    EXPECT_EQ(passed, 0);
    // The first releases the waiting thread; the second is kept for the next Suspend.
    thread.Resume();
    thread.Resume();
    ASSERT_TRUE(Eventually([&] { return passed == 2 && thread.GetSuspended(); }));
    // SetSuspended(false) releases the third Suspend; the body never sets a return value, so
    // WaitFor gives 0.
    thread.SetSuspended(false);
    EXPECT_EQ(thread.WaitFor(), 0u);
    EXPECT_EQ(passed, 3);
}

TEST(Threads, OnlyTheThreadItselfCanSuspend) {
    HANDLE release = CreateEventA(nullptr, true, false);
    TTestThread thread([&](TTestThread&) { WaitForSingleObject(release, INFINITE); });
    thread.Start();
    // Suspend called from the test thread, not the worker, throws EThread.
    EXPECT_THROW(thread.Suspend(), EThread);
    SetEvent(release);
    thread.WaitFor();
    CloseHandle(release);
}

TEST(Threads, WaitForOnTheUserInterfaceThreadServesSynchronize) {
    // The serving behaviour applies only on the thread recorded as main, so the test requires that
    // it is running there.
    ASSERT_EQ(GetCurrentThreadId(), MainThreadID.load());
    std::vector<DWORD> ranOn;
    std::vector<int> order;
    TTestThread thread([&](TTestThread& self) {
        for (int i = 0; i < 3; ++i) {
            // Each call blocks the worker until the main thread has run it, so the three run in
            // order 0, 1, 2.
            self.Synchronize([&, i] {
                ranOn.push_back(GetCurrentThreadId());
                order.push_back(i);
            });
        }
        self.SetReturnValue(7);
    });
    thread.Start();
    // The worker blocks in Synchronize until WaitFor runs its calls.
    EXPECT_EQ(thread.WaitFor(), 7u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ranOn, (std::vector<DWORD>(3, MainThreadID.load())));
    // WaitFor ran every pending call, so nothing is left.
    EXPECT_FALSE(CheckSynchronize());
}

// An exception raised by a synchronised call on the main thread is rethrown in the worker with the
// same class and message, and for EInOutError the same ErrorCode.
TEST(Threads, SynchronizeRaisesTheUserInterfaceSidesExceptionInTheWorker) {
    struct TCase {
        const char* name;
        std::function<void()> raise;
        const char* className;
        const char* message;
    };
    const std::vector<TCase> cases = {
        {"EConvertError", [] { throw EConvertError("'x' is not a valid integer value"); }, "EConvertError",
         "'x' is not a valid integer value"},
        {"EZeroDivide", [] { throw EZeroDivide("Floating point division by zero"); }, "EZeroDivide",
         "Floating point division by zero"},
        {"EInOutError", [] { throw EInOutError("I/O error 5", 5); }, "EInOutError", "I/O error 5"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string caughtClass, caughtMessage;
        bool sameObjectType = false;
        bool afterwards = false;
        TTestThread thread([&](TTestThread& self) {
            try {
                self.Synchronize(c.raise);
            } catch (const Exception& e) {
                caughtClass = e.ClassName();
                caughtMessage = e.Message;
                // Only the EInOutError case checks the object's actual type and its ErrorCode of
                // 5; the other cases set the flag to true.
                sameObjectType = std::string(c.name) == "EInOutError"
                                     ? dynamic_cast<const EInOutError*>(&e) != nullptr &&
                                           dynamic_cast<const EInOutError&>(e).ErrorCode == 5
                                     : true;
            }
            afterwards = true; // the worker goes on after handling it
        });
        thread.Start();
        thread.WaitFor();
        EXPECT_EQ(caughtClass, c.className);
        EXPECT_EQ(caughtMessage, c.message);
        EXPECT_TRUE(sameObjectType);
        EXPECT_TRUE(afterwards);
        // The worker caught the exception itself, so the thread records no fatal exception.
        EXPECT_EQ(thread.GetFatalException(), nullptr);
    }
}

// On the main thread, Synchronize and Queue run the call at once; an exception then reaches the
// caller directly and nothing is queued.
TEST(Threads, CallsFromTheUserInterfaceThreadRunAtOnce) {
    int ran = 0;
    TThread::Synchronize(nullptr, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    TThread::Queue(nullptr, [&] { ++ran; });
    EXPECT_EQ(ran, 2);
    EXPECT_THROW(TThread::Synchronize(nullptr, [] { throw EConvertError("direct"); }), EConvertError);
    EXPECT_FALSE(CheckSynchronize());
}

TEST(Threads, QueueDoesNotWaitAndCheckSynchronizeRunsTheCalls) {
    std::atomic<int> wakeCalls{0};
    // Counts the callbacks: one for each Queue call, two in all.
    auto previous = SetWakeMainThread([&] { ++wakeCalls; });
    std::vector<int> ran;
    TTestThread thread([&](TTestThread& self) {
        self.Queue([&] { ran.push_back(1); });
        self.Queue([&] { ran.push_back(2); });
    });
    thread.Start();
    // A plain wait serves nothing: the worker ended without its calls having run.
    ASSERT_EQ(WaitForSingleObject(thread.GetHandle(), 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(wakeCalls, 2);
    // True means it ran queued calls; they run in the order they were queued.
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_FALSE(CheckSynchronize());
    // Called after the queue is empty, so WaitFor has nothing left to serve.
    thread.WaitFor();
    SetWakeMainThread(previous);
}

TEST(Threads, AFailingQueuedCallLeavesTheOthersQueued) {
    std::vector<int> ran;
    TTestThread thread([&](TTestThread& self) {
        self.Queue([] { throw EConvertError("queued"); });
        self.Queue([&] { ran.push_back(2); });
    });
    thread.Start();
    ASSERT_EQ(WaitForSingleObject(thread.GetHandle(), 20000), WAIT_OBJECT_0);
    // The exception from the first call leaves CheckSynchronize before the second call runs, and
    // that call stays queued.
    EXPECT_THROW(CheckSynchronize(), EConvertError);
    EXPECT_TRUE(ran.empty());
    // The next call runs the call that was left, 2.
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(ran, (std::vector<int>{2}));
    thread.WaitFor();
}

TEST(Threads, CheckSynchronizeBelongsToTheUserInterfaceThread) {
    bool raised = false;
    // A std::thread is never the recorded main thread, so CheckSynchronize throws EThread there.
    std::thread([&] {
        try {
            CheckSynchronize();
        } catch (const EThread&) {
            raised = true;
        }
    }).join();
    EXPECT_TRUE(raised);
}

// After SetMainThreadID, the other thread is the one that serves calls, and the test thread's
// Synchronize waits like a worker's.
TEST(Threads, AnotherThreadCanPlayTheUserInterfaceThread) {
    const DWORD realMain = MainThreadID.load();
    HANDLE stop = CreateEventA(nullptr, true, false);
    std::atomic<DWORD> servedOn{0};
    HANDLE ready = CreateEventA(nullptr, true, false);
    std::thread ui([&] {
        // `ready` is signalled only after the switch, so the Synchronize below is queued rather
        // than run at once.
        SetMainThreadID(GetCurrentThreadId());
        SetEvent(ready);
        while (WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
            // Polls `stop` with a zero timeout and yields when no call was run.
            if (!CheckSynchronize()) std::this_thread::yield();
        }
    });
    ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
    // This thread is a worker now: its call waits for the other thread to run it.
    TThread::Synchronize(nullptr, [&] { servedOn = GetCurrentThreadId(); });
    EXPECT_NE(servedOn.load(), GetCurrentThreadId());
    EXPECT_EQ(servedOn.load(), MainThreadID.load());
    SetEvent(stop);
    ui.join();
    // Set back only after `ui` is joined, so that thread no longer calls CheckSynchronize.
    SetMainThreadID(realMain);
    CloseHandle(stop);
    CloseHandle(ready);
}

// The body sets FreeOnTerminate itself; OnTerminate then runs on the main thread (here through
// ServeUntil), and the object deletes itself only after that call.
TEST(Threads, FreeOnTerminateThreadFreesItselfAfterOnTerminate) {
    std::atomic<bool> destroyed{false};
    HANDLE destroyedEvent = CreateEventA(nullptr, true, false);
    // Starts true, so it turns false only if the handler really ran and saw the object not yet
    // destroyed.
    bool destroyedBeforeOnTerminate = true;
    TTerminateProbe probe;
    probe.AlsoDo = [&] { destroyedBeforeOnTerminate = destroyed; };
    auto* thread = new TTestThread([](TTestThread& self) { self.SetFreeOnTerminate(true); });
    thread->Destroyed = &destroyed;
    thread->DestroyedEvent = destroyedEvent;
    thread->OnTerminate = MakeEvent(&probe, &TTerminateProbe::Terminated);
    // Kept as a plain pointer only for comparison; after Start the object may delete itself at any
    // time.
    TObject* expectedSender = thread;
    thread->Start();
    // The thread object is not touched any more: it deletes itself.
    ASSERT_TRUE(ServeUntil(destroyedEvent));
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(destroyedBeforeOnTerminate);
    EXPECT_EQ(probe.Calls, 1);
    EXPECT_EQ(probe.CalledOn, MainThreadID.load());
    EXPECT_EQ(probe.Sender, expectedSender);
    CloseHandle(destroyedEvent);
}

// With no OnTerminate handler nothing is sent to the main thread, so a plain wait for the
// destruction event is enough.
TEST(Threads, FreeOnTerminateWithoutHandlerNeedsNoUserInterfaceThread) {
    std::atomic<bool> destroyed{false};
    HANDLE destroyedEvent = CreateEventA(nullptr, true, false);
    auto* thread = new TTestThread([](TTestThread&) {});
    thread->SetFreeOnTerminate(true);
    thread->Destroyed = &destroyed;
    thread->DestroyedEvent = destroyedEvent;
    thread->Start();
    EXPECT_EQ(WaitForSingleObject(destroyedEvent, 20000), WAIT_OBJECT_0);
    EXPECT_TRUE(destroyed);
    CloseHandle(destroyedEvent);
}

// An exception escaping Execute keeps the return value set before it, still fires OnTerminate
// once, and is stored for GetFatalException.
TEST(Threads, ExceptionEscapingExecuteIsKeptAndTheThreadEndsNormally) {
    TTerminateProbe probe;
    TTestThread thread([](TTestThread& self) {
        self.SetReturnValue(3);
        throw EConvertError("escaped");
    });
    thread.OnTerminate = MakeEvent(&probe, &TTerminateProbe::Terminated);
    thread.Start();
    EXPECT_EQ(thread.WaitFor(), 3u);
    EXPECT_EQ(probe.Calls, 1);
    EXPECT_EQ(probe.Sender, &thread);
    std::exception_ptr fatal = thread.GetFatalException();
    ASSERT_NE(fatal, nullptr);
    // Rethrown to check both the stored class and its message.
    try {
        std::rethrow_exception(fatal);
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "escaped");
    } catch (...) {
        ADD_FAILURE() << "another exception class";
    }
}

// While WaitFor waits on the main thread, it also serves messages sent from other threads; the
// worker blocks until its message is answered, so without that WaitFor would never return.
TEST(Threads, WaitForServesMessagesSentFromOtherThreads) {
    std::atomic<bool> sentPending{false};
    std::atomic<int> served{0};
    HANDLE answered = CreateEventA(nullptr, true, false);
    auto previousWaitHook = SetMessageWaitHook(
        [&](DWORD mask) { return (mask & WakeMaskSentMessages) != 0 && sentPending.load(); });
    auto previousServeHook = SetServeSentMessagesHook([&] {
        // Stands in for the window system answering a message sent by the worker.
        if (sentPending.exchange(false)) {
            ++served;
            SetEvent(answered);
        }
    });
    TTestThread thread([&](TTestThread& self) {
        sentPending = true;
        // Wakes the main thread blocked in WaitFor so it checks for messages.
        WakeMessageWaiters();
        WaitForSingleObject(answered, INFINITE); // blocked like a sender until it is answered
        self.SetReturnValue(9);
    });
    thread.Start();
    EXPECT_EQ(thread.WaitFor(), 9u);
    EXPECT_EQ(served, 1);
    SetServeSentMessagesHook(previousServeHook);
    SetMessageWaitHook(previousWaitHook);
    CloseHandle(answered);
}

namespace {

// Suspends itself until terminated; it uses nothing of a derived class, so the base
// destructor may stop it.
class TSuspendingThread : public TThread {
public:
    // Created suspended; `rounds` counts how many times the loop body ran.
    explicit TSuspendingThread(std::atomic<int>* rounds) : TThread(true), FRounds(rounds) {}

protected:
    void Execute() override {
        while (!GetTerminated()) {
            ++*FRounds;
            // The destructor has to resume the thread from here after Terminate, so that the loop
            // re-checks the flag and exits.
            Suspend();
        }
    }

private:
    std::atomic<int>* const FRounds; // outlives the object: owned by the test
};

} // namespace

// Deleting a thread that has not finished sets Terminated, resumes it and waits for it; the
// thread's handle is closed with the object.
TEST(Threads, DestroyingAnUnfinishedThreadTerminatesResumesAndWaits) {
    std::atomic<int> rounds{0};
    auto* thread = new TSuspendingThread(&rounds);
    thread->Start();
    ASSERT_TRUE(Eventually([&] { return thread->GetSuspended(); }));
    HANDLE handle = thread->GetHandle();
    delete thread; // returns only once the thread has ended
    // One round before the first Suspend; after the resume, the loop sees Terminated and stops
    // without another round.
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED); // closed with the object

    // A thread that never started ends without running its body.
    bool ran = false;
    TTerminateProbe probe;
    {
        // Never started: destruction ends it without running the body, but OnTerminate is still
        // called once.
        TTestThread never([&](TTestThread&) { ran = true; });
        never.OnTerminate = MakeEvent(&probe, &TTerminateProbe::Terminated);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(probe.Calls, 1);
}

// Terminate only sets the flag; the body has to check GetTerminated itself, and here it returns 1
// once it sees the flag.
TEST(Threads, TerminateOnlySetsTheFlag) {
    HANDLE proceed = CreateEventA(nullptr, true, false);
    TTestThread thread([&](TTestThread& self) {
        WaitForSingleObject(proceed, INFINITE);
        self.SetReturnValue(self.GetTerminated() ? 1 : 2);
    });
    // The priority can be set and read back before Start.
    thread.SetPriority(tpHigher);
    EXPECT_EQ(thread.GetPriority(), tpHigher);
    thread.Start();
    thread.Terminate();
    EXPECT_TRUE(thread.GetTerminated());
    // A zero-timeout poll right after Terminate shows the thread has not ended.
    EXPECT_EQ(WaitForSingleObject(thread.GetHandle(), 0), WAIT_TIMEOUT); // still running
    SetEvent(proceed);
    EXPECT_EQ(thread.WaitFor(), 1u);
    CloseHandle(proceed);
}

namespace {

// Field layout matches the Linux sched_attr structure passed to sched_getattr and sched_setattr:
// size, policy, flags, nice, priority, then runtime, deadline and period in nanoseconds.
struct TSliceAttr {
    unsigned size, policy;
    unsigned long long flags;
    int nice;
    unsigned priority;
    unsigned long long runtime, deadline, period;
};

// The calling thread's time slice as the system reports it, in nanoseconds; 0 where it cannot.
unsigned long long OwnSliceNanos() {
    TSliceAttr attr{};
    // A pid of 0 means the calling thread; on failure the function returns 0.
    if (syscall(SYS_sched_getattr, 0, &attr, unsigned(sizeof attr), 0u) != 0) return 0;
    return attr.runtime;
}

} // namespace

// Beside busy programs a thread with the usual slice waits its turn for milliseconds after it
// wakes; one above normal has a short slice and is run first.
TEST(Threads, AThreadAboveNormalHasAShortSliceAndItsThreadsTheUsualOne) {
    // Whether the system gives a thread a slice of its own, and which it has otherwise.
    unsigned long long usual = 0, granted = 0;
    // Probes on a helper thread, so the changed slice dies with that thread and does not touch the
    // test thread.
    std::thread([&] {
        usual = OwnSliceNanos();
        TSliceAttr attr{};
        if (syscall(SYS_sched_getattr, 0, &attr, unsigned(sizeof attr), 0u) != 0) return;
        // Keeps the policy read above, clears the flags and asks for a runtime of 100000 ns.
        attr.size = sizeof attr;
        attr.flags = 0;
        attr.runtime = 100000;
        if (syscall(SYS_sched_setattr, 0, &attr, 0u) == 0) granted = OwnSliceNanos();
    }).join();
    // Skips unless reading works, the request is read back as exactly 100000, and that value
    // differs from the usual one.
    if (usual == 0 || granted != 100000 || usual == granted)
        GTEST_SKIP() << "the system gives no thread a time slice of its own";

    HANDLE lowered = CreateEventA(nullptr, true, false);
    HANDLE looked = CreateEventA(nullptr, true, false);
    unsigned long long atStart = 0, afterLowering = 0, ofItsThread = 0;
    TTestThread thread([&](TTestThread&) {
        atStart = OwnSliceNanos();
        // A thread it starts does not inherit its short slice.
        TTestThread inner([&](TTestThread&) { ofItsThread = OwnSliceNanos(); });
        inner.Start();
        inner.WaitFor();
        SetEvent(looked);
        WaitForSingleObject(lowered, INFINITE);
        afterLowering = OwnSliceNanos();
    });
    thread.SetPriority(tpHigher);
    thread.Start();
    // Kept rather than asserted here: an early return would leave the worker blocked on `lowered`.
    const bool running = WaitForSingleObject(looked, 20000) == WAIT_OBJECT_0;
    // Lowered while the body is blocked on `lowered`, so afterLowering shows the change applied to
    // a running thread.
    thread.SetPriority(tpNormal); // while it runs
    SetEvent(lowered);
    thread.WaitFor();
    // Checked only after WaitFor, once the worker has been released and has ended.
    ASSERT_TRUE(running);
    EXPECT_EQ(atStart, 100000u);
    EXPECT_EQ(ofItsThread, usual);
    EXPECT_EQ(afterLowering, usual);
    CloseHandle(lowered);
    CloseHandle(looked);
}

namespace {

// Globals, because a plain function handler has no object in which to record its calls.
std::atomic<int> gFreeHandlerCalls{0};
std::atomic<TObject*> gFreeHandlerSender{nullptr};

void FreeTerminateHandler(TObject* sender) {
    ++gFreeHandlerCalls;
    gFreeHandlerSender = sender;
}

} // namespace

// TThread's class metadata names TObject as parent and cannot be created by name; OnTerminate
// accepts a bound method or a plain function, and handlers compare by value.
TEST(Threads, ThreadIsAnObjectAndOnTerminateIsAComparableEvent) {
    EXPECT_EQ(TThread::StaticClass()->ClassParent(), TObject::StaticClass());
    EXPECT_FALSE(TThread::StaticClass()->CanCreate()); // abstract: nothing to make by name

    TTerminateProbe probe;
    TTestThread thread([](TTestThread&) {});
    EXPECT_TRUE(thread.InheritsFrom(TThread::StaticClass()));
    thread.OnTerminate = MakeEvent(&probe, &TTerminateProbe::Terminated);
    // A handler can be saved, replaced and restored.
    TNotifyEvent saved = thread.OnTerminate;
    thread.OnTerminate = &FreeTerminateHandler;
    // A plain-function handler does not compare equal to the bound-method one it replaced.
    EXPECT_FALSE(thread.OnTerminate == saved);
    thread.OnTerminate = saved;
    // A newly made event for the same object and method compares equal to the saved one.
    EXPECT_TRUE(thread.OnTerminate == MakeEvent(&probe, &TTerminateProbe::Terminated));
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(probe.Calls, 1);
    // Sender is the thread object, passed as TObject*; the cast gets back the derived pointer.
    EXPECT_EQ(dynamic_cast<TTestThread*>(probe.Sender), &thread);

    // A free function serves as well.
    gFreeHandlerCalls = 0;
    TTestThread second([](TTestThread&) {});
    second.OnTerminate = &FreeTerminateHandler;
    second.Start();
    second.WaitFor();
    EXPECT_EQ(gFreeHandlerCalls, 1);
    EXPECT_EQ(gFreeHandlerSender.load(), &second);
}
