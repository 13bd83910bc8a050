/*
 * Turns the radio-sim command line into a TRadioSimOptions and writes its usage text.
 * ParseRadioSimOptions walks the arguments once, in order. The two flags stand alone, and every
 * other known option takes the next argument as its value, which is checked by Number or the hex
 * helpers and then stored. Any failure raises std::invalid_argument with a message naming the
 * option and the text given. RadioSimUsage prints its defaults from a default-made
 * TRadioFreeBytes, so the text follows whatever that struct starts with.
 */
#include "tools/radio-sim/RadioOptions.h"

#include <stdexcept>

namespace {

// Reads the whole of `text` as a decimal number within [least, most]. A stol failure (no digits,
// or out of long's range) is folded into used == 0, so every rejection gives the same message.
// Trailing characters leave used short of the size: "12ms" stops at 2 of 4 characters and is
// refused.
int Number(const std::string& option, const std::string& text, int least, int most) {
    std::size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || value < least || value > most)
        throw std::invalid_argument(option + " wants a number from " + std::to_string(least) + " to " +
                                    std::to_string(most) + ", not \"" + text + "\"");
    // The range check above keeps the value within int, so the narrowing cannot change it.
    return int(value);
}

// Bytes in hexadecimal, two digits each, perhaps after "0x" ("57", "0x0031A5FF"), `count` of
// them; "random": none, they are drawn.
std::string HexBytes(const std::string& option, const std::string& given, std::size_t count) {
    // "random" yields the empty string, which callers take as drawn; a valid hex value is never
    // empty, since count is 1 or 4 at every call here.
    if (given == "random") return std::string();
    // A prefix counts only with something after it; a bare "0x" is read as two digits.
    const bool prefixed = given.size() > 2 && given[0] == '0' && (given[1] == 'x' || given[1] == 'X');
    const std::string text = prefixed ? given.substr(2) : given;
    std::string bytes;
    // The length check sits in the loop condition, so text of the wrong length never enters the
    // loop and leaves bytes empty, to be refused below. For "0x0031A5FF" with count 4, the text is
    // 8 digits and gives the bytes 00, 31, A5, FF.
    for (std::size_t i = 0; text.size() == 2 * count && i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        // A negative HexDigit result is taken as a character that is no digit; stopping here
        // leaves fewer than count bytes, which the check below refuses.
        if (high < 0 || low < 0) break;
        bytes += char(high * 16 + low);
    }
    if (bytes.size() != count)
        throw std::invalid_argument(option + " wants " + std::to_string(count * 2) +
                                    " hexadecimal digits or \"random\", not \"" + given + "\"");
    return bytes;
}

// One free byte: its value, or -1 for one drawn.
int HexByte(const std::string& option, const std::string& text) {
    const std::string bytes = HexBytes(option, text, 1);
    // The byte goes through unsigned char so that FF gives 255, not -1, which stays free to mean
    // drawn.
    return bytes.empty() ? -1 : static_cast<unsigned char>(bytes[0]);
}

} // namespace

// A later repeat of an option overwrites the earlier one, except --fault, which adds one fault
// each time in the order given. --help only sets Help, so a bad argument after it still raises.
TRadioSimOptions ParseRadioSimOptions(const std::vector<std::string>& args) {
    TRadioSimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            options.Help = true;
            continue;
        }
        if (option == "--pace") {
            options.Pacing = true;
            continue;
        }
        // Every option not handled above needs a value; an unknown name is refused here before any
        // value is looked at.
        if (option != "--port" && option != "--model" && option != "--image" && option != "--log" &&
            option != "--silence" && option != "--fault" && option != "--read-lead" &&
            option != "--write-answer" && option != "--ident-frame" && option != "--seed" &&
            option != "--packets")
            throw std::invalid_argument("unknown option \"" + option + "\"");
        // The value is the next argument whatever it starts with, so "--log --pace" logs to a file
        // named --pace.
        if (i + 1 >= args.size()) throw std::invalid_argument(option + " wants a value");
        const std::string& value = args[++i];
        if (option == "--port") {
            options.PortNumber = Number(option, value, 1, 256);
        } else if (option == "--model") {
            if (value.size() != 4)
                throw std::invalid_argument("--model wants four characters, not \"" + value + "\"");
            options.ModelCode = value;
        } else if (option == "--image") {
            options.ImagePath = value;
        } else if (option == "--log") {
            options.LogPath = value;
        } else if (option == "--packets") {
            options.PacketMs = Number(option, value, 1, 100);
        } else if (option == "--silence") {
            options.SilenceMs = Number(option, value, 1, 60000);
        } else if (option == "--read-lead") {
            options.FreeBytes.ReadLead = HexByte(option, value);
        } else if (option == "--write-answer") {
            options.FreeBytes.WriteAnswer = HexByte(option, value);
        } else if (option == "--ident-frame") {
            options.FreeBytes.IdentFrame = HexBytes(option, value, 4);
        } else if (option == "--seed") {
            // The range 0 to 1000000000 fits an int, so the conversion to unsigned keeps the
            // number.
            options.FreeBytes.Seed = unsigned(Number(option, value, 0, 1000000000));
        } else {
            options.Faults.push_back(ParseRadioFault(value));
        }
    }
    return options;
}

std::string RadioSimUsage() {
    // A default TRadioFreeBytes, so the defaults shown are the ones parsing starts from.
    const TRadioFreeBytes free;
    // Writes each byte as two upper-case hexadecimal digits, high half first: the byte 0xA5 gives
    // 'A' from 0xA5 >> 4 = 10 and '5' from 0xA5 & 15 = 5.
    auto hex = [](const std::string& bytes) {
        static const char digits[] = "0123456789ABCDEF";
        std::string text;
        for (unsigned char b : bytes) {
            text += digits[b >> 4];
            text += digits[b & 15];
        }
        return text;
    };
    return "usage: radio-sim [options]\n"
           "A simulated KOV-571 radio on a pseudo-terminal, registered as COMn in the port\n"
           "directory ($KOV571_PORTS, by default ~/.config/kov571/ports). Runs until interrupted.\n"
           "  --port N        register as COMN (default: the first number from 1 without an entry)\n"
           "  --model CODE    the four-character model code it identifies with (default 2475)\n"
           "  --image FILE    the memory: loaded from FILE when it exists, saved there after every 'E'\n"
           "  --log FILE      the log of commands and replies (default, and \"-\": standard output)\n"
           "  --pace          replies one byte every 1.146 ms, as at 9600 baud; without it each\n"
           "                  reply goes out whole once the line has carried it (a command is\n"
           "                  always taken once its bytes have come down the line at that rate)\n"
           "  --packets MS    the program gets the radio's bytes in packets every MS ms, as a USB\n"
           "                  serial adapter hands them over by its latency timer (1 to 16 ms)\n"
           "  --silence MS    the silence that returns the radio to idle (default 500)\n"
           "  --fault SPEC    a fault; may be repeated. SPEC is a name, then options after commas:\n"
           "                  once (only the first time), from=K (from the K-th block command on);\n"
           "                  split: pieces=5/5/2, gap=20 (ms); wrong-ack: on=handshake or on=exchange\n"
           "                  junk (three bytes after an answer): on=handshake or on=exchange,\n"
           "                  delay=10 (ms after the answer); late (each reply): delay=10 (ms)\n"
           "                  noise (bytes after every reply, to land just before the program's\n"
           "                  next command): delay=3.5 (ms from the reply's last byte to the\n"
           "                  noise's last; a read's next command follows 5 ms after the reply),\n"
           "                  jitter=1 (ms either way, drawn from --seed), bytes=A55A00, or copy (a\n"
           "                  copy of the reply to a read of the half-block after the one read\n"
           "                  last, its data bytes inverted); ident-noise (a whole identification\n"
           "                  of another model right after the identification request, before\n"
           "                  the radio's own): code=XXXX (default the other of 1475 and 2475),\n"
           "                  alone (the radio's own lost); copy-at-once (a second read reply\n"
           "                  right behind a read's reply, in one piece with its last byte):\n"
           "                  bytes=HEX (its 8 data bytes; default the reply's own inverted);\n"
           "                  noise (the bytes alone in place of a copy; default A55A00)\n"
           "                  names: " +
           RadioFaultNames() +
           "\n"
           "Bytes a radio sends that the program does not look at, in hexadecimal (\"random\": each\n"
           "drawn anew):\n"
           "  --read-lead HH  the first byte of a read reply, before the echoed address and length\n"
           "                  (default " +
           hex(std::string(1, char(free.ReadLead))) +
           "; the command's letter is 52)\n"
           "  --write-answer HH  the byte that answers a write (default " +
           hex(std::string(1, char(free.WriteAnswer))) +
           "; an acknowledgement is 06)\n"
           "  --ident-frame HHHHHHHH  the identification's first and last three characters, around\n"
           "                  the model code (default " +
           hex(free.IdentFrame) +
           ")\n"
           "  --seed N        where the drawn bytes start (default " +
           std::to_string(free.Seed) + ")\n";
}
