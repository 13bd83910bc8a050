/*
 * Simulates a radio's side of a serial programming exchange. Each byte fed with its time goes
 * through a state machine in Take: Idle, Code (the entry code), Entered, Identified, Programming
 * and Command. The machine answers the handshake, the identification request and 8-byte block
 * reads and writes against FImage, and returns its answers as timed chunks in a TRadioOutput.
 * Faults parsed from text such as "split,pieces=2/3,gap=4" are looked up through Strikes at each
 * decision point, and can drop, alter, split, delay or pad replies, add noise, or pull the cable.
 * Every event is added to FLog and passed to OnLog. After PullCable, Take ignores all bytes until
 * PlugIn.
 */
#include "tools/radio-sim/RadioCore.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "app/EntryCode.h"

// Returns the digit's value from 0 to 15, or -1 for anything that is not a hex digit. ParseHex
// relies on the -1 to stop at the first bad pair.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

namespace {

constexpr unsigned char Stx = 0x02;
constexpr unsigned char Ack = 0x06;
constexpr unsigned char Nak = 0x15;
// The number of data bytes in each block. The fourth byte of every R, W or Y command must equal
// it, reads return this many bytes, and writes carry this many.
constexpr std::size_t HalfBlock = 8;

struct TFaultName {
    const char* Name;
    TRadioFaultKind Kind;
};

// ParseRadioFault matches the first comma-separated part of a fault text against these names, and
// RadioFaultNames lists them in this order.
const TFaultName FaultNames[] = {
    {"no-handshake", rfNoHandshakeAnswer},
    {"wrong-ack", rfWrongAck},
    {"two-byte-ack", rfTwoByteAck},
    {"split", rfSplitReplies},
    {"unknown-model", rfUnknownModel},
    {"no-reply", rfNoBlockReply},
    {"extra-bytes", rfExtraBytes},
    {"cable-pull", rfCablePulled},
    {"cable-pull-after", rfCablePulledAfter},
    {"junk", rfJunkAfterAnswer},
    {"late", rfLateReply},
    {"noise", rfNoiseBeforeCommand},
    {"ident-noise", rfIdentNoise},
    {"copy-at-once", rfCopyAtOnce},
};

// Accepts only text that is entirely an integer no smaller than least. std::stoi stops at the
// first non-digit, so used != size rejects "4x". A non-number or an out-of-range value throws
// inside stoi and ends up in the same error, as does "-1" when least is 0.
int ParseCount(const std::string& text, const std::string& what, int least) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || value < least)
        throw std::invalid_argument("bad " + what + " \"" + text + "\"");
    return value;
}

// Milliseconds with decimals, from 0 on ("4", "0.5").
double ParseMs(const std::string& text, const std::string& what) {
    std::size_t used = 0;
    double value = -1;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The test !(value >= 0) also rejects NaN, which std::stod can produce from "nan"; values
    // above 60000 ms are refused.
    if (used == 0 || used != text.size() || !(value >= 0) || value > 60000)
        throw std::invalid_argument("bad " + what + " \"" + text + "\"");
    return value;
}

// Bytes in hexadecimal, two digits each ("A55A00"), at least one.
std::string ParseHex(const std::string& text) {
    std::string bytes;
    // The loop stops at the first pair that is not two hex digits or at an odd last character. The
    // size check below then rejects the whole text: "A55A0" yields 2 bytes, and 4 != 5 throws.
    for (std::size_t i = 0; i + 1 < text.size() && HexDigit(text[i]) >= 0 && HexDigit(text[i + 1]) >= 0; i += 2)
        bytes += char(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
    if (bytes.empty() || bytes.size() * 2 != text.size())
        throw std::invalid_argument("bad bytes \"" + text + "\"");
    return bytes;
}

// Always returns at least one part. Empty text gives {""}, and "a,,b" gives "a", "", "b". When
// find returns npos, end - start is huge, so substr takes the rest of the text.
std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The commands are shown by their command letters. Any value outside the listed kinds prints as
// "?".
const char* KindText(TRadioLogKind kind) {
    switch (kind) {
    case rlHandshake:
        return "handshake";
    case rlIdentify:
        return "identify";
    case rlAck:
        return "ack";
    case rlRead:
        return "R";
    case rlWrite:
        return "W";
    case rlWriteSettings:
        return "Y";
    case rlEnd:
        return "E";
    case rlReply:
        return "reply";
    case rlIdle:
        return "idle";
    case rlFault:
        return "fault";
    }
    return "?";
}

std::string Hex(const std::string& bytes) {
    std::string text;
    char digits[4];
    for (unsigned char b : bytes) {
        // Each byte is printed as two uppercase digits, which fit digits[4] with its terminator
        // because b is at most 0xFF.
        std::snprintf(digits, sizeof digits, "%02X", b);
        if (!text.empty()) text += ' ';
        text += digits;
    }
    return text;
}

} // namespace

TRadioFault ParseRadioFault(const std::string& text) {
    // SplitText always yields a first part, so parts[0] exists even for empty text, which then
    // fails as an unknown fault.
    const std::vector<std::string> parts = SplitText(text, ',');
    TRadioFault fault;
    bool known = false;
    for (const TFaultName& name : FaultNames)
        if (parts[0] == name.Name) {
            fault.Kind = name.Kind;
            known = true;
        }
    if (!known) throw std::invalid_argument("unknown fault \"" + parts[0] + "\"");
    if (fault.Kind == rfNoiseBeforeCommand) {
        // A read's next command follows its reply after a pause of 5 ms: the noise ends 0.5 to
        // 2.5 ms before it.
        fault.DelayMs = 3.5;
        fault.JitterMs = 1;
    }
    // Options are applied left to right, so a repeated option overrides the earlier one; pieces
    // clears the old list for that reason. An option that does not apply to the fault's kind falls
    // through to the error.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& option = parts[i];
        const std::size_t equals = option.find('=');
        const std::string key = option.substr(0, equals);
        // An option without '=' gets an empty value. Flags such as "once" must match the whole
        // option, so "once=1" is rejected.
        const std::string value = equals == std::string::npos ? std::string() : option.substr(equals + 1);
        if (option == "once") {
            fault.Once = true;
        } else if (key == "from" && equals != std::string::npos) {
            fault.FromBlock = ParseCount(value, "block number", 0);
        } else if (key == "pieces" && equals != std::string::npos && fault.Kind == rfSplitReplies) {
            fault.Pieces.clear();
            for (const std::string& piece : SplitText(value, '/'))
                fault.Pieces.push_back(ParseCount(piece, "piece size", 1));
        } else if (key == "gap" && equals != std::string::npos && fault.Kind == rfSplitReplies) {
            fault.GapMs = ParseCount(value, "gap", 0);
        } else if (key == "at" && equals != std::string::npos && fault.Kind == rfCablePulledAfter) {
            fault.AtCommand = ParseCount(value, "command number", 1);
        } else if (key == "delay" && equals != std::string::npos &&
                   (fault.Kind == rfJunkAfterAnswer || fault.Kind == rfLateReply)) {
            fault.DelayMs = ParseCount(value, "delay", 0);
        } else if ((key == "delay" || key == "jitter") && equals != std::string::npos &&
                   fault.Kind == rfNoiseBeforeCommand) {
            (key == "delay" ? fault.DelayMs : fault.JitterMs) = ParseMs(value, key);
        } else if (key == "bytes" && equals != std::string::npos &&
                   (fault.Kind == rfNoiseBeforeCommand || fault.Kind == rfCopyAtOnce)) {
            fault.Noise = ParseHex(value);
        } else if (option == "copy" && fault.Kind == rfNoiseBeforeCommand) {
            fault.CopyNext = true;
        } else if (option == "noise" && fault.Kind == rfCopyAtOnce) {
            fault.NoiseOnly = true;
        } else if (key == "code" && value.size() == 4 && fault.Kind == rfIdentNoise) {
            fault.IdentCode = value;
        } else if (option == "alone" && fault.Kind == rfIdentNoise) {
            fault.Alone = true;
        } else if (key == "on" && (fault.Kind == rfWrongAck || fault.Kind == rfJunkAfterAnswer) &&
                   (value == "handshake" || value == "exchange")) {
            fault.OnHandshake = value == "handshake";
            fault.OnExchange = value == "exchange";
        } else {
            throw std::invalid_argument("bad option \"" + option + "\" of fault \"" + parts[0] + "\"");
        }
    }
    return fault;
}

std::string RadioFaultNames() {
    std::string names;
    for (const TFaultName& name : FaultNames)
        names += std::string(names.empty() ? "" : ", ") + name.Name;
    return names;
}

// The time is right-aligned in 10 columns with one decimal and the kind is padded to 9 columns. A
// negative Address means there is none. With nothing after it, the padded kind leaves trailing
// spaces, which the final erase removes, so an idle entry ends in "idle". find_last_not_of cannot
// return npos here because the time's digits come first.
std::string FormatRadioLogEntry(const TRadioLogEntry& entry) {
    char head[64];
    std::snprintf(head, sizeof head, "%10.1f ms  %-9s", entry.TimeMs, KindText(entry.Kind));
    std::string line = head;
    if (entry.Address >= 0) {
        char address[16];
        std::snprintf(address, sizeof address, "  0x%04X", unsigned(entry.Address));
        line += address;
    }
    if (!entry.Data.empty()) line += "  " + Hex(entry.Data);
    if (!entry.Note.empty()) line += "  (" + entry.Note + ")";
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// Concatenates the chunks' bytes and drops their delays.
std::string TRadioOutput::Bytes() const {
    std::string bytes;
    for (const TRadioChunk& chunk : Chunks)
        bytes += chunk.Bytes;
    return bytes;
}

TRadioCore::TRadioCore() : FEntryCode(EntryCode()) {}

// The model code is always exactly four characters: "12" becomes "12  " and "14750" becomes
// "1475".
void TRadioCore::SetModelCode(const std::string& code) {
    FModelCode = code.substr(0, 4);
    FModelCode.resize(4, ' ');
}

// A non-empty frame is forced to four bytes. Both generators are reseeded from the same Seed, so a
// rerun reproduces the random free bytes, and jitter draws on FNoiseDraws do not shift the
// FreeByte draws on FDraws.
void TRadioCore::SetFreeBytes(const TRadioFreeBytes& value) {
    FFree = value;
    if (!FFree.IdentFrame.empty()) FFree.IdentFrame.resize(4, ' ');
    FDraws.seed(FFree.Seed);
    FNoiseDraws.seed(FFree.Seed);
}

// A non-negative value gives a fixed byte from its low 8 bits, so 0x1A5 gives 0xA5. A negative
// value draws a random byte.
char TRadioCore::FreeByte(int value) {
    if (value >= 0) return char(value & 0xFF);
    return char(std::uniform_int_distribution<int>(0, 255)(FDraws));
}

// Every byte of the batch is handled at the same time stamp, and all replies collect in one
// output.
TRadioOutput TRadioCore::Feed(const std::string& bytes, double timeMs) {
    TRadioOutput out;
    for (unsigned char byte : bytes)
        Take(byte, timeMs, out);
    return out;
}

void TRadioCore::PullCable(double timeMs) {
    if (FState == TRadioState::Unplugged) return;
    Note(rlFault, timeMs, "cable pulled");
    FState = TRadioState::Unplugged;
}

// Only an unplugged core is reset. The partial entry code and the partial command are dropped, so
// the next attempt starts clean from Idle.
void TRadioCore::PlugIn() {
    if (FState != TRadioState::Unplugged) return;
    FState = TRadioState::Idle;
    FCodeIndex = 0;
    FCommand.clear();
}

void TRadioCore::Take(unsigned char byte, double timeMs, TRadioOutput& out) {
    if (FState == TRadioState::Unplugged) return;
    // Only a handshake or a command in progress can time out. A gap of FSilenceMs or more resets
    // the machine to Idle, and the current byte is then handled from Idle, so a Stx after a pause
    // starts a new attempt.
    const bool timed = FState != TRadioState::Idle && FState != TRadioState::Identified;
    if (timed && timeMs - FLastByteMs >= FSilenceMs) GoIdle(timeMs, "silence");
    FLastByteMs = timeMs;

    switch (FState) {
    case TRadioState::Idle:
        if (byte == Stx) {
            FState = TRadioState::Code;
            FCodeIndex = 0;
        }
        return;
    case TRadioState::Code:
        // Every byte must match the next letter of the entry code. On any mismatch the machine
        // goes idle and the byte is dropped, not re-examined.
        if (byte != static_cast<unsigned char>(FEntryCode[FCodeIndex])) {
            GoIdle(timeMs, "wrong letter of the entry code");
            return;
        }
        if (++FCodeIndex < FEntryCode.size()) return;
        Note(rlHandshake, timeMs, std::string());
        // Faults are tried in this order: no answer, a Nak (only for wrong-ack faults set for the
        // handshake), then an Ack preceded by a zero byte.
        if (Strikes(rfNoHandshakeAnswer)) {
            Note(rlFault, timeMs, "no answer to the handshake");
            GoIdle(timeMs, "handshake not answered");
            return;
        }
        if (Strikes(rfWrongAck, [](const TRadioFault& f) { return f.OnHandshake; })) {
            Note(rlFault, timeMs, "wrong acknowledgement");
            Reply(std::string(1, char(Nak)), timeMs, out);
            GoIdle(timeMs, "handshake refused");
            return;
        }
        if (Strikes(rfTwoByteAck)) {
            Note(rlFault, timeMs, "acknowledgement after another byte");
            Reply(std::string{'\0', char(Ack)}, timeMs, out);
        } else {
            Reply(std::string(1, char(Ack)), timeMs, out);
        }
        JunkAfterAnswer(true, timeMs, out);
        // The state becomes Entered before the cable check, so a pulled cable overrides it with
        // Unplugged.
        FState = TRadioState::Entered;
        PullCableAfterAnswer(timeMs, out, false);
        return;
    case TRadioState::Entered:
        if (byte != Stx) {
            GoIdle(timeMs, "no identification request");
            return;
        }
        Note(rlIdentify, timeMs, std::string());
        if (const TRadioFault* noise = Strikes(rfIdentNoise)) {
            // Another model's identification comes down the line first, in the radio's framing.
            std::string code = noise->IdentCode;
            // If no code is configured, the default is whichever of the two model codes the radio
            // is not. The copy is framed like a real identification: frame[0], the code, then
            // frame[1..3].
            if (code.empty()) code = FModelCode == "1475" ? "2475" : "1475";
            Note(rlFault, timeMs,
                 "the identification of model " + code + " as noise" +
                     (noise->Alone ? ", the radio's own lost" : ""));
            std::string frame = FFree.IdentFrame;
            if (frame.empty()) frame = std::string(4, ' ');
            const std::string copy = frame.substr(0, 1) + code + frame.substr(1, 3);
            Reply(noise->Alone ? copy : copy + Identification(timeMs), timeMs, out);
        } else {
            Reply(Identification(timeMs), timeMs, out);
        }
        FState = TRadioState::Identified;
        PullCableAfterAnswer(timeMs, out, false);
        return;
    case TRadioState::Identified:
    case TRadioState::Programming:
        // An Ack in either state is answered and moves the machine to Programming. Commands and
        // 'E' count only in Programming, so the first thing after identification must be an Ack.
        // The cable check treats this as a block exchange only once a block has completed.
        if (byte == Ack) {
            Note(rlAck, timeMs, std::string());
            if (Strikes(rfWrongAck, [](const TRadioFault& f) { return f.OnExchange; })) {
                Note(rlFault, timeMs, "wrong acknowledgement");
                Reply(std::string(1, char(Nak)), timeMs, out);
            } else {
                Reply(std::string(1, char(Ack)), timeMs, out);
            }
            JunkAfterAnswer(false, timeMs, out);
            FState = TRadioState::Programming;
            PullCableAfterAnswer(timeMs, out, FBlocks > 0);
            return;
        }
        if (FState == TRadioState::Programming && (byte == 'R' || byte == 'W' || byte == 'Y')) {
            FCommand.assign(1, char(byte));
            FState = TRadioState::Command;
            return;
        }
        if (FState == TRadioState::Programming && byte == 'E') {
            Note(rlEnd, timeMs, std::string());
            out.Ended = true;
            FState = TRadioState::Idle;
            return;
        }
        // Anything else ends programming mode and counts again from idle: it may be the start
        // of a new attempt's handshake.
        GoIdle(timeMs, "unexpected byte " + Hex(std::string(1, char(byte))));
        // GoIdle has just set Idle, so this recursion goes exactly one level deep and only a Stx
        // does anything.
        Take(byte, timeMs, out);
        return;
    case TRadioState::Command:
        TakeCommandByte(byte, timeMs, out);
        return;
    case TRadioState::Unplugged:
        return;
    }
}

// A command is its letter, the address high and low bytes, and the length byte; W and Y then carry
// 8 data bytes. A read is complete at 4 bytes and a write at 12. FBlocks is counted before
// RunCommand, so FromBlock checks include the current block.
void TRadioCore::TakeCommandByte(unsigned char byte, double timeMs, TRadioOutput& out) {
    FCommand += char(byte);
    if (FCommand.size() == 4 && static_cast<unsigned char>(FCommand[3]) != HalfBlock) {
        GoIdle(timeMs, "block length " + Hex(FCommand.substr(3)));
        return;
    }
    const std::size_t whole = FCommand[0] == 'R' ? 4 : 4 + HalfBlock;
    if (FCommand.size() < whole) return;
    FState = TRadioState::Programming;
    ++FBlocks;
    RunCommand(timeMs, out);
}

void TRadioCore::RunCommand(double timeMs, TRadioOutput& out) {
    const char letter = FCommand[0];
    // The address is big-endian: the bytes 0x01 0x20 give 0x0120, which is 288.
    const int address =
        (static_cast<unsigned char>(FCommand[1]) << 8) | static_cast<unsigned char>(FCommand[2]);
    const std::string data = FCommand.substr(4);
    // Y is logged as a settings write but goes to FImage.Write just like W.
    const TRadioLogKind kind = letter == 'R' ? rlRead : letter == 'W' ? rlWrite : rlWriteSettings;
    Note(kind, timeMs, std::string(), address, data);

    if (Strikes(rfCablePulled)) {
        PullCable(timeMs);
        out.Unplug = true;
        return;
    }
    if (Strikes(rfNoBlockReply)) {
        Note(rlFault, timeMs, "no reply");
        return;
    }
    // A read reply is a free lead byte, the echoed address and length, and the 8 data bytes, which
    // makes 12 bytes. FLastRead lets a later noise fault copy the following block.
    if (letter == 'R') {
        std::string bytes;
        if (!FImage.Read(std::size_t(address), HalfBlock, bytes)) {
            Note(rlFault, timeMs, "address outside the memory: not answered");
            return;
        }
        FLastRead = address;
        // The address and the length echoed, after a first byte of the radio's own.
        Reply(FreeByte(FFree.ReadLead) + FCommand.substr(1, 3) + bytes, timeMs, out);
        PullCableAfterAnswer(timeMs, out, false);
    } else {
        if (!FImage.Write(std::size_t(address), data)) {
            Note(rlFault, timeMs, "address outside the memory: not answered");
            return;
        }
        // A write is answered with a single free byte.
        Reply(std::string(1, FreeByte(FFree.WriteAnswer)), timeMs, out);
        PullCableAfterAnswer(timeMs, out, true);
    }
}

// The answer goes out, then the line is gone: what the program sends next (the next block
// command, or 'E') meets a device that has vanished.
void TRadioCore::PullCableAfterAnswer(double timeMs, TRadioOutput& out, bool blockExchange) {
    // With at= set, the fault fires only when FCommands equals that number. Without it, the fault
    // fires only on block exchanges: the answer to a write, or an Ack once at least one block has
    // completed. Reads pass false.
    if (FState == TRadioState::Unplugged) return;
    if (!Strikes(rfCablePulledAfter, [this, blockExchange](const TRadioFault& f) {
            return f.AtCommand > 0 ? f.AtCommand == FCommands : blockExchange;
        }))
        return;
    PullCable(timeMs);
    out.Unplug = true;
}

// The fault fires only if it is set for this stage, handshake or exchange. Unpaced, all three
// bytes arrive in one chunk after DelayMs plus three byte times. Paced, they arrive as three
// one-byte chunks, and only the first carries DelayMs.
void TRadioCore::JunkAfterAnswer(bool handshake, double timeMs, TRadioOutput& out) {
    const TRadioFault* junk = Strikes(rfJunkAfterAnswer, [handshake](const TRadioFault& f) {
        return handshake ? f.OnHandshake : f.OnExchange;
    });
    if (!junk) return;
    Note(rlFault, timeMs, "junk on the line");
    const std::string noise = "\x55\xAA\x55";
    if (!FPacing) {
        // Whole once the line has carried it.
        out.Chunks.push_back({junk->DelayMs + double(noise.size()) * PacedByteMs, noise});
        return;
    }
    for (std::size_t i = 0; i < noise.size(); ++i)
        out.Chunks.push_back({(i == 0 ? junk->DelayMs : 0.0) + PacedByteMs, noise.substr(i, 1)});
}

// Reply calls this after every answer. The delay is jittered uniformly within plus or minus
// JitterMs and clamped at zero. With copy set, the configured bytes are replaced by a read-like
// reply for the block after the last read: lead byte, next address, length, and the inverted data.
// This happens only if a read has happened and that block lies inside FImage.
void TRadioCore::NoiseBeforeCommand(double timeMs, TRadioOutput& out) {
    const TRadioFault* noise = Strikes(rfNoiseBeforeCommand);
    if (!noise) return;
    double delayMs = noise->DelayMs;
    if (noise->JitterMs > 0)
        delayMs += std::uniform_real_distribution<double>(-noise->JitterMs, noise->JitterMs)(FNoiseDraws);
    delayMs = std::max(delayMs, 0.0);
    std::string bytes = noise->Noise;
    std::string data;
    const std::size_t next = std::size_t(FLastRead) + HalfBlock;
    if (noise->CopyNext && FLastRead >= 0 && FImage.Read(next, HalfBlock, data)) {
        for (char& c : data)
            c = char(~static_cast<unsigned char>(c));
        bytes =
            std::string{FreeByte(FFree.ReadLead), char(next >> 8), char(next & 0xFF), char(HalfBlock)} + data;
    }
    char text[64];
    std::snprintf(text, sizeof text, "noise %.2f ms after the reply", delayMs);
    Note(rlFault, timeMs, text);
    if (!FPacing) {
        // Whole at the delay, or once the line can have carried it, whichever is later.
        out.Chunks.push_back({std::max(delayMs, double(bytes.size()) * PacedByteMs), bytes, true});
        return;
    }
    // Paced, the noise's last byte comes at the delay after the reply's last byte, or as early
    // as the line allows: its first a byte time after the reply's last at the earliest.
    const double spanMs = double(bytes.size() - 1) * TRadioCore::PacedByteMs;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out.Chunks.push_back({i == 0 ? std::max(delayMs - spanMs, TRadioCore::PacedByteMs) : TRadioCore::PacedByteMs,
                              bytes.substr(i, 1), true});
}

void TRadioCore::GoIdle(double timeMs, const std::string& why) {
    FState = TRadioState::Idle;
    FCodeIndex = 0;
    FCommand.clear();
    Note(rlIdle, timeMs, why);
}

// Extra bytes are appended before the split, so they are split along with the rest. A late delay
// is added to the first piece. OnReply may rewrite the pieces, and the logged bytes are then
// rebuilt from them.
void TRadioCore::Reply(std::string bytes, double timeMs, TRadioOutput& out) {
    if (Strikes(rfExtraBytes)) {
        Note(rlFault, timeMs, "extra bytes");
        bytes += "\x55\xAA";
    }
    // The pieces of the reply, each with the pause before it.
    std::vector<TRadioChunk> pieces;
    if (const TRadioFault* split = Strikes(rfSplitReplies)) {
        std::size_t at = 0;
        // The listed sizes are used in order and the last piece takes what remains: 12 bytes with
        // pieces=2/3 give 2, 3 and 7. Sizes that sum past the end are clipped by substr, which
        // ends the loop.
        for (std::size_t i = 0; at < bytes.size(); ++i) {
            const std::size_t size =
                i < split->Pieces.size() ? std::size_t(split->Pieces[i]) : bytes.size() - at;
            pieces.push_back({i == 0 ? 0.0 : split->GapMs, bytes.substr(at, size)});
            at += size;
        }
    } else {
        pieces.push_back({0.0, bytes});
    }
    if (const TRadioFault* late = Strikes(rfLateReply)) pieces.front().DelayMs += late->DelayMs;
    if (OnReply) {
        OnReply(pieces);
        bytes.clear();
        for (const TRadioChunk& piece : pieces)
            bytes += piece.Bytes;
    }
    for (const TRadioChunk& piece : pieces) {
        if (!FPacing) {
            // A piece goes out whole, once the line has carried it: no byte of an answer is on the
            // other side sooner than the line can bring it.
            out.Chunks.push_back({piece.DelayMs + double(piece.Bytes.size()) * PacedByteMs, piece.Bytes});
            continue;
        }
        for (std::size_t i = 0; i < piece.Bytes.size(); ++i)
            out.Chunks.push_back({(i == 0 ? piece.DelayMs : 0.0) + PacedByteMs, piece.Bytes.substr(i, 1)});
    }
    // The copy fault is looked up only for 12-byte replies, which are read replies, so other
    // replies do not use it up. Its bytes join the last chunk with no delay of their own.
    const TRadioFault* copy = bytes.size() == 12 ? Strikes(rfCopyAtOnce) : nullptr;
    if (copy && !out.Chunks.empty()) {
        std::string behind = copy->Noise;
        if (!copy->NoiseOnly) {
            // A Noise of exactly 8 bytes becomes the second reply's data. Otherwise the reply's
            // own data is inverted. The reply's first four bytes head the copy in both cases.
            std::string data = copy->Noise.size() == 8 ? copy->Noise : bytes.substr(4);
            if (copy->Noise.size() != 8)
                for (char& b : data)
                    b = char(~b);
            behind = bytes.substr(0, 4) + data;
        }
        out.Chunks.back().Bytes += behind;
        bytes += behind;
        Note(rlFault, timeMs,
             copy->NoiseOnly ? "noise at once behind the reply" : "a second reply at once behind the reply");
    }
    // The reply is logged here rather than through Note, so it never adds to FCommands. The noise
    // that follows is logged after it.
    TRadioLogEntry entry;
    entry.TimeMs = timeMs;
    entry.Kind = rlReply;
    entry.Data = bytes;
    if (pieces.size() > 1) entry.Note = std::to_string(pieces.size()) + " pieces";
    FLog.push_back(entry);
    if (OnLog) OnLog(FLog.back());
    NoiseBeforeCommand(timeMs, out);
}

void TRadioCore::Note(TRadioLogKind kind, double timeMs, const std::string& note, int address,
                      const std::string& data) {
    TRadioLogEntry entry;
    entry.TimeMs = timeMs;
    entry.Kind = kind;
    entry.Address = address;
    entry.Data = data;
    entry.Note = note;
    // The kinds up to rlEnd are the commands.
    if (kind <= rlEnd) ++FCommands;
    FLog.push_back(entry);
    if (OnLog) OnLog(FLog.back());
}

// Returns the first fault in FFaults of this kind that is not a spent once-fault, whose FromBlock
// is no more than FBlocks, and that passes the filter. Fired is set on every match, so faults
// without once fire every time. The returned pointer points into FFaults.
TRadioFault* TRadioCore::Strikes(TRadioFaultKind kind,
                                 const std::function<bool(const TRadioFault&)>& filter) {
    for (TRadioFault& fault : FFaults) {
        if (fault.Kind != kind || (fault.Once && fault.Fired) || FBlocks < fault.FromBlock) continue;
        if (filter && !filter(fault)) continue;
        fault.Fired = true;
        return &fault;
    }
    return nullptr;
}

// An unknown-model fault replaces the code with "0000". The frame is IdentFrame, or four random
// free bytes if that is empty. The code is placed after the frame's first byte: frame "abcd" and
// code "1475" give "a1475bcd".
std::string TRadioCore::Identification(double timeMs) {
    std::string code = FModelCode;
    if (Strikes(rfUnknownModel)) {
        Note(rlFault, timeMs, "unknown model code");
        code = "0000";
    }
    std::string frame = FFree.IdentFrame;
    if (frame.empty())
        for (int i = 0; i < 4; ++i)
            frame += FreeByte(-1);
    return frame.substr(0, 1) + code + frame.substr(1, 3);
}
