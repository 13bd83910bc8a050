// Messages: the queue of each thread, sending (also across threads, with time-outs), posting,
// retrieval in the system's order, dispatching, the waits of the message loop, broadcasts, and
// the hooks the runtime's threads call into.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "platform/runtime/Clock.h"
#include "platform/runtime/Threads.h"
#include "platform/winapi/WinError.h"
#include "platform/winapi/WinInternal.h"

using namespace WinInternal;

namespace {

// The display backend, read without the state lock by any thread. When it is set and the calling
// thread is its event thread, waits and retrievals go through it.
std::atomic<TWinBackend*> gBackend{nullptr};

// Guards only the exception handler, apart from the state lock, so a handler can be swapped or
// read from any thread.
std::mutex gExceptionLock;
TWinExceptionHandler gExceptionHandler;

// Thread id to queue. The map is allocated once and never destroyed, so TQueueOwner destructors
// that run at thread exit, however late, can still reach it.
std::map<DWORD, std::unique_ptr<TQueue>>& Queues() {
    static auto* queues = new std::map<DWORD, std::unique_ptr<TQueue>>;
    return *queues;
}

// Source of input ids for QueueInput. Each id gets the top bit set, so it is never 0.
std::uint64_t gInputSeq = 0;

// The messages being handled on this thread: the send of another thread, or null for one of
// this thread's own sends and dispatches.
thread_local std::vector<TSentMessage*> tHandling;

// Marks for its lifetime what the thread handles. InSendMessage, InSendMessageEx and ReplyMessage
// read the top entry, and nested sends push and pop their own entries above it.
struct THandlingScope {
    explicit THandlingScope(TSentMessage* s) { tHandling.push_back(s); }
    ~THandlingScope() { tHandling.pop_back(); }
};

// Client mouse messages plus the non-client range, which lies apart from them.
bool IsMouseMessage(UINT m) {
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

// 0 and 0 take every message. Example of a reversed range: min 0x200 and max 0x100 take 0x050 and
// 0x250 but not 0x150.
bool RangeMatches(UINT message, UINT min, UINT max) {
    if (min == 0 && max == 0) return true;
    if (min <= max) return message >= min && message <= max;
    // A reversed range takes everything outside the gap.
    return message >= min || message <= max;
}

// Only the first completion counts. If ReplyMessage already answered, the later result from
// ReceiveSent is dropped and the early reply stands. The event is set after the lock is released.
void Complete(const std::shared_ptr<TSentMessage>& s, LRESULT result) {
    {
        TLock lock(StateMutex());
        if (s->Replied) return;
        s->Replied = true;
        s->Result = result;
    }
    s->Done->Set();
}

// Releases everyone who waits for the queue of a thread that ends.
struct TQueueOwner {
    // Stays 0 for a thread that never made a queue, so its exit touches nothing.
    DWORD ThreadId = 0;
    // Pending sends are taken out under the lock. They are completed with 0 after it is released,
    // so their senders wake from WaitForReply with a result of 0 instead of waiting for ever.
    ~TQueueOwner() {
        if (!ThreadId) return;
        std::vector<std::shared_ptr<TSentMessage>> pending;
        {
            TLock lock(StateMutex());
            auto it = Queues().find(ThreadId);
            if (it == Queues().end()) return;
            it->second->Dead = true;
            pending.assign(it->second->Sent.begin(), it->second->Sent.end());
            Queues().erase(it);
        }
        for (auto& s : pending)
            Complete(s, 0);
    }
};
// Thread-local, so its destructor runs as each thread ends.
thread_local TQueueOwner tQueueOwner;

// Declared ahead because InstallRuntimeHooks hands it to the runtime before its definition.
bool MessageWaitHook(DWORD mask);

// Lets other threads ask the main thread to run CheckSynchronize. SyncPending makes WaitCore and
// HasWakeLocked wake whatever the mask, and ServeSent then runs the synchronisation. With no
// main-thread queue there is nothing to wake.
void WakeMainThreadForSync() {
    TLock lock(StateMutex());
    TQueue* q = QueueOf(MainThreadID.load());
    if (!q) return;
    q->SyncPending = true;
    NotifyQueue(q, QS_SENDMESSAGE);
}

// Runs at most once per process. CurrentQueue calls it when it makes a queue, so the runtime's
// hooks are in place before any thread can wait on messages.
void InstallRuntimeHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        SetMessageWaitHook(MessageWaitHook);
        SetServeSentMessagesHook([] { ServeSent(); });
        SetWakeMainThread(WakeMainThreadForSync);
    });
}

// The caller holds the state lock. Pending sends and sync requests wake regardless of mask.
// Otherwise only kinds new since the last look count, plus, with inputAvailable, input already
// present. Example: a key queued before the last PeekCore cleared ChangeBits wakes a QS_KEY wait
// only with inputAvailable.
bool HasWakeLocked(TQueue* q, UINT mask, bool inputAvailable) {
    if (!q->Sent.empty() || q->SyncPending) return true;
    CheckTimers(q->ThreadId);
    UINT bits = q->ChangeBits;
    if (inputAvailable) bits |= PresentBits(q) & QS_INPUT;
    return (bits & mask) != 0;
}

// The runtime's wait asks this whether the calling thread has work. A mask of exactly
// QS_SENDMESSAGE checks only the queue of sends, not SyncPending. A thread without a queue never
// has any.
bool MessageWaitHook(DWORD mask) {
    TLock lock(StateMutex());
    TQueue* q = QueueOf(GetCurrentThreadId());
    if (!q) return false;
    if (mask == QS_SENDMESSAGE) return !q->Sent.empty();
    return HasWakeLocked(q, mask, false);
}

// Waits until the thread has messages of the kinds in mask (new since the last look, or present
// with inputAvailable), an object is signalled or the time is over. Sends of other threads are
// served meanwhile.
DWORD WaitCore(const std::vector<std::shared_ptr<TKernelObject>>& objects, bool waitAll, DWORD milliseconds,
               UINT mask, bool inputAvailable) {
    // The return value WAIT_OBJECT_0 + count means messages, one past the last object index.
    const DWORD count = DWORD(objects.size());
    const bool timed = milliseconds != INFINITE;
    // The deadline is in microseconds, taken once, so looping around for served sends does not
    // stretch the wait.
    const Int64 deadline = timed ? ClockMonotonicMicros() + Int64(milliseconds) * 1000 : 0;
    for (;;) {
        // A send served here ends the wait like any message: the caller looks again at what it
        // waits for.
        if (ServeSent() && (mask & QS_SENDMESSAGE)) return WAIT_OBJECT_0 + count;
        Int64 nextTimer = -1;
        {
            TLock lock(StateMutex());
            TQueue* q = CurrentQueue();
            if (HasWakeLocked(q, mask, inputAvailable)) {
                // Sends or a sync request arrived: the top of the loop serves them, instead of
                // reporting them as messages the caller could retrieve.
                if (!q->Sent.empty() || q->SyncPending) continue;
                return WAIT_OBJECT_0 + count;
            }
            // The next timer's time is kept only when timers are waited for; it can cut the sleep
            // below.
            if (mask & QS_TIMER) nextTimer = CheckTimers(q->ThreadId);
        }
        Int64 now = ClockMonotonicMicros();
        // At the deadline, the objects are still polled with a zero wait, so an object signalled
        // by then wins over WAIT_TIMEOUT.
        if (timed && now >= deadline) {
            if (count == 0) return WAIT_TIMEOUT;
            DWORD r = WaitForKernelObjects(objects, waitAll, 0);
            return r;
        }
        Int64 until = timed ? deadline : -1;
        if (nextTimer >= 0 && (until < 0 || nextTimer < until)) until = nextTimer;
        DWORD wait = INFINITE;
        if (until >= 0)
            wait = until <= now ? 0 : DWORD(std::min<Int64>((until - now + 999) / 1000, 0x7FFFFFFE));
        TWinBackend* backend = gBackend.load();
        DWORD r;
        // The backend waits only on its own event thread and only for any-of waits. Every other
        // case uses the kernel wait.
        if (backend && !waitAll && backend->EventThreadId() == GetCurrentThreadId()) {
            r = backend->WaitForEvents(objects, wait);
            if (r == WinWaitBackendEvents) continue;
            // The display's wait does not look at our queue: look again.
            if (r == WAIT_TIMEOUT) continue;
        } else {
            // The last arguments pass the queue kinds to watch, with sends always included, so a
            // send from another thread ends the sleep.
            r = WaitForKernelObjects(objects, waitAll, wait, true, mask | QS_SENDMESSAGE);
        }
        if (r == WAIT_FAILED) return WAIT_FAILED;
        // A signalled or abandoned object is returned as it is. Any other result goes around the
        // loop.
        if (r < WAIT_OBJECT_0 + count || (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + count)) return r;
        // Messages, a timer or the deadline: the top of the loop decides.
    }
}

// Fails on more than MAXIMUM_WAIT_OBJECTS, on a null array with a nonzero count, or on any unknown
// handle, which empties the whole set. A count of 0 with null handles is accepted.
std::vector<std::shared_ptr<TKernelObject>> ObjectsOf(DWORD count, const HANDLE* handles, bool& ok) {
    std::vector<std::shared_ptr<TKernelObject>> objects;
    ok = true;
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
        ok = false;
        return objects;
    }
    for (DWORD i = 0; i < count; ++i) {
        auto object = FindKernelObject(handles[i]);
        if (!object) {
            ok = false;
            return {};
        }
        objects.push_back(std::move(object));
    }
    return objects;
}

// Runs another thread's send here. The scope lets the window procedure see the send and answer
// early through ReplyMessage. A window that is gone gives 0.
void ReceiveSent(const std::shared_ptr<TSentMessage>& s) {
    THandlingScope scope(s.get());
    LRESULT result = 0;
    try {
        if (IsWindow(s->Window)) result = SendSameThread(s->Window, s->Message, s->WParam, s->LParam, true);
    } catch (...) {
        // The sender is released with 0 before the exception goes on, so it never waits on a send
        // that will not finish.
        Complete(s, 0);
        throw;
    }
    Complete(s, result);
}

// Queues a send for another thread (with the lock held).
std::shared_ptr<TSentMessage> QueueSend(TQueue* target, HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam, bool notify) {
    // The caller holds the state lock. The send is shared by the sender, which waits on Done, and
    // the target's queue, which runs it.
    auto s = std::make_shared<TSentMessage>();
    s->Window = window;
    s->Message = message;
    s->WParam = wParam;
    s->LParam = lParam;
    s->Sender = GetCurrentThreadId();
    s->Notify = notify;
    target->Sent.push_back(s);
    NotifyQueue(target, QS_SENDMESSAGE);
    return s;
}

// Waits for the reply to a send until `deadline` (-1: for ever), a time taken before the message
// was queued: however late this thread gets here, the receiver's time counts from the call.
bool WaitForReply(const std::shared_ptr<TSentMessage>& s, UINT flags, Int64 deadline, LRESULT& result) {
    // WaitForKernelObjectsUntil reports WAIT_OBJECT_0 for the reply and WAIT_OBJECT_0 + 1 for a
    // send to this thread. Serving those while waiting keeps two threads that send to each other
    // from blocking each other. With SMTO_BLOCK the argument turns this watch off.
    const std::vector<std::shared_ptr<TKernelObject>> objects{s->Done};
    for (;;) {
        DWORD r = WaitForKernelObjectsUntil(objects, false, deadline, !(flags & SMTO_BLOCK), QS_SENDMESSAGE);
        if (r == WAIT_OBJECT_0) {
            result = s->Result;
            return true;
        }
        if (r == WAIT_OBJECT_0 + 1) {
            ServeSent();
            continue;
        }
        // The reply can land between the wait's return and this lock, so it is checked once more
        // before giving up.
        TLock lock(StateMutex());
        if (s->Replied) {
            result = s->Result;
            return true;
        }
        // The message stays queued: the receiver runs it when it gets to it.
        s->Abandoned = true;
        return false;
    }
}

LRESULT SendCore(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeout,
                 bool notify, bool& ok) {
    ok = true;
    // Taken before the lock and the queueing. Example: a timeout of 200 gives now + 200000 µs,
    // however long the lock takes.
    const Int64 deadline = timeout == INFINITE ? -1 : ClockMonotonicMicros() + Int64(timeout) * 1000;
    TQueue* target = nullptr;
    std::shared_ptr<TSentMessage> pending;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            ok = false;
            return 0;
        }
        // A window of this thread is called directly without a queue. Only a window of another
        // thread gets a TSentMessage.
        if (w->ThreadId != GetCurrentThreadId()) {
            target = QueueOf(w->ThreadId);
            // A thread whose queue is gone or dead cannot run the send, so it fails at once.
            if (!target || target->Dead) {
                ok = false;
                return 0;
            }
            pending = QueueSend(target, window, message, wParam, lParam, notify);
        }
    }
    if (!pending) return SendSameThread(window, message, wParam, lParam, false);
    // A notify send returns TRUE as soon as it is queued. Its result is never collected.
    if (notify) return TRUE;
    LRESULT result = 0;
    if (!WaitForReply(pending, flags, deadline, result)) {
        SetLastError(ERROR_TIMEOUT);
        ok = false;
        return 0;
    }
    return result;
}

// Goes over the list of top-level windows. IsWindow skips windows that an earlier handler in the
// round destroyed. Each plain send blocks until that window's thread replies.
void Broadcast(UINT message, WPARAM wParam, LPARAM lParam, bool post, bool notify) {
    for (HWND h : TopLevelWindows()) {
        if (!IsWindow(h)) continue;
        if (post)
            PostMessageA(h, message, wParam, lParam);
        else if (notify)
            SendNotifyMessageA(h, message, wParam, lParam);
        else
            SendMessageA(h, message, wParam, lParam);
    }
}

// Set while the display delivers its events from inside a retrieval, so that a retrieval made by
// one of those events does not start another round.
thread_local bool tDeliveringDisplayEvents = false;

// Retrieval takes in what the display has: its input and painting requests become messages first.
void TakeDisplayEvents() {
    // Only the backend's event thread takes display events here, and never from inside a delivery
    // already running on it.
    TWinBackend* backend = gBackend.load();
    if (!backend || tDeliveringDisplayEvents || backend->EventThreadId() != GetCurrentThreadId()) return;
    tDeliveringDisplayEvents = true;
    // The flag is cleared on both paths, so a throwing event does not stop later retrievals from
    // taking events.
    try {
        backend->ProcessEvents();
    } catch (...) {
        tDeliveringDisplayEvents = false;
        throw;
    }
    tDeliveringDisplayEvents = false;
}

bool PeekCore(MSG* out, HWND filter, UINT min, UINT max, UINT flags) {
    TakeDisplayEvents();
    const bool remove = (flags & PM_REMOVE) != 0;
    // The high word carries queue kinds shifted by 16. 0 there means every kind. Any filter gets
    // QS_ALLPOSTMESSAGE, so the posted-message test sees both post bits.
    const UINT kinds = (flags >> 16) ? ((flags >> 16) | QS_ALLPOSTMESSAGE) : 0xFFFF;
    const DWORD self = GetCurrentThreadId();
    for (;;) {
        if (kinds & QS_SENDMESSAGE) ServeSent();
        MSG m;
        bool found = false;
        bool fromInput = false;
        TQueuedInput input;
        {
            TLock lock(StateMutex());
            TQueue* q = CurrentQueue();
            // Looking at the queue counts as seeing what is new, as GetQueueStatus does.
            q->ChangeBits = 0;
            if (kinds & QS_POSTMESSAGE) {
                // Posted messages are searched oldest first. The first one that matches the range
                // and window is taken.
                for (auto it = q->Posted.begin(); it != q->Posted.end(); ++it) {
                    if (!RangeMatches(it->message, min, max) || !MatchesWindow(filter, it->hwnd)) continue;
                    m = *it;
                    if (remove) q->Posted.erase(it);
                    found = true;
                    break;
                }
                // WM_QUIT is a flag, not a queued message. It comes out only when no posted
                // message matches, and only for a null or -1 filter. PM_NOREMOVE leaves the flag
                // set.
                if (!found && q->QuitPending && RangeMatches(WM_QUIT, min, max) &&
                    (filter == nullptr || filter == reinterpret_cast<HWND>(std::intptr_t(-1)))) {
                    m = MSG{};
                    m.message = WM_QUIT;
                    m.wParam = WPARAM(q->QuitCode);
                    m.time = GetTickCount();
                    m.pt = Input().Cursor;
                    if (remove) q->QuitPending = false;
                    found = true;
                }
            }
            if (!found && (kinds & QS_INPUT)) {
                // Keys go to the window that has the focus when they are read, not to the one
                // that had it when they arrived: Tab then Enter types Enter into the next control.
                TWnd* focus = Find(Input().Focus);
                // The retargeting writes into the queued entry itself, so later reads see the new
                // window. Input of a focus window on another thread keeps its window.
                const HWND keyTarget = focus != nullptr && focus->ThreadId == self ? focus->Handle : nullptr;
                for (auto& entry : q->Input) {
                    if (keyTarget != nullptr && IsKeyMessage(entry.Msg.message)) entry.Msg.hwnd = keyTarget;
                    if (!RangeMatches(entry.Msg.message, min, max) || !MatchesWindow(filter, entry.Msg.hwnd))
                        continue;
                    // Copied, because the hooks below run without the lock while the queue can
                    // change.
                    input = entry;
                    m = entry.Msg;
                    found = true;
                    fromInput = true;
                    break;
                }
            }
        }
        if (found && fromInput) {
            const int code = remove ? HC_ACTION : HC_NOREMOVE;
            bool swallowed = false;
            if (IsMouseMessage(m.message) && HasHooks(WH_MOUSE)) {
                MOUSEHOOKSTRUCT mhs;
                mhs.pt = m.pt;
                mhs.hwnd = m.hwnd;
                mhs.wHitTestCode = UINT(input.HitTest);
                // A nonzero return from a hook swallows the message.
                swallowed = CallHooks(WH_MOUSE, code, m.message, LPARAM(&mhs)) != 0;
            } else if (IsKeyMessage(m.message) && HasHooks(WH_KEYBOARD)) {
                swallowed = CallHooks(WH_KEYBOARD, code, m.wParam, m.lParam) != 0;
            }
            if (swallowed || remove) {
                TLock lock(StateMutex());
                TQueue* q = CurrentQueue();
                // The entry is found again by its id, not its position, since input can be added,
                // merged or purged while the hooks run.
                auto it = std::find_if(q->Input.begin(), q->Input.end(), [&](const TQueuedInput& x) {
                    return x.Msg.lPrivate == input.Msg.lPrivate;
                });
                if (it != q->Input.end()) q->Input.erase(it);
                SyncKeyState(q, input, !swallowed);
            }
            // A swallowed message leaves the queue even with PM_NOREMOVE, and the search starts
            // again.
            if (swallowed) continue;
            // PrepareMouseMessage can turn down a removed mouse message. The loop then looks for
            // the next message.
            if (remove && IsMouseMessage(m.message) && !PrepareMouseMessage(input)) continue;
        }
        if (!found && (kinds & QS_SENDMESSAGE)) {
            // Sends that arrived while the hooks ran are served and the search starts again,
            // before painting and timers are considered.
            if (ServeSent()) continue;
        }
        if (!found && (kinds & QS_PAINT) && RangeMatches(WM_PAINT, min, max)) {
            // WM_PAINT is made up on demand from a window that needs painting, never queued. The
            // cursor is read under the lock.
            HWND h = FindPaintWindow(self, filter);
            if (h) {
                m = MSG{};
                m.hwnd = h;
                m.message = WM_PAINT;
                m.time = GetTickCount();
                TLock lock(StateMutex());
                m.pt = Input().Cursor;
                found = true;
            }
        }
        if (!found && (kinds & QS_TIMER) && RangeMatches(WM_TIMER, min, max)) {
            TLock lock(StateMutex());
            found = TakeTimer(self, filter, remove, m);
        }
        if (!found) return false;
        // The hook gets the message by address and may change it before it is copied out.
        if (HasHooks(WH_GETMESSAGE))
            CallHooks(WH_GETMESSAGE, HC_ACTION, remove ? PM_REMOVE : PM_NOREMOVE, LPARAM(&m));
        {
            TLock lock(StateMutex());
            TQueue* q = CurrentQueue();
            // Kept for GetMessageTime and GetMessagePos.
            q->LastTime = m.time;
            q->LastPos = m.pt;
        }
        *out = m;
        return true;
    }
}

} // namespace

// ================================================================================================
// Internal.

namespace WinInternal {

// Never creates a queue: a thread that has none gives null. Shown callers hold the state lock.
TQueue* QueueOf(DWORD threadId) {
    auto& queues = Queues();
    auto it = queues.find(threadId);
    return it == queues.end() ? nullptr : it->second.get();
}

// Creates the calling thread's queue on first use. The thread's TQueueOwner records it, so the
// queue is taken down when the thread ends.
TQueue* CurrentQueue() {
    DWORD self = GetCurrentThreadId();
    TQueue* q = QueueOf(self);
    if (q) return q;
    InstallRuntimeHooks();
    auto queue = std::make_unique<TQueue>();
    queue->ThreadId = self;
    q = queue.get();
    Queues()[self] = std::move(queue);
    tQueueOwner.ThreadId = self;
    return q;
}

// Wakes waiters in the runtime and, when the queue belongs to the backend's event thread, the
// display's wait too. That wake runs after the state lock is released and reloads the backend,
// which may have changed by then.
void NotifyQueue(TQueue* queue, UINT bits) {
    queue->ChangeBits |= bits;
    WakeMessageWaiters();
    TWinBackend* backend = gBackend.load();
    if (backend && backend->EventThreadId() == queue->ThreadId) {
        AfterUnlock([] {
            if (TWinBackend* b = gBackend.load()) b->Wake();
        });
    }
}

// What the queue holds now, as opposed to the ChangeBits of what is new. Timers are not counted;
// GetQueueStatus adds QS_TIMER itself.
UINT PresentBits(TQueue* q) {
    UINT bits = 0;
    if (!q->Posted.empty() || q->QuitPending) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    for (const auto& input : q->Input) {
        UINT m = input.Msg.message;
        if (IsKeyMessage(m))
            bits |= QS_KEY;
        else if (m == WM_MOUSEMOVE || m == WM_NCMOUSEMOVE)
            bits |= QS_MOUSEMOVE;
        else
            bits |= QS_MOUSEBUTTON;
    }
    if (!q->Sent.empty()) bits |= QS_SENDMESSAGE;
    // Paint is present when FindPaintWindow finds a window of the thread to paint.
    if (FindPaintWindow(q->ThreadId, nullptr)) bits |= QS_PAINT;
    return bits;
}

// A null filter takes everything. A filter of -1 takes only thread messages, which have no window.
// Any other filter takes its own window or a window for which IsAncestor(filter, window) holds.
bool MatchesWindow(HWND filter, HWND window) {
    if (filter == nullptr) return true;
    if (filter == reinterpret_cast<HWND>(std::intptr_t(-1))) return window == nullptr;
    if (window == filter) return true;
    TWnd* f = Find(filter);
    TWnd* w = Find(window);
    return f && w && IsAncestor(f, w);
}

void PurgeWindowMessages(TWnd* w) {
    TQueue* q = QueueOf(w->ThreadId);
    if (!q) return;
    HWND h = w->Handle;
    q->Posted.erase(
        std::remove_if(q->Posted.begin(), q->Posted.end(), [h](const MSG& m) { return m.hwnd == h; }),
        q->Posted.end());
    // The window's input goes, but not what it does to the key state: a release that comes after
    // its window closed must not leave the key down.
    std::deque<TQueuedInput> kept;
    for (TQueuedInput& x : q->Input) {
        if (x.Msg.hwnd != h) {
            kept.push_back(std::move(x));
            continue;
        }
        const std::vector<TKeyFix> changes = KeyChangesOf(x);
        // Key changes of dropped input still happen in order. With no surviving entry before it,
        // they apply to KeyState now. Otherwise they ride on the previous surviving entry's After.
        // Example: down A for a kept window, then up B for the closed one: up B joins down A's
        // After.
        if (kept.empty())
            ApplyKeyFixes(q->KeyState, changes);
        else
            kept.back().After.insert(kept.back().After.end(), changes.begin(), changes.end());
    }
    q->Input = std::move(kept);
}

bool PostTo(TQueue* queue, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A dead or missing queue takes no posts. Time and cursor are stamped when posting, not when
    // retrieving.
    if (!queue || queue->Dead) return false;
    MSG m;
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    m.pt = Input().Cursor;
    queue->Posted.push_back(m);
    NotifyQueue(queue, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
    return true;
}

void QueueInput(TWnd* target, const MSG& msg, LRESULT hitTest) {
    // Input for a thread without a queue is dropped.
    TQueue* q = QueueOf(target->ThreadId);
    if (!q) return;
    TQueuedInput input;
    input.Msg = msg;
    input.Msg.hwnd = target->Handle;
    input.HitTest = hitTest;
    // Moves of the pointer that nobody has read yet are merged into the newest.
    if ((msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) && !q->Input.empty()) {
        TQueuedInput& last = q->Input.back();
        if (last.Msg.message == msg.message && last.Msg.hwnd == target->Handle &&
            last.Msg.wParam == msg.wParam) {
            // The old id is kept, so a PeekCore that holds a copy while its hooks run still finds
            // the merged entry. The old After is kept so its key changes are not lost.
            std::uint32_t keep = last.Msg.lPrivate;
            std::vector<TKeyFix> after = std::move(last.After);
            last = input;
            last.Msg.lPrivate = keep;
            last.After = std::move(after);
            NotifyQueue(q, QS_MOUSEMOVE);
            return;
        }
    }
    // Only input without an id gets one. Example: a counter of 5 gives 0x80000005.
    if (input.Msg.lPrivate == 0) input.Msg.lPrivate = std::uint32_t(++gInputSeq | 0x80000000u);
    q->Input.push_back(input);
    UINT bits = IsKeyMessage(msg.message)                                        ? QS_KEY
                : (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) ? QS_MOUSEMOVE
                                                                                 : QS_MOUSEBUTTON;
    NotifyQueue(q, bits);
}

bool ServeSent() {
    bool any = false;
    const DWORD self = GetCurrentThreadId();
    // SyncPending is cleared before CheckSynchronize runs, so a request that arrives during it
    // sets the flag again and is not lost.
    if (self == MainThreadID.load()) {
        {
            TLock lock(StateMutex());
            if (TQueue* q = QueueOf(self)) q->SyncPending = false;
        }
        if (CheckSynchronize()) any = true;
    }
    // One send is taken at a time under the lock and run without it, so a handler can send, post
    // or end up here again.
    for (;;) {
        std::shared_ptr<TSentMessage> s;
        {
            TLock lock(StateMutex());
            TQueue* q = QueueOf(self);
            if (!q) break;
            if (q->Sent.empty()) {
                // Sends are served here, never handed out: they do not count as new messages.
                if (!q->SyncPending) q->ChangeBits &= ~QS_SENDMESSAGE;
                break;
            }
            s = q->Sent.front();
            q->Sent.pop_front();
        }
        any = true;
        ReceiveSent(s);
    }
    return any;
}

// Window procedures run without the state lock. CheckUnlocked is called before each one.
LRESULT CallProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CheckUnlocked();
    return proc(window, message, wParam, lParam);
}

// The procedure is read under the lock and called after release. A window that is gone gives 0.
LRESULT CallWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(window);
        if (!w) return 0;
        proc = w->Proc;
    }
    return CallProc(proc, window, message, wParam, lParam);
}

LRESULT SendSameThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool fromOtherThread) {
    // The hooks get 1 in wParam for a send from this thread and 0 for one from another thread.
    const WPARAM sentHere = fromOtherThread ? 0 : 1;
    if (HasHooks(WH_CALLWNDPROC)) {
        CWPSTRUCT cwp;
        cwp.lParam = lParam;
        cwp.wParam = wParam;
        cwp.message = message;
        cwp.hwnd = window;
        CallHooks(WH_CALLWNDPROC, HC_ACTION, sentHere, LPARAM(&cwp));
    }
    LRESULT result;
    // ReceiveSent already pushed the other thread's send. Own sends push null, so InSendMessage is
    // false inside them.
    if (fromOtherThread) {
        result = CallWindow(window, message, wParam, lParam);
    } else {
        THandlingScope scope(nullptr);
        result = CallWindow(window, message, wParam, lParam);
    }
    if (HasHooks(WH_CALLWNDPROCRET)) {
        CWPRETSTRUCT ret;
        ret.lResult = result;
        ret.lParam = lParam;
        ret.wParam = wParam;
        ret.message = message;
        ret.hwnd = window;
        CallHooks(WH_CALLWNDPROCRET, HC_ACTION, sentHere, LPARAM(&ret));
    }
    return result;
}

} // namespace WinInternal

// ================================================================================================
// Public calls.

TWinBackend* WinSetBackend(TWinBackend* backend) { return gBackend.exchange(backend); }
// Reads the backend set through WinSetBackend, which returns the previous one.
TWinBackend* WinGetBackend() { return gBackend.load(); }

// Returns the handler that was set before.
TWinExceptionHandler WinSetExceptionHandler(TWinExceptionHandler handler) {
    std::lock_guard<std::mutex> guard(gExceptionLock);
    std::swap(gExceptionHandler, handler);
    return handler;
}

// The handler is copied under the lock and called without it. If it throws, the new exception is
// printed to stderr instead of the original one.
void WinHandleException(std::exception_ptr error) {
    TWinExceptionHandler handler;
    {
        std::lock_guard<std::mutex> guard(gExceptionLock);
        handler = gExceptionHandler;
    }
    if (handler) {
        try {
            handler(error);
            return;
        } catch (...) {
            error = std::current_exception();
        }
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unhandled exception: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception\n");
    }
}

// A broadcast sends to each top-level window in turn and always returns 0. Any failure of SendCore
// gives 0 as well.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        Broadcast(message, wParam, lParam, false, false);
        return 0;
    }
    bool ok;
    return SendCore(window, message, wParam, lParam, SMTO_NORMAL, INFINITE, false, ok);
}

LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                            DWORD_PTR* result) {
    // Each window gets its own timeout and its result is not collected. The broadcast returns TRUE
    // whatever happens.
    if (window == HWND_BROADCAST) {
        for (HWND h : TopLevelWindows())
            SendMessageTimeoutA(h, message, wParam, lParam, flags, timeout, nullptr);
        return TRUE;
    }
    bool ok;
    LRESULT r = SendCore(window, message, wParam, lParam, flags, timeout, false, ok);
    if (!ok) {
        if (result) *result = 0;
        return 0;
    }
    if (result) *result = DWORD_PTR(r);
    return TRUE;
}

// Fails only when SendCore cannot queue the message or find the window. The handler's result is
// never waited for.
BOOL SendNotifyMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        Broadcast(message, wParam, lParam, false, true);
        return TRUE;
    }
    bool ok;
    SendCore(window, message, wParam, lParam, SMTO_NORMAL, INFINITE, true, ok);
    return ok ? TRUE : FALSE;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        Broadcast(message, wParam, lParam, true, false);
        return TRUE;
    }
    TLock lock(StateMutex());
    // A null window posts a thread message to the caller's queue, creating it if needed.
    if (!window) return PostTo(CurrentQueue(), nullptr, message, wParam, lParam) ? TRUE : FALSE;
    TWnd* w = Find(window);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    TQueue* q = QueueOf(w->ThreadId);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostTo(q, window, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    TLock lock(StateMutex());
    TQueue* q = QueueOf(threadId);
    // Unlike PostMessageA, a dead queue here reports ERROR_INVALID_THREAD_ID.
    if (!q || q->Dead) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return PostTo(q, nullptr, message, wParam, lParam) ? TRUE : FALSE;
}

// Another call before retrieval overwrites the code. Since WM_QUIT is a flag, it comes out after
// every posted message that matches.
void PostQuitMessage(int exitCode) {
    TLock lock(StateMutex());
    TQueue* q = CurrentQueue();
    q->QuitPending = true;
    q->QuitCode = exitCode;
    NotifyQueue(q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

// True only while another thread's send is handled. A null top means this thread's own send or
// dispatch.
BOOL InSendMessage() { return !tHandling.empty() && tHandling.back() != nullptr; }

// The replied bit is read under the lock, since the sender's thread may read the same flag.
DWORD InSendMessageEx(LPVOID) {
    if (tHandling.empty() || tHandling.back() == nullptr) return ISMEX_NOSEND;
    TSentMessage* s = tHandling.back();
    DWORD result = s->Notify ? ISMEX_NOTIFY : ISMEX_SEND;
    TLock lock(StateMutex());
    if (s->Replied) result |= ISMEX_REPLIED;
    return result;
}

// Answers the sender before the handler returns. Later replies, including the one ReceiveSent
// makes at the end, leave this result in place. Fails when no other thread's send is being
// handled, or when it was already answered.
BOOL ReplyMessage(LRESULT result) {
    if (tHandling.empty() || tHandling.back() == nullptr) return FALSE;
    TSentMessage* s = tHandling.back();
    {
        TLock lock(StateMutex());
        if (s->Replied) return FALSE;
        s->Replied = true;
        s->Result = result;
    }
    s->Done->Set();
    return TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    // Null and -1 are filters, not windows, so only other handles are checked.
    if (window && window != reinterpret_cast<HWND>(std::intptr_t(-1)) && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return PeekCore(msg, window, filterMin, filterMax, removeFlags) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    // -1 marks an error, apart from FALSE for WM_QUIT.
    if (!msg) return -1;
    for (;;) {
        // Checked on every round, because the window can be destroyed while the thread waits.
        if (window && window != reinterpret_cast<HWND>(std::intptr_t(-1)) && !IsWindow(window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        if (PeekCore(msg, window, filterMin, filterMax, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        // Waits for anything new, then retrieves again. A wake can find nothing that matches the
        // filter.
        WaitCore({}, false, INFINITE, QS_ALLINPUT, false);
    }
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only a procedure that belongs to a live timer is called.
        TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        bool known = false;
        {
            TLock lock(StateMutex());
            known = TimerHasProc(msg->hwnd, msg->wParam, proc);
        }
        if (!known) return 0;
        THandlingScope scope(nullptr);
        CheckUnlocked();
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    // Thread messages without a timer procedure are not dispatched.
    if (!msg->hwnd) return 0;
    WNDPROC proc = nullptr;
    {
        TLock lock(StateMutex());
        TWnd* w = Find(msg->hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (w->ThreadId != GetCurrentThreadId()) {
            SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
            return 0;
        }
        proc = w->Proc;
        // Cleared before the call; painting during the call can set it again.
        if (msg->message == WM_PAINT) w->BeganPaint = false;
    }
    LRESULT result;
    {
        THandlingScope scope(nullptr);
        result = CallProc(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
    }
    if (msg->message == WM_PAINT) {
        // A window that does not paint when asked is taken as painted; otherwise it would be asked
        // again for ever.
        TLock lock(StateMutex());
        TWnd* w = Find(msg->hwnd);
        if (w && !w->BeganPaint) {
            w->Update.Clear();
            w->Erase = false;
            w->InternalPaint = false;
            w->NcPaint = false;
        }
    }
    return result;
}

BOOL WaitMessage() {
    WaitCore({}, false, INFINITE, QS_ALLINPUT, false);
    return TRUE;
}

// A waitAll flag with no handles becomes an any-of wait, so the wait ends on messages alone.
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags) {
    bool ok;
    auto objects = ObjectsOf(count, handles, ok);
    if (!ok) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return WaitCore(objects, (flags & MWMO_WAITALL) != 0 && count > 0, milliseconds, wakeMask,
                    (flags & MWMO_INPUTAVAILABLE) != 0);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

// The low word is what is present now and the high word what is new since the last look. Example:
// a key queued since the last look, with flags QS_KEY, sets QS_KEY in both words. The new bits are
// then cleared.
DWORD GetQueueStatus(UINT flags) {
    TLock lock(StateMutex());
    TQueue* q = CurrentQueue();
    CheckTimers(q->ThreadId);
    UINT present = PresentBits(q);
    if (TimerDue(q->ThreadId)) present |= QS_TIMER;
    UINT changed = q->ChangeBits;
    q->ChangeBits = 0;
    return MAKELONG(WORD(present & flags), WORD(changed & flags));
}

// Keys and buttons count. Pointer moves alone do not.
BOOL GetInputState() {
    TLock lock(StateMutex());
    TQueue* q = CurrentQueue();
    return (PresentBits(q) & (QS_KEY | QS_MOUSEBUTTON)) != 0;
}

// A nonzero system hook wins, and the thread hooks are not called then.
BOOL CallMsgFilterA(MSG* msg, int code) {
    if (!msg) return FALSE;
    if (HasHooks(WH_SYSMSGFILTER) && CallHooks(WH_SYSMSGFILTER, code, 0, LPARAM(msg))) return TRUE;
    return CallHooks(WH_MSGFILTER, code, 0, LPARAM(msg)) != 0;
}

// Each coordinate is cut to 16 bits. Example: x = -5 becomes 0xFFFB.
DWORD GetMessagePos() {
    TLock lock(StateMutex());
    TQueue* q = CurrentQueue();
    return MAKELONG(WORD(q->LastPos.x), WORD(q->LastPos.y));
}

LONG GetMessageTime() {
    TLock lock(StateMutex());
    return LONG(CurrentQueue()->LastTime);
}

LPARAM GetMessageExtraInfo() { return 0; }

// Dispatches all that is retrievable now, then returns milliseconds until the next timer: 0 if one
// is due, INFINITE if there is none.
DWORD WinPumpPending(bool* quit) {
    if (quit) *quit = false;
    MSG m;
    while (PeekCore(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // Posted again, so the caller's own loop still finds WM_QUIT.
            PostQuitMessage(int(m.wParam));
            if (quit) *quit = true;
            break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    TLock lock(StateMutex());
    Int64 next = CheckTimers(GetCurrentThreadId());
    if (TimerDue(GetCurrentThreadId())) return 0;
    if (next < 0) return INFINITE;
    Int64 left = next - ClockMonotonicMicros();
    // Rounded up as in WaitCore. Example: 2300 µs left gives 3 ms.
    return left <= 0 ? 0 : DWORD(std::min<Int64>((left + 999) / 1000, 0x7FFFFFFE));
}

// ---- System notifications ------------------------------------------------------------------------

void WinNotifySysColorChange() { SendMessageA(HWND_BROADCAST, WM_SYSCOLORCHANGE, 0, 0); }

// A synchronous broadcast: each top-level window handles the area pointer before this returns.
void WinNotifySettingChange(UINT action, LPCSTR area) {
    SendMessageA(HWND_BROADCAST, WM_SETTINGCHANGE, WPARAM(action), LPARAM(area));
}

void WinNotifyTimeChange() { SendMessageA(HWND_BROADCAST, WM_TIMECHANGE, 0, 0); }

void WinNotifyThemeChanged() { SendMessageA(HWND_BROADCAST, WM_THEMECHANGED, 0, 0); }
