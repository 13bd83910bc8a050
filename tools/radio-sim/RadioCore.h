// The simulated radio's side of the programming protocol, apart from any terminal: it takes
// the bytes the program sends, with their arrival times, and gives the replies as pieces to
// send after given delays. It keeps the memory image, a log of every command and reply, the
// faults a test or the user asked for, and the pacing of a real line.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tools/radio-sim/RadioImage.h"

enum class TRadioState {
    Idle,        // waiting for the handshake byte 0x02
    Code,        // taking the letters of the entry code
    Entered,     // the code was accepted; waiting for the identification request
    Identified,  // the identification was sent; waiting, without a limit, for the first 0x06
    Programming, // waiting for a command
    Command,     // taking the rest of a block command
    Unplugged    // the cable was pulled: nothing more happens
};

enum TRadioFaultKind {
    rfNoHandshakeAnswer,  // the handshake is not answered (and the code not taken)
    rfWrongAck,           // an acknowledgement is answered by 0x15 instead of 0x06
    rfTwoByteAck,         // the handshake is answered by 0x00 0x06
    rfSplitReplies,       // replies travel in pieces with gaps between them
    rfUnknownModel,       // the identification carries the model code "0000"
    rfNoBlockReply,       // a block command is neither carried out nor answered
    rfExtraBytes,         // 0x55 0xAA follow a reply
    rfCablePulled,        // the line vanishes at a block command
    rfCablePulledAfter,   // the line vanishes once a block's exchange is answered (a write's
                          // acknowledgement, the answer to a read's acknowledgement)
    rfJunkAfterAnswer,    // noise on the line: three bytes follow the answer to the handshake or
                          // to an acknowledgement after a pause
    rfLateReply,          // every reply goes out only after a pause
    rfNoiseBeforeCommand, // noise on the line after every reply, timed to come just before the
                          // program's next command (the radio cannot know when that comes: the
                          // delay after the reply is chosen to fall in the program's pause)
    rfIdentNoise,         // noise on the line right after the identification request: a whole
                          // identification of another model, before the radio's own or (Alone)
                          // in its place
    rfCopyAtOnce          // a second read reply with other data right behind a read's reply, in
                          // one piece with its last byte: faster than the line can carry it
};

// One fault, and when it strikes. A fault applies from the moment FromBlock block commands
// ('R', 'W', 'Y', counted since the start) have come, at every chance it gets, or only at the
// first one when Once is set.
struct TRadioFault {
    TRadioFaultKind Kind = rfSplitReplies;
    bool Once = false;
    int FromBlock = 0;
    // rfWrongAck: the handshake's acknowledgement, the 0x06 exchanges', or both.
    bool OnHandshake = true;
    bool OnExchange = true;
    // rfSplitReplies: the sizes of the pieces (the rest of a longer reply is one more piece)
    // and the pause before each piece after the first.
    std::vector<int> Pieces{5, 5, 2};
    double GapMs = 20;
    // rfCablePulledAfter: when above 0, the fault strikes after the answer to the AtCommand-th
    // command of any kind (handshake, identification, acknowledgement, block, counted since the
    // start) instead of after a block's exchange.
    int AtCommand = 0;
    // rfJunkAfterAnswer: the pause between the answer and the noise; rfLateReply: the pause
    // before each reply; rfNoiseBeforeCommand: the time from a reply's last byte to the noise's
    // last byte (on a paced line its bytes come a byte time apart before that), drawn for each
    // reply from DelayMs - JitterMs to DelayMs + JitterMs (never below 0).
    double DelayMs = 10;
    double JitterMs = 0;
    // rfCopyAtOnce: the copy's data where Noise holds 8 bytes (bytes=HEX), else the reply's own
    // inverted; with NoiseOnly (noise), the Noise bytes alone in place of a copy.
    // rfNoiseBeforeCommand: the noise; or, with CopyNext, a copy of the reply to a read of the
    // half-block after the one read last, with its data bytes inverted (a reply to the next read
    // command, but for its time, after an acknowledgement's answer).
    std::string Noise{'\xA5', '\x5A', '\x00'};
    bool CopyNext = false;
    bool NoiseOnly = false;
    // rfIdentNoise: the model code the noise identifies (empty: the other model of the two, 1475
    // and 2475), and whether the radio's own identification is lost.
    std::string IdentCode;
    bool Alone = false;

    bool Fired = false;
};

// What the radio sends where the program gives a byte no meaning: the first byte of a read
// reply (the three after it echo the command's address and length), the byte that answers a
// write, and the identification's characters other than the model code (its first and its last
// three). By default values of the simulator's own, unlike the command's letter and the
// acknowledgement, so that a program that relied on them would fail against it; a value of -1,
// or an empty frame, is drawn anew for each reply from a generator started with Seed.
struct TRadioFreeBytes {
    int ReadLead = 0x57;
    int WriteAnswer = 0x00;
    std::string IdentFrame{'\x00', '1', '\xA5', '\xFF'};
    unsigned Seed = 1;
};

// Reads a fault as the program's options write it: a name, then options separated by commas:
// "once", "from=K", and for the split "pieces=5/5/2" and "gap=MS", for the wrong
// acknowledgement and the junk "on=handshake" or "on=exchange", for the junk and the late
// reply "delay=MS", for the cable pulled after an answer "at=K", for the noise before a command
// "delay=MS" and "jitter=MS" (milliseconds with decimals; by default 3.5 and 1), "bytes=HEX"
// (by default A55A00) or "copy" (CopyNext), for the copy at once "bytes=HEX". Raises
// std::invalid_argument.
TRadioFault ParseRadioFault(const std::string& text);
// A hexadecimal digit's value, or -1.
int HexDigit(char c);
// The names ParseRadioFault knows, for the program's help.
std::string RadioFaultNames();

enum TRadioLogKind {
    rlHandshake,     // the entry code was received whole
    rlIdentify,      // 0x02 in programming mode
    rlAck,           // 0x06
    rlRead,          // 'R'
    rlWrite,         // 'W'
    rlWriteSettings, // 'Y'
    rlEnd,           // 'E'
    rlReply,         // what the radio sent
    rlIdle,          // the radio went back to idle (Note says why)
    rlFault          // a fault struck (Note says which)
};

struct TRadioLogEntry {
    double TimeMs = 0;
    TRadioLogKind Kind = rlReply;
    int Address = -1; // block commands only
    std::string Data; // the data of a write, the bytes of a reply
    std::string Note;
};

// One line of text for the log file, e.g. "   153.2 ms  R    0x0100".
std::string FormatRadioLogEntry(const TRadioLogEntry& entry);

// A piece of a reply: send Bytes once DelayMs have passed since the previous piece went out
// (or since the command came, for the first piece).
struct TRadioChunk {
    double DelayMs = 0;
    std::string Bytes;
    // Noise after a reply, meant to come before the program's next command: no part of the reply,
    // and not sent once that command has begun to come.
    bool BeforeCommand = false;
};

struct TRadioOutput {
    std::vector<TRadioChunk> Chunks;
    bool Ended = false;  // an 'E' came: the program saves the image
    bool Unplug = false; // the cable is pulled: close the line
    std::string Bytes() const;
};

class TRadioCore {
public:
    // The time between two bytes at 9600 baud with 8 data bits and 2 stop bits (11 bits).
    static constexpr double PacedByteMs = 1.146;

    TRadioCore();

    // The four characters of the model code in the identification ("2475" by default).
    void SetModelCode(const std::string& code);
    const std::string& GetModelCode() const { return FModelCode; }
    // The silence that sends the radio back to idle in a command or in programming mode.
    void SetSilenceMs(double value) { FSilenceMs = value; }
    double GetSilenceMs() const { return FSilenceMs; }
    // The bytes the program gives no meaning; the generator of the drawn ones starts again, and
    // so does the one of the noise fault's delays (from the same seed).
    void SetFreeBytes(const TRadioFreeBytes& value);
    const TRadioFreeBytes& GetFreeBytes() const { return FFree; }
    // The replies go out one byte every PacedByteMs, as on the real line; off by default (each
    // piece goes out whole once the line can have carried it, as an adapter may hand it over).
    // The line gives the radio a command only once its bytes have come, paced or not.
    void SetPacing(bool value) { FPacing = value; }
    bool GetPacing() const { return FPacing; }
    void AddFault(const TRadioFault& fault) { FFaults.push_back(fault); }
    void ClearFaults() { FFaults.clear(); }

    // Takes bytes that arrived at timeMs (milliseconds since the start, never decreasing).
    TRadioOutput Feed(const std::string& bytes, double timeMs);
    // The cable is pulled at timeMs, whatever the radio is doing: noted as the fault is, and
    // nothing more happens.
    void PullCable(double timeMs);
    // The cable is back after it was pulled: the radio waits for a handshake.
    void PlugIn();
    // Notes in the log what became of a fault on the line (noise not sent, say).
    void NoteFault(double timeMs, const std::string& note) { Note(rlFault, timeMs, note); }

    TRadioState GetState() const { return FState; }
    int BlockCount() const { return FBlocks; }
    // The commands of any kind so far (handshake, identification, acknowledgement, block, end).
    int CommandCount() const { return FCommands; }
    TRadioImage& Image() { return FImage; }
    const TRadioImage& Image() const { return FImage; }
    const std::vector<TRadioLogEntry>& Log() const { return FLog; }
    void ClearLog() { FLog.clear(); }
    // Called with every new log entry as it is made.
    std::function<void(const TRadioLogEntry&)> OnLog;
    // Called with the pieces of every reply before they go out (a test's damaged line): it may
    // change their bytes, their number and their pauses. The log holds what goes out.
    std::function<void(std::vector<TRadioChunk>& pieces)> OnReply;

private:
    void Take(unsigned char byte, double timeMs, TRadioOutput& out);
    void TakeCommandByte(unsigned char byte, double timeMs, TRadioOutput& out);
    void RunCommand(double timeMs, TRadioOutput& out);
    void GoIdle(double timeMs, const std::string& why);
    void Reply(std::string bytes, double timeMs, TRadioOutput& out);
    // Pulls the cable after the answer in `out` when a cable-pull-after fault strikes: one for
    // the command just answered, or one for any block's exchange when blockExchange is set.
    void PullCableAfterAnswer(double timeMs, TRadioOutput& out, bool blockExchange);
    // Noise after the answer in `out` when a junk fault for that answer strikes.
    void JunkAfterAnswer(bool handshake, double timeMs, TRadioOutput& out);
    // Noise after a reply, to come just before the next command, when that fault strikes.
    void NoiseBeforeCommand(double timeMs, TRadioOutput& out);
    void Note(TRadioLogKind kind, double timeMs, const std::string& note, int address = -1,
              const std::string& data = std::string());
    // The fault of that kind that strikes now, or null.
    TRadioFault* Strikes(TRadioFaultKind kind, const std::function<bool(const TRadioFault&)>& filter = {});
    std::string Identification(double timeMs);
    // A free byte: `value`, or one drawn when it is -1.
    char FreeByte(int value);

    TRadioImage FImage;
    std::vector<TRadioLogEntry> FLog;
    std::vector<TRadioFault> FFaults;
    std::string FModelCode = "2475";
    TRadioFreeBytes FFree;
    std::mt19937 FDraws{FFree.Seed};
    // The delays of the noise before a command (a generator of their own, so that the drawn
    // free bytes stay as they are with it).
    std::mt19937 FNoiseDraws{FFree.Seed};
    std::string FEntryCode;
    double FSilenceMs = 500;
    bool FPacing = false;

    TRadioState FState = TRadioState::Idle;
    std::size_t FCodeIndex = 0;
    std::string FCommand;
    double FLastByteMs = 0;
    int FBlocks = 0;
    int FCommands = 0;
    // The address of the last half-block read, or -1.
    int FLastRead = -1;
};
