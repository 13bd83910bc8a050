/*
 * Tests for the waitable-object layer: events, single and multiple waits, message-aware waits,
 * kernel objects registered by other layers, critical sections and interlocked arithmetic. The
 * SyncObjs fixture records each event it creates and closes them all on destruction. TWaiters
 * starts threads that each block in one wait and counts those that return WAIT_OBJECT_0. Before
 * signalling, most tests poll BlockedWaitCount through Eventually until the expected threads are
 * parked, so each signal meets waiters that are already blocked. Timeouts run on the manual clock,
 * and hooks stand in for the window system's message queue and for the moment a waker wakes a
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/runtime/SyncObjs.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::Eventually;

// Events that close themselves at the end of a test.
class SyncObjs : public ::testing::Test {
protected:
    // Runs after the test body, so locals such as TWaiters have already joined their threads while
    // these events were still open.
    ~SyncObjs() override {
        // Only handles made by NewEvent are listed; events a test creates with CreateEventA
        // directly are closed by that test.
        for (HANDLE handle : FOpen)
            CloseHandle(handle);
    }
    HANDLE NewEvent(bool manualReset, bool initialState = false) {
        // A null attribute pointer and no name give an unnamed event that no other CreateEventA
        // call can reach.
        HANDLE handle = CreateEventA(nullptr, manualReset, initialState);
        FOpen.push_back(handle);
        return handle;
    }

private:
    // Each handle is closed once, in creation order.
    std::vector<HANDLE> FOpen;
};

// Threads blocked in one wait each, counting how many came back.
class TWaiters {
public:
    // The caller must make every wait return before this object is destroyed, because the
    // destructor joins each thread and would block forever on a wait still pending.
    void Start(int count, std::function<DWORD()> wait) {
        for (int i = 0; i < count; ++i) {
            // Each thread gets its own copy of the wait callable; `this` is captured so results go
            // to the shared counter.
            FThreads.emplace_back([this, wait] {
                // Only WAIT_OBJECT_0 counts, so a timeout or a failed wait leaves Released
                // unchanged.
                DWORD result = wait();
                if (result == WAIT_OBJECT_0) ++Released;
            });
        }
    }
    ~TWaiters() {
        for (auto& thread : FThreads)
            thread.join();
    }
    // Atomic because every waiter thread increments it while the test reads it.
    std::atomic<int> Released{0};

private:
    std::vector<std::thread> FThreads;
};

} // namespace

// Handles must be distinct, non-null and not INVALID_HANDLE_VALUE; after one close, every
// operation on the handle fails with 0 or WAIT_FAILED.
TEST_F(SyncObjs, HandlesAreOpaqueAndCloseOnce) {
    std::set<HANDLE> seen;
    for (int i = 0; i < 10; ++i) {
        HANDLE handle = NewEvent(true);
        EXPECT_NE(handle, nullptr);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE);
        // insert(...).second is false for a duplicate, so all ten handles must differ.
        EXPECT_TRUE(seen.insert(handle).second);
    }
    // Made with CreateEventA directly rather than NewEvent, so the fixture never closes it a
    // second time.
    HANDLE event = CreateEventA(nullptr, true, true);
    EXPECT_EQ(CloseHandle(event), 1);
    EXPECT_EQ(CloseHandle(event), 0);
    EXPECT_EQ(SetEvent(event), 0);
    EXPECT_EQ(ResetEvent(event), 0);
    EXPECT_EQ(PulseEvent(event), 0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
    EXPECT_EQ(CloseHandle(nullptr), 0);
    // A new handle does not take the value of one just closed.
    HANDLE next = NewEvent(true);
    EXPECT_NE(next, event);

    HANDLE good = NewEvent(true, true);
    HANDLE mixed[] = {good, event};
    // A closed handle makes the whole wait fail, even though `good` at index 0 is signalled.
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, false, 0), WAIT_FAILED);
    // A count of zero is rejected rather than treated as an empty wait.
    EXPECT_EQ(WaitForMultipleObjects(0, mixed, false, 0), WAIT_FAILED);
    // MAXIMUM_WAIT_OBJECTS + 1 copies of one handle are over the limit; exactly
    // MAXIMUM_WAIT_OBJECTS copies are accepted.
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, good);
    EXPECT_EQ(WaitForMultipleObjects(DWORD(tooMany.size()), tooMany.data(), false, 0), WAIT_FAILED);
    // `good` is manual-reset and signalled, so index 0 satisfies the wait and the event stays
    // signalled.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, tooMany.data(), false, 0), WAIT_OBJECT_0);
}

TEST_F(SyncObjs, AutoResetEventReleasesExactlyOneOfTwoWaiters) {
    HANDLE event = NewEvent(false);
    TWaiters waiters;
    waiters.Start(2, [event] { return WaitForSingleObject(event, INFINITE); });
    // Both threads must be parked first so that the single SetEvent below meets two waiters, not
    // one.
    ASSERT_TRUE(Eventually([] { return BlockedWaitCount() == 2; }));

    // BlockedWaitCount is read right after SetEvent returns, with no polling, so the hand-off must
    // be complete by then.
    ASSERT_EQ(SetEvent(event), 1);
    // SetEvent hands the signal to one waiter before it returns; the other stays blocked.
    EXPECT_EQ(BlockedWaitCount(), 1);
    ASSERT_TRUE(Eventually([&] { return waiters.Released == 1; }));
    EXPECT_EQ(BlockedWaitCount(), 1);
    // The auto-reset event went back to unsignalled when it released one thread, so a zero-timeout
    // wait finds nothing.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT); // the signal was used up

    // Releases the second waiter; without it the TWaiters destructor would join a thread that
    // never returns.
    SetEvent(event);
    ASSERT_TRUE(Eventually([&] { return waiters.Released == 2; }));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

// A manual-reset event wakes all three waiters at once and stays signalled until ResetEvent.
TEST_F(SyncObjs, ManualResetEventReleasesEveryWaiterAndStaysSignalled) {
    HANDLE event = NewEvent(true);
    TWaiters waiters;
    waiters.Start(3, [event] { return WaitForSingleObject(event, INFINITE); });
    ASSERT_TRUE(Eventually([] { return BlockedWaitCount() == 3; }));
    SetEvent(event);
    // Zero right after SetEvent returns: every parked waiter was released within that call.
    EXPECT_EQ(BlockedWaitCount(), 0);
    ASSERT_TRUE(Eventually([&] { return waiters.Released == 3; }));
    // The event is still signalled after releasing three threads, so a fourth, non-blocking wait
    // succeeds too.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
}

// Each case gives the number of blocked waiters and how many a pulse should release: all of them
// for manual-reset, one for auto-reset, and none when nobody waits.
TEST_F(SyncObjs, PulseReleasesOnlyTheWaitsInProgress) {
    struct TCase {
        const char* name;
        bool manualReset;
        int waiting;
        int released;
    };
    const std::vector<TCase> cases = {
        {"manual, two waiting", true, 2, 2},
        {"auto, two waiting", false, 2, 1},
        {"manual, nobody waiting", true, 0, 0},
        {"auto, nobody waiting", false, 0, 0},
    };
    // Each case gets a fresh event and its own TWaiters scope, so threads from one case are joined
    // before the next begins.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE event = NewEvent(c.manualReset);
        {
            TWaiters waiters;
            waiters.Start(c.waiting, [event] { return WaitForSingleObject(event, INFINITE); });
            // With zero waiters this holds at once, and the pulse then hits an event with nobody
            // waiting.
            ASSERT_TRUE(Eventually([&] { return BlockedWaitCount() == c.waiting; }));
            // PulseEvent reports success even when it releases no one.
            ASSERT_EQ(PulseEvent(event), 1);
            // Checked without polling: for "auto, two waiting", 2 - 1 = 1 thread stays blocked as
            // soon as the pulse returns.
            EXPECT_EQ(BlockedWaitCount(), c.waiting - c.released);
            ASSERT_TRUE(Eventually([&] { return waiters.Released == c.released; }));
            // The pulse left the event reset.
            EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
            // On an auto-reset event one waiter is still blocked; the TWaiters destructor would
            // hang on it without this signal.
            SetEvent(event); // lets the waiter the pulse did not release go
        }
    }
}

// Auto-reset events are created signalled as listed; a wait-any on them returns the lowest
// signalled index and consumes only that event's signal.
TEST_F(SyncObjs, WaitForAnyReturnsTheLowestSignalledIndex) {
    struct TCase {
        const char* name;
        std::vector<bool> signalled;
        DWORD expected;
    };
    // Expected index: the first true entry, or WAIT_TIMEOUT when none is set.
    const std::vector<TCase> cases = {
        {"none", {false, false, false}, WAIT_TIMEOUT},
        {"only the last", {false, false, true}, WAIT_OBJECT_0 + 2},
        {"second and third", {false, true, true}, WAIT_OBJECT_0 + 1},
        {"first and third", {true, false, true}, WAIT_OBJECT_0},
        {"all", {true, true, true}, WAIT_OBJECT_0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HANDLE> handles;
        for (bool signalled : c.signalled)
            handles.push_back(NewEvent(false, signalled));
        // A zero timeout makes this a poll, so "none" returns WAIT_TIMEOUT without blocking.
        EXPECT_EQ(WaitForMultipleObjects(DWORD(handles.size()), handles.data(), false, 0), c.expected);
        // Only the event that satisfied the wait was reset; the others keep their signal.
        for (size_t i = 0; i < handles.size(); ++i) {
            // Trace of "first and third": expected is WAIT_OBJECT_0, so index 0 was consumed
            // (keeps false), index 2 keeps its signal, and index 1 was never set.
            bool keeps = c.signalled[i] && WAIT_OBJECT_0 + i != c.expected;
            EXPECT_EQ(WaitForSingleObject(handles[i], 0), keeps ? WAIT_OBJECT_0 : WAIT_TIMEOUT) << i;
        }
    }
}

// Wait-all succeeds only when every object is signalled at the same moment, and takes nothing from
// an object while any other is still unsignalled.
TEST_F(SyncObjs, WaitForAllNeedsEveryObjectAndTakesThemTogether) {
    HANDLE autoEvent = NewEvent(false, true);
    HANDLE manualEvent = NewEvent(true, false);
    HANDLE handles[] = {autoEvent, manualEvent};
    // The auto-reset event is signalled but the manual-reset one is not, so the poll times out.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, true, 0), WAIT_TIMEOUT);
    // A failed wait-all takes nothing: the auto-reset event is still signalled.
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);

    // The check just above consumed the auto-reset signal, so it has to be set again before the
    // wait-all succeeds.
    SetEvent(autoEvent);
    SetEvent(manualEvent);
    // Success consumes the auto-reset signal but leaves the manual-reset event signalled, as the
    // next two checks show.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, true, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);

    // Blocked: released only when the last one comes.
    DWORD result = 0;
    // The thread starts with autoEvent reset and manualEvent signalled, so it blocks on autoEvent.
    std::thread waiter([&] { result = WaitForMultipleObjects(2, handles, true, INFINITE); });
    ASSERT_TRUE(Eventually([] { return BlockedWaitCount() == 1; }));
    ResetEvent(manualEvent);
    SetEvent(autoEvent);
    // The thread is still blocked, and the autoEvent signal it saw was not taken from it.
    EXPECT_EQ(BlockedWaitCount(), 1);
    // Both are now signalled together, which releases the thread; join then returns.
    SetEvent(manualEvent);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
}

// Under the manual clock, time passes only through ClockAdvanceMs, so the 500 ms timeout is
// reached exactly and not sooner.
TEST_F(SyncObjs, WaitForAnyHonoursItsTimeoutAndLaterSignals) {
    // The clock mode is global state; it is set back to Real at the end of the test.
    ClockSetMode(TClockMode::Manual);
    HANDLE handles[] = {NewEvent(false), NewEvent(false), NewEvent(false)};
    DWORD result = 0;
    std::atomic<bool> returned{false};
    // Resets `returned` and starts a thread that shares `result` and `returned` with the test by
    // reference; each thread must be joined before the next call is stored in `waiter`.
    auto startWaiter = [&] {
        returned = false;
        return std::thread([&] {
            result = WaitForMultipleObjects(3, handles, false, 500);
            returned = true;
        });
    };

    // Three unsignalled auto-reset events, so only the timeout or a later SetEvent can end the
    // wait.
    std::thread waiter = startWaiter();
    ASSERT_TRUE(Eventually([] { return BlockedWaitCount() == 1; }));
    // 499 of the 500 ms have passed, so the wait must still be blocked.
    ClockAdvanceMs(499);
    EXPECT_FALSE(returned);
    // The last millisecond reaches the 500 ms timeout, so the wait returns WAIT_TIMEOUT.
    ClockAdvanceMs(1);
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);

    // Move-assigning over a joinable std::thread calls std::terminate; the join at 223 makes this
    // assignment allowed.
    waiter = startWaiter();
    ASSERT_TRUE(Eventually([] { return BlockedWaitCount() == 1; }));
    // 300 ms is well within the timeout, so only the signal on index 2 can end this wait,
    // returning WAIT_OBJECT_0 + 2.
    ClockAdvanceMs(300);
    SetEvent(handles[2]);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0 + 2);
    ClockSetMode(TClockMode::Real);
}

// Two CreateEventA calls with one name give two distinct handles to one object, which lives until
// its last handle is closed.
TEST_F(SyncObjs, NamedEventsAreShared) {
    HANDLE first = CreateEventA(nullptr, true, false, "kov-test-shared");
    // Opens the object that already exists; its manual-reset, unsignalled settings stay, and the
    // arguments passed here are not applied.
    HANDLE second = CreateEventA(nullptr, false, true, "kov-test-shared");
    HANDLE unnamed = NewEvent(true);
    // The handles differ even though the object is shared.
    ASSERT_NE(first, second);
    SetEvent(first);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    // A second successful zero-timeout wait shows no auto-reset took place through this handle.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0); // stays manual-reset
    EXPECT_EQ(WaitForSingleObject(unnamed, 0), WAIT_TIMEOUT);
    CloseHandle(first);
    // Closing `first` leaves the object alive through `second`, still signalled.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    CloseHandle(second);
    // Once every handle is closed the name is free again.
    HANDLE fresh = CreateEventA(nullptr, true, false, "kov-test-shared");
    // Starts unsignalled, so this is a new object and not the old signalled one.
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
    CloseHandle(fresh);
}

namespace {

// A kernel object of another layer: signalled while it holds data.
class TCounterObject : public TKernelObject {
public:
    void Add(int n) {
        ChangeState([&] { FCount += n; });
    }
    // Signalled whenever the count is positive.
    bool IsSignaled() const override { return FCount > 0; }
    // Called once for each wait it satisfies, so Add(2) satisfies exactly two waits.
    void Satisfy() override { --FCount; }
    // Counts close notifications; the test expects one after CloseHandle.
    void HandleClosed() override { ++Closed; }
    int Closed = 0;

private:
    int FCount = 0;
};

} // namespace

// A TKernelObject subclass registered by handle works with the generic waits and CloseHandle, but
// not with event-only calls.
TEST_F(SyncObjs, OtherLayersRegisterTheirOwnWaitableObjects) {
    auto counter = std::make_shared<TCounterObject>();
    HANDLE handle = RegisterKernelObject(counter);
    ASSERT_NE(handle, nullptr);
    // The lookup checks the type: the counter object is found as TCounterObject and not as
    // TEventObject.
    EXPECT_EQ(FindKernelObjectAs<TCounterObject>(handle), counter);
    EXPECT_EQ(FindKernelObjectAs<TEventObject>(handle), nullptr);
    EXPECT_EQ(SetEvent(handle), 0); // not an event

    DWORD result = 0;
    std::thread waiter([&] { result = WaitForSingleObject(handle, INFINITE); });
    ASSERT_TRUE(Eventually([] { return BlockedWaitCount() == 1; }));
    // Count 0 becomes 2, which signals the object and wakes the blocked waiter; Satisfy then takes
    // it to 1.
    counter->Add(2);
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0);
    // Takes the remaining unit: 1 becomes 0.
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_OBJECT_0);
    // The count is now 0, so the object is no longer signalled.
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);

    // Closing the last handle calls HandleClosed and removes the handle from the lookup.
    EXPECT_EQ(CloseHandle(handle), 1);
    EXPECT_EQ(counter->Closed, 1);
    EXPECT_EQ(FindKernelObject(handle), nullptr);
}

// The message-wait hook receives the wake mask and reports whether messages are queued; a queued
// message is reported as index `count`, one past the handles.
TEST_F(SyncObjs, MessageWaitsAskTheHookAndWakeForNewMessages) {
    std::atomic<bool> messagesQueued{false};
    std::atomic<DWORD> maskAsked{0};
    // The previous hook is kept so it can be restored at the end; the hook is global state shared
    // with other tests.
    TMessageWaitHook previous = SetMessageWaitHook([&](DWORD mask) {
        maskAsked = mask;
        return messagesQueued.load();
    });
    HANDLE event = NewEvent(true);

    // Messages already queued count at once; a signalled object takes precedence.
    messagesQueued = true;
    // The event is unsignalled and messages are queued, so the result is WAIT_OBJECT_0 + 1, one
    // past the single handle.
    EXPECT_EQ(WaitForObjectsOrMessages(1, &event, false, 0, 0x0004), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(maskAsked, 0x0004u);
    // With no handles, a queued message is index 0.
    EXPECT_EQ(WaitForObjectsOrMessages(0, nullptr, false, 0, 0x0004), WAIT_OBJECT_0);
    SetEvent(event);
    // Both are ready, and the signalled handle takes precedence over the messages.
    EXPECT_EQ(WaitForObjectsOrMessages(1, &event, false, 0, 0x0004), WAIT_OBJECT_0);
    ResetEvent(event);
    // Plain waits never look at messages.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    // A blocked message wait wakes when a message is queued and the window system says so.
    messagesQueued = false;
    DWORD result = 0;
    // With INFINITE and no messages queued, only a signal or a woken, successful message check can
    // end this wait.
    std::thread waiter([&] { result = WaitForObjectsOrMessages(1, &event, false, INFINITE, 0x00FF); });
    ASSERT_TRUE(Eventually([] { return BlockedWaitCount() == 1; }));
    // The waiter re-asks the hook, gets false and blocks again, so the join below still waits for
    // the second wake.
    WakeMessageWaiters(); // nothing queued for it: it goes on waiting
    messagesQueued = true;
    // The hook now returns true, so the waiter returns WAIT_OBJECT_0 + 1.
    WakeMessageWaiters();
    waiter.join();
    EXPECT_EQ(result, WAIT_OBJECT_0 + 1);

    SetMessageWaitHook(previous);
}

// TSimpleEvent behaves as an unsignalled manual-reset event; TEvent with arguments (nullptr,
// false, true) is auto-reset and starts signalled; each wraps a handle that the plain functions
// accept.
TEST_F(SyncObjs, EventClassesReportWaitResults) {
    TSimpleEvent simple;
    EXPECT_NE(simple.GetHandle(), nullptr);
    EXPECT_EQ(simple.WaitFor(0), wrTimeout);
    simple.SetEvent();
    // The signal survives a wait, so the INFINITE wait below returns at once rather than blocking.
    EXPECT_EQ(simple.WaitFor(0), wrSignaled);
    EXPECT_EQ(simple.WaitFor(INFINITE), wrSignaled);
    simple.ResetEvent();
    EXPECT_EQ(simple.WaitFor(0), wrTimeout);

    // Auto-reset and initially signalled: the first poll consumes the signal and the second times
    // out.
    TEvent autoEvent(nullptr, false, true);
    EXPECT_EQ(autoEvent.WaitFor(0), wrSignaled);
    EXPECT_EQ(autoEvent.WaitFor(0), wrTimeout);
    // The class's handle works with the plain functions too.
    SetEvent(autoEvent.GetHandle());
    EXPECT_EQ(autoEvent.WaitFor(), wrSignaled);

    HANDLE handle;
    {
        TEvent scoped;
        handle = scoped.GetHandle();
        EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_TIMEOUT);
    }
    // The handle was closed when `scoped` was destroyed, so the wait fails.
    EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED); // closed with its object
}

// The critical section is re-entrant for its owner: each Enter, Acquire or successful TryEnter
// must be matched by one Leave or Release before another thread can enter.
TEST(SyncObjsLocks, CriticalSectionIsReentrantAndExcludesOtherThreads) {
    TCriticalSection section;
    // The probe runs TryEnter on a new thread and joins it at once; a successful entry is left
    // again so the probe does not change the section's state.
    auto otherThreadCanEnter = [&] {
        bool entered = false;
        std::thread([&] {
            entered = section.TryEnter();
            if (entered) section.Leave();
        }).join();
        return entered;
    };
    // Enter, Acquire and TryEnter leave this thread holding the section three times.
    section.Enter();
    section.Acquire(); // the same thread enters again
    EXPECT_TRUE(section.TryEnter());
    EXPECT_FALSE(otherThreadCanEnter());
    section.Leave();
    section.Release();
    // Three holds minus two releases leaves one, so the section is still held.
    EXPECT_FALSE(otherThreadCanEnter()); // still held once
    section.Leave();
    EXPECT_TRUE(otherThreadCanEnter());
}

// Four threads each add 1 five thousand times under the section; any lost update would leave the
// total below 4 * 5000 = 20000.
TEST(SyncObjsLocks, CriticalSectionSerialisesUpdates) {
    TCriticalSection section;
    long long total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // The unsynchronised += on `total` relies on the section; without it the threads would
            // race.
            for (int i = 0; i < 5000; ++i) {
                section.Enter();
                total += 1;
                section.Leave();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(total, 20000);
}

// Increment and Decrement return the new value; Exchange, ExchangeAdd and CompareExchange return
// the old one.
TEST(SyncObjsInterlocked, ResultsFollowTheirDefinitions) {
    volatile Integer value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    // Exchange writes 42 and returns the previous 5.
    EXPECT_EQ(InterlockedExchange(&value, 42), 5);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(InterlockedExchangeAdd(&value, -2), 42);
    EXPECT_EQ(value, 40);
    // The comparand 39 does not equal 40, so 7 is not written; the old value comes back either
    // way.
    EXPECT_EQ(InterlockedCompareExchange(&value, 7, 39), 40); // no match: unchanged
    EXPECT_EQ(value, 40);
    EXPECT_EQ(InterlockedCompareExchange(&value, 7, 40), 40);
    EXPECT_EQ(value, 7);

    // At the 32-bit limit the operations wrap instead of saturating.
    value = INT_MAX;
    EXPECT_EQ(InterlockedIncrement(&value), INT_MIN); // wraps like the 32-bit register
    EXPECT_EQ(InterlockedDecrement(&value), INT_MAX);
    // Returns the old INT_MAX; INT_MAX + 2 wraps to INT_MIN + 1.
    EXPECT_EQ(InterlockedExchangeAdd(&value, 2), INT_MAX);
    EXPECT_EQ(value, INT_MIN + 1);
}

// Every interlocked step must be applied in full, even with four threads changing the same value
// at once.
TEST(SyncObjsInterlocked, CountersStayExactUnderContention) {
    volatile Integer counter = 0;
    volatile Integer running = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            InterlockedIncrement(&running);
            for (int i = 0; i < 10000; ++i) {
                InterlockedIncrement(&counter);
                // Each iteration is +1, +2, -1, a net +2, so four threads of 10000 iterations give
                // 80000.
                InterlockedExchangeAdd(&counter, 2);
                InterlockedDecrement(&counter);
            }
            InterlockedDecrement(&running);
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 4 * 10000 * 2 = 80000.
    EXPECT_EQ(counter, 4 * 10000 * 2);
    EXPECT_EQ(running, 0);
}

// A thread that wakes a wait (a signal, a message queued for it) holds nothing the woken thread
// needs by then: the woken thread goes on at once, even while its waker has not run again (a busy
// machine gives a woken thread the processor its waker had, and the waker then waits for its next
// turn).
// Inside a deferral a signal takes effect at once and its wake comes later; a thread that waits
// while it defers gives its wakes first, since the answer it waits for may come from the thread
// it woke.
TEST_F(SyncObjs, AThreadThatWaitsWhileItDefersWakesFirst) {
    // Both auto-reset: echo consumes ping and answers with pong.
    HANDLE ping = NewEvent(false);
    HANDLE pong = NewEvent(false);
    std::thread echo([&] {
        if (WaitForSingleObject(ping, INFINITE) == WAIT_OBJECT_0) SetEvent(pong);
    });
    // echo must be parked on ping so the SetEvent below has a thread to wake.
    ASSERT_TRUE(Eventually([] { return BlockedWaitCount() == 1; }));
    {
        // While `defer` lives, signals take effect at once but the wakes they cause are held back.
        TDeferredWakes defer;
        SetEvent(ping);
        // The signal was already delivered, so echo no longer counts as blocked, even though its
        // wake is deferred.
        EXPECT_EQ(BlockedWaitCount(), 0);
        // Only passes if this wait hands out the deferred wake first: echo cannot set pong until
        // it runs. The 5000 ms timeout keeps the test from hanging otherwise.
        EXPECT_EQ(WaitForSingleObject(pong, 5000), WAIT_OBJECT_0);
    }
    echo.join();
}

// Each case blocks a waiter, then wakes it while the kernel wake hook holds the waker inside its
// wake call; the case passes only if the woken wait returns during that hold.
TEST_F(SyncObjs, AWokenWaitGoesOnWhileItsWakerHasNotRunAgain) {
    std::atomic<bool> messageQueued{false};
    struct TCase {
        const char* name;
        std::function<DWORD(HANDLE)> wait;
        std::function<void(HANDLE)> wake;
    };
    // The three ways to wake: a plain signal, a pulse, and a queued message announced through
    // WakeMessageWaiters.
    const TCase cases[] = {
        {"signal", [](HANDLE event) { return WaitForSingleObject(event, INFINITE); },
         [](HANDLE event) { SetEvent(event); }},
        {"pulse", [](HANDLE event) { return WaitForSingleObject(event, INFINITE); },
         [](HANDLE event) { PulseEvent(event); }},
        {"message", [](HANDLE event) { return WaitForObjectsOrMessages(1, &event, false, INFINITE, 0x00FF); },
         [&](HANDLE) {
             messageQueued = true;
             WakeMessageWaiters();
         }},
    };
    // The message hook reads a flag that only the "message" case's wake sets.
    TMessageWaitHook previous = SetMessageWaitHook([&](DWORD) { return messageQueued.load(); });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE event = NewEvent(false);
        std::atomic<bool> returned{false};
        std::thread waiter([&] {
            c.wait(event);
            returned = true;
        });
        ASSERT_TRUE(Eventually([] { return BlockedWaitCount() == 1; }));
        bool wentOn = false;
        // The hook runs inside c.wake, so Eventually polls while the waker is still held; wentOn
        // records whether the waiter returned within that time.
        SetKernelWakeHook([&] { wentOn = Eventually([&] { return returned.load(); }); });
        // For the auto-reset event, a pulse with one waiter releases that waiter, just as SetEvent
        // does.
        c.wake(event);
        // The hook is cleared before the join, so a later wake in this test does not run it.
        SetKernelWakeHook(nullptr);
        waiter.join();
        EXPECT_TRUE(wentOn);
    }
    SetMessageWaitHook(previous);
}
