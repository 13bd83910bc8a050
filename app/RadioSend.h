// The rules of the exchange with the radio that the conversation (RadioConversation.h) follows
// for the read and the write: the handshake's bytes, the pauses, and the rule by which a wait
// for the radio's answer gives up.
//
// A pause runs from a moment already past (the byte before given to the port, the reply's last
// byte come from the device) and ends on time: at least its length, and not a thread wake-up
// more. Each command waits out the pause after the last reply (the worker may run later), then
// is given to the port under the lock a release of the worker takes, so a released worker gives
// it nothing more; the port hands the command to the device when the pause is over (on the real
// clock the worker gives it ahead, see CommandLeadMicros). The time the radio has for
// its answer runs from the moment the device took the command's last byte, and the answer is
// judged by when its bytes came from the device, not by when the user-interface thread got to
// look at them.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "app/AllClass.h"
#include "app/EntryCode.h"
#include "platform/runtime/Clock.h"
#include "platform/runtime/RtlTypes.h"
#include "serial/QePort.h"

// The steps of a transfer worker's exchange: before it writes a command, once a command that
// awaits a reply is written, once the reply came; and once the pause before a command is over,
// before it looks whether a second identification came (the first command after one).
enum class TRadioWorkerStep { Command, Written, Replied, Look };
// Called by a transfer worker at each step, on its own thread. Tests hold the worker there; none
// otherwise.
inline std::function<void(TRadioWorkerStep)> RadioWorkerStepHook;

inline void RadioWorkerStep(TRadioWorkerStep step) {
    if (RadioWorkerStepHook) RadioWorkerStepHook(step);
}

// The pause after a reply, before the command that follows it (the write's half-blocks take a
// longer one).
constexpr Int64 ReplyPauseMicros = 5000;

// When a reply's last byte came, given the arrival time of the last byte taken (-1 when the
// port could not tell): the pause after it runs from there.
inline Int64 ReplyArrivedAt(Int64 lastByteAt) {
    return lastByteAt >= 0 ? lastByteAt : ClockMonotonicMicros();
}

// Waits until the monotonic clock reads `deadline` (microseconds). The worker has prompt turns,
// so it runs soon after the end however busy the machine is.
inline void PauseUntilMicros(Int64 deadline) { SleepUntilMicros(deadline); }

// On the real clock a command is given to the port up to this long before the end of the pause it
// follows (after a reply's 5 ms pause, as soon as the worker has the reply), and the port's output
// thread hands it to the device at that moment: the worker's wake-up, the clearing of the input
// and the setting up of the wait for the answer come before the moment instead of after it, and a
// worker that gets its turn late (a busy machine) still gives the command in time. What stands
// between the pause's end and the command is then one wake-up, the output thread's at the
// moment. On a busy machine the system's scheduler lets a woken thread wait for its next tick
// (milliseconds) now and then, and about twice as often when the thread's last turn was a
// fraction of a millisecond before. On a manual clock the worker waits for the moment itself.
constexpr Int64 CommandLeadMicros = ReplyPauseMicros;

// The look for a second identification before the first command after one is made this long
// before the command goes (on a manual clock, at its moment).
constexpr Int64 LookLeadMicros = 400;

// Waits `ms` milliseconds from `from` (the monotonic clock's microseconds): at least that long,
// and not longer.
inline void PauseFrom(Int64 from, Int64 ms) { PauseUntilMicros(from + ms * 1000); }

// The handshake's bytes: 0x02, 200 ms, then the entry code's letters one at a time, 2 ms apart,
// each pause counted from the moment the byte before was given to the port. beforeLast runs just
// before the last letter is written: what came before it is not the radio's answer, and it sets
// the wait for the answer up (discarding that).
inline void WriteHandshake(TQelComPort& port, const std::function<void()>& beforeLast) {
    const Byte stx = 0x02;
    port.ClearInput();
    port.WriteBlock(&stx, 1);
    Int64 lastAt = ClockMonotonicMicros();
    PauseFrom(lastAt, 200);
    const std::string code = EntryCode();
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (i > 0) PauseFrom(lastAt, 2);
        if (i + 1 == code.size()) beforeLast();
        port.WriteBlock(&code[i], 1);
        lastAt = ClockMonotonicMicros();
    }
}

// What a reply begins with, by which it is told from bytes in front of it (noise on the line, a
// late answer to another command) that came after the radio could have had the command.
enum class TReplyStart {
    // 0x06: the handshake's answer. Without it the handshake has no answer.
    Handshake,
    // 0x06: the answer to an acknowledgement.
    Ack,
    // A byte of the radio's own (the answer to a write; radios differ): nothing in it tells it
    // from noise, so the first byte is the answer.
    AnyByte,
    // A byte of the radio's own, then the model code of a model the program knows.
    Identification,
    // A byte of the radio's own, then the address and the length the read asked for.
    ReadEcho
};

// The beginning of the reply to a block command or an acknowledgement, by its first byte: a read
// ('R') is answered with its echo, an acknowledgement (0x06) with 0x06, a write with any byte.
inline TReplyStart ReplyStartOf(const Byte* command, Integer length) {
    if (length >= 4 && command[0] == 'R') return TReplyStart::ReadEcho;
    if (length == 1 && command[0] == 0x06) return TReplyStart::Ack;
    return TReplyStart::AnyByte;
}

// How long the line takes to carry `bytes` bytes at `baud` (the program's framing, kLineByteBits a
// byte), in microseconds.
inline Int64 LineMicros(Integer bytes, Integer baud) {
    return baud > 0 ? Int64(std::max<Integer>(bytes, 0)) * kLineByteBits * 1000000 / baud : 0;
}

// What the line can carry decides which bytes may answer a command: nothing comes back faster
// than the line brings it.
//
// A receiver has a byte once it has looked at the middle of the byte's first stop bit. The radio
// has a command of `bytes` bytes (the program's framing at `baud`) that long after the device
// began to take it, in microseconds: the last byte's frame less its last stop bit and a half.
inline Int64 CommandReachedMicros(Integer bytes, Integer baud) {
    if (baud <= 0 || bytes <= 0) return 0;
    return (Int64(bytes) * kLineByteBits * 2 - 3) * 1000000 / (2 * Int64(baud));
}

// A radio answers with the fastest framing a radio may send with: one stop bit (10 bits a byte)
// on a clock up to 4% fast, so one of its bits lasts no less than this, in nanoseconds
// (1e9 / (9600 * 1.04)).
constexpr Int64 kAnswerBitNanos = 100160;

// How many bytes of an answer the port can have in hand `sinceMicros` after the radio could have
// had the command: the first one 9.5 answer bits after that (its frame to the middle of its stop
// bit), each further one a frame of 10 bits later. Of the bytes the port holds that came after the
// radio could have had the command, no more than this many can be the answer, and those are the
// latest of them: the line carries one byte after the other.
inline Integer AnswerBytesPossible(Int64 sinceMicros) {
    const Int64 nanos = sinceMicros * 1000;
    const Int64 first = 19 * kAnswerBitNanos / 2;
    if (nanos < first) return 0;
    const Int64 count = (nanos - first) / (10 * kAnswerBitNanos) + 1;
    return Integer(std::min<Int64>(count, 1 << 20));
}

// The microseconds after the radio could have had a command by which the line can have carried
// `bytes` bytes of an answer back at the slowest framing a radio may use (11 bits a byte, 2 stop
// bits, on a clock up to 4% slow).
inline Int64 AnswerCarriedMicros(Integer bytes) {
    return Int64(std::max<Integer>(bytes, 0)) * 11 * 1000000 * 100 / (9600 * 96);
}

// A USB serial adapter hands what came on the line over with its next packet, up to its latency
// timer later: 16 ms, the usual setting of the cables radios are programmed with.
constexpr Int64 AdapterPacketMicros = 16000;

// Whether the reply of the kind `start` begins at the first of `left` bytes (at least one): its
// beginning shows there. `echo` is a read command's address and length (3 bytes; ReadEcho only).
inline bool ReplyBeginsAt(TReplyStart start, const Byte* echo, const Byte* bytes, Integer left) {
    switch (start) {
    case TReplyStart::Handshake:
    case TReplyStart::Ack:
        return bytes[0] == 0x06;
    case TReplyStart::AnyByte:
        return true;
    case TReplyStart::Identification:
        return left >= 5 && ModelList &&
               ModelList->FindModelByCode(String(reinterpret_cast<const char*>(bytes) + 1, 4));
    case TReplyStart::ReadEcho:
        return left >= 4 && std::equal(echo, echo + 3, bytes + 1);
    }
    return false;
}

// What came from the device after a command, in the order it came: each byte, when the port had it
// in hand, and how many bytes of the answer the line can have carried back by then
// (AnswerBytesPossible; 0 for a byte that came before an answer could).
struct TLineLog {
    static constexpr Integer Capacity = 256;
    std::array<Byte, Capacity> Bytes{};
    std::array<Int64, Capacity> At{};
    std::array<Integer, Capacity> Room{};
    Integer Count = 0;
    // More came than the log holds: what came is not all known.
    bool Overflowed = false;

    void Clear() { Count = 0; Overflowed = false; }
    void Add(Byte b, Int64 at, Integer room) {
        Overflowed = Overflowed || Count >= Capacity;
        if (Overflowed) return;
        Bytes[std::size_t(Count)] = b;
        At[std::size_t(Count)] = at;
        Room[std::size_t(Count++)] = room;
    }
};

// How the bytes of a log read as the reply to its command.
struct TReadings {
    // Where the reply taken begins: the first reading that came in time (-1: none yet).
    Integer Answer = -1;
    // Where a reading that came in time so far begins that is not whole yet, while none is whole
    // (-1: none).
    Integer Begun = -1;
    // The earliest byte from which every byte held came in time: what can be the answer at all.
    Integer Held = 0;
    // The readings that came in time do not all agree, or the bytes are not all known: nothing
    // tells which reading is the radio's.
    bool Disagree = false;
};

// The one rule by which the bytes that came after a command are read as its reply of `length`
// bytes, of the kind `start` (`echo`: a read's address and length). Every byte held counts, from
// the command on, whenever it came and however it came together.
//
// A reading is a place where the reply's beginning stands with the reply's length of bytes from
// there. The line carries the answer one byte after the other, so a reading came in time where each
// of its own bytes was in hand no earlier than the line can have carried it back, counted from the
// reading's beginning; one whose bytes came too early is noise. What came with it does not count
// for or against it: an adapter hands over what it held from before the command with the answer's
// first bytes, and one that replays its buffer hands bytes over behind the answer faster than the
// line can carry them. The reply taken is the first reading that came in time.
//
// Every other reading that came in time is weighed against it, wherever it stands. The readings
// agree where they hold the same data and none runs into another (a radio answering twice); one
// that holds other data, or runs into another, disagrees. So does a beginning cut short by the end
// of the bytes where more bytes than the reply came after the first reading; with nothing after
// it, a beginning inside the reply cut short by its end is its data. Each beginning is looked at
// once. A log that overflowed disagrees: its bytes are not all known.
inline TReadings WeighReadings(TReplyStart start, const Byte* echo, Integer length, const TLineLog& log) {
    const Integer count = log.Count;
    TReadings readings;
    readings.Held = count;
    // A byte `j` came in time for a reading begun at `s` where s >= j + 1 - Room[j].
    const auto from = [&](Integer j) { return j + 1 - log.Room[std::size_t(j)]; };
    for (Integer earliest = 0; readings.Held > 0; --readings.Held) {
        earliest = std::max(earliest, from(readings.Held - 1));
        if (earliest > readings.Held - 1) break;
    }
    Integer latest = -1;
    for (Integer s = 0; s < count && !readings.Disagree; ++s) {
        if (!ReplyBeginsAt(start, echo, log.Bytes.data() + s, count - s)) continue;
        const Integer end = std::min(count, s + length);
        Integer j = s;
        while (j < end && from(j) <= s)
            ++j;
        if (j < end) continue;
        if (end < s + length) {
            if (readings.Answer < 0 && readings.Begun < 0) readings.Begun = s;
            readings.Disagree = readings.Answer >= 0 && count > readings.Answer + length;
        } else if (readings.Answer < 0) {
            readings.Answer = latest = s;
        } else {
            const Byte* bytes = log.Bytes.data();
            readings.Disagree =
                s < latest + length || !std::equal(bytes + s, bytes + end, bytes + readings.Answer);
            latest = s;
        }
    }
    readings.Disagree = readings.Disagree || log.Overflowed;
    return readings;
}

// For a wait of `limitMs` for the radio's answer, with `missing` bytes of it not yet taken in: how
// long it must still wait before it may give up (microseconds; 0: now). The time runs from the
// moment the radio has the command: the device took its last byte (commandBytes bytes), and the
// 9600-baud line carries them there one byte time each; while the command is still on its way,
// commandAt (when it was written) bounds the wait. Time in which the port could not look at the
// device does not count: each of its looks counts a beat at most, however late it comes, up to a
// second after the command, so on a processor where every look comes late the time stretches with
// them. Once the time is up, whatever the device holds is taken in with the look
// at when it came, so no thread of the port's that has not yet got to the bytes makes them
// missing: an answer whose bytes came, or may have come (since the port's last look that found
// none), within the time came in time, however late this looks. Every wait past the time is
// bounded (as long as the end of a transfer waits for its output to leave), and a port whose
// device is gone, or that is closed, gives up at once: a wait for the radio always ends.
inline Int64 AnswerDueIn(TQelComPort& port, Int64 commandAt, Integer missing, DWORD limitMs,
                         Integer commandBytes = 1) {
    // As long as the end of a transfer waits for its output to leave.
    constexpr Int64 HandOverGiveUpMicros = 101 * 50 * 1000;
    // Nothing more comes, nor goes.
    if (!port.DeviceIntact()) return 0;
    const Int64 limit = Int64(limitMs) * 1000;
    const Int64 now = ClockMonotonicMicros();
    // When the device had the command, by its own look after the write: however late the port's
    // threads got to it, none of that is the radio's time. -1 while bytes still wait to be handed
    // over; earlier than the command for what went before.
    const Int64 handedAt = port.OutputHandedMicros();
    if (handedAt < commandAt) return now < commandAt + HandOverGiveUpMicros ? limit : 0;
    // The machine ran nothing while the port could not look, the radio's end of a pseudo-terminal
    // included.
    const Int64 deadline = handedAt + LineMicros(commandBytes, 9600) + limit + port.OutputUnwatchedMicros();
    if (now < deadline) return deadline - now;
    if (missing <= 0) return 0;
    const Int64 giveUpAt = deadline + HandOverGiveUpMicros;
    if (now >= giveUpAt) return 0;
    const Int64 completedAt = port.TakeInEarliestArrivalMicros(missing);
    // Not come: the device has no more.
    if (completedAt < 0) return 0;
    // In time, yet not taken in (a notice not yet handled or lost, a receive handler that
    // failed): looked at again after the whole time, until the bound.
    return completedAt <= deadline ? std::min(limit, giveUpAt - now) : 0;
}
